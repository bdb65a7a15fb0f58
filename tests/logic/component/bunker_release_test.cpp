// The bunker's release of its troops into a battle: the alliance castle's defenders (team 1,
// at the owner's research levels, once an enemy troop is within 15 tiles), the alliance
// portal's attackers (team 0, at once, taken from the attacker's alliance units and counted in
// the battle log), one per 1000 ms, and an empty bunker that does not count its cooldown down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/avatar/logic_battle_log.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/gameobject/logic_alliance_portal.h"
#include "logic/gameobject/logic_character.h"
#include "tests/logic/component/army_test_support.h"

namespace ostrel {
namespace {

constexpr int32_t kPortalId = 16000000;

// Hears which troops an object released.
class ReleaseLog : public LogicGameObjectListener {
 public:
  explicit ReleaseLog(std::vector<std::string>* log) : log_(log) {}
  void defenderReleased(const LogicCharacterData* character) override {
    log_->push_back(character->getName().c_str());
  }

 private:
  std::vector<std::string>* log_;
};

// Hears which alliance units an avatar lost.
class AllianceUnitLog : public LogicAvatarChangeListener {
 public:
  explicit AllianceUnitLog(std::vector<std::string>* log) : log_(log) {}
  void allianceUnitRemoved(const LogicCharacterData* unit) override {
    log_->push_back(unit->getName().c_str());
  }

 private:
  std::vector<std::string>* log_;
};

class BunkerReleaseTest : public test::ArmyTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    test::addArmyData(data);
    // Troops that stand still and do no harm, with research levels.
    data.files["csv/characters.csv"] =
        "Name,TrainingResource,UpgradeResource,HousingSpace,Hitpoints,AttackSpeed,AttackRange\n"
        "String,String,String,int,int,int,int\n"
        "Archer,Elixir,Elixir,1,20,1000,300\n,,,,23,,\n,,,,26,,\n"
        "Giant,Elixir,Elixir,5,300,2000,100\n,,,,360,,\n";
    data.files["csv/alliance_portal.csv"] = "Name,Width,Height\nString,int,int\nPortal,1,1\n";
    data.load();
    level = std::make_unique<LogicLevel>();
    level->setState(LogicLevelMode::kStateAttack);
    archer = LogicDataTables::getCharacterByName("Archer", nullptr);
    giant = LogicDataTables::getCharacterByName("Giant", nullptr);
  }

  // The castle at tile (10, 10) (centre 5888, 5888), its owner's archers at research level 2
  // and the given number of archers in it from the owner's alliance units.
  LogicBuilding* castleWithArchers(int32_t archers) {
    LogicBuilding* castle = build(test::kCastleId, 10, 10);
    castle->setListener(new ReleaseLog(&released));
    auto* owner = new LogicClientAvatar();
    owner->setUnitUpgradeLevel(archer, 2);
    owner->setAllianceUnitCount(archer, archers);
    level->setHomeOwnerAvatar(owner);
    return castle;
  }
  // An attacking troop that never moves (the data's troops have no speed).
  LogicCharacter* enemy(int32_t x, int32_t y) {
    auto* troop = static_cast<LogicCharacter*>(LogicGameObjectFactory::createGameObject(giant, level.get()));
    troop->setInitialPosition(x, y);
    manager()->addGameObject(troop);
    return troop;
  }
  LogicGameObjectManager* manager() const { return level->getGameObjectManager(); }
  // The characters of the team, in the order they were added.
  std::vector<LogicCharacter*> team(int32_t which) const {
    std::vector<LogicCharacter*> out;
    const auto& list = manager()->getGameObjects(LogicGameObject::kTypeCharacter);
    for (int32_t i = 0; i < list.size(); ++i) {
      auto* character = static_cast<LogicCharacter*>(list.get(i));
      if (character->getHitpointComponent()->getTeam() == which) out.push_back(character);
    }
    return out;
  }
  // The full ticks (1-based) in which a troop of the team came out, over count ticks.
  std::vector<int32_t> releaseTicks(int32_t which, int32_t count) {
    std::vector<int32_t> ticks;
    for (int32_t t = 1; t <= count; ++t) {
      const size_t before = team(which).size();
      fullTicks(1);
      if (team(which).size() != before) ticks.push_back(t);
    }
    return ticks;
  }

