// The two wire shapes most home commands share: a game object's global id, and a data row
// with a tile position. A command of either shape is a WireCommand over it (wire_command.h):
// the shape's fields, then the sub-tick.
#pragma once

#include <cstdint>

#include "logic/command/logic_command.h"
#include "logic/data/logic_data.h"

namespace ostrel {

// int game object id.
class LogicGameObjectIdCommand : public LogicCommand {
 public:
  explicit LogicGameObjectIdCommand(int32_t gameObjectId = 0) : m_gameObjectId(gameObjectId) {}

  template <class F>
  void fields(F& f) {
    f(m_gameObjectId);
  }

  int32_t getGameObjectId() const { return m_gameObjectId; }

 protected:
  int32_t m_gameObjectId;
};

// int x, int y (tiles or map units), the row's global id (read back in table kTable: null
// for 0, another table or no row).
template <int32_t kTable>
class LogicPlaceDataCommand : public LogicCommand {
 public:
  LogicPlaceDataCommand(const LogicData* data = nullptr, int32_t x = 0, int32_t y = 0)
      : m_pData(data), m_x(x), m_y(y) {}

  template <class F>
  void fields(F& f) {
    f(m_x);
    f(m_y);
    f(m_pData, kTable);
  }

  const LogicData* getData() const { return m_pData; }
  int32_t getX() const { return m_x; }
  int32_t getY() const { return m_y; }

 protected:
  const LogicData* m_pData;
  int32_t m_x;
  int32_t m_y;
};

}  // namespace ostrel
