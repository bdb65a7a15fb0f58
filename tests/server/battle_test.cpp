// Battles: a player attacks another player's stored home (troops placed through commands) and
// a computer village; the server re-runs every turn of the battle with equal checksums, stores
// the result for both sides, and the defender finds the battle in its reports and its stream.
#include <gtest/gtest.h>

#include "common/ostrel/byte_stream.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_npc_data.h"
#include "logic/level/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/login_messages.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/home/logic_client_home.h"
#include "logic/message/home_messages.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

// Places the troops one a second round the map's edge and plays turns of a second until the
// battle is over; every turn must be taken (no out-of-sync).
void fight(ScriptedClient& attacker, int32_t troops) {
  for (int32_t second = 0; second < 400; ++second) {
    if (second < troops) {
      attacker.addCommand(new LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256,
                                                         (10 + second) * 512 + 256));
    }
    attacker.advance(60);
    ASSERT_TRUE(attacker.sendTurn());
    if (attacker.game()->getRemainingAttackSeconds() == 0) break;
  }
  ASSERT_TRUE(attacker.sync());
  ReceivedMessage pending = attacker.receive(100);
  ASSERT_FALSE(pending) << "unexpected message " << pending->getMessageType();
}

TEST_F(ServerTest, MatchedAttackIsReRunAndStoredForBothSides) {
  startServer();
  int64_t defenderId = 0;
  std::string defenderToken;
  {
    std::unique_ptr<ScriptedClient> defender = newPlayer();
    defenderId = defender->accountId();
    defenderToken = defender->passToken();
  }
  int64_t attackerId = 0;
  std::string attackerToken;
  {
    std::unique_ptr<ScriptedClient> first = newPlayer();
    attackerId = first->accountId();
    attackerToken = first->passToken();
  }
  giveArmy(stored(), attackerId, 20);
  const Bytes defenderBefore = stored().loadPlayer(defenderId)->avatar;

  std::unique_ptr<ScriptedClient> attacker = connect();
  ASSERT_TRUE(attacker->login(attackerId, attackerToken));
  attacker->advance(60);
  ASSERT_TRUE(attacker->sendTurn());
  ASSERT_TRUE(attacker->send(new AttackMatchedHomeMessage()));
  ReceivedMessage enemy = attacker->receiveType(EnemyHomeDataMessage::kMessageType);
  ASSERT_TRUE(enemy);
  EXPECT_EQ(static_cast<EnemyHomeDataMessage&>(*enemy).getAttackSource(), 3);
  ASSERT_TRUE(attacker->loadFrom(*enemy));
  // While the attack runs, the defender's home is locked: its owner waits.
  {
    std::unique_ptr<ScriptedClient> early = connect();
    auto* login = new LoginMessage();
    login->setAccountId(new LogicLong(0, static_cast<int32_t>(defenderId)));
    login->setPassToken(new String(defenderToken.c_str()));
    login->setClientMajorVersion(1);
    ASSERT_TRUE(early->send(login));
    EXPECT_TRUE(early->receiveType(WaitingToGoHomeMessage::kMessageType));
  }
  ASSERT_NO_FATAL_FAILURE(fight(*attacker, 20));
  const int32_t stars = attacker->game()->getLevel()->getBattleLog()->getStars();
  ASSERT_TRUE(attacker->send(new GoHomeMessage()));
  ASSERT_TRUE(attacker->receiveType(OwnHomeDataMessage::kMessageType));
  ASSERT_TRUE(attacker->sync());

  std::vector<BattleRecord> battles = stored().battlesOf(defenderId, 10);
  ASSERT_EQ(battles.size(), 1u);
  EXPECT_EQ(battles[0].attackerId, attackerId);
  EXPECT_EQ(battles[0].stars, stars);
  EXPECT_GT(battles[0].destruction, 0) << battles[0].logJson;
  EXPECT_NE(battles[0].logJson.find("\"units\""), std::string::npos);
  EXPECT_NE(stored().loadPlayer(defenderId)->avatar, defenderBefore) << "the defender's side";

  // The defender logs in: an attack report, then the battle in its stream.
  std::unique_ptr<ScriptedClient> defender = connect();
  auto* login = new LoginMessage();
  login->setAccountId(new LogicLong(0, static_cast<int32_t>(defenderId)));
  login->setPassToken(new String(defenderToken.c_str()));
  login->setClientMajorVersion(1);
  ASSERT_TRUE(defender->send(login));
  ReceivedMessage reports = defender->receiveType(AttackReportListMessage::kMessageType);
  ASSERT_TRUE(reports);
  ASSERT_EQ(static_cast<AttackReportListMessage&>(*reports).getReports()->size(), 1);
  ASSERT_TRUE(defender->send(new AskForAvatarStreamMessage()));
  ReceivedMessage stream = defender->receiveType(AvatarStreamMessage::kMessageType);
  ASSERT_TRUE(stream);
  const auto* entries = static_cast<AvatarStreamMessage&>(*stream).getStreamEntries();
  ASSERT_EQ(entries->size(), 1);
  const auto* entry = static_cast<const BattleReportStreamEntry*>(entries->get(0));
  EXPECT_EQ(entry->getSenderAvatarId()->getLowerInt(), attackerId);
  EXPECT_EQ(std::string(entry->getBattleLog()->c_str()), battles[0].logJson);
}

