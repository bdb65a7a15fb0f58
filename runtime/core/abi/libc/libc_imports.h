// The C library imports the runtime answers, by name, with their host functions: the printf
// family, the C library and system layer, and the guest's files. Binders of guest images look
// them up by name; the emulation set-up gives each one a guest address in the thunk area and
// registers it in the function table, so a guest that holds such an address calls it through
// dispatch like any other guest function.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/core/runtime/cpu_state.h"

namespace emu2 {

class Emulator;

enum class LibcGroup { kFormatting, kSystem, kFiles };

struct LibcImport {
  const char* name;
  armv7re::HostFunction fn;
  LibcGroup group;
};

// Thunk keys of the rows: kLibcThunkKeyBase + row index (far above the guest's import indexes).
constexpr uint32_t kLibcThunkKeyBase = 0x00100000;

// Every row, in registration order: formatting, then the system layer, then files.
std::span<const LibcImport> LibcImports();
// The host function of an import by name (the symbol form with a leading "_" too), or null.
armv7re::HostFunction FindLibcImport(std::string_view name);

// Gives every row its thunk address and registers its host function there in the process
// image's function table. Run once by the emulation set-up.
void RegisterLibcImports(Emulator& emulator);
// The thunk address of an import after RegisterLibcImports, or 0.
uint32_t LibcImportAddress(Emulator& emulator, std::string_view name);

}  // namespace emu2
