// Characters: their values per level, the tombstone they leave, being thrown off the map by a
// trap, the death time and when the manager purges them, and a castle defender's death.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/tilemap/logic_tile.h"
#include "logic/tilemap/logic_tile_map.h"
#include "tests/logic/gameobject/character_test_support.h"

namespace ostrel {
namespace {

using test::CharacterTest;

// The hitpoint component's notice of a death: hitpoints 0, then the object hears of it.
void kill(LogicCharacter* character) {
  // Hitpoints drop to 0 before onDestroyed runs, so the object is already dead when it handles the
  // death.
  character->getHitpointComponent()->setHitpoints(0);
  character->onDestroyed();
}

// Tombstones are obstacles, so this count shows whether a death left one.
int32_t obstacleCount(LogicLevel* level) {
  return level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeObstacle).size();
}

TEST_F(CharacterTest, ACharacterIsAWalkingPointWithItsLevelsHitpoints) {
  // Deployed at upgrade level 1 with its centre at (5000, 6000).
  LogicCharacter* brute = deploy(test::kBruteId, 5000, 6000, 1);
  EXPECT_EQ(brute->getType(), LogicGameObject::kTypeCharacter);
  EXPECT_EQ(brute->getUpgradeLevel(), 1);
  // Hitpoints are held in hundredths: the row's 55 at this level.
  EXPECT_EQ(brute->getHitpointComponent()->getMaxHitpoints(), 5500);
  EXPECT_EQ(brute->getHitpointComponent()->getHitpoints(), 5500);
  // Deployed characters are on team 0 unless their team is set otherwise.
  EXPECT_EQ(brute->getHitpointComponent()->getTeam(), 0);
  EXPECT_EQ(brute->getMidX(), 5000);
  EXPECT_EQ(brute->getMidY(), 6000);
  EXPECT_EQ(brute->getTileX(), 9);  // from the centre: 5000 >> 9
  // 6000 >> 9 = 11.
  EXPECT_EQ(brute->getTileY(), 11);
  EXPECT_FALSE(brute->isStaticObject());
  EXPECT_TRUE(brute->isPassable());
  // The movement component's walker starts at the same centre.
  EXPECT_EQ(walker(brute)->getPosition().getX(), 5000);
  // Not on the tile map.
  EXPECT_EQ(level->getTileMap()->getTile(9, 11)->getGameObjects().size(), 0);
  // A path point straight along +y from the centre turns the character to 90 degrees.
  walker(brute)->addPathPoint(5000, 9000);
  EXPECT_EQ(brute->getDirection(), 90);
  EXPECT_FALSE(brute->getMovementComponent()->isFlying());
  // The dragon moves as a flying unit, while the brute moves on the ground.
  EXPECT_TRUE(deploy(test::kDragonId, 0, 0)->getMovementComponent()->isFlying());
  // Levels outside the row are refused by the row's bounds check.
  EXPECT_THROW(brute->setUpgradeLevel(2), test::FatalError);
}

TEST_F(CharacterTest, TombstonesOnFreeGrassOnly) {
  // The town hall placed here provides the building-edge case.
  place(test::kTownHallId, 10, 10);
  struct Case {
    const char* name;
    int32_t x, y;
    bool tombStone;
  };
  // The third case lies on the same tile (3, 4) as the first, which already holds that case's
  // tombstone.
  for (const Case& c : {Case{"free grass", 3 * 512 + 100, 4 * 512 + 300, true},
                        Case{"a building's walkable edge", 10 * 512 + 50, 10 * 512 + 50, false},
                        Case{"beside the same tombstone", 3 * 512 + 400, 4 * 512 + 20, false}}) {
    SCOPED_TRACE(c.name);
    // Any new stone is appended to the list, so it is found at the index of the old count.
    int32_t before = obstacleCount(level.get());
    kill(deploy(test::kBruteId, c.x, c.y));
    ASSERT_EQ(obstacleCount(level.get()), before + (c.tombStone ? 1 : 0));
    if (c.tombStone) {
      LogicGameObject* stone =
          manager()->getGameObjects(LogicGameObject::kTypeObstacle).get(before);
      // The stone snaps to the tile's corner, whatever the position of the death.
      EXPECT_EQ(stone->getX(), 3 * 512);  // the tile's corner
      EXPECT_EQ(stone->getY(), 4 * 512);
      EXPECT_EQ(stone->getData()->getName(), String("TombStone"));
    }
  }
  // 20 tombstones on the level: no more.
  for (int32_t i = 0; i < 19; ++i) place(test::kTombStoneId, 30, i * 2);
  ASSERT_EQ(level->getTombStoneCount(), 20);
  kill(deploy(test::kBruteId, 20 * 512, 30 * 512));
  EXPECT_EQ(level->getTombStoneCount(), 20);
}

TEST_F(CharacterTest, EjectedGroundUnitsDieAtOnceWithoutATombstone) {
  LogicCharacter* brute = deploy(test::kBruteId, 3000, 3000);
  LogicCharacter* dragon = deploy(test::kDragonId, 3000, 3000);
  // Ejecting a ground unit kills it at once, sets its eject time to 1 and leaves no tombstone.
  // Each tick then adds 64, giving 65. The flying dragon is not affected by eject.
  EXPECT_EQ(brute->getEjectTime(), 0);
  brute->eject();
  dragon->eject();
  EXPECT_FALSE(brute->isAlive());
  EXPECT_EQ(brute->getEjectTime(), 1);
  EXPECT_EQ(obstacleCount(level.get()), 0);
  brute->tick();
  EXPECT_EQ(brute->getEjectTime(), 65);
  EXPECT_TRUE(dragon->isAlive());
  EXPECT_FALSE(dragon->isEjected());
  EXPECT_EQ(dragon->getEjectTime(), 0);
}

TEST_F(CharacterTest, TheDeadArePurgedAfter79FullTicksAndEveryoneOutsideABattle) {
  LogicCharacter* brute = deploy(test::kBruteId, 3000, 3000);
  LogicCharacter* living = deploy(test::kBruteId, 3000, 3000);
  // A living character's tick does not advance its death time.
  brute->tick();
  EXPECT_EQ(brute->getDeathTime(), 0);  // alive: no count
  kill(brute);
  // Each manager tick after the death adds 64 to the death time: 78 ticks give 4992, and the
  // character is still kept.
  for (int32_t i = 0; i < 78; ++i) manager()->tick();
  EXPECT_EQ(brute->getDeathTime(), 4992);
  EXPECT_FALSE(brute->shouldBeRemoved());
  // The 79th tick reaches 5056, enough to mark the character for removal. The next tick purges it,
  // leaving only the living character.
  manager()->tick();
  EXPECT_EQ(brute->getDeathTime(), 5056);
  EXPECT_TRUE(brute->shouldBeRemoved());
  manager()->tick();
  ASSERT_EQ(manager()->getGameObjects(LogicGameObject::kTypeCharacter).size(), 1);
  EXPECT_FALSE(living->shouldBeRemoved());

  // The defend state keeps them; back home, the living go too.
  level->setState(LogicLevelMode::kStateDefend);
  EXPECT_FALSE(living->shouldBeRemoved());
  // In the home state even a living character is marked for removal, and the next tick removes it.
  level->setState(LogicLevelMode::kStateHome);
  EXPECT_TRUE(living->shouldBeRemoved());
  manager()->tick();
  EXPECT_EQ(manager()->getGameObjects(LogicGameObject::kTypeCharacter).size(), 0);
}

// Listener that records the names of alliance units removed from the avatar into a log that the
// test owns.
class RemovedUnits : public LogicAvatarChangeListener {
 public:
  explicit RemovedUnits(std::vector<std::string>* log) : log_(log) {}
  void allianceUnitRemoved(const LogicCharacterData* unit) override {
    log_->push_back(unit->getName().c_str());
  }

