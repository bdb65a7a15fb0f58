// Guest pointers (the core's GuestPtr) and the guest-string helpers of guest-layer code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/core/memory/guest_ptr.h"

namespace guestkit {

using emu2::GuestPtr;
using emu2::PlainGuestValue;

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
