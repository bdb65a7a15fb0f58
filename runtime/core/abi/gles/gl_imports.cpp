// The table of GL imports: each guest import name with the host function that answers it, for
// the binders of the guest images.
#include <cstring>
#include <string_view>

#include "runtime/core/abi/gles/gl_call.h"

namespace emu2 {

namespace {

constexpr GlImport kGlImports[] = {
#define EMU2_GL_IMPORT_ROW(name) {"gl" #name, &gles::Gl##name},
    EMU2_GL_IMPORTS(EMU2_GL_IMPORT_ROW)
#undef EMU2_GL_IMPORT_ROW
};

}  // namespace

std::span<const GlImport> GlImports() { return kGlImports; }

armv7re::HostFunction FindGlImport(const char* name) {
  if (name == nullptr) return nullptr;
  std::string_view wanted(name);
  if (wanted.starts_with("_")) wanted.remove_prefix(1);  // the symbol form
  for (const GlImport& row : kGlImports) {
    if (wanted == row.name) return row.fn;
  }
  return nullptr;
}

}  // namespace emu2
