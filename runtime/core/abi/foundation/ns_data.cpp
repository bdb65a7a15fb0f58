// NSData and NSMutableData: byte buffers in the guest heap (layout in url_loading.h), the same
// handlers for both classes. Files are read and written through the sandbox path mapping; only
// the sandbox is written, through a temporary file renamed into place when asked to be atomic.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "runtime/core/abi/foundation/url_loading.h"
#include "runtime/core/abi/libc/sandbox_paths.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

namespace fs = std::filesystem;
using u32 = uint32_t;

// Whether bytes[address, address + n) lie inside guest memory.
bool InGuest(u32 address, u32 n) { return uint64_t{address} + n <= (uint64_t{1} << 32); }

// A nil data object has length 0; the header is never read at address 0 + offset.
u32 Length(Emulator& emulator, u32 data) {
  return data == 0 ? 0 : LoadU32(emulator.mem(), data + kDataLengthOffset);
}
// Nil answers 0. A data object that has never been given storage also holds 0 here, so `bytes` can
// be 0 even for a live object.
u32 BytesPointer(Emulator& emulator, u32 data) {
  return data == 0 ? 0 : LoadU32(emulator.mem(), data + kDataBytesOffset);
}

// Makes room for `length` bytes (the contents up to the old length kept, new bytes zero).
bool Reserve(Emulator& emulator, u32 data, u32 length) {
  // Reserve does not check for nil, so every caller must pass a nonzero data object.
  uint8_t* mem = emulator.mem();
  const u32 capacity = LoadU32(mem, data + kDataCapacityOffset);
  // A request that fits the current capacity changes nothing, not even the stored length.
  if (length <= capacity) return true;
  if (length > kMaxDataLength) return false;
  // Growth starts at no less than 32 bytes and then doubles. For example, capacity 0 and length
  // 100 go 32, 64, 128, so the new capacity is 128.
  u32 grown = std::max<u32>(capacity < 32 ? 32 : capacity, 32);
  while (grown < length) grown = grown > kMaxDataLength / 2 ? kMaxDataLength : grown * 2;
  const u32 buffer = emulator.heap().Allocate(grown);
  // If allocation fails, the old buffer, length and capacity stay untouched.
  if (buffer == 0) return false;
  const u32 old = LoadU32(mem, data + kDataBytesOffset);
  const u32 used = LoadU32(mem, data + kDataLengthOffset);
  // The whole new buffer is zeroed, so every byte past the old length reads as zero.
  std::memset(mem + buffer, 0, grown);
  if (old != 0) {
    // Only the used bytes are copied, not the old capacity. The old buffer is freed only after the
    // copy.
    std::memcpy(mem + buffer, mem + old, used);
    emulator.heap().Free(old);
  }
  StoreU32(mem, data + kDataBytesOffset, buffer);
  StoreU32(mem, data + kDataCapacityOffset, grown);
  return true;
}

// Shrinking only lowers the stored length; the buffer and capacity stay as they are.
bool SetLength(Emulator& emulator, u32 data, u32 length) {
  if (data == 0) return false;
  const u32 used = Length(emulator, data);
  if (length > used) {
    if (!Reserve(emulator, data, length)) return false;
    // Growing zero-fills from the old length. Reserve cannot be relied on for this, because it
    // leaves stale bytes when the capacity already suffices. For example, length 10, then
    // setLength 4, then setLength 8 leaves bytes 4 to 7 zeroed instead of holding their old
    // values.
    std::memset(emulator.mem() + BytesPointer(emulator, data) + used, 0, length - used);
  }
  StoreU32(emulator.mem(), data + kDataLengthOffset, length);
  return true;
}

std::optional<std::vector<uint8_t>> ReadFile(Emulator& emulator, u32 path) {
  // A nil or non-string path becomes empty text. The mapping then answers an empty host path,
  // which is refused.
  const std::optional<std::string_view> text = StringArgumentText(emulator.mem(), path);
  const fs::path host = HostPathForGuestPath(RootsOf(emulator), text.value_or(""));
  if (host.empty()) return std::nullopt;
  std::error_code error;
  const auto size = fs::file_size(host, error);
  // Files larger than kMaxDataLength are refused before anything is read.
  if (error || size > kMaxDataLength) return std::nullopt;
  std::ifstream in(host, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // An empty file skips the read and yields an empty vector, not nullopt.
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<long>(size)))
    return std::nullopt;
  return bytes;
}

