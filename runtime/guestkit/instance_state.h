// Host-side state of a guest-layer object: a host object of type T kept for one guest instance
// (its guest address) by the runtime the sends reach, made on first use. Guest memory holds
// only guest values, so an instance whose methods need host objects (the application
// controller's game, its display-text resources, its touch manager) keeps them here. They live
// until ReleaseInstanceState for the instance, or until that runtime's Emulator goes.
//
//   AppState& state = guestkit::InstanceState<AppState>(self);
#pragma once

#include <cstdint>
#include <memory>
#include <typeindex>
#include <typeinfo>

namespace guestkit {

namespace instance_state_detail {
// The object kept for (object, type), made by `make` when there is none.
void* FindOrMake(uint32_t object, std::type_index type, std::shared_ptr<void> (*make)());
}  // namespace instance_state_detail

// The T kept for the guest instance `object`; made (value-initialised) on the first call.
// The reference stays valid until the state is released.
template <typename T>
T& InstanceState(uint32_t object) {
  return *static_cast<T*>(instance_state_detail::FindOrMake(
      object, std::type_index(typeid(T)),
      [] { return std::static_pointer_cast<void>(std::make_shared<T>()); }));
}

// Destroys every host object kept for `object` (in no particular order between types).
void ReleaseInstanceState(uint32_t object);

}  // namespace guestkit
