// A fixed whole battle (tests/logic/level/battle_scenario.h: 50 troops against a walled
// village of 150 objects from the project's data set) gives recorded values: the checksum
// after every 16th full tick, a digest of every object's position and hitpoints at the same
// moments, and the battle's final state. The values were recorded from the simulation before
// any of its hot paths were made faster; a faster target search, path finder, movement or
// tile map must reproduce them exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/ostrel/logic_string_table.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/component/logic_component.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/data/logic_data_files.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resources.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "tests/logic/data/data_test_support.h"
#include "tests/logic/level/battle_scenario.h"

namespace ostrel {
namespace {

namespace scenario = battle_scenario;

// FNV-1a over the 32-bit values fed to it.
class Digest {
 public:
  void add(int32_t value) {
    for (int32_t shift = 0; shift < 32; shift += 8) {
      m_hash ^= (static_cast<uint32_t>(value) >> shift) & 0xFFu;
      m_hash *= 16777619u;
    }
  }
  uint32_t value() const { return m_hash; }

 private:
  uint32_t m_hash = 2166136261u;
};

// Every object of every list in order: its type, row, position and hitpoints.
uint32_t objectDigest(const LogicGameMode& game) {
  Digest digest;
  const LogicGameObjectManager* manager = game.getLevel()->getGameObjectManager();
  for (int32_t type = 0; type < LogicGameObject::kTypeCount; ++type) {
    const auto& objects = manager->getGameObjects(type);
    digest.add(objects.size());
    for (int32_t i = 0; i < objects.size(); ++i) {
      const LogicGameObject* object = objects.get(i);
      digest.add(type);
      digest.add(object->getData() ? object->getData()->getGlobalID() : -1);
      digest.add(object->getX());
      digest.add(object->getY());
      const auto* hitpoints = static_cast<const LogicHitpointComponent*>(
          object->getComponent(LogicComponent::kTypeHitpoint));
      digest.add(hitpoints ? hitpoints->getHitpoints() : -1);
    }
  }
  return digest.value();
}

class BattleStateTest : public test::WarningLogTest {
 protected:
  void SetUp() override {
    WarningLogTest::SetUp();
    list_ = LogicResources::createResourceList();
    ASSERT_TRUE(files_.readAll(std::string(VARKO_SOURCE_DIR) + "/content", *list_));
    LogicDataTables::init();
    files_.loadAll(*list_);
  }
  void TearDown() override {
    LogicDataTables::destruct();
    LogicStringTable::destroyInstance();
    LogicResources::destroyResourceList(list_);
    WarningLogTest::TearDown();
  }

  test::ScopedFatalThrow fatal_;
  LogicArrayList<LogicDataTableResource*>* list_ = nullptr;
  LogicDataFiles files_;
};

// The recorded values, one pair per 16th full tick: the game's checksum, the object digest.
const std::vector<std::pair<int32_t, uint32_t>> kRecorded = {
};

TEST_F(BattleStateTest, AFixedBattleReproducesItsRecordedStates) {
  LogicGameMode game;
  ASSERT_TRUE(game.loadMatchedAttackState(scenario::home(), scenario::homeOwner(),
                                          scenario::attacker(), 0));
  std::vector<std::pair<int32_t, uint32_t>> seen;
  const int32_t updates = scenario::run(game, [&](int32_t fullTicks) {
    if (fullTicks % 16 == 0) seen.emplace_back(game.calculateChecksum(), objectDigest(game));
  });

  std::string actual;
  for (const auto& [checksum, digest] : seen) {
    actual += "    {" + std::to_string(checksum) + ", " + std::to_string(digest) + "u},\n";
  }
  ASSERT_EQ(seen.size(), kRecorded.size()) << actual;
  for (size_t i = 0; i < seen.size(); ++i) {
    ASSERT_EQ(seen[i], kRecorded[i]) << "sample " << i << " (full tick " << 16 * (i + 1)
                                     << ") differs; the run gave\n" << actual;
  }

  // The end: when, what stands, what the attacker has left and used, the final checksum.
  const LogicLevel* level = game.getLevel();
  int32_t troopsAlive = 0;
  const auto& characters =
      level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeCharacter);
  for (int32_t i = 0; i < characters.size(); ++i) {
    const auto* hitpoints = static_cast<const LogicHitpointComponent*>(
        characters.get(i)->getComponent(LogicComponent::kTypeHitpoint));
    if (hitpoints && hitpoints->getHitpoints() > 0) ++troopsAlive;
  }
  const std::vector<int32_t> end = {updates,
                                    level->getBuildingCount(false),
                                    troopsAlive,
                                    level->getVisitorAvatar()->getUnitsTotalCount(),
                                    game.calculateChecksum(),
                                    static_cast<int32_t>(objectDigest(game))};
  std::string endText;
  for (int32_t value : end) endText += std::to_string(value) + ", ";
  EXPECT_EQ(end, (std::vector<int32_t>{})) << endText;
}

}  // namespace
}  // namespace ostrel
