// The place-attacker command: where a troop may be put (tiles by arithmetic shift, blocked
// tiles, the map's edge), the attacker's unit count and the battle log, the end of the
// preparation, the wire form with its refused unknown unit, and the replay of an attack in which
// troops are placed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/ostrel/byte_stream.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_game_mode.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/command/logic_replay.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"
#include "tests/logic/gameobject/village_test_support.h"
#include "tests/logic/level/replay_test_support.h"

namespace ostrel {
namespace {

using test::makeHome;

constexpr int32_t kFight = 180;  // the test globals' ATTACK_LENGTH_SEC

class PlaceAttackerTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test::addVillageData(data);
    data.files["csv/characters.csv"] =
        "Name,TrainingResource,UpgradeResource,HousingSpace,AttackSpeed,Hitpoints,Speed\n"
        "String,String,String,int,int,int,int\nBrute,Elixir,Elixir,2,1000,100,200\n"
        "Archer,Elixir,Elixir,1,1000,50,300\n";
    data.load();
    brute = static_cast<const LogicCharacterData*>(
        LogicDataTables::getTable(LogicDataType::kCharacter)->getItemAt(0));
    archer = static_cast<const LogicCharacterData*>(
        LogicDataTables::getTable(LogicDataType::kCharacter)->getItemAt(1));
  }

  // A matched attack on the test village (town hall on tiles 20..22) by an attacker with two
  // brutes and no archers.
  static LogicClientAvatar* attacker() {
    auto* visitor = new LogicClientAvatar();
    visitor->setUnitCount(brute, 2);
    return visitor;
  }
  void attack(LogicGameMode& game) {
    ASSERT_TRUE(game.loadMatchedAttackState(makeHome(test::kTestVillage), new LogicClientAvatar(),
                                            attacker(), 0));
  }
  static int32_t characters(const LogicGameMode& game) {
    return game.getLevel()->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeCharacter)
        .size();
  }

  static inline const LogicCharacterData* brute = nullptr;
  static inline const LogicCharacterData* archer = nullptr;
};

TEST_F(PlaceAttackerTest, WhereATroopMayBePut) {
  struct Case {
    int32_t x, y;
    bool placed;
    const char* why;
  };
  const Case cases[] = {
      {511, 511, true, "tile (0, 0)"},
      {0, 0, true, "the map's corner"},
      {-1, 0, false, "tile (-1, 0) does not exist"},
      {0, -1, false, "tile (0, -1) does not exist"},
      {44 * 512, 0, false, "tile 44 is past the edge"},
      {43 * 512 + 511, 43 * 512 + 511, true, "the last tile"},
      {21 * 512 + 100, 21 * 512 + 100, false, "the town hall stands there"},
      {26 * 512, 12 * 512, true, "an empty tile inside the village"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LogicGameMode game;
    attack(game);
    LogicPlaceAttackerCommand command(brute, c.x, c.y);
    EXPECT_EQ(command.execute(game.getLevel()), c.placed);
    EXPECT_EQ(characters(game), c.placed ? 1 : 0);
    EXPECT_EQ(game.getLevel()->getVisitorAvatar()->getUnitCount(brute), c.placed ? 1 : 2);
    EXPECT_EQ(game.isInAttackPreparationMode(), !c.placed);
  }
}

TEST_F(PlaceAttackerTest, UnitsAreCountedOutOfTheArmyAndIntoTheBattleLog) {
  LogicGameMode game;
  attack(game);
  LogicLevel* level = game.getLevel();
  EXPECT_TRUE(game.isInAttackPreparationMode());
  // No row, or a row the attacker has none of: refused, nothing changes.
  EXPECT_FALSE(LogicPlaceAttackerCommand(nullptr, 512, 512).execute(level));
  EXPECT_FALSE(LogicPlaceAttackerCommand(archer, 512, 512).execute(level));
  EXPECT_TRUE(game.isInAttackPreparationMode());
  EXPECT_FALSE(level->getBattleLog()->hasUnits());

  // The first placement cuts the preparation short: exactly the fight is left.
  EXPECT_TRUE(LogicPlaceAttackerCommand(brute, 512, 512).execute(level));
  EXPECT_FALSE(game.isInAttackPreparationMode());
  EXPECT_EQ(game.getRemainingAttackSeconds(), kFight);
  EXPECT_TRUE(LogicPlaceAttackerCommand(brute, 1024, 512).execute(level));
  EXPECT_EQ(level->getVisitorAvatar()->getUnitCount(brute), 0);
  EXPECT_EQ(level->getBattleLog()->getUnitCount(brute), 2);
  // The last brute is gone: the next one is refused.
  EXPECT_FALSE(LogicPlaceAttackerCommand(brute, 1536, 512).execute(level));
  EXPECT_EQ(characters(game), 2);

  // Each character stands where it was put, on the attacking team.
  auto& placed = level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeCharacter);
  const auto* first = static_cast<const LogicCharacter*>(placed.get(0));
  EXPECT_EQ(first->getX(), 512);
  EXPECT_EQ(first->getY(), 512);
  EXPECT_EQ(first->getData(), brute);
}

