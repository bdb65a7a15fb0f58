// Guest addresses as a type of their own. A GuestPtr<T> holds the u32 guest address of a T in
// guest memory; it never converts to or from a host pointer or a plain integer on its own, so
// passing a host address where a guest address belongs (or the reverse) does not compile.
// Reads and writes go through the guest memory base explicitly.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/core/runtime/cpu_state.h"

namespace guestkit {

// A value that may be copied byte for byte between host and guest memory.
template <typename U>
concept PlainGuestValue = !std::is_void_v<U> && std::is_trivially_copyable_v<U> && sizeof(U) <= 8;

template <typename T>
class GuestPtr {
 public:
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
  // pointer stored in guest memory). The caller keeps the access inside the address space.
  template <typename U = T>
  requires std::same_as<U, T> && PlainGuestValue<U> std::remove_const_t<U> Load(const uint8_t* mem)
  const {
    std::remove_const_t<U> value;
    std::memcpy(&value, mem + address_, sizeof(U));
    return value;
  }
  template <typename U = T>
  requires std::same_as<U, T> && PlainGuestValue<U> std::remove_const_t<U> Load(
      const armv7re::CpuState* cpu)
  const { return Load<U>(cpu->mem); }
  template <typename U = T>
  requires std::same_as<U, T> && PlainGuestValue<U> &&
      (!std::is_const_v<U>)void Store(uint8_t* mem, const std::type_identity_t<U>& value) const {
    std::memcpy(mem + address_, &value, sizeof(U));
  }
  template <typename U = T>
  requires std::same_as<U, T> && PlainGuestValue<U> &&
      (!std::is_const_v<U>)void Store(armv7re::CpuState* cpu,
                                      const std::type_identity_t<U>& value) const {
    Store<U>(cpu->mem, value);
  }

 private:
  uint32_t address_ = 0;
};

static_assert(sizeof(GuestPtr<void>) == 4 && std::is_trivially_copyable_v<GuestPtr<void>>);

// The longest C string ReadCString returns unless told otherwise.
constexpr size_t kMaxGuestCString = 1u << 20;

// The bytes of the NUL-terminated string at `s`, without the NUL: at most `max_length` bytes,
// and never past the end of the 4 GiB guest address space. A null address reads as "".
std::string ReadCString(const uint8_t* mem, GuestPtr<const char> s,
                        size_t max_length = kMaxGuestCString);

// Writes the bytes of `text` and a NUL at `dest` (text.size() + 1 bytes). Returns false and
// writes nothing when dest is null or the bytes would run past the end of the address space.
bool WriteCString(uint8_t* mem, GuestPtr<char> dest, std::string_view text);

// The text of a guest string object ({isa, flags, bytes, length}: a constant string of the
// image or an emulated string): the NUL-terminated bytes at word +8. Empty optional when the
// object or its bytes pointer is 0, which every string handler treats as "no text".
std::optional<std::string> ReadStringObject(const uint8_t* mem, GuestPtr<const void> object);

}  // namespace guestkit
