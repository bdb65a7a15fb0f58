// The game mode: loads, the attack clock and the shield, update and determinism, the replay
// of encoded turns in a second game, and the checksum with its dump.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_command_manager.h"
#include "logic/home/logic_client_home.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/command/logic_replay.h"
#include "logic/level/logic_time.h"
#include "logic/level/logic_timer.h"
#include "tests/logic/gameobject/village_test_support.h"
#include "tests/logic/level/replay_test_support.h"

namespace ostrel {
namespace {

using test::makeHome;
using test::replayTurn;
using test::wireCopy;

constexpr int32_t kPreparation = 30;  // the test globals' ATTACK_PREPARATION_LENGTH_SEC
constexpr int32_t kFight = 180;       // and ATTACK_LENGTH_SEC

class GameModeTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test::addVillageData(data);
    data.load();
  }

  static void updates(LogicGameMode& game, int32_t count) {
    for (int32_t i = 0; i < count; ++i) game.update();
  }
  static int32_t subTick(const LogicGameMode& game) {
    return game.getLevel()->getTime()->getSubTick();
  }

};

TEST_F(GameModeTest, HomeLoadRunsDeterministicallyAndReplaysTurnByTurn) {
  auto run = [](LogicGameMode& game) {
    EXPECT_TRUE(game.loadHomeState(makeHome(test::kTestVillage), new LogicClientAvatar(), 0));
    std::vector<int32_t> sums;
    for (int32_t i = 0; i < 3600; ++i) {
      game.update();
      if (subTick(game) % 60 == 0) sums.push_back(game.calculateChecksum());
    }
    return sums;
  };
  LogicGameMode first;
  LogicGameMode second;
  std::vector<int32_t> a = run(first);
  EXPECT_EQ(a, run(second));
  ASSERT_EQ(a.size(), 60u);
  // The worker hut finishes its minute of construction: the state does change.
  EXPECT_NE(a.front(), a.back());

  // The replay: a game from wire copies of the home and avatar, fed each encoded turn.
  LogicClientHome* home = makeHome(test::kTestVillage);
  auto* avatar = new LogicClientAvatar();
  LogicGameMode original;
  LogicGameMode replay;
  CommandStorage* recorder = test::loadReplayedHome(original, replay, home, avatar);
  ASSERT_NE(recorder, nullptr);
  int32_t turns = 0;
  for (int32_t i = 0; i < 3600; ++i) {
    original.update();
    if (subTick(original) % 60 != 0) continue;
    ASSERT_TRUE(replayTurn(original, recorder, replay));
    ++turns;
  }
  EXPECT_EQ(turns, 60);
  EXPECT_EQ(original.calculateChecksum(), a.back());
}

// An attack with commands: the replay executes them at the same sub-ticks and settles the
// attack in the same update.
TEST_F(GameModeTest, AttackTurnsWithCommandsReplay) {
  LogicClientHome* home = makeHome(test::kTestVillage);
  auto* owner = new LogicClientAvatar();
  auto* visitor = new LogicClientAvatar();
  LogicGameMode original;
  LogicGameMode replay;
  CommandStorage* recorder = test::loadReplayedAttack(original, replay, home, owner, visitor);
  ASSERT_NE(recorder, nullptr);
  for (int32_t i = 0; i < 60 * 20; ++i) {
    if (i == 125) original.getCommandManager()->addCommand(new LogicEndAttackPreparationCommand());
    if (i == 600) original.getCommandManager()->addCommand(new LogicEndCombatCommand());
    original.update();
    if (subTick(original) % 60 != 0 && original.getRemainingAttackSeconds() != 0) continue;
    ASSERT_TRUE(replayTurn(original, recorder, replay));
    EXPECT_EQ(replay.isInAttackPreparationMode(), original.isInAttackPreparationMode());
    EXPECT_EQ(replay.isBattleOver(), original.isBattleOver()) << subTick(original);
  }
  EXPECT_TRUE(replay.isBattleOver());
}