// ---- Class methods --------------------------------------------------------------------------

u32 Data(Emulator& emulator, u32 self, u32) { return NewGuestData(emulator, self, nullptr, 0); }

u32 DataWithBytes(Emulator& emulator, u32 self, u32, u32 bytes, u32 length) {
  // A null pointer is accepted only with length 0. InGuest rejects ranges that wrap past 4 GiB:
  // 0xFFFFFFF0 plus 0x20 exceeds 2^32, so the result is nil.
  if ((bytes == 0 && length != 0) || !InGuest(bytes, length)) return 0;
  return NewGuestData(emulator, self, emulator.mem() + bytes, length);
}

u32 DataWithLength(Emulator& emulator, u32 self, u32, u32 length) {
  const u32 data = NewGuestData(emulator, self, nullptr, 0);
  // The new bytes come out zero-filled through SetLength.
  return data != 0 && SetLength(emulator, data, length) ? data : 0;
}

u32 DataWithCapacity(Emulator& emulator, u32 self, u32, u32 capacity) {
  const u32 data = NewGuestData(emulator, self, nullptr, 0);
  // The capacity is clamped so Reserve accepts it. If the reservation fails, the empty object is
  // still returned.
  if (data != 0) Reserve(emulator, data, std::min(capacity, kMaxDataLength));
  return data;
}

u32 DataWithContentsOfFile(Emulator& emulator, u32 self, u32, u32 path) {
  const std::optional<std::vector<uint8_t>> bytes = ReadFile(emulator, path);
  if (!bytes) return 0;
  return NewGuestData(emulator, self, bytes->data(), static_cast<u32>(bytes->size()));
}

// ---- Instance methods -----------------------------------------------------------------------

u32 InitWithBytes(Emulator& emulator, u32 self, u32, u32 bytes, u32 length) {
  if ((bytes == 0 && length != 0) || !InGuest(bytes, length)) return 0;
  // The receiver is cleared to length 0 before the append, so a reused object keeps its buffer but
  // drops its old contents.
  if (!SetLength(emulator, self, 0) || !AppendDataBytes(emulator, self, emulator.mem() + bytes, length))
    return 0;
  return self;
}

u32 InitWithLength(Emulator& emulator, u32 self, u32, u32 length) {
  return SetLength(emulator, self, length) ? self : 0;
}

u32 InitWithContentsOfFile(Emulator& emulator, u32 self, u32, u32 path) {
  const std::optional<std::vector<uint8_t>> bytes = ReadFile(emulator, path);
  if (!bytes || !AppendDataBytes(emulator, self, bytes->data(), static_cast<u32>(bytes->size())))
    return 0;
  return self;
}

u32 InitWithData(Emulator& emulator, u32 self, u32, u32 other) {
  // The other object's bytes are copied to the host first. That way `initWithData:` with the
  // receiver itself keeps its contents even after the receiver is cleared.
  const std::vector<uint8_t> bytes = DataBytes(emulator, other);
  SetLength(emulator, self, 0);
  return AppendDataBytes(emulator, self, bytes.data(), static_cast<u32>(bytes.size())) ? self : 0;
}

// An NSRange as the guest passes it: location, then length.
struct GuestRange {
  u32 location;
  u32 length;
};

u32 SubdataWithRange(Emulator& emulator, u32 self, u32, GuestRange range) {
  const u32 location = range.location;
  const u32 length = range.length;
  const u32 used = Length(emulator, self);
  // The bound is written as `used - location` so that `location + length` cannot overflow. For
  // example, with used 10, location 8 and length 3, the test is 3 > 2, which gives nil.
  if (location > used || length > used - location) return 0;
  // Word 0 of the receiver is its class, so the subdata gets the receiver's class (NSData or
  // NSMutableData).
  return NewGuestData(emulator, LoadU32(emulator.mem(), self),
                      emulator.mem() + BytesPointer(emulator, self) + location, length);
}

