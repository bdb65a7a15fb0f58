/*
 * Returns the class name of a protocol type id from the factory's table, or "Message" when no row
 * matches.
 */
#include "logic/message/message_bodies.h"

#include "logic/message/logic_vantic_message_factory.h"

namespace ostrel {

const char* messageClassName(int32_t type) {
  const LogicVanticMessageFactory::MessageType* row = LogicVanticMessageFactory::findMessageType(type);
  return row != nullptr ? row->className : "Message";
}

}  // namespace ostrel
