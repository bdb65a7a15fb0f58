// Whole battles on the project's own data set (content/csv), each replayed turn by turn from
// wire copies with the same checksum: a matched attack on a village made here, with troops
// placed through the command manager, that ends with stars, destruction, loot and scores; an
// attack that fails when the last deployed troop dies; and the tutorial's defend mission, whose
// computer raid starts with the mission command and ends back in the home state.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_mission_progress_command.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_npc_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/data/logic_data_slot.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission_manager.h"
#include "logic/command/logic_replay.h"
#include "logic/level/logic_time.h"
#include "tests/logic/data/data_test_support.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/logic/level/replay_test_support.h"

namespace ostrel {
namespace {

using test::makeHome;
using test::wireCopy;

class BattleTest : public test::ProjectDataTest {
 protected:
  static int32_t id(const char* building) {
    return LogicDataTables::getBuildingByName(building, nullptr)->getGlobalID();
  }
  static const LogicCharacterData* unit(const char* name) {
    return static_cast<const LogicCharacterData*>(
        LogicDataTables::getTable(LogicDataType::kCharacter)->getDataByName(name, nullptr));
  }
  static const LogicResourceData* gold() { return LogicDataTables::getGoldData(); }
  static const LogicResourceData* elixir() { return LogicDataTables::getElixirData(); }
  static std::string element(const char* building, int32_t x, int32_t y) {
    return "{\"data\":" + std::to_string(id(building)) + ",\"lvl\":0,\"x\":" + std::to_string(x) +
           ",\"y\":" + std::to_string(y) + "}";
  }

  // Seven buildings at level 0 and a line of seven walls north of the town hall: the town hall
  // (storing up to 1,000 gold and 1,000 elixir), a cannon tower and an archer post, a gold
  // vault (1,500 gold), an elixir tank (1,500 elixir), an army camp and a worker hut.
  static std::string village() {
    std::string buildings = element("Town Hall", 20, 20) + "," + element("Cannon Tower", 15, 21) +
                            "," + element("Archer Post", 26, 21) + "," +
                            element("Gold Vault", 20, 15) + "," + element("Elixir Tank", 20, 26) +
                            "," + element("Army Camp", 28, 28) + "," +
                            element("Worker Hut", 12, 12);
    for (int32_t x = 18; x < 25; ++x) buildings += "," + element("Stone Wall", x, 13);
    return "{\"buildings\":[" + buildings +
           "],\"obstacles\":[],\"traps\":[],\"decos\":[],\"respawnVars\":{"
           "\"secondsFromLastRespawn\":0,\"respawnSeed\":7,\"obstacleClearCounter\":0}}";
  }

  static LogicClientAvatar* player(int32_t score, int32_t goldCount, int32_t elixirCount) {
    auto* avatar = new LogicClientAvatar();
    avatar->setScore(score);
    avatar->setResourceCap(gold(), 100000);
    avatar->setResourceCap(elixir(), 100000);
    avatar->setResourceCount(gold(), goldCount);
    avatar->setResourceCount(elixir(), elixirCount);
    return avatar;
  }