u32 LengthOf(Emulator& emulator, u32 self, u32) { return Length(emulator, self); }
// `bytes` and `mutableBytes` both answer this same guest pointer.
u32 BytesOf(Emulator& emulator, u32 self, u32) { return BytesPointer(emulator, self); }

void AppendBytes(Emulator& emulator, u32 self, u32, u32 bytes, u32 length) {
  // A bad pointer or range is ignored silently, since the method returns nothing.
  if ((bytes == 0 && length != 0) || !InGuest(bytes, length)) return;
  AppendDataBytes(emulator, self, emulator.mem() + bytes, length);
}

void AppendData(Emulator& emulator, u32 self, u32, u32 other) {
  // The copy is taken before appending, so appending a data object to itself reads its bytes
  // before Reserve may move or free its buffer.
  const std::vector<uint8_t> bytes = DataBytes(emulator, other);
  AppendDataBytes(emulator, self, bytes.data(), static_cast<u32>(bytes.size()));
}

void SetData(Emulator& emulator, u32 self, u32, u32 other) {
  const std::vector<uint8_t> bytes = DataBytes(emulator, other);
  // As with InitWithData, the copy made first lets `setData:` with the receiver itself leave it
  // unchanged.
  SetLength(emulator, self, 0);
  AppendDataBytes(emulator, self, bytes.data(), static_cast<u32>(bytes.size()));
}

void SetLengthOf(Emulator& emulator, u32 self, u32, u32 length) {
  SetLength(emulator, self, length);
}

void IncreaseLengthBy(Emulator& emulator, u32 self, u32, u32 extra) {
  const u32 used = Length(emulator, self);
  // The subtraction is overflow-safe. When the length is already kMaxDataLength, any positive
  // extra fails the test and nothing changes.
  if (extra <= kMaxDataLength - std::min(used, kMaxDataLength)) SetLength(emulator, self, used + extra);
}

// Written only inside the sandbox; atomically through a temporary file and a rename.
bool WriteToFile(Emulator& emulator, u32 self, u32, u32 path, bool atomically) {
  const std::optional<std::string_view> text = StringArgumentText(emulator.mem(), path);
  // The writability check runs on the guest path before any mapping. A nil path or one outside the
  // writable area fails here.
  if (!text || !GuestPathIsWritable(*text)) return false;
  const fs::path host = HostPathForGuestPath(RootsOf(emulator), *text);
  if (host.empty()) return false;
  const std::vector<uint8_t> bytes = DataBytes(emulator, self);
  // An atomic write goes to the host path plus ".tmp" and is renamed into place afterwards.
  const fs::path target = atomically ? fs::path(host.string() + ".tmp") : host;
  {
    // The inner scope makes the stream close before the rename.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    out.flush();
    // A write or flush that fails removes the partial file, so nothing half-written is left under
    // either name.
    if (!out) {
      out.close();
      std::error_code ignored;
      fs::remove(target, ignored);
      return false;
    }
  }
  if (!atomically) return true;
  std::error_code error;
  fs::rename(target, host, error);
  if (error) fs::remove(target, error);
  return !error;
}

// "<0a0b0c0d 0e>": the bytes in hexadecimal, a space after every fourth.
u32 Description(Emulator& emulator, u32 self, u32) {
  const std::vector<uint8_t> bytes = DataBytes(emulator, self);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "<";
  // The output is lowercase hex with a space before every fourth byte after the first. For
  // example, bytes 01 02 03 04 05 give "<01020304 05>".
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 4 == 0) text += ' ';
    // The high nibble is written first.
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  text += '>';
  return NewGuestString(emulator, text);
}

