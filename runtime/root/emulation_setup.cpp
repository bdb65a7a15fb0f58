#include "runtime/root/emulation_setup.h"

#include <mutex>

#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/keychain/keychain_store.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/core/runtime/halt_routines.h"
#include "runtime/core/runtime/import_routines.h"
#include "runtime/core/runtime/log.h"

namespace emu2 {

namespace {

// Import slots that host routines answer directly through the function table.
void RegisterImportSlotRoutines() {
  armv7re::RegisterGuestFunction(kAnswerEightSlotA, &AnswerEight);
  armv7re::RegisterGuestFunction(kAnswerEightSlotB, &AnswerEight);
  armv7re::RegisterGuestFunction(kPureVirtualSlot, &PureVirtualCall);
}

}  // namespace

// The set-up in its order. Every handler registration creates the emulated class (or
// metaclass) of its class name on first use, so all of them exist before the boot binds the
// guest's class imports. Handler groups are listed in abi/handler_groups.h; a group is called
// here once it exists.
void RunEmulationSetup(Emulator& emulator) {
  emulator.CountSetupRun();
  RegisterImportSlotRoutines();
  ObjcRuntime& runtime = emulator.objc_runtime();

  // The persisted keychain first; the thunk of alBufferData follows once the audio imports
  // exist. Then handler groups 1 to 5.
  LoadKeychainStore(emulator);
  RegisterFoundationCoreHandlers(runtime);
  RegisterNSFileManagerHandlers(runtime);               // 4: NSFileManager
  RegisterBundleDefaultsNotificationHandlers(runtime);  // 5

  // With a UIKit host (which the UIKit handlers ask through their Emulator): groups 6 to 11.
  if (emulator.uikit_host() != nullptr) {
    RegisterApplicationGroupHandlers(runtime);    // 6
    RegisterViewFamilyHandlers(runtime);          // 7: the view family and UIAlertView
    RegisterUIWindowControllerHandlers(runtime);  // 7: UIWindow's root controller and showing
    RegisterUIViewControllerHandlers(runtime);    // 8
    RegisterQuartzCoreHandlers(runtime);          // 9: layers, display links, run loop
    RegisterUIImageHandlers(runtime);             // 9: images and colours
    RegisterUIColorHandlers(runtime);
    RegisterTouchHandlers(runtime);        // 10
    RegisterEAGLContextHandlers(runtime);  // 11
  }

  // Groups 12 and 14 follow here as they come.
  RegisterURLLoadingAndDataHandlers(runtime);  // 13
}

Emulator& Emulator::Instance() {
  // Never destroyed: detached guest threads may still use it while the process exits.
  static Emulator* const emulator = new Emulator([] {
    InstallLogger();  // the Emulator and its set-up log through it
    return MakeEmulatorConfig();
  }());
  static std::once_flag setup_once;
  std::call_once(setup_once, [] { RunEmulationSetup(*emulator); });
  return *emulator;
}

}  // namespace emu2