TEST_F(GameModeTest, MatchedAttackClock) {
  LogicGameMode game;
  ASSERT_TRUE(game.loadMatchedAttackState(makeHome(test::kTestVillage), new LogicClientAvatar(),
                                          new LogicClientAvatar(), 0));
  EXPECT_EQ(game.getState(), LogicGameMode::kStateAttack);
  EXPECT_EQ(game.getMatchType(), LogicGameMode::kMatchTypeMatched);
  EXPECT_EQ(game.getRemainingAttackSeconds(), kPreparation + kFight);
  updates(game, 60 * kPreparation - 1);
  EXPECT_TRUE(game.isInAttackPreparationMode());
  game.update();
  EXPECT_FALSE(game.isInAttackPreparationMode());
  EXPECT_EQ(game.getRemainingAttackSeconds(), kFight);
  updates(game, 60 * kFight);
  EXPECT_EQ(subTick(game), 60 * (kFight + kPreparation));
  EXPECT_EQ(game.getRemainingAttackSeconds(), 1);
  EXPECT_FALSE(game.isBattleOver());
  game.update();  // the update at sub-tick 60 * (L + P) settles it
  EXPECT_TRUE(game.isBattleOver());
  EXPECT_EQ(game.getRemainingAttackSeconds(), 0);

  // A settled attack freezes the world: commands wait, the clock runs.
  const int32_t frozen = game.calculateChecksum();
  game.getCommandManager()->addCommand(new LogicEndCombatCommand());
  updates(game, 10);
  EXPECT_EQ(game.getCommandManager()->getCommandCount(), 1);
  EXPECT_EQ(subTick(game), 60 * (kFight + kPreparation) + 11);
  EXPECT_EQ(game.calculateChecksum(), frozen + 10);  // only "subTick" moved
  game.endAttackState();
  EXPECT_TRUE(game.isBattleOver());
}

TEST_F(GameModeTest, EndingPreparationLeavesExactlyTheFight) {
  LogicGameMode game;
  ASSERT_TRUE(game.loadDirectAttackState(makeHome(test::kTestVillage), new LogicClientAvatar(),
                                         new LogicClientAvatar(), 0));
  EXPECT_EQ(game.getMatchType(), LogicGameMode::kMatchTypeDirect);
  updates(game, 100);
  // The two battle commands are each other's complement.
  game.getCommandManager()->addCommand(new LogicEndCombatCommand());
  game.getCommandManager()->addCommand(new LogicEndAttackPreparationCommand());
  game.update();  // at sub-tick 100: combat refused, preparation ended
  EXPECT_FALSE(game.isBattleOver());
  EXPECT_FALSE(game.isInAttackPreparationMode());
  EXPECT_EQ(game.getAttackTimer()->getEndSubTick(), 100 + 60 * kFight);
  game.endAttackPreparation();  // afterwards: nothing changes
  EXPECT_EQ(game.getAttackTimer()->getEndSubTick(), 100 + 60 * kFight);
  // Exactly the fight is left: the update at sub-tick 100 + 60 * L settles it.
  updates(game, 60 * kFight - 1);
  EXPECT_EQ(subTick(game), 100 + 60 * kFight);
  EXPECT_FALSE(game.isBattleOver());
  game.update();
  EXPECT_TRUE(game.isBattleOver());
}

TEST_F(GameModeTest, NpcAttackHasNoClockAndNoPreparation) {
  LogicGameMode game;
  ASSERT_TRUE(game.loadNpcAttackState(makeHome(test::kTestVillage), new LogicNpcAvatar(),
                                      new LogicClientAvatar(), 0));
  EXPECT_EQ(game.getMatchType(), LogicGameMode::kMatchTypeNpc);
  EXPECT_TRUE(game.getLevel()->isNpcVillage());
  EXPECT_EQ(game.getAttackTimer(), nullptr);
  updates(game, 60 * 1000);
  EXPECT_EQ(game.getRemainingAttackSeconds(), 1);
  EXPECT_FALSE(game.isInAttackPreparationMode());
  game.getCommandManager()->addCommand(new LogicEndAttackPreparationCommand());
  game.update();
  EXPECT_FALSE(game.isBattleOver());
  game.getCommandManager()->addCommand(new LogicEndCombatCommand());
  game.update();
  EXPECT_TRUE(game.isBattleOver());
  EXPECT_EQ(game.getRemainingAttackSeconds(), 0);
}

