// What the end-to-end runs against the game server give a stored player between two runs of the
// shell (the player's side of a real game that a short run does not play): every mission done,
// and optionally a name, an experience level and troops; or any other change to the avatar.
// Written with the server's own storage and avatar codec while the server is stopped.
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
#include "logic/data/logic_globals.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_mission_data.h"
#include "server/session_helpers.h"
#include "server/sqlite_storage.h"
#include "tests/support/app_session.h"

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

// The same on the database file, for player 1 unless told otherwise.
inline bool changeStoredAvatar(const std::filesystem::path& db,
                               const std::function<void(ostrel::LogicClientAvatar&)>& change,
                               int64_t id = 1) {
  auto storage = varko::server::SqliteStorage::open(db.string());
  return storage != nullptr &&
         changeStoredAvatar(*storage, id, [&](ostrel::LogicClientAvatar& avatar) {
           change(avatar);
           return true;
         });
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

// A new account: the application runs once against a server over `db` on `sandbox`, long enough
// to log in and receive its village (logs in `logDir`); then its stored avatar gets every
// mission done, so no tutorial keeps the HUD's buttons to itself in the next runs.
inline bool makeAccountWithTutorialDone(const std::filesystem::path& db,
                                        const std::filesystem::path& sandbox,
                                        const std::filesystem::path& logDir) {
  std::unique_ptr<ChildProcess> server;
  const std::string port = startGameServer(&server, db, logDir / "server_account.txt");
  if (port.empty()) return false;
  ChildProcess app(appArgs(port, 250, {}), logDir / "app_account.txt", appSandbox(sandbox));
  const bool made = app.wait(120);
  server->stop();
  return made && changeStoredAvatar(db, completeEveryMission);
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

inline bool seedStoredPlayer(const std::filesystem::path& db, int64_t id, const PlayerSeed& seed) {
  auto storage = varko::server::SqliteStorage::open(db.string());
  return storage != nullptr && seedStoredPlayer(*storage, id, seed);
}

// The stored player `id`'s town hall (in the village and in the avatar) raised to the first
// level past the newbie protection, which keeps players at lower levels out of battles against
// players both ways; false when the player cannot be read or written.
inline bool raiseStoredTownHallPastNewbieProtection(varko::server::SqliteStorage& storage,
                                                    int64_t id) {
  const int32_t level = ostrel::LogicDataTables::getGlobals()->getNewbieProtectionLevel() + 1;
  std::optional<varko::server::PlayerRecord> player = storage.loadPlayer(id);
  if (!player) return false;
  const std::string townHall = "{\"data\":" +
                               std::to_string(ostrel::LogicDataTables::getTownHallData()->getGlobalID()) +
                               ",\"lvl\":";
  const size_t at = player->homeJson.find(townHall);
  if (at == std::string::npos) return false;
  const size_t value = at + townHall.size();
  const size_t end = player->homeJson.find_first_of(",}", value);
  if (end == std::string::npos) return false;
  player->homeJson.replace(value, end - value, std::to_string(level));
  ostrel::LogicClientAvatar* avatar = varko::server::decodeAvatar(player->avatar);
  if (avatar == nullptr) return false;
  avatar->setTownHallLevel(level);
  player->avatar = varko::server::encodeAvatar(avatar);
  avatar->destruct();
  delete avatar;
  varko::server::StorageBatch batch;
  batch.players.push_back(*player);
  return storage.apply(batch);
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
