// Client game objects and their manager over a small village of the logic tests' data set.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/world/camera.h"
#include "client/world/building.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "client/world/world_services.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/tilemap/logic_tile_map.h"
#include "tests/logic/gameobject/village_test_support.h"

namespace ostrel {
namespace {

// Records HUD calls into the shared log as text. Colours are printed with two decimals, so a
// channel of 255 shows as 1.00. Text longer than the 96-byte buffer is cut off by snprintf.
class RecordingHud : public GameObjectHUD {
 public:
  explicit RecordingHud(std::vector<std::string>* log) : log_(log) {}
  void printLine(const String& text, float r, float g, float b) override {
    char buf[96];
    snprintf(buf, sizeof buf, "print %s %.2f %.2f %.2f", text.c_str(), static_cast<double>(r),
             static_cast<double>(g), static_cast<double>(b));
    log_->push_back(buf);
  }
  void setSelected(bool s) override { log_->push_back(s ? "hud select" : "hud unselect"); }
  void setMoveArrowsVisible(bool v) override { log_->push_back(v ? "arrows on" : "arrows off"); }

 private:
  // Not owned. It points at the services' log, so HUD lines and service lines interleave in one
  // ordered record.
  std::vector<std::string>* log_;
};

// World services that record every call. They hand out a new recording HUD per object while
// withHud is set, and null otherwise, which the tests use to check objects without a HUD.
class RecordingServices : public WorldServices {
 public:
  GameObjectHUD* createGameObjectHUD(GameObject*) override {
    return withHud ? new RecordingHud(&log) : nullptr;
  }
  void hudGameObjectRemoved(GameObject*) override { log.push_back("hud removed"); }
  void effectObjectRemoved(GameObject*) override { log.push_back("effects removed"); }
  void triggerEffect(const LogicEffectData*, GameObject*, int32_t count) override {
    log.push_back("effect " + std::to_string(count));
  }
  Camera* getCamera() override { return camera; }
  int32_t getGameState() override { return state; }
  bool hasActiveTool() override { return toolActive; }
  void finishMovingTool() override { log.push_back("finish tool"); }
  void startMoveTool(GameObject*) override {
    log.push_back("move tool");
    // Setting the flag makes hasActiveTool report true, which is how the drag test sees that a
    // tool is already open.
    toolActive = true;
  }
  void addWorker(GameObject* o) override {
    log.push_back("worker id " + std::to_string(o->getObjectId()));
  }
  void dismissVillagers() override { log.push_back("dismiss"); }
  void villagerObjectRemoved(GameObject*) override { log.push_back("villager removed"); }

  bool withHud = true;
  bool toolActive = false;
  // The tests read 1 as the normal state and switch to 2 for an attack, where selection must not
  // make objects draggable.
  int32_t state = 1;
  Camera* camera = nullptr;
  std::vector<std::string> log;
};

// A game object that may be moved, as buildings are.
class MovableObject : public GameObject {
 public:
  using GameObject::GameObject;
  // Lets selection and dragging run their movable-object paths, which a plain GameObject is not
  // shown to take.
  bool isMovable() const override { return true; }
  int32_t updates = 0;
};

class ClientVillageTest : public test::VillageTest {
 protected:
  void SetUp() override {
    // The base class prepares the level first, because the manager is created over it.
    test::VillageTest::SetUp();
    services.createIsoEngine();
    services.createGameObjectManager(level.get());
  }
  void TearDown() override {
    // The level goes first, so its client objects are gone before the iso engine whose layers hold
    // their iso objects is destroyed.
    level.reset();  // deletes the client objects and the manager
    services.destroyIsoEngine();
    test::VillageTest::TearDown();
  }
  GameObjectManager* client() const { return services.getGameObjectManager(); }
  Wall* wallAt(int32_t x, int32_t y) const { return client()->getWallAt(x, y); }

