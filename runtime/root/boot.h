// The boot: turns the registered guest image into a running guest on the emulator thread.
//
//   1  the image's function table becomes the process-wide one
//   2  the image is bound to the Emulator's guest memory
//   3  the image's sections are copied into guest memory
//   4  the Emulator's thread-start hook starts guest threads on the boot's thread host
//   5  the main CpuState gets the first guest stack
//   6  the guest's class imports are bound to the emulated classes (alias map)
//   7  the Emulator becomes the booted Emulator, the one the imports work on
//   8  the 14 imported constant objects are made and stored at their import slots
//   9  the static initialisers run, sections by ascending address, zero words skipped
//   10 the guest's Objective-C classes and categories are registered
//   11 every class with a `load` class method receives one `load`
//   12 the guest's main runs; its UIApplicationMain import (below) makes the application
//      delegate and queues application:didFinishLaunchingWithOptions:
//   13 the pending calls are drained (the launch runs)
//   14 applicationDidBecomeActive:, when the delegate implements it, is queued and drained
// Nothing here is armed: a guest halt during the boot ends the process.
#pragma once

#include <cstdint>

#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/guest_call.h"

namespace armv7re {
class GuestImage;
}

namespace emu2 {
struct ThreadHost;
}

namespace emu2 {

class Emulator;

// What a boot works on. The application boots the process image into the process Emulator
// (emu2::ThreadHost::start_main_thread); tests boot images of their own into
// Emulators of their own. The thread host gives the main thread its stack and starts the
// guest's threads; it must outlive every guest thread.
struct BootTarget {
  armv7re::GuestImage* image = nullptr;
  Emulator* emulator = nullptr;
  armv7re::HostFunction guest_main = nullptr;  // the guest's main (not in the function table)
  emu2::ThreadHost* threads = nullptr;
};

// Steps 1 to 14, in order, on the calling thread, which becomes the guest's main thread.
// `cpu` becomes the main CpuState; it must live as long as the thread runs guest code (the
// frame loop goes on with it).
void BootGuest(const BootTarget& target, armv7re::CpuState& cpu);

// The emulated UIApplicationMain(argc, argv, principal class name, delegate class name), as
// the guest's main calls it on the booted Emulator: r3 is the delegate class name, a string
// object. Makes the application delegate (at least 256 bytes, no initialiser sent) and queues
// its application:didFinishLaunchingWithOptions: (or calls a host handler of it at once).
// Errors are logged and the import returns; it always returns to main, with 0.
void UIApplicationMain(ImportCall& call, int32_t argc, GuestPtr<GuestPtr<char>> argv,
                       uint32_t principal_class_name, uint32_t delegate_class_name);
inline constexpr HostFunctionType& UIApplicationMainImport = AdaptHostImport<&UIApplicationMain>;

}  // namespace emu2
