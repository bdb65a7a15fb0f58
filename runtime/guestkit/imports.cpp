// The runtime's imports, class references and classes as guest-layer code reaches them.
#include <string>

#include "runtime/core/abi/audio/audio_imports.h"
#include "runtime/core/abi/gles/gl_passthrough.h"
#include "runtime/core/abi/libc/libc_imports.h"
#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/runtime/class_import_table.h"
#include "runtime/guestkit/send.h"
#include "runtime/root/boot.h"

namespace guestkit {

uint32_t ClassImport(std::string_view name) { return armv7re::ClassImportAddress(name); }

uint32_t ClassNamed(std::string_view name) {
  return emu2::MessageSendRuntime().GetOrCreateClass(name);
}

HostFunction FindImport(std::string_view name) {
  // Before the "_" goes: "_exit" is a C library name of its own.
  if (HostFunction fn = emu2::FindLibcImport(name)) return fn;
  if (name.starts_with("_")) name.remove_prefix(1);  // the symbol form
  if (name == "UIApplicationMain") return &emu2::UIApplicationMainImport;
  const std::string wanted(name);
  if (HostFunction audio = emu2::FindAudioImport(wanted.c_str())) return audio;
  return emu2::FindGlImport(wanted.c_str());
}

}  // namespace guestkit