  std::vector<std::string> released;
};

TEST_F(BunkerReleaseTest, CastleReleasesOneDefenderEverySeventeenTicksOnceAnEnemyIsNear) {
  LogicBuilding* castle = castleWithArchers(3);
  enemy(5888 + 14 * 512, 5888);
  EXPECT_EQ(releaseTicks(1, 40), (std::vector<int32_t>{1, 18, 35}));
  EXPECT_EQ(released, (std::vector<std::string>{"Archer", "Archer", "Archer"}));
  EXPECT_TRUE(castle->getBunkerComponent()->isEmpty());
  for (LogicCharacter* defender : team(1)) {
    EXPECT_EQ(defender->getCharacterData(), archer);
    // At the owner's research level, at the middle of the castle's right-hand side.
    EXPECT_EQ(defender->getUpgradeLevel(), 2);
    EXPECT_EQ(defender->getX(), 10 * 512 + 3 * 512 - 128);
    EXPECT_EQ(defender->getY(), 10 * 512 + 3 * 256);
  }
  // The owner's alliance units are not touched by the release (they go when a defender dies).
  EXPECT_EQ(level->getHomeOwnerAvatar()->getAllianceUnitCount(archer), 3);
}

TEST_F(BunkerReleaseTest, CastleWaitsForAnEnemyCloserThanFifteenTiles) {
  LogicBuilding* castle = castleWithArchers(3);
  enemy(5888 + 15 * 512, 5888);
  EXPECT_EQ(releaseTicks(1, 1), std::vector<int32_t>{});
  EXPECT_EQ(castle->getBunkerComponent()->getReleaseCooldown(), 1000);
  EXPECT_EQ(releaseTicks(1, 4), std::vector<int32_t>{});
  // An enemy comes within reach; the castle looks again once its 1000 ms are out (tick 18).
  enemy(5888, 5888 - 14 * 512);
  EXPECT_EQ(releaseTicks(1, 14), (std::vector<int32_t>{13}));
  EXPECT_EQ(released.size(), 1u);
}

TEST_F(BunkerReleaseTest, AnEmptyBunkerDoesNotCountDown) {
  LogicBuilding* castle = castleWithArchers(1);
  LogicBunkerComponent* bunker = castle->getBunkerComponent();
  enemy(5888, 5888 + 512);
  EXPECT_EQ(releaseTicks(1, 1), std::vector<int32_t>{1});
  EXPECT_EQ(releaseTicks(1, 30), std::vector<int32_t>{});
  EXPECT_EQ(bunker->getReleaseCooldown(), 1000);
  // A troop put in now comes out after the whole cooldown.
  bunker->addUnit(archer);
  EXPECT_EQ(releaseTicks(1, 20), std::vector<int32_t>{17});

  // A fresh castle, whose cooldown never started, releases a troop put in later at once.
  level = std::make_unique<LogicLevel>();
  level->setState(LogicLevelMode::kStateAttack);
  LogicBuilding* fresh = castleWithArchers(0);
  enemy(5888, 5888 + 512);
  EXPECT_EQ(releaseTicks(1, 5), std::vector<int32_t>{});
  fresh->getBunkerComponent()->addUnit(archer);
  EXPECT_EQ(releaseTicks(1, 1), std::vector<int32_t>{1});
}

