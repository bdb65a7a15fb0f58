// LogicDataSlot: a data row with a count, the pair in which avatars keep per-row quantities
// (resource counts and caps, troops, upgrade levels, computer-village progress) and the battle
// log its loot, and the npc rows their troops. On the wire: the row's data reference, then the
// count. The class sits with the data, which holds slots; its wire form, its release and its
// checksum (destruct, encode, decode, writeChecksum, fields) are defined beside the field walk
// they use, in logic/wire/logic_data_slot.cpp, since the wire sits above the data.
//
// A list of slots is LogicDataSlots: a vector that owns its slots, in the order they were
// added; ownedAt (common/ostrel/logic_array_list.h) reads one by index with the engine list's
// bounds check, findSlot by row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

class ByteStream;
class ChecksumEncoder;
class ChecksumHelper;
class LogicData;

class LogicDataSlot {
 public:
  LogicDataSlot() = default;
  LogicDataSlot(const LogicData* data, int32_t count) : m_data(data), m_count(count) {}
  LogicDataSlot(const LogicDataSlot&) = delete;
  LogicDataSlot& operator=(const LogicDataSlot&) = delete;
  virtual ~LogicDataSlot() = default;

  // No row, count 0.
  virtual void destruct();

  // A new slot with the same row and count.
  std::unique_ptr<LogicDataSlot> clone() const {
    return std::make_unique<LogicDataSlot>(m_data, m_count);
  }

  const LogicData* getData() const { return m_data; }
  int32_t getCount() const { return m_count; }
  void setCount(int32_t count) { m_count = count; }

  // The row's global id (0 without a row), then the count.
  void encode(ChecksumEncoder& encoder) const;
  // The row from its global id in any table (null for 0 or an id of no row), then the count.
  // A truncated stream leaves the stream's read error set.
  void decode(ByteStream& stream);
  // An object "LogicDataSlot" with "data" (the global id, 0 without a row) and "count".
  void writeChecksum(ChecksumHelper& checksum) const;

  // The wire order (see logic/wire/wire_fields.h; walked in the .cpp only).
  template <class F>
  void fields(F& f);

 private:
  const LogicData* m_data = nullptr;
  int32_t m_count = 0;
};

// Slots owned by their list, in the order they were added.
using LogicDataSlots = std::vector<std::unique_ptr<LogicDataSlot>>;

// The first slot of the row (rows are compared by pointer), or null.
inline LogicDataSlot* findSlot(const LogicDataSlots& slots, const LogicData* data) {
  for (const std::unique_ptr<LogicDataSlot>& slot : slots) {
    if (slot->getData() == data) return slot.get();
  }
  return nullptr;
}

}  // namespace ostrel