  RecordingServices services;
};

TEST_F(ClientVillageTest, EveryLoadedObjectGetsAClientObjectInLayer3) {
  ASSERT_TRUE(loadVillage(test::kTestVillage));
  // 5 objects in list 0, 2 in list 3 and 2 in list 6.
  EXPECT_EQ(client()->getObjects(0).size(), 5u);
  EXPECT_EQ(client()->getObjects(3).size(), 2u);
  EXPECT_EQ(client()->getObjects(6).size(), 2u);
  IsoObjectLayer* layer = services.getIsoEngine()->getLayer(3);
  // Layer 3 holds all 9 iso objects (5 + 2 + 2), whichever list their game object is in.
  EXPECT_EQ(layer->getChildCount(), 9);
  for (const GameObject* o : client()->getObjects(0)) {
    EXPECT_EQ(o->getObjectId(), o->getLogicObject()->getGlobalID());
    EXPECT_EQ(o->getLogicObject()->getListener(), o);
    // The iso tile position is the logic position divided by 512.
    EXPECT_EQ(o->getIsoObject()->getTileX(), static_cast<float>(o->getLogicObject()->getX()) / 512);
  }
  // The town hall covers 3 x 3 tiles and sits at (20, 20).
  const GameObject* hall = client()->getObjects(0)[0];
  EXPECT_EQ(hall->getIsoObject()->getHeightInTiles(), 3);
  // For the hall at (20, 20), the expected iso y is 40 × 21 = 840.
  EXPECT_FLOAT_EQ(hall->getIsoObject()->getY(), 40.0f * 21.0f);
  // The worker hut was announced before its id was copied in.
  EXPECT_NE(std::find(services.log.begin(), services.log.end(), "worker id 0"), services.log.end());
}

TEST_F(ClientVillageTest, WallRunsLinkAndUnlink) {
  LogicGameObject* w10 = place(test::kWallId, 10, 5);
  place(test::kWallId, 11, 5);
  // The wall at (11, 5) has a neighbour at (10, 5), so it links left.
  EXPECT_EQ(wallAt(11, 5)->getConnection(), Wall::kLinkLeft);
  LogicGameObject* w12 = place(test::kWallId, 12, 5);
  EXPECT_EQ(wallAt(12, 5)->getConnection(), Wall::kLinkLeft);
  // Nothing lies left of (10, 5), so its connection stays 0.
  EXPECT_EQ(wallAt(10, 5)->getConnection(), 0);
  (void)w12;

  // Removing the middle one unlinks the wall to its right only.
  Wall* left = wallAt(10, 5);
  int32_t leftRebuilds = left->getRebuildCount();
  manager()->removeGameObject(manager()->getGameObjectByID(500000001));
  EXPECT_EQ(wallAt(12, 5)->getConnection(), 0);
  // Removing a wall relinks only the wall to its right. The left wall's rebuild count is
  // unchanged.
  EXPECT_EQ(left->getRebuildCount(), leftRebuilds);
  // Two of the three walls remain listed.
  EXPECT_EQ(client()->getObjects(0).size(), 2u);
  (void)w10;

  // Below an existing wall: the new one links up; above: the existing one links up.
  place(test::kWallId, 20, 20);
  place(test::kWallId, 20, 21);
  EXPECT_EQ(wallAt(20, 21)->getConnection(), Wall::kLinkUp);
  place(test::kWallId, 20, 19);
  EXPECT_EQ(wallAt(20, 20)->getConnection(), Wall::kLinkUp);
  EXPECT_EQ(wallAt(20, 19)->getConnection(), 0);

  EXPECT_TRUE(GameObjectManager::isWall(wallAt(20, 19)));
  EXPECT_FALSE(GameObjectManager::isWall(nullptr));
  // Coordinates off the map, negative or too large, give null.
  EXPECT_EQ(wallAt(-1, 0), nullptr);
  EXPECT_EQ(wallAt(1000, 1000), nullptr);
  EXPECT_EQ(client()->getGameObjectAt(LogicDataTables::getDataById(test::kWallId), 20, 21),
            wallAt(20, 21));
  // Lookup by position also matches the data row, so asking for a tree at a wall's tile finds
  // nothing.
  EXPECT_EQ(client()->getGameObjectAt(LogicDataTables::getDataById(test::kTreeId), 20, 21),
            nullptr);
}

TEST_F(ClientVillageTest, RemovalOfAnUnlistedObjectDoesNothing) {
  LogicGameObject* tree = place(test::kTreeId, 3, 3);
  client()->objectRemoved(tree);
  services.log.clear();
  // The first removal already unlisted the tree, so the second one must leave no entry in the log
  // at all.
  client()->objectRemoved(tree);
  EXPECT_TRUE(services.log.empty());
}

TEST_F(ClientVillageTest, TextsAndEffectsOfResourcesAndExperience) {
  LogicGameObject* hall = place(test::kTownHallId, 20, 20);
  auto* object = static_cast<GameObject*>(hall->getListener());
  services.log.clear();
  // Zero and negative experience are ignored.
  object->xpGained(0);
  object->xpGained(-3);
  EXPECT_TRUE(services.log.empty());
  object->xpGained(12);
  EXPECT_EQ(services.log, std::vector<std::string>{"print 12 0.30 0.80 1.00"});

  // Objects placed from here on get no HUD. The calls below must then do nothing, not fail.
  services.withHud = false;
  LogicGameObject* tree = place(test::kTreeId, 3, 3);
  auto* bare = static_cast<GameObject*>(tree->getListener());
  services.log.clear();
  bare->xpGained(5);  // warns, shows nothing
  EXPECT_TRUE(services.log.empty());
  bare->effectTriggered(nullptr);
  EXPECT_TRUE(services.log.empty());
  bare->resourcesCollected(nullptr, 10, false);
  EXPECT_TRUE(services.log.empty());
}

// Tiny data for effect counts. Forty is an emitter of 40 particles and None one of 0. Shine, Grab
// and XP Gain use Forty, Dull uses None, and Bare has no emitter. Gold collects with Shine, is
// stolen with Grab and has yellow text (255, 255, 0). Elixir has no effects and blue text.
class GameObjectEffectsTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    data.files["csv/particle_emitters.csv"] =
        "Name,ParticleCount\nString,int\nForty,40\nNone,0\n";
    data.files["csv/effects.csv"] =
        "Name,ParticleEmitter\nString,String\nShine,Forty\nGrab,Forty\nXP Gain,Forty\n"
        "Dull,None\nBare,\n";
    data.files["csv/resources.csv"] =
        "Name,CollectEffect,StealEffect,TextRed,TextGreen,TextBlue\n"
        "String,String,String,int,int,int\nGold,Shine,Grab,255,255,0\nElixir,,,0,0,255\n";
    data.load();
    services.createIsoEngine();
  }
  void TearDown() override {
    services.destroyIsoEngine();
    DataTest::TearDown();
  }
  static const LogicEffectData* effect(const char* name) {
    return LogicDataTables::getEffectByName(name, nullptr);
  }
  RecordingServices services;
};

