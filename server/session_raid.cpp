// Computer raids on a player's home: the defend state of the tutorial's defence mission, which
// the server re-runs with the player's turns. A raid that ends is a battle on the player's
// village like a player's attack: its battle (the computer village's row as the attacker) and a
// battle report in the player's avatar stream are stored with the turn's home, so the game log
// lists it, and the battle briefing shows it at the next login while it is unseen.
#include <memory>
#include <string>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/logic_string_table.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_npc_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission.h"
#include "logic/level/logic_mission_manager.h"
#include "logic/data/logic_mission_data.h"
#include "logic/message/avatar_stream.h"
#include "server/alliances.h"
#include "server/session_helpers.h"
#include "server/session_home.h"

namespace varko::server {

using namespace ostrel;

namespace {

// The computer village's name in the data set's first language (the report shows the sender's
// name as it comes); its row name when the texts have none.
std::string raiderName(const LogicNpcData* npc) {
  const LogicStringTable* texts = LogicStringTable::getInstance();
  const LogicDataTable* locales = LogicDataTables::getTable(LogicDataType::kLocale);
  const auto* locale = locales != nullptr && locales->getItemCount() > 0
                           ? static_cast<const LogicLocaleData*>(locales->getItemAt(0))
                           : nullptr;
  if (texts != nullptr && locale != nullptr && locale->getTextColumnIndex() >= 0 &&
      !npc->getTID().isEmpty()) {
    const String name = texts->getString(npc->getTID(), locale->getTextColumnIndex());
    if (!name.isEmpty()) return name.c_str();
  }
  return npc->getName().c_str();
}

}  // namespace

const LogicNpcData* raiderOf(const LogicGameMode& game) {
  const LogicLevel* level = game.getLevel();
  const LogicAvatar* visitor = level->getVisitorAvatar();
  if (level->getState() != LogicLevelMode::kStateDefend || visitor == nullptr ||
      !visitor->isNpcAvatar()) {
    return nullptr;
  }
  return static_cast<const LogicNpcAvatar*>(visitor)->getNpcData();
}

bool isRaidUnderWay(const LogicGameMode& game) {
  if (game.getState() == LogicGameMode::kStateDefend) return true;
  const LogicMission* mission = game.getLevel()->getMissionManager()->getCurrentMission();
  return mission != nullptr && mission->getMissionType() == LogicMissionData::kDefendNpc &&
         mission->getProgress() >= 1 && !mission->isFinished();
}

void SessionHome::recordRaidReport(const LogicNpcData* raider, const SessionClock& now) {
  // The level keeps the raid's log after the defence ended, until the next raid starts.
  const LogicBattleLog* log = m_game->getLevel()->getBattleLog();
  std::unique_ptr<LogicJSONObject> json(log->save());
  std::unique_ptr<String> text(LogicJSONParser::createJSONString(json.get(), 8192));

  BattleRecord battle;
  battle.attackerId = 0;
  battle.defenderId = m_accountId;
  battle.npcId = raider->getGlobalID();
  battle.stars = log->getStars();
  battle.destruction = log->getDestructionPercentage();
  battle.attackerScore = log->getAttackerScore();
  battle.defenderScore = log->getDefenderScore();
  battle.logJson = textOf(text.get());
  battle.createdAt = now.unixSeconds;

  StreamEntryRecord entry;
  entry.accountId = m_accountId;
  entry.type = BattleReportStreamEntry::kType;
  entry.senderId = 0;  // no account: the report offers no revenge
  entry.senderName = raiderName(raider);
  entry.senderLevel = raider->getExpLevel();
  entry.body = battle.logJson;
  entry.createdAt = now.unixSeconds;
  batch().battles.emplace_back(battle, entry);

  // The entry's id is the database's: the client hears of it (24412) once it is stored.
  ServerContext* shared = &context();
  GameStorage* database = &storage();
  host().afterCommit([shared, database, entry, now](bool committed) {
    if (!committed) return;
    for (const StreamEntryRecord& stored : database->streamOf(entry.accountId, 10)) {
      if (stored.type != entry.type || stored.senderId != entry.senderId ||
          stored.createdAt != entry.createdAt || stored.body != entry.body) {
        continue;
      }
      auto* message = new AvatarStreamEntryMessage();
      message->setStreamEntry(battleReportOf(stored, now));
      MessagePtr owned(message);
      shared->mailbox.post(entry.accountId, mailOf(*message));
      return;
    }
  });
}

}  // namespace varko::server
