#include "runtime/core/abi/libc/guest_mutex.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace emu2 {

namespace {

// Guest record address -> host mutex. The map lock is held only while the map is searched or
// changed, never while a guest mutex is held or waited for.
struct MutexMap {
  MutexMap() { mutexes.max_load_factor(1.0f); }
  std::mutex lock;
  std::unordered_map<uint32_t, std::shared_ptr<std::recursive_mutex>> mutexes;
};

// Never destroyed: guest threads may still lock while the process exits.
MutexMap& Map() {
  static MutexMap* const map = new MutexMap;
  return *map;
}

// The guest mutexes the calling thread holds. Each entry keeps its host mutex alive, so a
// destroy by another thread cannot pull it away from under the holder, and it tells unlock
// which host mutex this thread really holds for an address. The host mutex is locked once per
// holder; recursion is counted here.
class HeldMutexes {
 public:
  struct Entry {
    uint32_t address;
    uint32_t depth;
    std::shared_ptr<std::recursive_mutex> mutex;
  };

  HeldMutexes() = default;
  HeldMutexes(const HeldMutexes&) = delete;
  HeldMutexes& operator=(const HeldMutexes&) = delete;
  // A thread that ends holding guest mutexes lets them go, so that no host mutex is destroyed
  // while locked and other threads are not blocked forever.
  ~HeldMutexes() {
    for (Entry& entry : entries_) entry.mutex->unlock();
  }

  Entry* Find(uint32_t address) {
    // Few entries, most recently locked last: a backwards scan is the fastest lookup.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
      if (it->address == address) return &*it;
    return nullptr;
  }
  void Add(uint32_t address, std::shared_ptr<std::recursive_mutex> mutex) {
    entries_.push_back(Entry{address, 1, std::move(mutex)});
  }
  void Remove(Entry* entry) { entries_.erase(entries_.begin() + (entry - entries_.data())); }

 private:
  std::vector<Entry> entries_;
};

thread_local HeldMutexes t_held;

}  // namespace

std::shared_ptr<std::recursive_mutex> HostMutexForGuestAddress(uint32_t address) {
  MutexMap& map = Map();
  std::lock_guard lock(map.lock);
  std::shared_ptr<std::recursive_mutex>& mutex = map.mutexes[address];
  if (!mutex) mutex = std::make_shared<std::recursive_mutex>();
  return mutex;
}

void LockGuestMutex(uint32_t address) {
  if (HeldMutexes::Entry* held = t_held.Find(address)) {
    ++held->depth;
    return;
  }
  std::shared_ptr<std::recursive_mutex> mutex = HostMutexForGuestAddress(address);
  mutex->lock();  // blocks with the map lock released
  t_held.Add(address, std::move(mutex));
}

void UnlockGuestMutex(uint32_t address) {
  HeldMutexes::Entry* held = t_held.Find(address);
  if (held == nullptr) return;  // not held by this thread: a guest error, ignored
  if (--held->depth != 0) return;
  held->mutex->unlock();
  t_held.Remove(held);  // may destroy a host mutex that was destroyed by the guest meanwhile
}

void DestroyGuestMutex(uint32_t address) {
  std::shared_ptr<std::recursive_mutex> dropped;
  MutexMap& map = Map();
  {
    std::lock_guard lock(map.lock);
    auto it = map.mutexes.find(address);
    if (it == map.mutexes.end()) return;
    dropped = std::move(it->second);
    map.mutexes.erase(it);
  }
  // `dropped` goes here, outside the map lock; a holder or a waiter keeps its own reference.
}

int32_t libc::MutexLock(GuestPtr<GuestMutexRecord> mutex) {
  LockGuestMutex(mutex.address());
  return 0;
}

int32_t libc::MutexUnlock(GuestPtr<GuestMutexRecord> mutex) {
  UnlockGuestMutex(mutex.address());
  return 0;
}

int32_t libc::MutexDestroy(GuestPtr<GuestMutexRecord> mutex) {
  DestroyGuestMutex(mutex.address());
  return 0;
}

}  // namespace emu2
