// Guest addresses as a type of their own. A GuestPtr<T> holds the u32 guest address of a T in
// guest memory; it never converts to or from a host pointer or a plain integer on its own, so
// passing a host address where a guest address belongs (or the reverse) does not compile.
// Reads and writes go through the guest memory base explicitly, under the access policy of
// guest_memory.h (a value of at most 16 bytes may be read or written at any guest address).
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runtime/core/memory/guest_memory.h"

namespace emu2 {

// A register file that carries the guest memory base (armv7re::CpuState).
template <typename C>
concept HasGuestMemory = requires(const C& c) {
  { c.mem } -> std::convertible_to<const uint8_t*>;
};

// A value that may be copied byte for byte between host and guest memory.
template <typename U>
concept PlainGuestValue = !std::is_void_v<U> && std::is_trivially_copyable_v<U> && sizeof(U) <= 8;

template <typename T>
class GuestPtr {
 public:
  using element_type = T;

  constexpr GuestPtr() = default;
  constexpr explicit GuestPtr(uint32_t address) : address_(address) {}

  constexpr uint32_t address() const { return address_; }
  constexpr explicit operator bool() const { return address_ != 0; }
  friend constexpr auto operator<=>(GuestPtr, GuestPtr) = default;

  // The guest address `bytes` further on, seen as a U (a field of a guest structure). Wraps
  // modulo 2^32 as guest address arithmetic does.
  template <typename U = T>
  constexpr GuestPtr<U> At(uint32_t bytes) const {
    return GuestPtr<U>(address_ + bytes);
  }

  // Like host pointers: a GuestPtr<U> converts to GuestPtr<T> when U* converts to T* (adding
  // const, or to void).
  template <typename U>
  requires std::is_convertible_v<U*, T*> &&
      (!std::is_same_v<U, T>)constexpr GuestPtr(GuestPtr<U> other)
      : address_(other.address()) {}

  // The T stored at this address, with the guest's byte layout (little-endian, unaligned
  // allowed). T must be a plain value: an integer, a float, or a GuestPtr (a 4-byte guest
  // pointer stored in guest memory).
  template <typename U = T>
  requires std::same_as<U, T> && PlainGuestValue<U> std::remove_const_t<U> Load(const uint8_t* mem)
  const { return LoadGuest<std::remove_const_t<U>>(mem, address_); }
  template <typename U = T, HasGuestMemory Cpu>
  requires std::same_as<U, T> && PlainGuestValue<U> std::remove_const_t<U> Load(const Cpu* cpu)
  const { return Load<U>(cpu->mem); }
  template <typename U = T>
  requires std::same_as<U, T> && PlainGuestValue<U> &&
      (!std::is_const_v<U>)void Store(uint8_t* mem, const std::type_identity_t<U>& value) const {
    StoreGuest(mem, address_, value);
  }
  template <typename U = T, HasGuestMemory Cpu>
  requires std::same_as<U, T> && PlainGuestValue<U> &&
      (!std::is_const_v<U>)void Store(Cpu* cpu, const std::type_identity_t<U>& value) const {
    Store<U>(cpu->mem, value);
  }

 private:
  uint32_t address_ = 0;
};

static_assert(sizeof(GuestPtr<void>) == 4 && std::is_trivially_copyable_v<GuestPtr<void>>);

template <typename T>
struct IsGuestPtr : std::false_type {};
template <typename T>
struct IsGuestPtr<GuestPtr<T>> : std::true_type {};

}  // namespace emu2