// The one rule for when the next opponent may be searched from a battle, which the combat HUD
// asks before it sends the search and the server before it serves one: a matched attack on a
// player's village, in its scouting time, no troop placed. Every other battle, and a matched one
// whose scouting ended (by a troop or by the clock) or whose battle is over, may not; the
// next-match button belongs to a matched attack on a player's village only.
TEST_F(PlaceAttackerTest, OnlyAMatchedVillageStillScoutedMaySearchTheNextOpponent) {
  struct Case {
    const char* name;
    std::function<bool(LogicGameMode&)> load;  // the game, then what is played of it
    bool matchedPlayerAttack;
    bool canSearch;
  };
  auto matched = [](LogicGameMode& game) {
    return game.loadMatchedAttackState(makeHome(test::kTestVillage), new LogicClientAvatar(),
                                       attacker(), 0);
  };
  const Case cases[] = {
      {"a matched village scouted", matched, true, true},
      {"a troop placed",
       [&](LogicGameMode& game) {
         return matched(game) &&
                LogicPlaceAttackerCommand(brute, 512, 512).execute(game.getLevel());
       },
       true, false},
      {"the scouting time over",
       [&](LogicGameMode& game) {
         if (!matched(game)) return false;
         while (game.isInAttackPreparationMode()) game.update();
         return true;
       },
       true, false},
      {"the battle over",
       [&](LogicGameMode& game) {
         if (!matched(game)) return false;
         game.endAttackState();
         return true;
       },
       true, false},
      {"a direct attack",
       [](LogicGameMode& game) {
         return game.loadDirectAttackState(makeHome(test::kTestVillage), new LogicClientAvatar(),
                                           attacker(), 0);
       },
       false, false},
      {"a revenge",
       [](LogicGameMode& game) {
         return game.loadRevengeAttackState(makeHome(test::kTestVillage), new LogicClientAvatar(),
                                            attacker(), 0, 7);
       },
       false, false},
      {"a computer village",
       [](LogicGameMode& game) {
         return game.loadNpcAttackState(makeHome(test::kTestVillage), new LogicNpcAvatar(),
                                        attacker(), 0);
       },
       false, false},
      {"a visit",
       [](LogicGameMode& game) {
         return game.loadVisitState(makeHome(test::kTestVillage), new LogicClientAvatar(),
                                    attacker(), 0);
       },
       false, false},
      {"the own home",
       [](LogicGameMode& game) {
         return game.loadHomeState(makeHome(test::kTestVillage), new LogicClientAvatar(), 0);
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogicGameMode game;
    ASSERT_TRUE(c.load(game));
    EXPECT_EQ(game.isMatchedPlayerAttack(), c.matchedPlayerAttack);
    EXPECT_EQ(game.canSearchNextMatch(), c.canSearch);
  }
}

TEST_F(PlaceAttackerTest, WireFormAndUnknownUnits) {
  LogicPlaceAttackerCommand command(brute, 1234, -5);
  command.setExecuteSubTick(77);
  ByteStream stream;
  LogicCommandManager::encodeCommand(stream, &command);
  stream.resetOffset();
  EXPECT_EQ(stream.readInt(), 600);
  EXPECT_EQ(stream.readInt(), 1234);
  EXPECT_EQ(stream.readInt(), -5);
  EXPECT_EQ(stream.readInt(), brute->getGlobalID());
  EXPECT_EQ(stream.readInt(), 77);
  stream.resetOffset();
  std::unique_ptr<LogicCommand> copy(LogicCommandManager::decodeCommand(stream));
  ASSERT_NE(copy, nullptr);
  const auto* decoded = static_cast<const LogicPlaceAttackerCommand*>(copy.get());
  EXPECT_EQ(decoded->getUnitData(), brute);
  EXPECT_EQ(decoded->getX(), 1234);
  EXPECT_EQ(decoded->getY(), -5);
  EXPECT_EQ(decoded->getExecuteSubTick(), 77);

  // An id of no row, or of a row of another table, decodes with no unit (the rest of the
  // command and of the list is read), and the command is refused when it executes.
  for (int32_t id : {0, 3000999, test::kTownHallId}) {
    SCOPED_TRACE(id);
    ByteStream forged;
    forged.writeInt(600);
    forged.writeInt(512);
    forged.writeInt(512);
    forged.writeInt(id);
    forged.writeInt(1);
    forged.writeInt(603);
    forged.writeInt(2);
    forged.resetOffset();
    std::unique_ptr<LogicCommand> placement(LogicCommandManager::decodeCommand(forged));
    ASSERT_NE(placement, nullptr);
    const auto* unitless = static_cast<const LogicPlaceAttackerCommand*>(placement.get());
    EXPECT_EQ(unitless->getUnitData(), nullptr);
    EXPECT_EQ(unitless->getX(), 512);
    EXPECT_EQ(unitless->getExecuteSubTick(), 1);
    std::unique_ptr<LogicCommand> next(LogicCommandManager::decodeCommand(forged));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getCommandType(), 603);
    EXPECT_FALSE(forged.hasReadError());
    LogicGameMode game;
    attack(game);
    EXPECT_FALSE(placement->execute(game.getLevel()));
    EXPECT_EQ(characters(game), 0);
    EXPECT_TRUE(game.isInAttackPreparationMode());
  }
  takeWarnings();  // the data tables' own notes on ids of no row
}

// Troops placed in the original attack are placed at the same sub-ticks in the replay, which
// reaches the same checksum every turn.
TEST_F(PlaceAttackerTest, PlacedTroopsReplayTurnByTurn) {
  LogicClientHome* home = makeHome(test::kTestVillage);
  auto* owner = new LogicClientAvatar();
  LogicClientAvatar* visitor = attacker();
  LogicGameMode original;
  LogicGameMode replay;
  CommandStorage* recorder = test::loadReplayedAttack(original, replay, home, owner, visitor);
  ASSERT_NE(recorder, nullptr);
  for (int32_t i = 0; i < 60 * 20; ++i) {
    if (i == 90) original.getCommandManager()->addCommand(new LogicPlaceAttackerCommand(brute, 512, 9000));
    if (i == 95) original.getCommandManager()->addCommand(new LogicPlaceAttackerCommand(archer, 512, 9000));
    if (i == 300) original.getCommandManager()->addCommand(new LogicPlaceAttackerCommand(brute, 20000, 600));
    original.update();
    if (test::subTickOf(original) % 60 != 0) continue;
    ASSERT_TRUE(test::replayTurn(original, recorder, replay));
  }
  EXPECT_EQ(characters(replay), 2);
  EXPECT_EQ(characters(original), 2);
}

}  // namespace
}  // namespace ostrel