TEST_F(ServerTest, ComputerVillageAttackIsReRunAndStored) {
  startServer();
  int64_t id = 0;
  std::string token;
  {
    std::unique_ptr<ScriptedClient> first = newPlayer();
    id = first->accountId();
    token = first->passToken();
  }
  giveArmy(stored(), id, 15);
  std::unique_ptr<ScriptedClient> attacker = connect();
  ASSERT_TRUE(attacker->login(id, token));
  auto* attack = new AttackNpcMessage();
  attack->setNpcData(static_cast<const LogicNpcData*>(LogicDataTables::getDataById(kMossyFord)));
  ASSERT_TRUE(attacker->send(attack));
  ReceivedMessage npc = attacker->receiveType(NpcDataMessage::kMessageType);
  ASSERT_TRUE(npc);
  ASSERT_TRUE(attacker->loadFrom(*npc));
  ASSERT_NO_FATAL_FAILURE(fight(*attacker, 15));
  ASSERT_TRUE(attacker->send(new GoHomeMessage()));
  ASSERT_TRUE(attacker->receiveType(OwnHomeDataMessage::kMessageType));
  ASSERT_TRUE(attacker->sync());
  std::vector<BattleRecord> battles = stored().battlesOf(id, 10);
  ASSERT_EQ(battles.size(), 1u);
  EXPECT_EQ(battles[0].npcId, kMossyFord);
  EXPECT_EQ(battles[0].defenderId, 0);
}

// Every computer village of the data set has a level file that loads for an attack, and the
// starting village loads as a home.
TEST(ServerContent, ProjectLevelsLoad) {
  const GameContent& content = projectContent();
  const LogicDataTable* npcs = LogicDataTables::getTable(16);
  ASSERT_NE(npcs, nullptr);
  for (int32_t i = 0; i < npcs->getItemCount(); ++i) {
    const auto* npc = static_cast<const LogicNpcData*>(npcs->getItemAt(i));
    SCOPED_TRACE(npc->getName().c_str());
    const std::string json = content.npcLevelJson(npc->getLevelFile().c_str());
    ASSERT_FALSE(json.empty());
    auto* home = new LogicClientHome();
    home->setHomeJSON(new String(json.c_str()));
    LogicGameMode game;
    EXPECT_TRUE(game.loadNpcAttackState(home, LogicNpcAvatar::create(npc),
                                        LogicClientAvatar::getDefaultAvatar(), 0));
  }
  auto* home = new LogicClientHome();
  home->setHomeJSON(new String(content.startingHomeJson().c_str()));
  LogicGameMode game;
  EXPECT_TRUE(game.loadHomeState(home, LogicClientAvatar::getDefaultAvatar(), 0));
}

}  // namespace
}  // namespace varko::server::test
