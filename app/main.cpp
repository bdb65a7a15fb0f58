// Program entry of the desktop shell: brings up the runtime and reports what it set up.
#include <unistd.h>

#include <cstdio>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/core/runtime/log.h"

namespace {

// Resident set size of this process in KiB, from /proc/self/statm; 0 when unknown.
unsigned long ResidentKiB() {
  unsigned long size = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  const bool ok = std::fscanf(f, "%lu %lu", &size, &resident) == 2;
  std::fclose(f);
  return ok ? resident * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) / 1024 : 0;
}

}  // namespace

int main() {
  emu2::InstallLogger();
  emu2::Emulator& emulator = emu2::Emulator::Instance();
  spdlog::info("[shell] reserved {} GiB of guest memory at {}, resident {} KiB",
               emu2::kGuestMemorySize >> 30, static_cast<const void*>(emulator.mem()),
               ResidentKiB());
  armv7re::GuestImage& image = armv7re::GuestImage::Global();
  spdlog::info("[shell] guest image: {} sections, {} functions registered",
               image.section_count(), image.functions().size());
  spdlog::info("[shell] sandbox \"{}\", content \"{}\"", emulator.sandbox_root().string(),
               emulator.resource_root().string());
  return 0;
}
