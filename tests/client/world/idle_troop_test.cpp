// The idle troop figures around the housing buildings of a village of the project's data set:
// the idle wait by housing space, celebrating on selection, the frame-time cap, where they stand
// and where they enter and leave the map, and the building's figures following the logic's unit
// notifications; also without a villager manager and without a level.
#include "client/world/idle_troop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/world/building.h"
#include "client/world/character_animator.h"
#include "client/world/villager.h"
#include "common/ostrel/debugger.h"
#include "logic/component/logic_movement_system.h"
#include "logic/component/logic_unit_storage_component.h"
#include "logic/gameobject/logic_building.h"
#include "logic/tilemap/logic_tile_map.h"
#include "tests/client/world/ambient_world_support.h"

namespace ostrel {
namespace {

constexpr int32_t kCampX = 24;
constexpr int32_t kCampY = 26;

class IdleTroopTest : public test::AmbientWorldTest {
 protected:
  void loadCamp(const std::string& more = "") {
    load(element(B, "Town Hall", 18, 18, ",\"lvl\":0") + "," +
         element(B, "Army Camp", kCampX, kCampY, ",\"lvl\":0") + more);
    camp = at<Building>(B, "Army Camp", kCampX, kCampY);
    ASSERT_NE(camp, nullptr);
  }
  // On the band of half a tile along the edges of the camp's 5 x 5 tiles (its passable margin
  // is one tile), never on its base.
  static bool onCampBand(const LogicVector2& p) {
    const int32_t rx = p.getX() - kCampX * 512;
    const int32_t ry = p.getY() - kCampY * 512;
    const bool inside = rx >= 0 && ry >= 0 && rx < 2560 && ry < 2560;
    return inside && (rx < 256 || ry < 256 || rx > 2304 || ry > 2304);
  }
  IdleTroop* onlyFigure() {
    EXPECT_EQ(camp->getIdleTroops().size(), 1u);
    return camp->getIdleTroops().empty() ? nullptr : camp->getIdleTroops().front();
  }

