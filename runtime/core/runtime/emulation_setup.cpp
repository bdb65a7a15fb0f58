#include "runtime/core/runtime/emulation_setup.h"

#include <atomic>

#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/core/runtime/halt_routines.h"
#include "runtime/core/runtime/import_routines.h"

namespace emu2 {

namespace {

std::atomic<int> g_setup_runs{0};

// Import slots that host routines answer directly through the function table.
void RegisterImportSlotRoutines() {
  armv7re::RegisterGuestFunction(kAnswerEightSlotA, &AnswerEight);
  armv7re::RegisterGuestFunction(kAnswerEightSlotB, &AnswerEight);
  armv7re::RegisterGuestFunction(kPureVirtualSlot, &PureVirtualCall);
}

}  // namespace

// The set-up in its order; each later step (keychain load, the thunk of the one import whose
// address the guest takes, the handler groups) is one call added here where it belongs.
void RunEmulationSetup(Emulator& emulator) {
  (void)emulator;
  g_setup_runs.fetch_add(1, std::memory_order_relaxed);
  RegisterImportSlotRoutines();
}

int EmulationSetupRuns() { return g_setup_runs.load(std::memory_order_relaxed); }

}  // namespace emu2
