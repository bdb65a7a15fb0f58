/*
 * Holds one home record's owned parts. Each setter hands its pointer to adopt, which manages the
 * replacement of the held value.
 */
#include "logic/home/logic_client_home.h"

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/home/logic_home_change_listener.h"
#include "logic/wire/wire_fields.h"

namespace ostrel {

LogicClientHome::LogicClientHome()
    : m_pChangeListener(new LogicHomeChangeListener()), m_pHomeId(new LogicLong()) {}

void LogicClientHome::setHomeId(LogicLong* id) { adopt(m_pHomeId, id); }

void LogicClientHome::setHomeJSON(String* json) { adopt(m_pHomeJSON, json); }

void LogicClientHome::setChangeListener(LogicHomeChangeListener* listener) {
  adopt(m_pChangeListener, listener);
}

}  // namespace ostrel