  Building* camp = nullptr;
};

TEST_F(IdleTroopTest, AStoredTroopWaitsItsHousingSpaceTimesOneAndAHalfPlusThreeSeconds) {
  loadCamp();
  const struct {
    const char* name;
    float wait;
  } cases[] = {{"Brawler", 4.5f}, {"Golem", 10.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Already stored: placed beside the camp, idling.
    camp->unitArrived(character(c.name), camp->getLogicObject());
    IdleTroop* figure = camp->getIdleTroops().back();
    EXPECT_TRUE(figure->getMovement().isPathEmpty());
    EXPECT_TRUE(onCampBand(figure->getMovement().getPosition()));
    EXPECT_EQ(figure->getAnimator().getActionType(), VillagerBehaviour::kActionIdle);
    // Standing time before each walk: the first is shorter by a random part.
    std::vector<float> waits;
    float standing = 0.0f;
    for (int32_t frame = 0; frame < 1000 && waits.size() < 3; ++frame) {
      const bool stood = figure->getMovement().isPathEmpty();
      const float before = figure->getIdleTime();
      figure->update(0.1f);
      if (stood) standing += 0.1f;
      if (figure->getIdleTime() < before) {
        waits.push_back(standing);
        standing = 0.0f;
      }
    }
    ASSERT_EQ(waits.size(), 3u);
    EXPECT_LT(waits[0], c.wait);
    EXPECT_NEAR(waits[1], c.wait, 0.11f);
    EXPECT_NEAR(waits[2], c.wait, 0.11f);
  }
}

TEST_F(IdleTroopTest, SelectingTheBuildingMakesStandingFiguresCelebrateForOneAndAHalfSeconds) {
  loadCamp();
  camp->unitArrived(character("Golem"), camp->getLogicObject());
  IdleTroop* figure = onlyFigure();
  ASSERT_NE(figure, nullptr);
  // Just back from a walk: a whole idle time ahead.
  while (figure->getIdleTime() > 0.0f || !figure->getMovement().isPathEmpty()) {
    figure->update(0.1f);
  }
  camp->setSelected(true);
  EXPECT_FLOAT_EQ(figure->getCelebrateTimer(), 1.5f);
  std::vector<int32_t> actions;
  for (int32_t frame = 0; frame < 20; ++frame) {
    figure->update(0.1f);
    actions.push_back(figure->getAnimator().getActionType());
  }
  EXPECT_EQ(actions.front(), VillagerBehaviour::kActionCelebrate);
  EXPECT_EQ(actions[13], VillagerBehaviour::kActionCelebrate);
  EXPECT_EQ(actions.back(), VillagerBehaviour::kActionIdle);
}

TEST_F(IdleTroopTest, AHalfSecondFrameMovesAFigureByATenthOfASecondAtMost) {
  loadCamp();
  // From the map edge: a long walk ahead.
  camp->unitArrived(character("Brawler"), nullptr);
  IdleTroop* figure = onlyFigure();
  ASSERT_NE(figure, nullptr);
  ASSERT_FALSE(figure->getMovement().isPathEmpty());
  const int32_t perTick = figure->getMovement().getSpeed();
  ASSERT_GT(perTick, 0);
  const int32_t before = figure->getMovement().getPathLength();
  figure->update(0.5f);
  const int32_t walked = before - figure->getMovement().getPathLength();
  EXPECT_LE(walked, 6 * perTick);
  EXPECT_GE(walked, 5 * perTick - 2);
}

TEST_F(IdleTroopTest, FiguresStandOnTheEdgeBandOrOnAWallsCorner) {
  loadCamp("," + element(B, "Stone Wall", 10, 12, ",\"lvl\":0"));
  auto* wall = at<Building>(B, "Stone Wall", 10, 12);
  ASSERT_NE(wall, nullptr);
  IdleTroop atCamp(services, camp, character("Brawler"));
  IdleTroop atWall(services, wall, character("Brawler"));
  for (int32_t i = 0; i < 200; ++i) {
    EXPECT_TRUE(onCampBand(atCamp.pickWanderTarget()));
    const LogicVector2 corner = atWall.pickWanderTarget();
    EXPECT_EQ(corner.getX(), 10 * 512);
    EXPECT_EQ(corner.getY(), 12 * 512);
  }
}

TEST_F(IdleTroopTest, AFigureWithoutAWayIsPutOntoItsSpot) {
  loadCamp();
  const struct {
    const char* what;
    bool withManager;
  } cases[] = {{"no path from inside the camp", true}, {"no villager manager", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.withManager) services.destroyVillagerManager();
    IdleTroop figure(services, camp, character("Brawler"));
    // In the middle of the camp's base, where no path starts.
    figure.getMovement().setPosition(kCampX * 512 + 1280, kCampY * 512 + 1280);
    figure.wander();
    EXPECT_TRUE(figure.getMovement().isPathEmpty());
    EXPECT_TRUE(onCampBand(figure.getMovement().getPosition()));
    figure.update(0.1f);
    EXPECT_EQ(figure.getAnimator().getActionType(), VillagerBehaviour::kActionIdle);
  }
}

TEST_F(IdleTroopTest, AFigureOutlivingItsVillagerManagerNoLongerPlansWithItsPathFinder) {
  loadCamp();
  IdleTroop figure(services, camp, character("Brawler"));
  // A new manager replaces the one the figure was made with.
  services.createVillagerManager(level.get());
  figure.getMovement().setPosition(kCampX * 512 - 4096, kCampY * 512);
  figure.wander();
  EXPECT_TRUE(figure.getMovement().isPathEmpty());
  EXPECT_TRUE(onCampBand(figure.getMovement().getPosition()));
}

TEST_F(IdleTroopTest, FiguresEnterFromTheTopEdgesFirstQuarterAndLeaveByTheBottomEdgesLast) {
  loadCamp();
  IdleTroop figure(services, camp, character("Brawler"));
  for (int32_t i = 0; i < 200; ++i) {
    const LogicVector2 in = figure.pickEdgePoint(true);
    EXPECT_EQ(in.getY(), 128);
    EXPECT_GE(in.getX(), 128);
    EXPECT_LE(in.getX(), 21 * 256 + 128);
    const LogicVector2 out = figure.pickEdgePoint(false);
    EXPECT_EQ(out.getY(), 87 * 256 + 128);
    EXPECT_GE(out.getX(), 66 * 256 + 128);
    EXPECT_LE(out.getX(), 87 * 256 + 128);
  }
}

TEST_F(IdleTroopTest, AClosedTopEdgeGivesTheTenthNeighbourUnchecked) {
  // Walls on the first 24 tiles of the top row close its cells 0 to 47.
  std::string walls;
  for (int32_t x = 0; x < 24; ++x) walls += "," + element(B, "Stone Wall", x, 0, ",\"lvl\":0");
  loadCamp(walls);
  const LogicTileMap* map = level->getTileMap();
  for (int32_t cell = 0; cell < 48; ++cell) ASSERT_FALSE(map->isPassablePathFinderTile(cell, 0));
  IdleTroop figure(services, camp, character("Brawler"));
  for (int32_t i = 0; i < 100; ++i) {
    const LogicVector2 in = figure.pickEdgePoint(true);
    const int32_t cell = (in.getX() - 128) / 256;
    EXPECT_GE(cell, 10);
    EXPECT_LE(cell, 31);
  }
}

TEST_F(IdleTroopTest, AFigureWithoutABuildingOrLevelHasAPlaceAtTheMapsCorner) {
  // No building: no tile map, an edge of no cells, none passable: the tenth neighbour of cell 0.
  IdleTroop figure(services, nullptr, character("Sky Wisp"));
  EXPECT_EQ(figure.pickEdgePoint(true).getX(), 10 * 256 + 128);
  EXPECT_EQ(figure.pickEdgePoint(true).getY(), 128);
  figure.leave();
  figure.update(0.1f);
  figure.wander();
  figure.update(0.1f);
}

TEST_F(IdleTroopTest, TheBuildingsFiguresFollowTheTroopsStoredEnteringLeavingAndRemoved) {
  loadCamp("," + element(B, "Barracks", 30, 14, ",\"lvl\":0"));
  const LogicCharacterData* brawler = character("Brawler");
  const LogicCharacterData* golem = character("Golem");
  // Rebuilt from the storage after loading, placed beside the camp.
  LogicUnitStorageComponent* storage =
      static_cast<LogicBuilding*>(camp->getLogicObject())->getUnitStorageComponent();
  ASSERT_NE(storage, nullptr);
  storage->addUnits(brawler, 3);
  storage->addUnits(golem, 1);
  camp->loadingFinished();
  ASSERT_EQ(camp->getIdleTroops().size(), 4u);
  for (const IdleTroop* f : camp->getIdleTroops()) {
    EXPECT_TRUE(f->getMovement().isPathEmpty());
    EXPECT_TRUE(onCampBand(f->getMovement().getPosition()));
  }
  EXPECT_EQ(camp->getIdleTroops().back()->getCharacter(), golem);

  // Trained in the barracks: walks over from its far corner.
  const LogicGameObject* barracks = at<Building>(B, "Barracks", 30, 14)->getLogicObject();
  camp->unitArrived(golem, const_cast<LogicGameObject*>(barracks));
  ASSERT_EQ(camp->getIdleTroops().size(), 5u);
  const IdleTroop* trained = camp->getIdleTroops().back();
  EXPECT_FALSE(trained->getMovement().isPathEmpty());
  EXPECT_GE(trained->getMovement().getPosition().getX(), 30 * 512);
  EXPECT_LT(trained->getMovement().getPosition().getX(), 33 * 512);

  // Donated: the first brawler walks off to the far edge and is gone when it arrives.
  const IdleTroop* first = camp->getIdleTroops().front();
  camp->unitDonated(brawler);
  EXPECT_TRUE(first->isLeaving());
  EXPECT_GT(first->getMovement().getPathPoint(0).getY(), 86 * 256);
  // A troop entering walks in and disappears by the camp.
  camp->unitAdded(golem);
  ASSERT_EQ(camp->getIdleTroops().size(), 6u);
  EXPECT_TRUE(camp->getIdleTroops().back()->isLeaving());
  EXPECT_EQ(camp->getIdleTroops().back()->getMovement().getPosition().getY(), 128);
  for (int32_t frame = 0; frame < 2000 && camp->getIdleTroops().size() > 4; ++frame) camp->update(0.1f);
  EXPECT_EQ(camp->getIdleTroops().size(), 4u);
  for (const IdleTroop* f : camp->getIdleTroops()) EXPECT_FALSE(f->isLeaving());

  // More donated than shown: a warning; removed: the first figure of that troop goes at once.
  const int32_t warnings = Debugger::getWarningCount();
  camp->unitDonated(golem);
  camp->unitDonated(golem);
  camp->unitDonated(golem);
  EXPECT_EQ(Debugger::getWarningCount() - warnings, 1);
  camp->unitLeft(brawler);
  EXPECT_EQ(camp->getIdleTroops().size(), 3u);

  // A village under attack shows no idle troops.
  level->setState(LogicLevelMode::kStateAttack);
  camp->loadingFinished();
  EXPECT_TRUE(camp->getIdleTroops().empty());
}

}  // namespace
}  // namespace ostrel
