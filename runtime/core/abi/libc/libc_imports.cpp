/*
 * Maps C library import names to host functions and gives each one a guest thunk address. The
 * fixed kRows table is the only source: name lookups scan it, and a row's index k fixes its thunk
 * key as kLibcThunkKeyBase + k. RegisterLibcImports turns those keys into registered addresses,
 * and LibcImportAddress reads them back from the thunk area. Names in symbol form are first
 * reduced by Unprefixed, so "printf" and "_printf" find the same row.
 */
#include "runtime/core/abi/libc/libc_imports.h"

#include "runtime/core/abi/libc/guest_files.h"
#include "runtime/core/abi/libc/libc_system.h"
#include "runtime/core/abi/libc/printf.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_call.h"
#include "runtime/core/runtime/guest_image.h"

namespace emu2 {

namespace {

// Short aliases keep each table row on one line; within this file the group is carried in the row
// but never read.
constexpr LibcGroup kFormat = LibcGroup::kFormatting;
constexpr LibcGroup kSystem = LibcGroup::kSystem;
constexpr LibcGroup kFiles = LibcGroup::kFiles;

// Row order matters: a row's index is its thunk key offset, so inserting a row anywhere but the
// end shifts the key, and so the address, of every row after it.
constexpr LibcImport kRows[] = {
    {"printf", HostImport<&libc::Printf>, kFormat},
    {"vprintf", HostImport<&libc::Vprintf>, kFormat},
    {"vfprintf", HostImport<&libc::Vfprintf>, kFormat},
    {"sprintf", HostImport<&libc::Sprintf>, kFormat},
    {"snprintf", HostImport<&libc::Snprintf>, kFormat},
    {"vsnprintf", HostImport<&libc::Vsnprintf>, kFormat},

    {"malloc", HostImport<&libc::Malloc>, kSystem},
    {"free", HostImport<&libc::Free>, kSystem},
    {"realloc", HostImport<&libc::Realloc>, kSystem},
    {"strlen", HostImport<&libc::Strlen>, kSystem},
    {"sscanf", HostImport<&libc::Sscanf>, kSystem},
    {"qsort", HostImport<&libc::Qsort>, kSystem},
    {"bsearch", HostImport<&libc::Bsearch>, kSystem},
    {"sysctlbyname", HostImport<&libc::Sysctlbyname>, kSystem},
    {"gethostname", HostImport<&libc::Gethostname>, kSystem},
    {"NSLog", HostImport<&libc::NSLog>, kSystem},
    {"NSClassFromString", HostImport<&libc::NSClassFromString>, kSystem},
    {"CFStringCreateWithCString", HostImport<&libc::CFStringCreateWithCString>, kSystem},
    {"CFDictionaryCreate", HostImport<&libc::CFDictionaryCreate>, kSystem},
    {"CFDataCreate", HostImport<&libc::CFDataCreate>, kSystem},
    {"backtrace", HostImport<&libc::Backtrace>, kSystem},
    {"backtrace_symbols_fd", HostImport<&libc::BacktraceSymbolsFd>, kSystem},
    {"__assert_rtn", HostImport<&libc::AssertRtn>, kSystem},
    {"abort", HostImport<&libc::Abort>, kSystem},
    {"_exit", HostImport<&libc::Exit>, kSystem},

    {"fopen", HostImport<&libc::Fopen>, kFiles},
    {"fclose", HostImport<&libc::Fclose>, kFiles},
    {"fread", HostImport<&libc::Fread>, kFiles},
    {"fwrite", HostImport<&libc::Fwrite>, kFiles},
    {"fseek", HostImport<&libc::Fseek>, kFiles},
    {"ftell", HostImport<&libc::Ftell>, kFiles},
    {"fflush", HostImport<&libc::Fflush>, kFiles},
    {"fgets", HostImport<&libc::Fgets>, kFiles},
    {"feof", HostImport<&libc::Feof>, kFiles},
    {"fputs", HostImport<&libc::Fputs>, kFiles},
    {"fprintf", HostImport<&libc::Fprintf>, kFiles},
    {"remove", HostImport<&libc::Remove>, kFiles},
    {"unlink", HostImport<&libc::Unlink>, kFiles},
    {"rename", HostImport<&libc::Rename>, kFiles},
    {"mkdir", HostImport<&libc::Mkdir>, kFiles},
    {"stat", HostImport<&libc::Stat>, kFiles},
    {"opendir", HostImport<&libc::Opendir>, kFiles},
    {"readdir", HostImport<&libc::Readdir>, kFiles},
    {"closedir", HostImport<&libc::Closedir>, kFiles},
    {"NSSearchPathForDirectoriesInDomains", HostImport<&libc::NSSearchPathForDirectoriesInDomains>,
     kFiles},
    {"NSTemporaryDirectory", HostImport<&libc::NSTemporaryDirectory>, kFiles},
};

// An exact row match wins first, so names that are themselves underscored, such as "__assert_rtn"
// or "_exit", are kept as they are; otherwise one leading "_" is dropped: "_printf" becomes
// "printf", "___assert_rtn" becomes "__assert_rtn", "__exit" becomes "_exit". A name with no row
// stays stripped and simply matches nothing later.
std::string_view Unprefixed(std::string_view name) {
  // The symbol form carries one extra leading "_" ("_printf", "___assert_rtn", "__exit").
  for (const LibcImport& row : kRows)
    if (name == row.name) return name;
  if (name.starts_with("_")) name.remove_prefix(1);
  return name;
}

}  // namespace

std::span<const LibcImport> LibcImports() { return kRows; }

// A linear scan is enough for a table this size; null means no row matched even after one leading
// underscore was dropped.
armv7re::HostFunction FindLibcImport(std::string_view name) {
  name = Unprefixed(name);
  for (const LibcImport& row : kRows)
    if (name == row.name) return row.fn;
  return nullptr;
}

void RegisterLibcImports(Emulator& emulator) {
  for (uint32_t k = 0; k < std::size(kRows); ++k) {
    const uint32_t address = emulator.thunks().Allocate(kLibcThunkKeyBase + k);
    // An address of 0 leaves that row unregistered rather than binding a host function at guest
    // address 0.
    if (address != 0) armv7re::RegisterGuestFunction(address, kRows[k].fn);
  }
}

uint32_t LibcImportAddress(Emulator& emulator, std::string_view name) {
  name = Unprefixed(name);
  for (uint32_t k = 0; k < std::size(kRows); ++k)
    if (name == kRows[k].name) return emulator.thunks().AddressOf(kLibcThunkKeyBase + k);
  return 0;
}

}  // namespace emu2