TEST_F(GameModeTest, LoadsThatAreRefused) {
  {
    LogicGameMode game;  // a null home: nothing happens (the avatar handed over is freed)
    EXPECT_FALSE(game.loadHomeState(nullptr, new LogicClientAvatar(), 0));
    EXPECT_EQ(game.getState(), LogicGameMode::kStateNone);
  }
  for (const char* json : {static_cast<const char*>(nullptr), "not json", "[1,2]",
                           "{\"buildings\":[{\"data\":12345,\"x\":1,\"y\":1}]}"}) {
    SCOPED_TRACE(json ? json : "(null)");
    LogicGameMode game;
    EXPECT_FALSE(game.loadHomeState(makeHome(json), new LogicClientAvatar(), 0));
    EXPECT_EQ(game.getState(), LogicGameMode::kStateNone);
    EXPECT_EQ(game.getLevel()->getState(), LogicGameMode::kStateNone);
    EXPECT_EQ(game.getLevel()->getGameObjectManager()->getGameObjects(0).size(), 0);
    EXPECT_FALSE(takeWarnings().empty());
  }
  {
    LogicGameMode game;
    ASSERT_TRUE(game.loadVisitState(makeHome(test::kTestVillage), new LogicClientAvatar(),
                                    new LogicClientAvatar(), 0));
    game.getCommandManager()->addCommand(new LogicEndCombatCommand());
    EXPECT_EQ(game.getCommandManager()->getCommandCount(), 0);
    EXPECT_THROW(game.loadVisitState(nullptr, nullptr, nullptr, 0), test::FatalError);
  }
  {
    // The refusal comes before anything is handed over: the test frees what it made.
    LogicGameMode game;
    std::unique_ptr<LogicClientHome> home(makeHome(test::kTestVillage));
    LogicNpcAvatar npc;
    LogicClientAvatar visitor;
    EXPECT_THROW(game.loadMatchedAttackState(home.get(), &npc, &visitor, 0), test::FatalError);
    npc.destruct();
    visitor.destruct();
    home->destruct();
  }
}

TEST_F(GameModeTest, ShieldDefendAndClones) {
  LogicGameMode game;
  ASSERT_TRUE(game.loadHomeState(makeHome(test::kTestVillage, 2), new LogicClientAvatar(), 0));
  EXPECT_EQ(game.getState(), LogicGameMode::kStateHome);
  EXPECT_EQ(game.getStateEndSubTick(), 120);
  EXPECT_EQ(game.getRemainingStateSeconds(), 2);
  game.update();  // 119 sub-ticks left: 1 second (truncating)
  EXPECT_EQ(game.getRemainingStateSeconds(), 1);
  updates(game, 200);
  EXPECT_EQ(game.getRemainingStateSeconds(), 0);
  game.setRemainingStateSeconds(10);
  EXPECT_EQ(game.getStateEndSubTick(), 201 + 600);

  EXPECT_EQ(game.cloneVisitorAvatar(), nullptr);
  std::unique_ptr<LogicAvatar> owner(game.cloneHomeOwnerAvatar());
  ASSERT_NE(owner, nullptr);
  EXPECT_TRUE(owner->isClientAvatar());
  EXPECT_NE(owner.get(), game.getLevel()->getHomeOwnerAvatar());
  owner->destruct();

  const int32_t before = game.calculateChecksum() - subTick(game);
  game.startDefendState(new LogicNpcAvatar());
  EXPECT_EQ(game.getState(), LogicGameMode::kStateDefend);
  EXPECT_EQ(game.getLevel()->getState(), LogicGameMode::kStateDefend);
  std::unique_ptr<LogicAvatar> npc(game.cloneVisitorAvatar());
  ASSERT_NE(npc, nullptr);
  EXPECT_TRUE(npc->isNpcAvatar());
  npc->destruct();
  game.endAttackState();  // in defend state: back home, no settled battle
  EXPECT_EQ(game.getState(), LogicGameMode::kStateHome);
  EXPECT_FALSE(game.isBattleOver());
  EXPECT_EQ(game.getLevel()->getVisitorAvatar(), nullptr);
  EXPECT_EQ(game.calculateChecksum() - subTick(game), before);
  EXPECT_THROW(game.endDefendState(), test::FatalError);

  LogicJSONObject saved;
  game.saveHomeToJSON(&saved);
  EXPECT_NE(saved.getJSONArray("buildings"), nullptr);
}

