#include "logic/home/logic_client_home.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/home/logic_home_change_listener.h"

namespace ostrel {

LogicClientHome::LogicClientHome()
    : LogicBase(0), m_pChangeListener(new LogicHomeChangeListener()), m_pHomeId(new LogicLong()) {}

LogicClientHome::~LogicClientHome() {
  // The owner normally calls destruct first; freeing here too keeps a home that was only
  // deleted from leaking.
  delete m_pChangeListener;
  delete m_pHomeId;
  delete m_pHomeJSON;
}

void LogicClientHome::encode(ChecksumEncoder& encoder) {
  if (m_pHomeId) {
    encoder.writeLong(*m_pHomeId);
  } else {
    encoder.writeLong(LogicLong());
  }
  encoder.writeString(m_pHomeJSON);
  encoder.writeInt(m_shieldDurationSeconds);
  encoder.writeInt(m_homeValue2);
  encoder.writeInt(m_homeValue3);
}

void LogicClientHome::decode(ByteStream& stream) {
  LogicBase::decode(stream);
  delete m_pHomeId;
  m_pHomeId = stream.readLong();
  delete m_pHomeJSON;
  m_pHomeJSON = stream.readString();
  m_shieldDurationSeconds = stream.readInt();
  m_homeValue2 = stream.readInt();
  m_homeValue3 = stream.readInt();
}

void LogicClientHome::destruct() {
  LogicBase::destruct();
  if (m_pChangeListener) {
    m_pChangeListener->destruct();
    delete m_pChangeListener;
    m_pChangeListener = nullptr;
  }
  delete m_pHomeId;
  m_pHomeId = nullptr;
  delete m_pHomeJSON;
  m_pHomeJSON = nullptr;
  m_shieldDurationSeconds = 0;
  m_homeValue2 = 0;
  m_homeValue3 = 0;
}

void LogicClientHome::setHomeJSON(String* json) {
  if (json == m_pHomeJSON) return;
  delete m_pHomeJSON;
  m_pHomeJSON = json;
}

void LogicClientHome::setChangeListener(LogicHomeChangeListener* listener) {
  if (listener == m_pChangeListener) return;
  if (m_pChangeListener) {
    m_pChangeListener->destruct();
    delete m_pChangeListener;
  }
  m_pChangeListener = listener;
}

}  // namespace ostrel
