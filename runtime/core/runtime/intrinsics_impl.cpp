#include "runtime/core/runtime/intrinsics_impl.h"

#include <mutex>
#include <unordered_set>

#include "runtime/core/runtime/log.h"

namespace emu2 {

namespace {
struct ReportedPcs {
  std::mutex mutex;
  std::unordered_set<uint32_t> pcs;
};

// Never destroyed, so a guest thread still running during process exit finds it intact.
ReportedPcs& Reported() {
  static ReportedPcs* const reported = new ReportedPcs;
  return *reported;
}
}  // namespace

void op_unimplemented(uint32_t guest_pc) {
  ReportedPcs& reported = Reported();
  {
    std::lock_guard lock(reported.mutex);
    if (!reported.pcs.insert(guest_pc).second) return;
  }
  emu2::InstallLogger();  // lifted code may run before anything else has set it up
  spdlog::error(
      "armv7re: lifted code hit op_unimplemented at guest PC 0x{:08x} (dynarmic emitted "
      "Terminal::Interpret).",
      guest_pc);
}

}  // namespace emu2
