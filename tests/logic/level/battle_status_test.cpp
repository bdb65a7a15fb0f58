// The level's battle status after each death: the destruction percentage and the defender's
// shields at their thresholds, the two ways a battle ends (no non-wall building standing; the
// attacker has deployed everything and no troop of it lives), a fallen wall sending the
// wall-attacking troops to new targets, and a fight that outlives the defence that ended in its
// tick (a warning, no end, no loot for nobody).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/home/logic_client_home.h"
#include "logic/home/logic_home_change_listener.h"
#include "logic/level/logic_game_listener.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"
#include "tests/logic/component/combat_test_support.h"
#include "tests/logic/level/replay_test_support.h"

namespace ostrel {
namespace {

using test::makeHome;

class ShieldGameListener : public LogicGameListener {
 public:
  explicit ShieldGameListener(std::vector<std::string>* log) : log_(log) {}
  void shieldActivated(int32_t hours) override {
    log_->push_back("game " + std::to_string(hours) + " h");
  }

 private:
  std::vector<std::string>* log_;
};

class ShieldHomeListener : public LogicHomeChangeListener {
 public:
  explicit ShieldHomeListener(std::vector<std::string>* log) : log_(log) {}
  void shieldActivated(int32_t seconds) override {
    log_->push_back("home " + std::to_string(seconds) + " s");
  }

 private:
  std::vector<std::string>* log_;
};

// Ten worker huts (the non-wall buildings), a wall and a gold storage left out of the count
// where a case says so. Huts stand in a row at y = 10, the wall at (30, 30).
std::string hutVillage(int32_t huts, bool withStorage) {
  std::string buildings;
  for (int32_t i = 0; i < huts; ++i) {
    buildings += "{\"data\":1000002,\"lvl\":0,\"x\":" + std::to_string(4 + i * 3) + ",\"y\":10},";
  }
  if (withStorage) buildings += "{\"data\":1000003,\"lvl\":0,\"x\":20,\"y\":20},";
  buildings += "{\"data\":1000001,\"lvl\":0,\"x\":30,\"y\":30}";
  return "{\"buildings\":[" + buildings + "],\"obstacles\":[]}";
}

class BattleStatusTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test::addBattleData(data);
    auto globals = test::validGlobals();
    globals["LOW_SHIELD_LIMIT_PERCENTAGE"] = "70";
    globals["LOW_SHIELD_HOURS"] = "12";
    globals["MEDIUM_SHIELD_LIMIT_PERCENTAGE"] = "40";
    globals["MEDIUM_SHIELD_HOURS"] = "16";
    data.files["csv/globals.csv"] = test::globalsCsv(globals);
    data.load();
  }

  static const LogicCharacterData* fighter() {
    return static_cast<const LogicCharacterData*>(LogicDataTables::getDataById(test::kFighterId));
  }

  // A matched attack on the village by a visitor with `units` fighters; the shields' listeners
  // record into log.
  std::unique_ptr<LogicGameMode> attack(const std::string& village, int32_t units) {
    auto game = std::make_unique<LogicGameMode>();
    auto* owner = new LogicClientAvatar();
    owner->setResourceCount(LogicDataTables::getGoldData(), 600);
    auto* visitor = new LogicClientAvatar();
    visitor->setUnitCount(fighter(), units);
    LogicClientHome* home = makeHome(village.c_str());
    home->setChangeListener(new ShieldHomeListener(&log));
    EXPECT_TRUE(game->loadMatchedAttackState(home, owner, visitor, 0));
    game->getLevel()->setGameListener(new ShieldGameListener(&log));
    return game;
  }

  static std::vector<LogicGameObject*> buildings(const LogicLevel* level) {
    const auto& list =
        level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeBuilding);
    std::vector<LogicGameObject*> result;
    for (int32_t i = 0; i < list.size(); ++i) result.push_back(list.get(i));
    return result;
  }
  static void kill(LogicGameObject* object) {
    LogicHitpointComponent* hp = object->getHitpointComponent();
    hp->causeDamage(hp->getMaxHitpoints());
  }

  // The battle-status warnings logged since the previous call (the data set's buildings have
  // no destroy effect, which warns at every fall).
  std::vector<std::string> battleWarnings() {
    std::vector<std::string> result;
    for (const std::string& warning : takeWarnings()) {
      if (warning.rfind("updateBattleStatus", 0) == 0) result.push_back(warning);
    }
    return result;
  }

  std::vector<std::string> log;
};

