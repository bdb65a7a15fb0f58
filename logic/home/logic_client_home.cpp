#include "logic/home/logic_client_home.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/home/logic_home_change_listener.h"
#include "logic/wire/wire_fields.h"

namespace ostrel {

LogicClientHome::LogicClientHome()
    : LogicBase(0), m_pChangeListener(new LogicHomeChangeListener()), m_pHomeId(new LogicLong()) {}

// The owner normally calls destruct first; freeing the listener here too keeps a home that was
// only deleted from leaking.
LogicClientHome::~LogicClientHome() { delete m_pChangeListener; }

void LogicClientHome::encode(ChecksumEncoder& encoder) { writeFields(*this, encoder); }

void LogicClientHome::decode(ByteStream& stream) {
  LogicBase::decode(stream);
  readFields(*this, stream);
}

void LogicClientHome::destruct() {
  LogicBase::destruct();
  if (m_pChangeListener) {
    m_pChangeListener->destruct();
    delete m_pChangeListener;
    m_pChangeListener = nullptr;
  }
  releaseFields(*this);
}

void LogicClientHome::setHomeId(LogicLong* id) { adopt(m_pHomeId, id); }

void LogicClientHome::setHomeJSON(String* json) { adopt(m_pHomeJSON, json); }

void LogicClientHome::setChangeListener(LogicHomeChangeListener* listener) {
  if (listener == m_pChangeListener) return;
  if (m_pChangeListener) {
    m_pChangeListener->destruct();
    delete m_pChangeListener;
  }
  m_pChangeListener = listener;
}

}  // namespace ostrel
