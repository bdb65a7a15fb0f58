// The table of GL imports: each guest import name with the host function that answers it, for
// the binders of the guest images.
#include <string_view>
#include <vector>

#include "runtime/core/abi/gles/gl_call.h"

namespace emu2 {

std::span<const GlImport> GlImports() {
  static const std::vector<GlImport> rows = [] {
    std::vector<GlImport> all;
    for (auto part : {gles::ObjectImports(), gles::ShaderImports(), gles::DrawImports()})
      all.insert(all.end(), part.begin(), part.end());
    return all;
  }();
  return rows;
}

armv7re::HostFunction FindGlImport(const char* name) {
  if (name == nullptr) return nullptr;
  std::string_view wanted(name);
  if (wanted.starts_with("_")) wanted.remove_prefix(1);  // the symbol form
  for (const GlImport& row : GlImports()) {
    if (wanted == row.name) return row.fn;
  }
  return nullptr;
}

}  // namespace emu2