TEST_F(BattleStatusTest, ShieldsWhenTheStandingShareCrossesTheLimits) {
  // Ten huts; limits 70 (12 h) and 40 (16 h) on the share still standing. The first falls
  // bring the count to `from` one death at a time; then `to` is reached in one death (the
  // others fall silently first), as when one splash destroys several.
  struct Case {
    int32_t from, to;
    int32_t percentage;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {8, 7, 30, {"home 43200 s", "game 12 h"}},  // 80 -> 70 %: the low shield only
      {8, 4, 60, {"home 43200 s", "game 12 h", "home 57600 s", "game 16 h"}},  // both, low first
      {7, 6, 40, {}},  // 70 -> 60 %: already at the low limit before
      {5, 4, 60, {"home 57600 s", "game 16 h"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    auto game = attack(hutVillage(10, false), 5);
    LogicLevel* level = game->getLevel();
    ASSERT_EQ(level->getBuildingCountAtStart(), 10);
    std::vector<LogicGameObject*> huts = buildings(level);
    int32_t next = 0;
    while (10 - next > c.from) kill(huts[static_cast<size_t>(next++)]);
    EXPECT_EQ(level->getAliveBuildingCount(), c.from);
    log.clear();
    while (10 - next > c.to + 1) huts[static_cast<size_t>(next++)]->getHitpointComponent()->setHitpoints(0);
    kill(huts[static_cast<size_t>(next++)]);
    EXPECT_EQ(log, c.heard);
    EXPECT_EQ(level->getBattleLog()->getDestructionPercentage(), c.percentage);
    EXPECT_EQ(level->getAliveBuildingCount(), c.to);
    EXPECT_FALSE(game->isBattleOver());
  }

  // The wall does not count, and a village that is no player's earns no shield.
  auto game = attack(hutVillage(10, false), 5);
  LogicLevel* level = game->getLevel();
  kill(buildings(level).back());
  EXPECT_EQ(level->getBattleLog()->getDestructionPercentage(), 0);
  EXPECT_EQ(level->getAliveBuildingCount(), 10);

  LogicGameMode npcVillage;
  auto* visitor = new LogicClientAvatar();
  visitor->setUnitCount(fighter(), 5);
  ASSERT_TRUE(npcVillage.loadNpcAttackState(makeHome(hutVillage(10, false).c_str()),
                                            new LogicNpcAvatar(), visitor, 0));
  npcVillage.getLevel()->setGameListener(new ShieldGameListener(&log));
  log.clear();
  for (int32_t i = 0; i < 7; ++i) kill(buildings(npcVillage.getLevel())[static_cast<size_t>(i)]);
  EXPECT_EQ(log, std::vector<std::string>{});
  EXPECT_EQ(npcVillage.getLevel()->getBattleLog()->getDestructionPercentage(), 70);
}

TEST_F(BattleStatusTest, TheBattleEndsWhenNoBuildingStandsOrNoAttackerIsLeft) {
  enum class Ending {
    kLastBuilding,
    kLastTroopAllDeployed,
    kLastTroopEjected,
    kTroopDiesUnitsLeft,
    kOneOfTwoDies
  };
  struct Case {
    Ending ending;
    int32_t units, placed;
    bool ended;
  };
  const Case cases[] = {
      // The last hut falls with a troop alive and one more to deploy: over, 100 %.
      {Ending::kLastBuilding, 2, 1, true},
      // Everything deployed and the only troop dies with every hut standing: over.
      {Ending::kLastTroopAllDeployed, 1, 1, true},
      // The same when a trap throws the last troop off the map.
      {Ending::kLastTroopEjected, 1, 1, true},
      // The troop dies but one is still to be deployed: the battle goes on.
      {Ending::kTroopDiesUnitsLeft, 2, 1, false},
      // Both deployed, one of two dies: the other still fights.
      {Ending::kOneOfTwoDies, 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ending));
    auto game = attack(hutVillage(2, false), c.units);
    LogicLevel* level = game->getLevel();
    // Placed through the command manager in the first update, which ends the preparation:
    // the attack clock restarts for its 180 s at sub-tick 0.
    for (int32_t i = 0; i < c.placed; ++i) {
      game->getCommandManager()->addCommand(
          new LogicPlaceAttackerCommand(fighter(), 1024 + i * 1024, 1024));
    }
    game->update();
    const auto& troops = level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeCharacter);
    ASSERT_EQ(troops.size(), c.placed);
    // Ten seconds later (sub-tick 601: 10,199 sub-ticks, 170 s, remain).
    while (test::subTickOf(*game) < 601) game->update();
    ASSERT_FALSE(game->isBattleOver());
    if (c.ending == Ending::kLastBuilding) {
      for (LogicGameObject* building : buildings(level)) {
        if (!building->isWall()) kill(building);
      }
    } else if (c.ending == Ending::kLastTroopEjected) {
      static_cast<LogicCharacter*>(troops.get(0))->eject();
    } else {
      kill(troops.get(0));
    }
    EXPECT_EQ(game->isBattleOver(), c.ended);
    EXPECT_EQ(level->getBattleLog()->isBattleEnded(), c.ended);
    if (c.ended) {
      EXPECT_EQ(level->getBattleLog()->getBattleTime(), 10);
    }
    EXPECT_EQ(level->getBattleLog()->getDestructionPercentage(),
              c.ending == Ending::kLastBuilding ? 100 : 0);
  }
}

