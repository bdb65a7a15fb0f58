// Small lookups that several command files share.
#pragma once

#include "common/ostrel/byte_stream.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_type.h"
#include "logic/wire/byte_stream_helper.h"
#include "logic/level/logic_level.h"

namespace ostrel {

// The level's player avatar when it is the client's (always so in the home state), else null.
inline LogicClientAvatar* clientPlayerOf(const LogicLevel* level) {
  LogicAvatar* avatar = level->getPlayerAvatar();
  return avatar && avatar->isClientAvatar() ? static_cast<LogicClientAvatar*>(avatar) : nullptr;
}

// A character row read as a data reference (null when the id names no character).
inline const LogicCharacterData* readCharacterReference(ByteStream& stream) {
  return static_cast<const LogicCharacterData*>(
      ByteStreamHelper::readDataReference(stream, LogicDataType::kCharacter));
}

}  // namespace ostrel