  static int32_t standing(const LogicLevel* level) { return level->getBuildingCount(false); }
  // A file of the project's content folder ("level/starting_home.json"), or "".
  static std::string readContent(const char* path) {
    std::ifstream in(test::kProjectContentFolder + "/" + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Runs the original game update by update until done() holds (at most maxUpdates), queueing
  // the commands schedule() gives before each update. Every turn the client would send (each
  // 60 sub-ticks, and when an attack has no remaining seconds) goes through the replay check;
  // a last turn closes the run. Returns the number of turns checked.
  static int32_t play(LogicGameMode& original, CommandStorage* recorder, LogicGameMode& replay,
                      const std::function<void(int32_t)>& schedule,
                      const std::function<bool()>& done, int32_t maxUpdates) {
    int32_t turns = 0;
    for (int32_t update = 0; update < maxUpdates && !done(); ++update) {
      schedule(update);
      original.update();
      const bool attackOver = original.getState() == LogicGameMode::kStateAttack &&
                              original.getRemainingAttackSeconds() == 0;
      if (test::subTickOf(original) % 60 != 0 && !attackOver) continue;
      EXPECT_TRUE(test::replayTurn(original, recorder, replay));
      ++turns;
    }
    EXPECT_TRUE(test::replayTurn(original, recorder, replay));
    return turns + 1;
  }
};

// A placement at a tile of the map's top rows, outside the village.
LogicPlaceAttackerCommand* placeAt(const LogicCharacterData* row, int32_t tileX, int32_t tileY) {
  return new LogicPlaceAttackerCommand(row, tileX * 512 + 256, tileY * 512 + 256);
}

TEST_F(BattleTest, AMatchedAttackDestroysTheVillageAndSettlesLootAndScores) {
  // Both players at 1,000 points. The defender holds 2,000 gold and 1,000 elixir, spread over
  // the storages with room, in equal shares: gold 1,000 in the town hall and 1,000 in the
  // vault; elixir 500 in the town hall and 500 in the tank.
  LogicClientAvatar* attacker = player(1000, 500, 500);
  attacker->setUnitCount(unit("Brawler"), 20);
  attacker->setUnitCount(unit("Slinger"), 10);
  attacker->setUnitCount(unit("Golem"), 2);
  attacker->setUnitCount(unit("Rampart Breaker"), 2);
  LogicClientAvatar* defender = player(1000, 2000, 1000);
  LogicClientHome* home = makeHome(village().c_str());

  LogicGameMode replay;
  LogicGameMode original;
  CommandStorage* recorder =
      test::loadReplayedAttack(original, replay, home, defender, attacker);
  ASSERT_NE(recorder, nullptr);
  LogicLevel* level = original.getLevel();
  ASSERT_EQ(level->getBuildingCountAtStart(), 7);
  // The attack costs the "AttackCost" of the attacker's town hall row (level 1: 10 gold).
  EXPECT_EQ(attacker->getResourceCount(gold()), 490);

  // Two seconds of preparation, then one troop per update along the north edge: golems and
  // breakers first, then the brawlers and slingers.
  std::vector<LogicPlaceAttackerCommand*> placements;
  for (int32_t i = 0; i < 2; ++i) placements.push_back(placeAt(unit("Golem"), 18 + i * 4, 2));
  for (int32_t i = 0; i < 2; ++i) {
    placements.push_back(placeAt(unit("Rampart Breaker"), 20 + i * 2, 2));
  }
  for (int32_t i = 0; i < 20; ++i) placements.push_back(placeAt(unit("Brawler"), 12 + i, 1));
  for (int32_t i = 0; i < 10; ++i) placements.push_back(placeAt(unit("Slinger"), 16 + i, 0));
  const int32_t turns = play(
      original, recorder, replay,
      [&](int32_t update) {
        const int32_t next = update - 120;
        if (next >= 0 && next < static_cast<int32_t>(placements.size())) {
          original.getCommandManager()->addCommand(placements[static_cast<size_t>(next)]);
        }
      },
      [&] { return original.isBattleOver(); }, 60 * 240);
  ASSERT_TRUE(original.isBattleOver());
  EXPECT_GE(turns, 3);

  // Every troop was placed, and the battle ended when the last non-wall building fell.
  EXPECT_EQ(attacker->getUnitsTotalCount(), 0);
  const LogicBattleLog* log = level->getBattleLog();
  EXPECT_EQ(log->getUnitCount(unit("Brawler")), 20);
  EXPECT_EQ(log->getUnitCount(unit("Golem")), 2);
  EXPECT_EQ(standing(level), 0);
  EXPECT_TRUE(log->isBattleEnded());
  // The first placement (update 120, sub-tick 120) restarted the clock for 180 s, to end at
  // sub-tick 10,920; the last building fell in the update of sub-tick 2,335, when
  // ceil((10,920 - 2,335) / 60) = 144 s remained: 36 s of battle.
  EXPECT_EQ(test::subTickOf(original), 2336);
  EXPECT_EQ(log->getBattleTime(), 36);
  // Stars: the town hall (1), more than 49 % (1), 100 % (1).
  EXPECT_EQ(log->getDestructionPercentage(), 100);
  EXPECT_TRUE(log->isTownHallDestroyed());
  EXPECT_EQ(log->getStars(), 3);
  // Loot: the town hall gives 15 % (gold 150, elixir 75), the vault and the tank 20 % (gold
  // 200, elixir 100); destroyed buildings give all that is left, so 350 gold and 175 elixir.
  EXPECT_EQ(log->getLootCount(gold()), 350);
  EXPECT_EQ(log->getLootCount(elixir()), 175);
  EXPECT_EQ(attacker->getResourceCount(gold()), 490 + 350);
  EXPECT_EQ(attacker->getResourceCount(elixir()), 500 + 175);
  EXPECT_EQ(defender->getResourceCount(gold()), 2000 - 350);
  EXPECT_EQ(defender->getResourceCount(elixir()), 1000 - 175);
  // Scores: three stars make k = 20 x 3 = 60; at equal ratings the expectation is one half,
  // so the winner gains 60 x 5,000 / 10,000 = 30 and the loser (at 1,000, unscaled) loses 30.
  EXPECT_EQ(log->getAttackerScore(), 30);
  EXPECT_EQ(log->getDefenderScore(), -30);
  EXPECT_EQ(attacker->getScore(), 1030);
  EXPECT_EQ(defender->getScore(), 970);
  // Destruction experience of the level-0 rows: town hall 10, cannon tower 2, archer post 3,
  // vault 2, tank 2, army camp 3, worker hut 5 (walls none): 27, below the 30 of level 1.
  EXPECT_EQ(attacker->getExpPoints(), 27);

  // The replaying game reached the same result.
  const LogicBattleLog* replayed = replay.getLevel()->getBattleLog();
  EXPECT_TRUE(replay.isBattleOver());
  EXPECT_EQ(replayed->getStars(), 3);
  EXPECT_EQ(replayed->getLootCount(gold()), 350);
  EXPECT_EQ(replayed->getBattleTime(), log->getBattleTime());
}

TEST_F(BattleTest, AnAttackEndsWhenItsLastDeployedTroopDies) {
  // Four brawlers against the same village: the defences kill them one by one.
  LogicClientAvatar* attacker = player(1000, 500, 500);
  attacker->setUnitCount(unit("Brawler"), 4);
  LogicClientAvatar* defender = player(1000, 2000, 1000);
  LogicClientHome* home = makeHome(village().c_str());
  LogicGameMode replay;
  LogicGameMode original;
  CommandStorage* recorder =
      test::loadReplayedAttack(original, replay, home, defender, attacker);
  ASSERT_NE(recorder, nullptr);
  LogicLevel* level = original.getLevel();

  // A troop placed on the town hall, and one where there is no map, are refused (and never
  // reach the replay); then the four go in near the cannon tower.
  original.getCommandManager()->addCommand(placeAt(unit("Brawler"), 21, 21));
  original.getCommandManager()->addCommand(new LogicPlaceAttackerCommand(unit("Brawler"), -1, 0));
  for (int32_t i = 0; i < 4; ++i) {
    original.getCommandManager()->addCommand(placeAt(unit("Brawler"), 10, 20 + i));
  }
  play(original, recorder, replay, [](int32_t) {}, [&] { return original.isBattleOver(); },
       60 * 240);
  ASSERT_TRUE(original.isBattleOver());

  const LogicBattleLog* log = level->getBattleLog();
  EXPECT_EQ(log->getUnitCount(unit("Brawler")), 4);
  EXPECT_EQ(attacker->getUnitsTotalCount(), 0);
  EXPECT_EQ(level->getLivingAttackerCount(), 0);
  // Ended by the last troop's death with all seven buildings standing, long before the clock
  // (restarted at sub-tick 0 for 180 s) ran out: at sub-tick 1,427 ceil((10,800 - 1,427) / 60)
  // = 157 s remained, 23 s of battle.
  EXPECT_TRUE(log->isBattleEnded());
  EXPECT_EQ(test::subTickOf(original), 1428);
  EXPECT_EQ(log->getBattleTime(), 23);
  EXPECT_EQ(standing(level), 7);
  EXPECT_EQ(log->getDestructionPercentage(), 0);
  EXPECT_EQ(log->getStars(), 0);
  EXPECT_EQ(log->getLootCount(gold()), 0);
  // No star: the attacker lost. k = 20 x max(0, 1) = 20 and the expectation at equal ratings
  // one half, so 20 x 5,000 / 10,000 = 10 points change hands.
  EXPECT_EQ(log->getAttackerScore(), -10);
  EXPECT_EQ(log->getDefenderScore(), 10);
  EXPECT_EQ(attacker->getScore(), 990);
  EXPECT_EQ(defender->getScore(), 1010);
  EXPECT_TRUE(replay.isBattleOver());
  EXPECT_EQ(replay.getLevel()->getBattleLog()->getBattleTime(), 23);
}

TEST_F(BattleTest, TroopsFightAtTheAttackersUpgradeLevelHeldWithinTheRow) {
  // The upgrade levels come from the server's avatar block: one the row lacks (the brawler has
  // three) places the troop at the row's top level instead of failing the row's bounds check.
  struct Case {
    int32_t upgradeLevel;
    int32_t hitpoints;  // the brawler row's "Hitpoints" of the level used, in hundredths
  };
  for (const Case& c : {Case{0, 4500}, Case{1, 5400}, Case{2, 6500}, Case{99, 6500}}) {
    SCOPED_TRACE(c.upgradeLevel);
    LogicClientAvatar* attacker = player(1000, 0, 0);
    attacker->setUnitCount(unit("Brawler"), 1);
    attacker->setUnitUpgradeLevel(unit("Brawler"), 1);
    ownedAt(*attacker->getUnitUpgradeLevels(), 0)->setCount(c.upgradeLevel);
    // The avatar block carries any level, and decodes with it.
    LogicClientAvatar* forged = wireCopy(attacker);
    delete attacker;
    ASSERT_EQ(forged->getUnitUpgradeLevel(unit("Brawler")), c.upgradeLevel);
    LogicGameMode game;
    ASSERT_TRUE(game.loadMatchedAttackState(makeHome(village().c_str()), player(1000, 0, 0),
                                            forged, 0));
    game.getCommandManager()->addCommand(placeAt(unit("Brawler"), 2, 2));
    game.update();
    const auto& troops =
        game.getLevel()->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeCharacter);
    ASSERT_EQ(troops.size(), 1);
    EXPECT_EQ(troops.get(0)->getHitpointComponent()->getMaxHitpoints(), c.hitpoints);
  }
}

TEST_F(BattleTest, TheDefendMissionsRaidRunsToItsEndAndTheMissionIsPaid) {
  // The tutorial's second mission, after the cannon tower: the "Tutorial Raiders" (two
  // brawlers and a slinger) attack the own village.
  const auto* defendMission = static_cast<const LogicMissionData*>(
      LogicDataTables::getTable(LogicDataType::kMission)->getDataByName("Defend Village", nullptr));
  const auto* buildMission = static_cast<const LogicMissionData*>(
      LogicDataTables::getTable(LogicDataType::kMission)->getDataByName("Build Cannon Tower",
                                                                          nullptr));
  ASSERT_NE(defendMission, nullptr);
  LogicClientAvatar* owner = player(0, 2000, 1000);
  owner->setMissionCompleted(buildMission, true);
  LogicClientHome* home = makeHome(village().c_str());
  LogicGameMode replay;
  LogicGameMode original;
  CommandStorage* recorder = test::loadReplayedHome(original, replay, home, owner);
  ASSERT_NE(recorder, nullptr);
  LogicLevel* level = original.getLevel();
  ASSERT_EQ(level->getMissionManager()->getCurrentMissionData(), defendMission);

  bool defended = false;
  play(
      original, recorder, replay,
      [&](int32_t update) {
        if (update == 30) {
          original.getCommandManager()->addCommand(new LogicMissionProgressCommand(defendMission));
        }
      },
      [&] {
        defended = defended || original.getState() == LogicGameMode::kStateDefend;
        return defended && original.getState() == LogicGameMode::kStateHome &&
               owner->isMissionCompleted(defendMission);
      },
      60 * 300);
  ASSERT_TRUE(defended);
  EXPECT_EQ(original.getState(), LogicGameMode::kStateHome);
  EXPECT_EQ(level->getVisitorAvatar(), nullptr);
  EXPECT_EQ(level->getNpcAttack(), nullptr);
  // The raid placed all three, and its log ended.
  const LogicBattleLog* log = level->getBattleLog();
  EXPECT_EQ(log->getUnitCount(unit("Brawler")), 2);
  EXPECT_EQ(log->getUnitCount(unit("Slinger")), 1);
  EXPECT_TRUE(log->isBattleEnded());
  EXPECT_EQ(log->getBattleTime(), 0);  // not an attack: no clock
  // A defence keeps no destruction percentage.
  EXPECT_EQ(log->getDestructionPercentage(), 0);
  // The defences killed the raid without a loss (nothing looted, all seven standing); the
  // mission paid its 250 gold and 10 experience points.
  EXPECT_EQ(standing(level), 7);
  EXPECT_EQ(log->getLootCount(gold()), 0);
  EXPECT_TRUE(owner->isMissionCompleted(defendMission));
  EXPECT_EQ(owner->getResourceCount(gold()), 2000 + 250);
  EXPECT_EQ(owner->getExpPoints(), 10);
  // The raid's dead are purged once the home state is back.
  EXPECT_EQ(level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeCharacter).size(),
            0);
  // The replay saw the same defence end and the same reward.
  EXPECT_EQ(replay.getState(), LogicGameMode::kStateHome);
  EXPECT_TRUE(replay.getLevel()->getHomeOwnerAvatar()->isMissionCompleted(defendMission));
}

// A new player's first minute: the village a new account starts with (its Cannon Tower stands,
// so the first mission is done at once) and the defend mission's raid, started as the "Ready"
// button does. The chief says "Watch the tower do its work": the tower kills every raider
// within half a minute, stands with more than half its hitpoints, and nothing else is touched.
TEST_F(BattleTest, TheTutorialRaidOnANewVillageIsBeatenByItsCannonTower) {
  const std::string home = readContent("level/starting_home.json");
  ASSERT_FALSE(home.empty());
  const auto* defendMission = static_cast<const LogicMissionData*>(
      LogicDataTables::getTable(LogicDataType::kMission)->getDataByName("Defend Village", nullptr));
  ASSERT_NE(defendMission, nullptr);
  LogicClientAvatar* owner = player(0, 500, 500);
  LogicGameMode replay;
  LogicGameMode original;
  CommandStorage* recorder =
      test::loadReplayedHome(original, replay, makeHome(home.c_str()), owner);
  ASSERT_NE(recorder, nullptr);
  LogicLevel* level = original.getLevel();
  const int32_t buildings = standing(level);
  int32_t raidStart = -1;
  int32_t raidEnd = -1;
  play(
      original, recorder, replay,
      [&](int32_t update) {
        if (update == 30) {
          ASSERT_EQ(level->getMissionManager()->getCurrentMissionData(), defendMission);
          original.getCommandManager()->addCommand(new LogicMissionProgressCommand(defendMission));
        }
      },
      [&] {
        if (raidStart < 0 && original.getState() == LogicGameMode::kStateDefend) {
          raidStart = test::subTickOf(original);
        }
        if (raidStart >= 0 && raidEnd < 0 && original.getState() == LogicGameMode::kStateHome) {
          raidEnd = test::subTickOf(original);
        }
        return raidEnd >= 0 && owner->isMissionCompleted(defendMission);
      },
      60 * 300);
  ASSERT_GE(raidStart, 0) << "the raid never started";
  ASSERT_GE(raidEnd, 0) << "the raid never ended";
  EXPECT_LE(raidEnd - raidStart, 30 * 60)
      << "the raid lasted " << (raidEnd - raidStart) / 60 << " s";
  EXPECT_TRUE(owner->isMissionCompleted(defendMission));
  // Every building stands, and only the Cannon Tower, the raiders' preferred target, is hit.
  EXPECT_EQ(standing(level), buildings);
  const auto& all = level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeBuilding);
  for (int32_t i = 0; i < all.size(); ++i) {
    const LogicGameObject* building = all.get(i);
    const LogicHitpointComponent* hitpoints = building->getHitpointComponent();
    if (hitpoints == nullptr) continue;
    SCOPED_TRACE(building->getData()->getName().c_str());
    if (building->getData() == LogicDataTables::getBuildingByName("Cannon Tower", nullptr)) {
      EXPECT_GT(hitpoints->getHitpoints() * 2, hitpoints->getMaxHitpoints());
    } else {
      EXPECT_TRUE(hitpoints->isFullHitpoints());
    }
  }
  EXPECT_EQ(level->getBattleLog()->getLootCount(gold()), 0);
  EXPECT_EQ(replay.getState(), LogicGameMode::kStateHome);
}

// The first attack ("Mossy Ford is weak. Show them who rules this valley."; its closing text
// says "Victory! Their gold is ours now."), with the troops the tutorial leaves the player (the
// troops mission's five trained Brawlers, the only troop a first barracks trains, and its
// reward troops), all tapped in at one spot beside the village, as a new player does: from
// every side it is a victory with gold taken, over within the battle's time.
TEST_F(BattleTest, TheTutorialsTroopsWinTheFirstAttackFromEverySide) {
  const auto* missions = LogicDataTables::getTable(LogicDataType::kMission);
  const auto* train =
      static_cast<const LogicMissionData*>(missions->getDataByName("Train Troops", nullptr));
  const auto* attack =
      static_cast<const LogicMissionData*>(missions->getDataByName("First Attack", nullptr));
  ASSERT_NE(train, nullptr);
  ASSERT_NE(attack, nullptr);
  ASSERT_NE(attack->getAttackNpc(), nullptr);
  ASSERT_EQ(train->getRewardTroop(), unit("Brawler"));
  const int32_t troops = train->getTrainTroops() + train->getRewardTroopCount();
  const std::string village = readContent(attack->getAttackNpc()->getLevelFile().c_str());
  ASSERT_FALSE(village.empty());
  struct Spot {
    const char* side;
    int32_t x, y;
  };
  for (const Spot& spot :
       {Spot{"north", 22, 12}, Spot{"north-east", 30, 14}, Spot{"east", 31, 22},
        Spot{"south-east", 30, 30}, Spot{"south", 22, 31}, Spot{"south-west", 13, 30},
        Spot{"west", 12, 22}, Spot{"north-west", 13, 13}}) {
    SCOPED_TRACE(spot.side);
    LogicClientAvatar* visitor = player(0, 0, 0);
    visitor->setUnitCount(unit("Brawler"), troops);
    LogicGameMode game;
    ASSERT_TRUE(game.loadNpcAttackState(
        makeHome(village.c_str()), LogicNpcAvatar::create(attack->getAttackNpc()), visitor, 0));
    // A tap every fifth of a second.
    int32_t placed = 0;
    for (int32_t update = 0; update < 60 * 200 && !game.isBattleOver(); ++update) {
      if (update >= 60 && placed < troops && update % 12 == 0) {
        game.getCommandManager()->addCommand(placeAt(unit("Brawler"), spot.x, spot.y));
        ++placed;
      }
      game.update();
    }
    ASSERT_TRUE(game.isBattleOver());
    EXPECT_EQ(visitor->getUnitsTotalCount(), 0);
    const LogicBattleLog* log = game.getLevel()->getBattleLog();
    EXPECT_GE(log->getStars(), 1) << log->getDestructionPercentage() << " %";
    EXPECT_GT(log->getLootCount(gold()), 0);
  }
}

TEST_F(BattleTest, ARaidOnAnUndefendedVillageEndsWhenItsLastBuildingFalls) {
  // No defences: the town hall, the gold vault, the elixir tank and a worker hut. The owner's
  // 2,000 gold and 1,000 elixir lie as in the matched attack: loot of 350 gold (15 % of the
  // town hall's 1,000, 20 % of the vault's 1,000) and 175 elixir (15 % of 500, 20 % of 500).
  const std::string undefended =
      "{\"buildings\":[" + element("Town Hall", 20, 20) + "," + element("Gold Vault", 20, 15) +
      "," + element("Elixir Tank", 20, 26) + "," + element("Worker Hut", 12, 12) +
      "],\"obstacles\":[],\"traps\":[],\"decos\":[],\"respawnVars\":{"
      "\"secondsFromLastRespawn\":0,\"respawnSeed\":7,\"obstacleClearCounter\":0}}";
  LogicClientAvatar* owner = player(0, 2000, 1000);
  // The tutorial's missions stay closed: the raid is started directly.
  owner->setExpLevel(10);
  LogicClientHome* home = makeHome(undefended.c_str());
  LogicGameMode replay;
  LogicGameMode original;
  CommandStorage* recorder = test::loadReplayedHome(original, replay, home, owner);
  ASSERT_NE(recorder, nullptr);
  const LogicNpcData* raiders = LogicDataTables::getNpcByName(String("Tutorial Raiders"), nullptr);
  original.startDefendState(LogicNpcAvatar::create(raiders));
  replay.startDefendState(LogicNpcAvatar::create(raiders));
  LogicLevel* level = original.getLevel();
  ASSERT_EQ(level->getBuildingCountAtStart(), 4);
  // Kept before the defence's end frees the raid's avatar.
  int32_t raidersAtEnd = -1;
  play(
      original, recorder, replay, [](int32_t) {},
      [&] {
        if (original.getState() == LogicGameMode::kStateDefend) {
          raidersAtEnd = level->getLivingAttackerCount();
        }
        return original.getState() == LogicGameMode::kStateHome;
      },
      60 * 300);
  ASSERT_EQ(original.getState(), LogicGameMode::kStateHome);
  // Ended by the last building's fall with raiders still alive.
  EXPECT_EQ(standing(level), 0);
  EXPECT_GE(raidersAtEnd, 1);
  const LogicBattleLog* log = level->getBattleLog();
  EXPECT_TRUE(log->isBattleEnded());
  EXPECT_EQ(log->getDestructionPercentage(), 0);  // a defence keeps none
  EXPECT_EQ(log->getLootCount(gold()), 350);
  EXPECT_EQ(log->getLootCount(elixir()), 175);
  EXPECT_EQ(owner->getResourceCount(gold()), 2000 - 350);
  EXPECT_EQ(owner->getResourceCount(elixir()), 1000 - 175);
  EXPECT_EQ(replay.getState(), LogicGameMode::kStateHome);
  EXPECT_EQ(replay.getLevel()->getHomeOwnerAvatar()->getResourceCount(gold()), 2000 - 350);
}

}  // namespace
}  // namespace ostrel
