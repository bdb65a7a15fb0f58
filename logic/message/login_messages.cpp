/*
 * Returns a LoginMessage to its unset version values when it is destructed.
 */
#include "logic/message/login_messages.h"

#include "logic/message/message_bodies.h"

namespace ostrel {

void LoginMessage::destruct() {
  WireMessage::destruct();
  m_clientMajorVersion = -1;
  m_clientBuild = -1;
}

}  // namespace ostrel
