/*
 * Keeps host objects in the guest_instances map of the runtime that sends reach, keyed by guest
 * address and type and guarded by its mutex. FindOrMake makes an entry on its first lookup, and
 * ReleaseInstanceState drops every type kept for one address.
 */
#include "runtime/guestkit/instance_state.h"

#include <mutex>
#include <utility>
#include <vector>

#include "runtime/core/abi/framework_state.h"
#include "runtime/core/abi/objc/objc_msg_send.h"

namespace guestkit {

namespace {

emu2::GuestInstanceState& State() {
  return emu2::StateOf(emu2::MessageSendRuntime().emulator()).guest_instances;
}

}  // namespace

namespace instance_state_detail {

void* FindOrMake(uint32_t object, std::type_index type, std::shared_ptr<void> (*make)()) {
  emu2::GuestInstanceState& state = State();
  std::lock_guard lock(state.mutex);
  // operator[] inserts an empty slot for a new key. Make runs under the lock, so one key never
  // gets two objects.
  std::shared_ptr<void>& slot = state.objects[{object, type}];
  if (slot == nullptr) slot = make();
  return slot.get();
}

}  // namespace instance_state_detail

void ReleaseInstanceState(uint32_t object) {
  emu2::GuestInstanceState& state = State();
  // Moved entries die when this vector leaves scope, after the lock is released.
  std::vector<std::shared_ptr<void>> released;
  {
    std::lock_guard lock(state.mutex);
    for (auto it = state.objects.begin(); it != state.objects.end();) {
      // first.first is the guest-address half of the key.
      if (it->first.first == object) {
        released.push_back(std::move(it->second));
        it = state.objects.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Destroyed outside the lock: a destructor may itself use instance state.
}

}  // namespace guestkit
