// NSLock, NSRecursiveLock and NSCondition: real host locks behind 16-byte guest objects. All
// three are recursive: a thread that holds one may lock it again and must unlock it as often.
// The host state (a recursive mutex and a condition variable) lives in the lock store under
// the object's address.
//
// The guest's misuse is harmless here: the mutex is driven through the POSIX calls on its
// native handle, whose unlock by a thread that does not hold it is a refused no-op, and a
// `wait` by a thread that does not hold the lock waits without taking the lock afterwards.
#include <pthread.h>

#include <cstdint>

#include "runtime/core/abi/foundation/foundation_core.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

// A new lock object {class, 0, 0, 0} of the receiver class, its lock state made at once.
u32 AllocLock(Emulator& emulator, u32 self, u32 /*cmd*/) { return NewLockObject(emulator, self); }

u32 Lock(Emulator& emulator, u32 self, u32 /*cmd*/) {
  pthread_mutex_lock(LockStateFor(emulator, self).mutex.native_handle());
  return 0;
}

u32 Unlock(Emulator& emulator, u32 self, u32 /*cmd*/) {
  pthread_mutex_unlock(LockStateFor(emulator, self).mutex.native_handle());
  return 0;
}

bool TryLock(Emulator& emulator, u32 self, u32 /*cmd*/) {
  return pthread_mutex_trylock(LockStateFor(emulator, self).mutex.native_handle()) == 0;
}

// The lock as a condition variable waits with it: gives up one level of the calling thread's
// hold and takes it back after the wait, but only if there was a level to give up.
class OneLevelOfHold {
 public:
  explicit OneLevelOfHold(LockState& state) : mutex_(state.mutex.native_handle()) {}
  void unlock() { released_ = pthread_mutex_unlock(mutex_) == 0; }
  void lock() {
    if (released_) pthread_mutex_lock(mutex_);
  }

 private:
  pthread_mutex_t* mutex_;
  bool released_ = false;
};

// Takes the condition's internal mutex, releases one level of the lock, waits, releases the
// internal mutex, then locks again. No timed wait exists.
u32 Wait(Emulator& emulator, u32 self, u32 /*cmd*/) {
  LockState& state = LockStateFor(emulator, self);
  OneLevelOfHold hold(state);
  state.condition.wait(hold);
  return 0;
}

// Both notify under the condition's internal mutex, so a waiter between its unlock and its
// wait is not missed. A signal with no waiter is lost.
u32 Signal(Emulator& emulator, u32 self, u32 /*cmd*/) {
  LockStateFor(emulator, self).condition.notify_one();
  return 0;
}

u32 Broadcast(Emulator& emulator, u32 self, u32 /*cmd*/) {
  LockStateFor(emulator, self).condition.notify_all();
  return 0;
}

constexpr HostMethodRow kNSLockMethods[] = {
    {"NSLock", MethodSide::kClass, "alloc", HostMethod<&AllocLock>},
    {"NSLock", MethodSide::kInstance, "lock", HostMethod<&Lock>},
    {"NSLock", MethodSide::kInstance, "unlock", HostMethod<&Unlock>},
    {"NSLock", MethodSide::kInstance, "tryLock", HostMethod<&TryLock>},
};

constexpr HostMethodRow kNSRecursiveLockMethods[] = {
    {"NSRecursiveLock", MethodSide::kClass, "alloc", HostMethod<&AllocLock>},
    {"NSRecursiveLock", MethodSide::kInstance, "lock", HostMethod<&Lock>},
    {"NSRecursiveLock", MethodSide::kInstance, "unlock", HostMethod<&Unlock>},
    {"NSRecursiveLock", MethodSide::kInstance, "tryLock", HostMethod<&TryLock>},
};

constexpr HostMethodRow kNSConditionMethods[] = {
    {"NSCondition", MethodSide::kClass, "alloc", HostMethod<&AllocLock>},
    {"NSCondition", MethodSide::kInstance, "lock", HostMethod<&Lock>},
    {"NSCondition", MethodSide::kInstance, "unlock", HostMethod<&Unlock>},
    {"NSCondition", MethodSide::kInstance, "tryLock", HostMethod<&TryLock>},
    {"NSCondition", MethodSide::kInstance, "wait", HostMethod<&Wait>},
    {"NSCondition", MethodSide::kInstance, "signal", HostMethod<&Signal>},
    {"NSCondition", MethodSide::kInstance, "broadcast", HostMethod<&Broadcast>},
};

}  // namespace

void RegisterNSLockHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kNSLockMethods);
  RegisterHostMethods(runtime, kNSRecursiveLockMethods);
  RegisterHostMethods(runtime, kNSConditionMethods);
}

}  // namespace emu2