// The dump of a small village, value by value in the order the server sums them.
TEST_F(GameModeTest, ChecksumDumpOfASmallVillage) {
  LogicGameMode game;
  ASSERT_TRUE(game.loadHomeState(
      makeHome("{\"buildings\":[{\"data\":1000000,\"lvl\":0,\"x\":20,\"y\":20},"
               "{\"data\":1000001,\"lvl\":0,\"x\":10,\"y\":10}],"
               "\"obstacles\":[{\"data\":8000000,\"x\":30,\"y\":30}]}"),
      new LogicClientAvatar(), 0));
  updates(game, 5);
  LogicJSONObject dump;
  const int32_t sum = game.calculateChecksum(&dump);
  EXPECT_EQ(sum, game.calculateChecksum());
  // Sub-tick, object count, the two cap slots (row ids and counts), the hitpoint maxima.
  constexpr int32_t kSum = 5 + 1 + 3 + 3000000 + 3000001 + 200000 + 20000;
  const std::string avatar =
      "{\"LogicClientAvatar\":{\"LogicAvatar\":{\"m_pResourceCount\":[],\"m_pResourceCap\":["
      "{\"name\":\"LogicDataSlot\",\"data\":3000000,\"count\":0},"
      "{\"name\":\"LogicDataSlot\",\"data\":3000001,\"count\":0}],"
      "\"m_pUnitCount\":[],\"m_pAllianceUnitCount\":[],\"m_pUnitUpgradeLevel\":[],"
      "\"m_townHallLevel\":0},\"m_score\":0,\"m_expPoints\":0,\"m_expLevel\":1,\"m_diamonds\":0,"
      "\"m_freeDiamonds\":0,\"m_nameSetByUser\":0}}";
  // The loaded village set the avatar's caps (no storage: 0 gold, 0 elixir). Hitpoints, in
  // hundredths, are written from the maximum under both names; only buildings are dumped, but
  // the tree counts in numGameObjects; "checksum" is written after the sum was taken.
  const std::string expected =
      "{\"LogicGameMode\":{\"subTick\":5,\"homeOwnerAvatar\":" + avatar +
      ",\"LogicGameObjectManager\":{\"numGameObjects\":3,\"type0\":["
      "{\"name\":\"LogicGameObject\",\"LogicHitpointComponent\":{\"m_hitpoints\":100000,"
      "\"m_maxHitpoints\":100000}},"
      "{\"name\":\"LogicGameObject\",\"LogicHitpointComponent\":{\"m_hitpoints\":10000,"
      "\"m_maxHitpoints\":10000}}]},\"checksum\":" +
      std::to_string(kSum) + "}}";
  EXPECT_EQ(test::jsonText(&dump), expected);
  EXPECT_EQ(sum, kSum);
}

// Settling: a battle that started exchanges scores between two players and records the
// changes in the battle log; against a computer village it raises the map progress; a battle
// in which no unit was used changes neither.
TEST_F(GameModeTest, SettlingAnAttackUsesTheBattleLog) {
  const LogicData* someRow = LogicDataTables::getDataById(test::kWallId);
  for (bool started : {false, true}) {
    SCOPED_TRACE(started);
    LogicGameMode game;
    auto* owner = new LogicClientAvatar();
    auto* visitor = new LogicClientAvatar();
    owner->setScore(1200);
    visitor->setScore(1100);
    ASSERT_TRUE(game.loadMatchedAttackState(makeHome(test::kTestVillage), owner, visitor, 0));
    game.endAttackPreparation();
    LogicBattleLog* log = game.getLevel()->getBattleLog();
    if (started) log->increaseUnitCount(someRow, 1);
    log->setDestructionPercentage(100);
    game.getCommandManager()->addCommand(new LogicEndCombatCommand());
    game.update();
    EXPECT_TRUE(game.isBattleOver());
    if (started) {
      EXPECT_GT(log->getAttackerScore(), 0);
      EXPECT_LT(log->getDefenderScore(), 0);
      EXPECT_EQ(visitor->getScore(), 1100 + log->getAttackerScore());
      EXPECT_EQ(owner->getScore(), 1200 + log->getDefenderScore());
    } else {
      EXPECT_EQ(visitor->getScore(), 1100);
      EXPECT_EQ(owner->getScore(), 1200);
    }
  }
}

}  // namespace
}  // namespace ostrel
