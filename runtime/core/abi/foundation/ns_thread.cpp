// NSThread: one shared thread object answers for every thread, every thread counts as the main
// thread, sleeping returns at once, and a detached thread is a real guest thread started
// through the thread-start hook.
#include <cstdint>

#include "runtime/core/abi/foundation/foundation_core.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_thread.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

// currentThread and mainThread: the one shared thread object, on any thread.
u32 CurrentThread(Emulator& emulator, u32 /*self*/, u32 /*cmd*/) {
  return SharedThreadObject(emulator);
}

bool IsMainThread(u32 /*self*/, u32 /*cmd*/) { return true; }

// The thread does not sleep.
u32 SleepForTimeInterval(u32 /*self*/, u32 /*cmd*/, double /*seconds*/) { return 0; }

// Runs the guest method `selector` of `target` on a new guest thread with r0 = target, without
// waiting for it. Only a guest implementation can be run this way: a selector answered only by
// a host handler starts nothing. The object argument is not passed on.
u32 DetachNewThreadSelector(MethodCall& call, u32 /*self*/, u32 /*cmd*/, u32 selector, u32 target,
                            u32 /*object*/) {
  if (selector == 0 || target == 0) return 0;
  const std::optional<u32> imp =
      call.emulator.objc_runtime().FindGuestImp(target, GuestCString(call.mem(), selector));
  if (!imp) return 0;
  // Takes the next thread serial and calls the hook; does nothing without a hook.
  call.emulator.guest_threads().StartThread(*imp, target);
  return 0;
}

constexpr HostMethodRow kNSThreadMethods[] = {
    {"NSThread", MethodSide::kClass, "currentThread", HostMethod<&CurrentThread>},
    {"NSThread", MethodSide::kClass, "mainThread", HostMethod<&CurrentThread>},
    {"NSThread", MethodSide::kClassAndInstance, "isMainThread", HostMethod<&IsMainThread>},
    {"NSThread", MethodSide::kClassAndInstance,
     "sleepForTimeInterval:", HostMethod<&SleepForTimeInterval>},
    {"NSThread", MethodSide::kClass,
     "detachNewThreadSelector:toTarget:withObject:", HostMethod<&DetachNewThreadSelector>},
};

}  // namespace

void RegisterNSThreadHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kNSThreadMethods);
}

}  // namespace emu2
