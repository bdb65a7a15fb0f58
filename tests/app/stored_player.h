// The end-to-end tests' changes to a stored player between two runs of the application: the
// server's database is opened, player 1's avatar decoded, changed and stored again.
#pragma once

#include <filesystem>
#include <functional>

#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "server/session_helpers.h"
#include "server/sqlite_storage.h"

namespace test_support {

// Applies `change` to the stored avatar of player 1 (the data set must be loaded).
inline bool changeStoredAvatar(const std::filesystem::path& db,
                               const std::function<void(ostrel::LogicClientAvatar&)>& change) {
  auto storage = varko::server::SqliteStorage::open(db.string());
  if (storage == nullptr) return false;
  auto player = storage->loadPlayer(1);
  if (!player) return false;
  ostrel::LogicClientAvatar* avatar = varko::server::decodeAvatar(player->avatar);
  if (avatar == nullptr) return false;
  change(*avatar);
  varko::server::StorageBatch batch;
  batch.avatars.emplace_back(1, varko::server::encodeAvatar(avatar));
  avatar->destruct();
  delete avatar;
  return storage->apply(batch);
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

}  // namespace test_support