TEST_F(BunkerReleaseTest, PortalReleasesTheAttackersAllianceTroopsAtOnce) {
  std::vector<std::string> heard;
  auto* attacker = new LogicClientAvatar();
  attacker->setAllianceCastleLevel(1);
  attacker->setAllianceUnitCount(giant, 2);
  attacker->setUnitUpgradeLevel(giant, 1);
  attacker->setChangeListener(new AllianceUnitLog(&heard));
  level->setVisitorAvatar(attacker);

  LogicPlaceAlliancePortalCommand place(LogicDataTables::getDataById(kPortalId), 20 * 512, 30 * 512);
  ASSERT_TRUE(place.execute(level.get()));
  const auto& portals = manager()->getGameObjects(LogicGameObject::kTypeAlliancePortal);
  ASSERT_EQ(portals.size(), 1);
  auto* portal = static_cast<LogicAlliancePortal*>(portals.get(0));
  LogicBunkerComponent* bunker = portal->getBunkerComponent();
  ASSERT_NE(bunker, nullptr);
  EXPECT_EQ(bunker->getUnitTeam(), 0);
  EXPECT_EQ(bunker->getMaxCapacity(), 1000);
  EXPECT_EQ(bunker->getUnitCountByData(giant), 2);
  portal->setListener(new ReleaseLog(&released));

  // No enemy is needed: the first comes out in the first tick, the second 17 ticks later.
  EXPECT_EQ(releaseTicks(0, 20), (std::vector<int32_t>{1, 18}));
  std::vector<LogicCharacter*> troops = team(0);
  ASSERT_EQ(troops.size(), 2u);
  // One tile wide: at (x + 384, y + 256), at the attacker's research level.
  EXPECT_EQ(troops[0]->getX(), 20 * 512 + 384);
  EXPECT_EQ(troops[0]->getY(), 30 * 512 + 256);
  EXPECT_EQ(troops[0]->getUpgradeLevel(), 1);
  // Taken from the attacker's alliance units and counted in the battle log.
  EXPECT_EQ(attacker->getAllianceUnitCount(giant), 0);
  EXPECT_EQ(heard, (std::vector<std::string>{"Giant", "Giant"}));
  EXPECT_EQ(released, (std::vector<std::string>{"Giant", "Giant"}));
  EXPECT_EQ(level->getBattleLog()->getUnitCount(giant), 2);
  EXPECT_TRUE(level->getBattleLog()->isAllianceUsed());
}

// Counts and research levels come from the server's avatar blocks: the portal takes what fits
// in one step, and a level the troop does not have is held within its levels.
TEST_F(BunkerReleaseTest, UntrustedCountsAndLevelsNeitherLoopNorEndTheGame) {
  LogicBuilding* castle = castleWithArchers(1);
  auto* owner = static_cast<LogicClientAvatar*>(level->getHomeOwnerAvatar());
  owner->setUnitUpgradeLevel(archer, -3);
  enemy(5888, 5888 + 512);

  auto* attacker = new LogicClientAvatar();
  attacker->setAllianceCastleLevel(0);
  attacker->setAllianceUnitCount(giant, 2000000000);
  attacker->setUnitUpgradeLevel(giant, -1);
  level->setVisitorAvatar(attacker);
  LogicPlaceAlliancePortalCommand place(LogicDataTables::getDataById(kPortalId), 20 * 512, 30 * 512);
  ASSERT_TRUE(place.execute(level.get()));
  const auto* portal = static_cast<const LogicAlliancePortal*>(
      manager()->getGameObjects(LogicGameObject::kTypeAlliancePortal).get(0));
  // 1000 housing space of giants of 5 each.
  EXPECT_EQ(portal->getBunkerComponent()->getUnitCountByData(giant), 200);

  fullTicks(1);
  ASSERT_EQ(team(1).size(), 1u);
  EXPECT_EQ(team(1)[0]->getUpgradeLevel(), 0);
  ASSERT_EQ(team(0).size(), 2u);  // the enemy and the first giant
  EXPECT_EQ(team(0)[1]->getUpgradeLevel(), 0);
  EXPECT_TRUE(castle->getBunkerComponent()->isEmpty());
}

}  // namespace
}  // namespace ostrel