 private:
  std::vector<std::string>* log_;
};

TEST_F(CharacterTest, ACastleDefendersDeathLeavesTheOwnersCastle) {
  auto* owner = new LogicClientAvatar();
  std::vector<std::string> log;
  owner->setChangeListener(new RemovedUnits(&log));
  level->setHomeOwnerAvatar(owner);
  auto* row = static_cast<const LogicCharacterData*>(LogicDataTables::getDataById(test::kBruteId));
  // The owner starts with two Brute units in its alliance castle.
  owner->setAllianceUnitCount(row, 2);

  LogicCharacter* attacker = deploy(test::kBruteId, 3000, 3000);
  // A death on team 0 leaves the owner's count unchanged.
  kill(attacker);
  EXPECT_EQ(owner->getAllianceUnitCount(row), 2);
  LogicCharacter* defender = deploy(test::kBruteId, 5000, 3000);
  // Team 1 makes this Brute a castle defender: its death takes one unit off the owner's count and
  // notifies the listener.
  defender->getHitpointComponent()->setTeam(1);
  kill(defender);
  EXPECT_EQ(owner->getAllianceUnitCount(row), 1);
  EXPECT_EQ(log, std::vector<std::string>{"Brute"});
  EXPECT_EQ(obstacleCount(level.get()), 2);  // both leave tombstones
}

TEST_F(CharacterTest, WithoutATombStoneRowNoTombstone) {
  // Replacing the obstacles file with one that has no TombStone row, then starting a fresh level,
  // means a death leaves no obstacle.
  data.files["csv/obstacles.csv"] =
      "Name,ClearResource,ClearCost,Width,Height,Passable\nString,String,int,int,int,boolean\n"
      "Tree,Elixir,100,2,2,false\n";
  data.load();
  level = std::make_unique<LogicLevel>();
  level->setState(LogicLevelMode::kStateAttack);
  kill(deploy(test::kBruteId, 3000, 3000));
  EXPECT_EQ(obstacleCount(level.get()), 0);
}

}  // namespace
}  // namespace ostrel
