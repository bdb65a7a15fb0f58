// LogicVanticMessageFactory: the game's message factory, with the table of every message type
// of the protocol (id, class name, direction, service group), and the protocol's fixed texts.
//
// The table lists all 88 types, each with the creator of its class; the factory answers null
// for every id outside the table.
#pragma once

#include <cstdint>
#include <span>

#include "logic/message/logic_message_factory.h"

namespace ostrel {

class LogicVanticMessageFactory : public LogicMessageFactory {
 public:
  // The key text of both stream ciphers (38 lower-case letters and digits) and the nonce text
  // (5 lower-case letters) that follows it in the key schedule. Both must equal the game
  // server's.
  static constexpr char kRc4Key[] = "4els797bq3d1hkmvr8c4vlap4wz1s7x0lbiqcu";
  static constexpr char kRc4Nonce[] = "saibf";

  struct MessageType {
    int32_t type;
    const char* className;
    bool clientToServer;  // else server to client
    int32_t serviceGroup;
    // Makes a new empty message of the class.
    PelagonMessage* (*create)();
  };

  // Every type of the protocol, by ascending id.
  static std::span<const MessageType> getMessageTypes();
  // The row of the id, or null.
  static const MessageType* findMessageType(int32_t type);

  PelagonMessage* createMessageByType(int32_t type) const override;
};

}  // namespace ostrel
