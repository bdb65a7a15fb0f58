// The guest's imported CoreFoundation and Security constants. The guest reads each one's value
// from its import slot; the boot makes one small object per constant in the guest heap
// ({marker, 0}, marker = 0xCFCF1000 + id) and stores the object's address at the slot. The
// keychain store recognises a dictionary key as one of these constants by looking up the key
// word (the object's address, or the marker itself) in ImportedConstantIds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace emu2 {

struct ImportedConstant {
  uint32_t id;       // 1 to 14
  const char* name;  // the imported symbol
  uint32_t slot;     // the import slot (odd and unaligned, as guest data refers to it)
  uint32_t marker() const { return 0xCFCF1000u + id; }
};

constexpr uint32_t kImportedConstantMarkerBase = 0xCFCF1000u;
constexpr uint32_t kImportedConstantObjectSize = 8;

// In the order the boot creates them.
constexpr size_t kImportedConstantCount = 14;
constexpr ImportedConstant kImportedConstants[kImportedConstantCount] = {
    {12, "kCFBooleanFalse", 0x0023B7B5},
    {11, "kCFBooleanTrue", 0x0023B7B9},
    {13, "kCFTypeDictionaryKeyCallBacks", 0x0023B7D9},
    {14, "kCFTypeDictionaryValueCallBacks", 0x0023B7DD},
    {8, "kSecAttrAccessible", 0x0023B7F1},
    {9, "kSecAttrAccessibleWhenUnlocked", 0x0023B7F5},
    {2, "kSecAttrAccount", 0x0023B7F9},
    {6, "kSecAttrIsInvisible", 0x0023B801},
    {7, "kSecAttrLabel", 0x0023B80D},
    {3, "kSecAttrService", 0x0023B811},
    {1, "kSecClass", 0x0023B815},
    {10, "kSecClassGenericPassword", 0x0023B819},
    {4, "kSecReturnData", 0x0023B821},
    {5, "kSecValueData", 0x0023B829},
};

// The import slot of a constant id, or 0 for an unknown id.
constexpr uint32_t ImportedConstantSlot(uint32_t id) {
  for (const ImportedConstant& c : kImportedConstants)
    if (c.id == id) return c.slot;
  return 0;
}

// u32 key (a marker or an object address) -> constant id; each Emulator has one. Own lock: the
// boot fills it on the emulator thread, the keychain handlers read it on whichever thread sends.
class ImportedConstantIds {
 public:
  // Enters the key; an existing key keeps its first id.
  void Insert(uint32_t key, uint32_t id);
  // The id of a key, 0 when it has none.
  uint32_t Find(uint32_t key) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<uint32_t, uint32_t> ids_;
};

}  // namespace emu2
