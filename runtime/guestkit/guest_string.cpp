/*
 * Copies C strings and the text of guest string objects between guest memory and host strings,
 * answering empty for null guest addresses and refusing writes that would leave the 4 GiB address
 * space.
 */
#include "runtime/core/memory/guest_memory.h"
#include "runtime/guestkit/guest_ptr.h"

namespace guestkit {

std::string ReadCString(const uint8_t* mem, GuestPtr<const char> s, size_t max_length) {
  if (!s) return {};
  return std::string(emu2::GuestCString(mem, s.address(), max_length));
}

bool WriteCString(uint8_t* mem, GuestPtr<char> dest, std::string_view text) {
  // The size is widened to 64 bits before the NUL is added: 3 bytes at 0xFFFFFFFE need 4 bytes,
  // which would run past the end, so nothing is written.
  if (!dest || !emu2::GuestRangeFits(dest.address(), uint64_t{text.size()} + 1)) return false;
  std::memcpy(mem + dest.address(), text.data(), text.size());
  mem[dest.address() + text.size()] = 0;
  return true;
}

std::optional<std::string> ReadStringObject(const uint8_t* mem, GuestPtr<const void> object) {
  // The whole 16-byte record must lie in guest memory before word +8 is loaded.
  if (!object || !emu2::GuestRangeFits(object.address(), 16)) return std::nullopt;
  const auto bytes = object.At<GuestPtr<const char>>(8).Load(mem);
  if (!bytes) return std::nullopt;
  return ReadCString(mem, bytes);
}

}  // namespace guestkit
