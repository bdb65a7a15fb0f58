// LogicDataSlot: a data row with a count, such as a troop kind and how many of it.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicData;

class LogicDataSlot {
 public:
  LogicDataSlot(LogicData* data, int32_t count) : m_data(data), m_count(count) {}
  LogicDataSlot(const LogicDataSlot&) = delete;
  LogicDataSlot& operator=(const LogicDataSlot&) = delete;
  virtual ~LogicDataSlot() = default;

  // A new slot with the same row and count, owned by the caller.
  LogicDataSlot* clone() const { return new LogicDataSlot(m_data, m_count); }

  LogicData* getData() const { return m_data; }
  int32_t getCount() const { return m_count; }
  void setCount(int32_t count) { m_count = count; }

 private:
  LogicData* m_data;
  int32_t m_count;
};

}  // namespace ostrel
