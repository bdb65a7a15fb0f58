// A fixed whole battle (tests/logic/level/battle_scenario.h: 50 troops against a walled
// village of 150 objects from the project's data set) gives recorded values: the checksum
// after every 16th full tick, a digest of every object's position and hitpoints at the same
// moments, and the battle's final state. The values were recorded from the simulation before
// any of its hot paths were made faster; a faster target search, path finder, movement or
// tile map must reproduce them exactly. A deliberate change of the simulation's rules changes
// them too: the failure message prints the run's values to record anew (from the code before
// any speed-up that comes with it).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/component/logic_component.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "tests/logic/data/data_test_support.h"
#include "tests/logic/data/project_data_set.h"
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

class BattleStateTest : public test::ProjectDataTest {
 protected:
  test::ScopedFatalThrow fatal_;
};

// The recorded values, one pair per 16th full tick: the game's checksum, the object digest.
const std::vector<std::pair<int32_t, uint32_t>> kRecorded = {
    {77806192, 2464125591u},
    {77806248, 3494279864u},
    {77806321, 3535114723u},
    {77806388, 3965966695u},
    {77806455, 1300683477u},
    {77806494, 454281404u},
    {77806554, 1194365814u},
    {77806607, 3013627547u},
    {77806662, 1315371358u},
    {77806722, 1510988063u},
    {77806784, 3774688729u},
    {77806850, 1590941330u},
    {77806913, 1958079509u},
    {77806971, 755467583u},
    {77807018, 1299684266u},
    {77807023, 275512720u},
    {77807080, 3705662748u},
    {77807125, 2176232519u},
    {77807176, 907477761u},
    {77807235, 1239137063u},
    {77807280, 3124037977u},
    {77807219, 1456912130u},
    {77807142, 2502606803u},
    {77807099, 2007059566u},
    {77807046, 2268861505u},
    {77807018, 2924208944u},
    {77807090, 1875162298u},
    {77807148, 1997476185u},
    {77807203, 3329394297u},
    {77807195, 1102749429u},
    {77807249, 1806126793u},
    {77807252, 3637296885u},
    {77807125, 3442579940u},
    {77807059, 788782138u},
    {77806994, 3199325854u},
    {77806788, 634400764u},
    {77806578, 892093416u},
    {77806389, 3341238981u},
    {77806099, 87365604u},
    {77805808, 581856555u},
    {77805679, 1821936156u},
    {77805381, 3736992656u},
    {77805259, 2300977262u},
    {77805234, 3654885174u},
    {77805097, 46507301u},
    {77804971, 1676416813u},
    {77804965, 1275169100u},
    {77804858, 4214797307u},
    {77804752, 3009585883u},
    {77804787, 87670984u},
    {77804791, 2639730595u},
    {77804806, 434967516u},
    {77804848, 4238157915u},
    {77804811, 3597791981u},
    {77804843, 3878551862u},
    {77804907, 3746498486u},
    {77804962, 3037599601u},
    {77804898, 2135073193u},
    {77804956, 1241395034u},
    {77805005, 4013082707u},
    {77805059, 1392104880u},
    {77805114, 480611514u},
    {77805171, 1593118965u},
    {77805225, 3898008937u},
    {77805281, 32538079u},
    {77805337, 1626935733u},
    {77805392, 2769033852u},
    {77805448, 3864202057u},
    {77805504, 2213447185u},
    {77805560, 3412715142u},
    {77805616, 650182334u},
    {77805671, 3370243850u},
    {77805727, 2476877474u},
    {77805784, 3485842888u},
    {77805832, 3968227120u},
    {77805888, 3009019889u},
    {77805944, 3761791354u},
    {77806000, 1091594181u},
    {77806056, 2121087573u},
    {77806112, 363943428u},
    {77806168, 2131088180u},
    {77806223, 3020035983u},
    {77806280, 4126806798u},
    {77806336, 722996251u},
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

  // The end: when, what stands and lives, what the attacker has left, the battle log's stars,
  // destruction, loot and time, both scores, the final checksum and digest.
  const LogicLevel* level = game.getLevel();
  const LogicBattleLog* log = level->getBattleLog();
  const auto* visitor = static_cast<const LogicClientAvatar*>(level->getVisitorAvatar());
  const auto* owner = static_cast<const LogicClientAvatar*>(level->getHomeOwnerAvatar());
  const std::vector<int32_t> end = {updates,
                                    level->getBuildingCount(false),
                                    level->getLivingAttackerCount(),
                                    visitor->getUnitsTotalCount(),
                                    log->getStars(),
                                    log->getDestructionPercentage(),
                                    log->getLootCount(LogicDataTables::getGoldData()),
                                    log->getLootCount(LogicDataTables::getElixirData()),
                                    log->getBattleTime(),
                                    visitor->getScore(),
                                    owner->getScore(),
                                    game.calculateChecksum(),
                                    static_cast<int32_t>(objectDigest(game))};
  std::string endText;
  for (int32_t value : end) endText += std::to_string(value) + ", ";
  // 89.7 s: every troop placed and fallen, 5 buildings standing, one star at 86 %.
  EXPECT_EQ(end, (std::vector<int32_t>{5384, 5, 0, 0, 1, 86, 2259, 2259, 89, 10, 0, 77806353,
                                        -309140462}))
      << endText;
}

}  // namespace
}  // namespace ostrel
