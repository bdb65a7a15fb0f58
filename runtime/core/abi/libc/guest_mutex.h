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

#include "runtime/core/runtime/cpu_state.h"

namespace emu2 {

// The host mutex bound to a guest mutex record, bound at first use. The same address gives the
// same mutex until it is destroyed. The returned pointer keeps the mutex alive.
std::shared_ptr<std::recursive_mutex> HostMutexForGuestAddress(uint32_t address);

// The three guest operations on a record address; what lifted call sites use in place.
void LockGuestMutex(uint32_t address);
void UnlockGuestMutex(uint32_t address);
void DestroyGuestMutex(uint32_t address);

// Host functions for the guest imports: r0 = record address; answer 0 in r0, r1 unchanged.
uint64_t PthreadMutexLock(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu);
uint64_t PthreadMutexUnlock(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu);
uint64_t PthreadMutexDestroy(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu);

}  // namespace emu2