// `new` and `alloc` already answer a complete empty data object. That is why `init` only has to
// answer self.
constexpr MethodEntry kClassSelectors[] = {
    {"data", HostMethod<&Data>},
    {"new", HostMethod<&Data>},
    {"alloc", HostMethod<&Data>},
    {"dataWithBytes:length:", HostMethod<&DataWithBytes>},
    {"dataWithContentsOfFile:", HostMethod<&DataWithContentsOfFile>},
    {"dataWithLength:", HostMethod<&DataWithLength>},
    {"dataWithCapacity:", HostMethod<&DataWithCapacity>},
};

// Both classes get this same table, so the mutating selectors also work on NSData.
constexpr MethodEntry kInstanceSelectors[] = {
    {"init", kAnswerSelf},
    {"initWithBytes:length:", HostMethod<&InitWithBytes>},
    {"initWithLength:", HostMethod<&InitWithLength>},
    {"initWithContentsOfFile:", HostMethod<&InitWithContentsOfFile>},
    {"initWithData:", HostMethod<&InitWithData>},
    {"subdataWithRange:", HostMethod<&SubdataWithRange>},
    {"length", HostMethod<&LengthOf>},
    {"bytes", HostMethod<&BytesOf>},
    {"mutableBytes", HostMethod<&BytesOf>},
    {"appendBytes:length:", HostMethod<&AppendBytes>},
    {"appendData:", HostMethod<&AppendData>},
    {"setData:", HostMethod<&SetData>},
    {"setLength:", HostMethod<&SetLengthOf>},
    {"increaseLengthBy:", HostMethod<&IncreaseLengthBy>},
    {"writeToFile:atomically:", HostMethod<&WriteToFile>},
    {"description", HostMethod<&Description>},
};

}  // namespace

uint32_t NewGuestData(Emulator& emulator, uint32_t cls, const void* bytes, uint32_t n) {
  // Oversized input is refused before any instance is allocated.
  if (n > kMaxDataLength) return 0;
  const u32 data = AllocInstanceOf(emulator, cls);
  if (data == 0) return 0;
  // The storage is created by appending, so the buffer size follows Reserve's growth rule.
  if (n > 0 && !AppendDataBytes(emulator, data, bytes, n)) return 0;
  return data;
}

// The bytes are returned as a host copy, which stays valid after the data object is resized or
// freed.
std::vector<uint8_t> DataBytes(Emulator& emulator, uint32_t data) {
  const u32 length = Length(emulator, data);
  const u32 pointer = BytesPointer(emulator, data);
  // Nil, empty or bufferless data yields an empty vector.
  if (length == 0 || pointer == 0) return {};
  const uint8_t* begin = emulator.mem() + pointer;
  return std::vector<uint8_t>(begin, begin + length);
}

bool AppendDataBytes(Emulator& emulator, uint32_t data, const void* bytes, uint32_t n) {
  if (data == 0) return false;
  if (n == 0) return true;
  const u32 used = Length(emulator, data);
  // A zero-length append succeeds even on a full buffer. Beyond that, the check is the same
  // overflow-safe cap as in IncreaseLengthBy.
  if (n > kMaxDataLength - std::min(used, kMaxDataLength)) return false;
  if (!Reserve(emulator, data, used + n)) return false;
  // memmove tolerates overlapping source and destination ranges within guest memory.
  std::memmove(emulator.mem() + BytesPointer(emulator, data) + used, bytes, n);
  // The length is stored only after the bytes are in place.
  StoreU32(emulator.mem(), data + kDataLengthOffset, used + n);
  return true;
}

void RegisterNSDataHandlers(ObjcRuntime& runtime) {
  std::vector<HostMethodRow> rows;
  // Each selector is registered for NSData and for NSMutableData, on both the class and the
  // instance side.
  for (const std::string_view cls : {"NSData", "NSMutableData"}) {
    for (const MethodEntry& entry : kClassSelectors) rows.emplace_back(cls, MethodSide::kClass, entry);
    for (const MethodEntry& entry : kInstanceSelectors)
      rows.emplace_back(cls, MethodSide::kInstance, entry);
  }
  RegisterHostMethods(runtime, rows);
}

}  // namespace emu2
