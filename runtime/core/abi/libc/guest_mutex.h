// Guest POSIX mutexes. A guest `pthread_mutex_t` record is opaque bytes here: the lock is a host
// recursive mutex found by the record's guest address, created at its first use whatever the
// guest wrote into the record, and dropped by `pthread_mutex_destroy`.
//
// Every lock is recursive, whatever type the guest asked for, and every operation answers 0.
// Guest errors are survived rather than reported:
// - destroying a mutex that a thread holds (or is about to lock) only drops the address's
//   binding: the holder keeps its host mutex alive and unlocks exactly that one later, while a
//   new lock of the address binds a fresh host mutex;
// - unlocking a mutex the calling thread does not hold is ignored;
// - a thread that ends while holding guest mutexes releases them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "runtime/core/memory/guest_ptr.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/guest_call.h"

namespace emu2 {

// The host mutex bound to a guest mutex record, bound at first use. The same address gives the
// same mutex until it is destroyed. The returned pointer keeps the mutex alive.
std::shared_ptr<std::recursive_mutex> HostMutexForGuestAddress(uint32_t address);

// The three guest operations on a record address; what lifted call sites use in place.
void LockGuestMutex(uint32_t address);
void UnlockGuestMutex(uint32_t address);
void DestroyGuestMutex(uint32_t address);

// The guest imports pthread_mutex_lock, _unlock and _destroy: each answers 0.
struct GuestMutexRecord;
namespace libc {
int32_t MutexLock(GuestPtr<GuestMutexRecord> mutex);
int32_t MutexUnlock(GuestPtr<GuestMutexRecord> mutex);
int32_t MutexDestroy(GuestPtr<GuestMutexRecord> mutex);
}  // namespace libc
inline constexpr HostFunctionType& PthreadMutexLock = AdaptHostImport<&libc::MutexLock>;
inline constexpr HostFunctionType& PthreadMutexUnlock = AdaptHostImport<&libc::MutexUnlock>;
inline constexpr HostFunctionType& PthreadMutexDestroy = AdaptHostImport<&libc::MutexDestroy>;

}  // namespace emu2
