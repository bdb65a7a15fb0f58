// A veteran's state that the end-to-end runs against the game server write into a stored player
// between two runs of the shell, for the screens a new player cannot reach in a test's time
// (troops of higher barracks levels, ...): every mission done, and optionally a name, an
// experience level and troops, the alliance castle rebuilt. A new player's path is played
// instead (new_player.h). Written with the server's own storage and avatar codec while the
// server is stopped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_mission_data.h"
#include "server/session_helpers.h"
#include "server/sqlite_storage.h"

namespace test_support {

// Applies `change` to the stored avatar of player `id` (the data set must be loaded); false when
// the player or the storage cannot be read or written, or `change` answers false.
inline bool changeStoredAvatar(varko::server::SqliteStorage& storage, int64_t id,
                               const std::function<bool(ostrel::LogicClientAvatar&)>& change) {
  auto player = storage.loadPlayer(id);
  if (!player) return false;
  ostrel::LogicClientAvatar* avatar = varko::server::decodeAvatar(player->avatar);
  if (avatar == nullptr) return false;
  const bool changed = change(*avatar);
  varko::server::StorageBatch batch;
  batch.avatars.emplace_back(id, varko::server::encodeAvatar(avatar));
  avatar->destruct();
  delete avatar;
  return changed && storage.apply(batch);
}

// Every mission of the tutorial done: the player's village shows no tutorial.
inline void completeEveryMission(ostrel::LogicClientAvatar& avatar) {
  const ostrel::LogicDataTable* missions =
      ostrel::LogicDataTables::getTable(ostrel::LogicDataType::kMission);
  for (int32_t i = 0; i < missions->getItemCount(); ++i) {
    avatar.setMissionCompleted(
        static_cast<const ostrel::LogicMissionData*>(missions->getItemAt(i)), true);
  }
}

struct PlayerSeed {
  const char* name = nullptr;  // null: the name stays
  int32_t expLevel = 0;        // 0: the level stays
  std::vector<std::pair<const char*, int32_t>> troops;  // characters row name, count
};

// The stored player `id` with every mission done and the seed's values; false also when a troop
// name is not a row of the characters table.
inline bool seedStoredPlayer(varko::server::SqliteStorage& storage, int64_t id,
                             const PlayerSeed& seed) {
  return changeStoredAvatar(storage, id, [&](ostrel::LogicClientAvatar& avatar) {
    completeEveryMission(avatar);
    if (seed.name != nullptr) avatar.setName(new ostrel::String(seed.name));
    if (seed.expLevel > 0) avatar.setExpLevel(seed.expLevel);
    const ostrel::LogicDataTable* characters =
        ostrel::LogicDataTables::getTable(ostrel::LogicDataType::kCharacter);
    bool known = true;
    for (const auto& [name, count] : seed.troops) {
      const auto* row = static_cast<const ostrel::LogicCharacterData*>(
          characters->getDataByName(ostrel::String(name), nullptr));
      if (row == nullptr) {
        known = false;
        continue;
      }
      avatar.setUnitCount(row, count);
    }
    return known;
  });
}

// The stored player `id`'s alliance castle rebuilt in its village: the ruin's lock dropped, or,
// in a village without one, a castle put at (30, 28); false when the player cannot be read or
// written.
inline bool rebuildStoredCastle(varko::server::SqliteStorage& storage, int64_t id) {
  std::optional<varko::server::PlayerRecord> player = storage.loadPlayer(id);
  if (!player) return false;
  const std::string castleData =
      "\"data\":" + std::to_string(ostrel::LogicDataTables::getBunkerData()->getGlobalID()) + ",";
  std::string& home = player->homeJson;
  const size_t castle = home.find(castleData);
  if (castle == std::string::npos) {
    const size_t first = home.find('{', 1);
    if (first == std::string::npos) return false;
    home.insert(first, "{" + castleData + "\"lvl\":0,\"x\":30,\"y\":28},");
  } else {
    const std::string lock = "\"locked\":true";
    size_t at = home.find(lock, castle);
    if (at != std::string::npos && at < home.find('}', castle)) {
      size_t length = lock.size();
      if (home[at + length] == ',') {
        ++length;
      } else if (home[at - 1] == ',') {
        --at;
        ++length;
      }
      home.erase(at, length);
    }
  }
  varko::server::StorageBatch batch;
  batch.players.push_back(*player);
  return storage.apply(batch);
}

}  // namespace test_support