TEST_F(BattleStatusTest, LaterDeathsInTheEndingTickKeepTheBattleTime) {
  // Splash can kill the last two huts in one tick: the first death ends the battle after
  // 10 s; the second finds it settled and must not record the full attack length.
  auto game = attack(hutVillage(2, false), 1);
  game->getCommandManager()->addCommand(new LogicPlaceAttackerCommand(fighter(), 1024, 1024));
  while (test::subTickOf(*game) < 601) game->update();
  std::vector<LogicGameObject*> huts = buildings(game->getLevel());
  huts[0]->getHitpointComponent()->setHitpoints(0);
  kill(huts[1]);
  ASSERT_TRUE(game->isBattleOver());
  kill(game->getLevel()->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeCharacter).get(0));
  EXPECT_EQ(game->getLevel()->getBattleLog()->getBattleTime(), 10);
}

TEST_F(BattleStatusTest, AFightThatOutlivesItsDefenceOnlyWarns) {
  // The own home with a gold storage holding the owner's 600 gold; a raid of one fighter.
  LogicGameMode game;
  auto* owner = new LogicClientAvatar();
  owner->setResourceCap(LogicDataTables::getGoldData(), 1000);
  owner->setResourceCount(LogicDataTables::getGoldData(), 600);
  ASSERT_TRUE(game.loadHomeState(makeHome(hutVillage(3, true).c_str()), owner, 0));
  auto* npc = new LogicNpcAvatar();
  npc->setUnitCount(fighter(), 1);
  game.startDefendState(npc);
  LogicLevel* level = game.getLevel();
  for (int32_t i = 0; i < 4; ++i) game.update();  // the first full tick drops the fighter
  const auto& troops = level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeCharacter);
  ASSERT_EQ(troops.size(), 1);

  // In a defence a fallen building changes no percentage.
  std::vector<LogicGameObject*> all = buildings(level);
  kill(all[0]);
  EXPECT_EQ(level->getBattleLog()->getDestructionPercentage(), 0);
  EXPECT_EQ(level->getAliveBuildingCount(), 3);
  EXPECT_EQ(battleWarnings(), std::vector<std::string>{});

  // The raid's last troop dies with nothing left to deploy: the defence ends in the middle of
  // the tick, the computer visitor is gone.
  kill(troops.get(0));
  EXPECT_EQ(game.getState(), LogicGameMode::kStateHome);
  EXPECT_EQ(level->getVisitorAvatar(), nullptr);
  EXPECT_EQ(level->getNpcAttack(), nullptr);
  EXPECT_TRUE(level->getBattleLog()->isBattleEnded());

  // Fighting that goes on in that tick: a hut and the storage fall. Only warnings: the game
  // goes on in the home state, nobody loots, the owner keeps the gold.
  kill(all[1]);
  LogicGameObject* storage = all[3];
  ASSERT_EQ(storage->getData(), LogicDataTables::getDataById(1000003));
  kill(storage);
  EXPECT_EQ(battleWarnings(),
            std::vector<std::string>(2, "updateBattleStatus in non combat state."));
  EXPECT_EQ(game.getState(), LogicGameMode::kStateHome);
  EXPECT_EQ(owner->getResourceCount(LogicDataTables::getGoldData()), 600);
  EXPECT_EQ(level->getBattleLog()->getLootCount(LogicDataTables::getGoldData()), 0);
  for (int32_t i = 0; i < 8; ++i) game.update();
  EXPECT_EQ(level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeCharacter).size(), 0);
}

class WallFallTest : public test::CombatTest {};

TEST_F(WallFallTest, AFallenWallSendsEveryWallAttackerToANewTarget) {
  LogicGameObject* wallA = test::CombatTest::build(test::kWallId, 10, 10);
  LogicGameObject* wallB = test::CombatTest::build(test::kWallId, 20, 10);
  LogicGameObject* storage = test::CombatTest::build(test::kGoldStorageId, 30, 20);
  LogicCharacter* breakerA = deploy(test::kBreakerId, 10 * 512 - 100, 10 * 512 + 256);
  LogicCharacter* breakerB = deploy(test::kBreakerId, 20 * 512 - 100, 10 * 512 + 256);
  LogicCharacter* fighter = deploy(test::kFighterId, 30 * 512 - 100, 20 * 512 + 256);
  combatOf(breakerA)->setTarget(wallA);
  combatOf(breakerB)->setTarget(wallB);
  combatOf(fighter)->setTarget(storage);
  ASSERT_EQ(combatOf(breakerB)->getTarget(), wallB);

  // A first tick settles the troops on their targets.
  level->tick();
  ASSERT_EQ(combatOf(breakerB)->getTarget(), wallB);
  wallA->getHitpointComponent()->causeDamage(wallA->getHitpointComponent()->getMaxHitpoints());
  level->tick();
  // The breaker at the other wall dropped it (and waits its pseudo-random delay before the
  // next search); the fighter at the storage kept its target.
  EXPECT_EQ(combatOf(breakerB)->getTarget(), nullptr);
  EXPECT_GT(combatOf(breakerB)->getRetargetTimer(), 0);
  EXPECT_EQ(combatOf(fighter)->getTarget(), storage);
  EXPECT_GT(hitpointsOf(wallB), 0);
}

}  // namespace
}  // namespace ostrel
