#include <algorithm>

#include "runtime/guestkit/guest_ptr.h"

namespace guestkit {

namespace {
constexpr uint64_t kAddressSpace = 0x100000000ull;
}

std::string ReadCString(const uint8_t* mem, GuestPtr<const char> s, size_t max_length) {
  if (!s) return {};
  const uint64_t room = kAddressSpace - s.address();
  const size_t limit = static_cast<size_t>(std::min<uint64_t>(room, max_length));
  const char* start = reinterpret_cast<const char*>(mem + s.address());
  const void* nul = std::memchr(start, 0, limit);
  return std::string(start, nul ? static_cast<const char*>(nul) - start : limit);
}

bool WriteCString(uint8_t* mem, GuestPtr<char> dest, std::string_view text) {
  if (!dest || text.size() + 1 > kAddressSpace - dest.address()) return false;
  std::memcpy(mem + dest.address(), text.data(), text.size());
  mem[dest.address() + text.size()] = 0;
  return true;
}

std::optional<std::string> ReadStringObject(const uint8_t* mem, GuestPtr<const void> object) {
  if (!object || object.address() > kAddressSpace - 16) return std::nullopt;
  const auto bytes = object.At<GuestPtr<const char>>(8).Load(mem);
  if (!bytes) return std::nullopt;
  return ReadCString(mem, bytes);
}

}  // namespace guestkit
