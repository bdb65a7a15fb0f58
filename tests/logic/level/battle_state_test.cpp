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
    {83086192, 463270522u},
    {83086248, 4284255189u},
    {83086321, 2074190954u},
    {83086388, 1007752418u},
    {83086455, 1319536524u},
    {83086494, 4097346569u},
    {83086551, 189910497u},
    {83086604, 528541340u},
    {83086658, 1476854302u},
    {83086722, 3249884150u},
    {83086785, 4234409077u},
    {83086852, 1942637208u},
    {83086915, 4270971914u},
    {83086970, 3638566586u},
    {83087020, 4211100870u},
    {83087029, 2258062068u},
    {83087084, 848389439u},
    {83087130, 3200637969u},
    {83087177, 3825597086u},
    {83087230, 351786197u},
    {83087275, 359693751u},
    {83087326, 2561219290u},
    {83087382, 1244731299u},
    {83087422, 1078319078u},
    {83087404, 754765707u},
    {83087363, 761889959u},
    {83087353, 4195469002u},
    {83087327, 3269949794u},
    {83087259, 3163293357u},
    {83087104, 827611168u},
    {83087086, 1404887656u},
    {83087066, 433245941u},
    {83087042, 1481322489u},
    {83087016, 3549288227u},
    {83087049, 3139376007u},
    {83086987, 704187740u},
    {83086925, 3009068703u},
    {83086957, 3703901181u},
    {83086897, 3475322411u},
    {83086832, 2394714725u},
    {83086868, 3528972948u},
    {83086823, 4239799387u},
    {83086777, 2208931031u},
    {83086834, 1335653344u},
    {83086783, 3116172750u},
    {83086747, 3337831234u},
    {83086803, 1508657631u},
    {83086800, 405380865u},
    {83086795, 2600966779u},
    {83086851, 2168973768u},
    {83086888, 4023837624u},
    {83086944, 873595332u},
    {83087001, 3173044678u},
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
  // 56.9 s; every troop dropped and fallen with 9 buildings standing.
  EXPECT_EQ(end, (std::vector<int32_t>{3416, 9, 0, 0, 83087024, -1930273522})) << endText;
}

}  // namespace
}  // namespace ostrel
