// The runtime's imports, class references and classes as guest-layer code reaches them.
#include <string>

#include "runtime/core/abi/audio/audio_imports.h"
#include "runtime/core/abi/gles/gl_passthrough.h"
#include "runtime/core/abi/keychain/keychain_store.h"
#include "runtime/core/abi/libc/libc_imports.h"
#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/runtime/class_import_table.h"
#include "runtime/core/runtime/network/guest_sockets.h"
#include "runtime/guestkit/send.h"
#include "runtime/root/boot.h"

namespace guestkit {

namespace {

struct NamedImport {
  std::string_view name;
  HostFunction fn;
};

// The Security and socket imports, which no other table lists by name.
const NamedImport kServiceImports[] = {
    {"SecItemCopyMatching", &emu2::SecItemCopyMatching},
    {"SecItemAdd", &emu2::SecItemAdd},
    {"SecItemDelete", &emu2::SecItemDelete},
    {"socket", &emu2::GuestSocket},
    {"socketpair", &emu2::GuestSocketPair},
    {"connect", &emu2::GuestConnect},
    {"getaddrinfo", &emu2::GuestGetAddrInfo},
    {"freeaddrinfo", &emu2::GuestFreeAddrInfo},
    {"getnameinfo", &emu2::GuestGetNameInfo},
    {"setsockopt", &emu2::GuestSetSockOpt},
    {"getsockopt", &emu2::GuestGetSockOpt},
    {"fcntl", &emu2::GuestFcntl},
    {"recv", &emu2::GuestRecv},
    {"send", &emu2::GuestSend},
    {"select", &emu2::GuestSelect},
    {"shutdown", &emu2::GuestShutdown},
    {"close", &emu2::GuestClose},
};

}  // namespace

uint32_t ClassImport(std::string_view name) { return armv7re::ClassImportAddress(name); }

uint32_t ClassNamed(std::string_view name) {
  return emu2::MessageSendRuntime().GetOrCreateClass(name);
}

HostFunction FindImport(std::string_view name) {
  // Before the "_" goes: "_exit" is a C library name of its own.
  if (HostFunction fn = emu2::FindLibcImport(name)) return fn;
  if (name.starts_with("_")) name.remove_prefix(1);  // the symbol form
  if (name == "UIApplicationMain") return &emu2::UIApplicationMainImport;
  for (const NamedImport& row : kServiceImports)
    if (name == row.name) return row.fn;
  const std::string wanted(name);
  if (HostFunction audio = emu2::FindAudioImport(wanted.c_str())) return audio;
  return emu2::FindGlImport(wanted.c_str());
}

}  // namespace guestkit
