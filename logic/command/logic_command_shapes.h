// The two wire shapes most home commands share: a game object's global id, and a data row
// with a tile position. Each writes its fields with writeInt, then the base's sub-tick.
#pragma once

#include <cstdint>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_encoder.h"
#include "logic/command/logic_command.h"
#include "logic/home/byte_stream_helper.h"

namespace ostrel {

class LogicData;

// int game object id, then the sub-tick.
class LogicGameObjectIdCommand : public LogicCommand {
 public:
  explicit LogicGameObjectIdCommand(int32_t gameObjectId = 0) : m_gameObjectId(gameObjectId) {}

  void destruct() override {
    m_gameObjectId = 0;
    LogicCommand::destruct();
  }
  void encode(ChecksumEncoder& encoder) override {
    encoder.writeInt(m_gameObjectId);
    LogicCommand::encode(encoder);
  }
  void decode(ByteStream& stream) override {
    m_gameObjectId = stream.readInt();
    LogicCommand::decode(stream);
  }

  int32_t getGameObjectId() const { return m_gameObjectId; }

 protected:
  int32_t m_gameObjectId;
};

// int x, int y (tiles or map units), the row's global id (read back in table kTable: null
// for 0, another table or no row), then the sub-tick.
template <int32_t kTable>
class LogicPlaceDataCommand : public LogicCommand {
 public:
  LogicPlaceDataCommand(const LogicData* data, int32_t x, int32_t y)
      : m_pData(data), m_x(x), m_y(y) {}

  void destruct() override {
    m_pData = nullptr;
    m_x = 0;
    m_y = 0;
    LogicCommand::destruct();
  }
  void encode(ChecksumEncoder& encoder) override {
    encoder.writeInt(m_x);
    encoder.writeInt(m_y);
    ByteStreamHelper::writeDataReference(encoder, m_pData);
    LogicCommand::encode(encoder);
  }
  void decode(ByteStream& stream) override {
    m_x = stream.readInt();
    m_y = stream.readInt();
    m_pData = ByteStreamHelper::readDataReference(stream, kTable);
    LogicCommand::decode(stream);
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