TEST_F(GameObjectEffectsTest, ParticleCountForAnAmountIsScaledAndBounded) {
  struct Case {
    const char* effect;
    int32_t amount, count;
  };
  // Traced cases: Shine gives 20 of 40 particles at 250, at least 1 at 10, and the full 40 at
  // 5000. Dull's emitter has 0 particles yet still gives 1, while Bare, with no emitter, gives 0.
  for (const Case& c : {Case{"Shine", 250, 20}, Case{"Shine", 10, 1}, Case{"Shine", 5000, 40},
                        // 40 x 2e9 does not fit 32 bits: still the full 40, never a wrap
                        Case{"Shine", 2000000000, 40}, Case{"Dull", 5000, 1},
                        Case{"Bare", 5000, 0}}) {
    EXPECT_EQ(GameObject::particleCountFor(effect(c.effect), c.amount), c.count)
        << c.effect << " " << c.amount;
  }
  // A null effect gives no particles.
  EXPECT_EQ(GameObject::particleCountFor(nullptr, 100), 0);
}

TEST_F(GameObjectEffectsTest, CollectedStolenAndExperience) {
  GameObject object(services, nullptr, true, true);
  const LogicResourceData* gold = LogicDataTables::getGoldData();
  const LogicResourceData* elixir = LogicDataTables::getElixirData();
  object.resourcesCollected(gold, 250, false);
  object.resourcesCollected(gold, 250, true);   // stolen: effect, no text
  object.resourcesCollected(elixir, 7, true);   // no steal effect: nothing
  object.resourcesCollected(elixir, 7, false);  // no collect effect: text only
  object.resourcesCollected(gold, 0, false);
  object.xpGained(12);
  // Gold collected: effect of 20, then text in its colour. Gold stolen: Grab, also with 20
  // particles, and no text. Elixir stolen: nothing. Elixir collected: text only. An amount of 0:
  // nothing. Experience: an effect of 1, then its text.
  EXPECT_EQ(services.log, (std::vector<std::string>{
                              "effect 20", "print 250 1.00 1.00 0.00", "effect 20",
                              "print 7 0.00 0.00 1.00", "effect 1", "print 12 0.30 0.80 1.00"}));
  services.log.clear();
  object.effectTriggered(effect("Dull"));
  // A direct trigger passes -1 as the count.
  EXPECT_EQ(services.log, std::vector<std::string>{"effect -1"});
}

