#include "runtime/root/emulation_setup.h"

#include <mutex>

#include "runtime/core/abi/audio/audio_imports.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/libc/libc_imports.h"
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
  // The C library imports: formatting, the system layer, files (each at its thunk address).
  RegisterLibcImports(emulator);
  ObjcRuntime& runtime = emulator.objc_runtime();

  // The persisted keychain first, then the thunk of alBufferData (the one audio import whose
  // address the guest takes), then handler groups 1 to 5.
  LoadKeychainStore(emulator);
  InstallAlBufferDataThunk(emulator);
  RegisterFoundationCoreHandlers(runtime);              // 1
  RegisterStringHandlers(runtime);                      // 2
  RegisterNumberValueDateHandlers(runtime);             // 3
  RegisterCollectionHandlers(runtime);                  // 4: collections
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

  RegisterSystemServicesGroupHandlers(runtime);  // 12
  RegisterURLLoadingAndDataHandlers(runtime);    // 13
  RegisterDeviceIdentityGroupHandlers(runtime);  // 14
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