TEST_F(ClientVillageTest, SelectionDragAndFollow) {
  LogicGameObject* logic = place(test::kTownHallId, 20, 20);
  // Replacing the listener deletes the manager's client object (the logic object owns it); the
  // manager no longer lists it.
  ASSERT_EQ(client()->getObjects(0).size(), 1u);
  // Constructing with the logic object makes it the listener, which replaces and deletes the
  // manager's object. The test therefore never deletes this one itself.
  auto* movable = new MovableObject(services, logic, true, true);
  EXPECT_TRUE(client()->getObjects(0).empty());
  client()->update(0.1f);
  IsoObject* iso = movable->getIsoObject();
  services.log.clear();

  movable->setSelected(true);
  EXPECT_TRUE(iso->isDraggable());
  // Selection logs the HUD select first, then turns the move arrows on.
  EXPECT_EQ(services.log, (std::vector<std::string>{"hud select", "arrows on"}));
  movable->setSelected(false);
  EXPECT_FALSE(iso->isDraggable());
  services.state = 2;  // attack
  movable->setSelected(true);
  // In the attack state, selection leaves the object undraggable.
  EXPECT_FALSE(iso->isDraggable());

  services.log.clear();
  movable->dragMoved(true);
  movable->dragMoved(true);  // a tool is active now: not replaced
  movable->dragMoved(false);
  // The first drag opens the move tool. The second sees an active tool, and dragMoved(false) logs
  // nothing.
  EXPECT_EQ(services.log, std::vector<std::string>{"move tool"});

  WorldRandom random;
  std::unique_ptr<Camera> camera(Camera::createForStage(1024, 768, false, random));
  services.camera = camera.get();
  movable->followWithCamera();
  int32_t frames = 0;
  for (int i = 0; i < 20; ++i) {
    bool following = movable->getFollowTimer() > 0.0f;
    movable->update(0.5f);
    frames += following ? 1 : 0;
  }
  // The follow timer was positive before 10 of the 0.5 s updates. It therefore started above 4.5
  // and at most 5 seconds.
  EXPECT_EQ(frames, 10);
  EXPECT_TRUE(camera->isAnimating());

  movable->objectDestroyed();
  // Once destroyed, the object drops its logic object pointer.
  EXPECT_EQ(movable->getLogicObject(), nullptr);
  // The services outlive this local camera, so the pointer is cleared before the unique_ptr frees
  // it.
  services.camera = nullptr;
}

}  // namespace
}  // namespace ostrel
