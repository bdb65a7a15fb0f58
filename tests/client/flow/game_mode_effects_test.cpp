// The effects of the running game, through the game's own mode and world (no fake world
// services): the files the game mode loads from the built content (the effect art and the
// effect sounds), a sound system whose output records what it is asked to play. An effect a
// village object plays, a collection's burst scaled by the amount, the world input's named
// effects, the purchase and move tools' effects, and a battle's shots, hits, trap and deaths:
// each reaches the world's effect manager at its place, its sound reaches the sound system, and
// the heavy ones shake the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/flow/building_placement_tool.h"
#include "client/flow/game_mode.h"
#include "client/flow/game_mode_world.h"
#include "client/sound/sound_loaders.h"
#include "client/sound/sound_manager.h"
#include "client/sound/sound_system.h"
#include "client/world/camera.h"
#include "client/world/effect.h"
#include "client/world/effect_manager.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/flash/font_manager.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/resource_manager.h"
#include "common/platform/audio_service.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/component/logic_unit_production_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/logic/level/replay_test_support.h"
#include "tests/support/project_paths.h"
#include "tests/support/recording_gl.h"

// A namespace of its own: its helpers share a unity batch with other game mode tests.
namespace ostrel::game_mode_effects_test {
namespace {

// A sound output that plays nothing and records, by file name under the content folder, every
// effect it is asked to play.
class RecordingAudio : public AudioService {
 public:
  explicit RecordingAudio(std::string folder) : m_folder(std::move(folder) + "/") {}
  bool decodeSound(const std::string& path, DecodedSound& out) override {
    out.pcm.assign(4, 0);
    out.sampleRate = 44100;
    out.channels = 2;
    out.bitsPerSample = 16;
    m_decoding = path.rfind(m_folder, 0) == 0 ? path.substr(m_folder.size()) : path;
    return true;
  }
  uint32_t createSource() override { return ++m_names; }
  void deleteSource(uint32_t /*source*/) override {}
  uint32_t createBuffer(const DecodedSound& /*sound*/) override {
    m_buffers[++m_names] = m_decoding;
    return m_names;
  }
  void deleteBuffer(uint32_t buffer) override { m_buffers.erase(buffer); }
  void playSource(uint32_t /*source*/, uint32_t buffer, bool /*loop*/, float /*gain*/,
                  float /*pitch*/) override {
    played.push_back(m_buffers[buffer]);
  }
  void stopSource(uint32_t /*source*/) override {}
  void setSourcePitch(uint32_t /*source*/, float /*pitch*/) override {}
  bool isSourcePlaying(uint32_t /*source*/) override { return false; }
  std::unique_ptr<MusicFile> openMusic(const std::string& /*path*/) override { return nullptr; }
  std::unique_ptr<AudioOutputQueue> createQueue(const MusicFormat& /*format*/,
                                                uint32_t /*buffers*/,
                                                BufferPlayed /*played*/) override {
    return nullptr;
  }
  void suspend() override {}
  void resume() override {}

  size_t count(const std::string& name) const {
    return static_cast<size_t>(std::count(played.begin(), played.end(), name));
  }

  // Plays of the files whose names begin with `prefix`.
  size_t heard(const std::string& prefix) const {
    return static_cast<size_t>(std::count_if(played.begin(), played.end(), [&](const std::string& s) {
      return s.rfind(prefix, 0) == 0;
    }));
  }

  std::vector<std::string> played;

 private:
  std::string m_folder;
  std::string m_decoding;
  uint32_t m_names = 0;
  std::map<uint32_t, std::string> m_buffers;
};

const LogicEffectData* effectRow(const char* name) {
  return LogicDataTables::getEffectByName(String(name), nullptr);
}

const LogicData* row(int32_t table, const char* name) {
  return LogicDataTables::getTable(table)->getDataByName(String(name), nullptr);
}

int32_t rowId(int32_t table, const char* name) { return row(table, name)->getGlobalID(); }

std::string building(const char* name, int32_t x, int32_t y) {
  return "{\"data\":" + std::to_string(rowId(LogicDataType::kBuilding, name)) +
         ",\"lvl\":0,\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}";
}

std::string trap(const char* name, int32_t x, int32_t y) {
  return "{\"data\":" + std::to_string(rowId(LogicDataType::kTrap, name)) +
         ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}";
}

// A small village with two defences, walls, and traps on the way the troops come (from the
// top edge, toward the nearest buildings).
std::string village() {
  std::string buildings = building("Town Hall", 20, 20) + "," + building("Cannon Tower", 17, 14) +
                          "," + building("Archer Post", 24, 14) + "," +
                          building("Gold Vault", 20, 16) + "," + building("Worker Hut", 12, 12) +
                          "," + building("Army Camp", 28, 28);
  for (int32_t x = 18; x < 23; ++x) buildings += "," + building("Stone Wall", x, 11);
  std::string traps;
  for (int32_t x = 12; x <= 28; x += 4) {
    traps += (traps.empty() ? "" : ",") + trap(x % 8 == 0 ? "Blast Pot" : "Spring Snare", x, 7);
  }
  return "{\"buildings\":[" + buildings + "],\"obstacles\":[],\"traps\":[" + traps +
         "],\"decos\":[],\"respawnVars\":{\"secondsFromLastRespawn\":0,\"respawnSeed\":7,"
         "\"obstacleClearCounter\":0}}";
}

LogicClientAvatar* player() {
  auto* avatar = new LogicClientAvatar();
  avatar->setScore(1000);
  avatar->setExpLevel(10);  // every decoration unlocked
  for (const LogicResourceData* resource :
       {LogicDataTables::getGoldData(), LogicDataTables::getElixirData()}) {
    avatar->setResourceCap(resource, 1000000);
    avatar->setResourceCount(resource, 500000);
  }
  return avatar;
}

const LogicCharacterData* unit(const char* name) {
  return static_cast<const LogicCharacterData*>(row(LogicDataType::kCharacter, name));
}

class GameModeEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = test_support::builtContentDir();
    if (test_support::projectSourceDir().empty()) GTEST_SKIP() << "no built content";
    ASSERT_TRUE(data.load());
    Stage::createInstance();
    FontManager::createInstance();
    auto* loaders = new DisplayLoaderFactory();
    registerSoundLoaders(*loaders);
    ResourceManager::init(loaders, folder.c_str());
    audio = std::make_unique<RecordingAudio>(folder);
    SoundSystem::createInstance(audio.get());
    SoundManager::createInstance();
    mode = std::make_unique<GameMode>(&LoadServices::defaults());
    mode->setTurnSink([](EndClientTurnMessage* turn) {
      turn->destruct();
      delete turn;
    });
  }
  void TearDown() override {
    mode.reset();
    SoundManager::destroyInstance();
    if (Stage* stage = Stage::getInstance()) stage->getRoot()->removeAllChildren();
    ResourceManager::destroy();
    SoundSystem::destroyInstance();
    FontManager::destroyInstance();
    Stage::destroyInstance();
  }

  // Hands over the village as the own home (state 1) or as a matched attack (state 2) and loads
  // the mode's files (the effect art and sounds among them) and the village.
  // `json`, `passedTime` and `owner` give another village, the time it has to catch up as it
  // loads and its owner (null: player()); what was heard until the first frame after the load
  // is kept in heardWhileLoading.
  void load(int32_t state, const std::string& json = village(), int32_t passedTime = 0,
            LogicClientAvatar* owner = nullptr) {
    StateToLoad handed;
    handed.home.reset(test::makeHome(json.c_str()));
    handed.homeOwner.reset(owner != nullptr ? owner : player());
    handed.passedTime = passedTime;
    if (state == LogicGameMode::kStateAttack) {
      LogicClientAvatar* attacker = player();
      attacker->setUnitCount(unit("Brawler"), 30);
      attacker->setUnitCount(unit("Golem"), 2);
      handed.visitor.reset(attacker);
      handed.attackSource = 3;
    }
    handed.logicState = state;
    mode->setStateToLoad(std::move(handed));
    for (int32_t i = 0; i < 400 && mode->getLogicState() != state; ++i) mode->loadStep();
    ASSERT_EQ(mode->getLogicState(), state);
    ASSERT_TRUE(ResourceManager::isResourceLoaded("sc/effects.sc"));
    mode->update(1.0f / 60.0f);
    heardWhileLoading = audio->played;
    audio->played.clear();
  }

  EffectManager& effects() { return *mode->getWorld()->getEffectManager(); }
  IsoObjectLayer* layer(int32_t index) { return mode->getWorld()->getIsoLayer(index); }
  GameObject* objectOf(const char* buildingName) {
    for (GameObject* object :
         mode->getWorld()->getGameObjectManager()->getObjects(LogicGameObject::kTypeBuilding)) {
      if (object->getLogicObject()->getData()->getName() == String(buildingName)) return object;
    }
    return nullptr;
  }
  // The newest effect of the row the manager plays, or null.
  Effect* playing(const char* name) {
    const auto& list = effects().getEffects();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if ((*it)->getData() == effectRow(name)) return *it;
    }
    return nullptr;
  }

  test::ProjectDataSet data;
  test::RecordingGl gl;
  std::unique_ptr<RecordingAudio> audio;
  std::unique_ptr<GameMode> mode;
  std::vector<std::string> heardWhileLoading;
};

// An object's effect plays at the object's middle, drawn, with its particles and its sound;
// named effects of the world input play by their names (the portal's "Alliance" where the
// portal goes); each row plays at most four times in a second of frames.
TEST_F(GameModeEffectsTest, AnObjectsEffectAndTheNamedEffectsPlayAtTheirPlaces) {
  ASSERT_NO_FATAL_FAILURE(load(LogicGameMode::kStateHome));
  GameObject* hall = objectOf("Town Hall");
  ASSERT_NE(hall, nullptr);
  const float midX = static_cast<float>(hall->getLogicObject()->getMidX()) / 512.0f;
  const float midY = static_cast<float>(hall->getLogicObject()->getMidY()) / 512.0f;

  hall->triggerEffect(effectRow("Start Building"), -1);
  Effect* dust = playing("Start Building");
  ASSERT_NE(dust, nullptr) << "the object's effect reaches the world's effect manager";
  EXPECT_EQ(dust->getParent(), layer(4));
  EXPECT_FLOAT_EQ(dust->getTileX(), midX);
  EXPECT_FLOAT_EQ(dust->getTileY(), midY);
  ASSERT_NE(dust->getClip(), nullptr) << "its art";
  ASSERT_EQ(dust->getEmitters().size(), 1u);
  EXPECT_EQ(dust->getEmitters()[0]->getRemaining(), 8) << "the emitter row's own count";
  ASSERT_EQ(audio->played.size(), 1u);
  EXPECT_TRUE(audio->played[0] == "sfx/hammer_1.wav" || audio->played[0] == "sfx/hammer_2.wav")
      << audio->played[0];

  struct Named {
    const char* name;
    bool placed;
    float x, y;
    const char* sound;
    bool stays;  // a clip to show: the effect stays in the manager's list
  };
  for (const Named& c : {Named{"Illegal Position", false, 0.0f, 0.0f, "sfx/illegal_position.wav", false},
                         Named{"Alliance", true, 12.5f, 3.5f, "sfx/alliance.wav", true}}) {
    SCOPED_TRACE(c.name);
    audio->played.clear();
    auto* input = static_cast<GameInputHost*>(mode->getWorld());
    const size_t before = effects().getEffects().size();
    if (c.placed) {
      input->triggerNamedEffectAt(c.name, c.x, c.y);
    } else {
      input->triggerNamedEffect(c.name);
    }
    EXPECT_EQ(audio->played, std::vector<std::string>{c.sound});
    EXPECT_EQ(effects().getEffects().size(), before + (c.stays ? 1 : 0));
    if (c.stays) {
      Effect* effect = playing(c.name);
      ASSERT_NE(effect, nullptr);
      EXPECT_FLOAT_EQ(effect->getTileX(), c.x);
      EXPECT_FLOAT_EQ(effect->getTileY(), c.y);
    }
  }

  // The repeat limit: four of one row in a window, the fifth dropped; a new window plays again.
  audio->played.clear();
  for (int32_t i = 0; i < 5; ++i) hall->triggerEffect(effectRow("TrainingFinished"), -1);
  EXPECT_EQ(audio->count("sfx/training_done.wav"), 4u);
  for (int32_t frame = 0; frame < 70; ++frame) mode->update(1.0f / 60.0f);
  hall->triggerEffect(effectRow("TrainingFinished"), -1);
  EXPECT_EQ(audio->count("sfx/training_done.wav"), 5u);
}

// A collected or stolen amount plays the resource's burst with particles in proportion to the
// amount (the first emitter's count P x amount / 500, at least 1, at most P) and its sound.
TEST_F(GameModeEffectsTest, ACollectionsBurstIsScaledByTheAmount) {
  ASSERT_NO_FATAL_FAILURE(load(LogicGameMode::kStateHome));
  GameObject* vault = objectOf("Gold Vault");
  ASSERT_NE(vault, nullptr);
  const LogicResourceData* gold = LogicDataTables::getGoldData();
  struct Case {
    int32_t amount;
    bool stolen;
    const char* effect;
    int32_t particles;
  };
  // "Coin Burst" has 6 particles.
  for (const Case& c : {Case{250, false, "Gold Collect", 3}, Case{10, false, "Gold Collect", 1},
                        Case{5000, false, "Gold Collect", 6}, Case{900, true, "Gold Steal", 6},
                        Case{100, true, "Gold Steal", 1}}) {
    SCOPED_TRACE(std::to_string(c.amount) + (c.stolen ? " stolen" : " collected"));
    // A window of its own for each case (the repeat limit counts per row and window).
    for (int32_t frame = 0; frame < 70; ++frame) mode->update(1.0f / 60.0f);
    audio->played.clear();
    const size_t before = effects().getEffects().size();
    vault->resourcesCollected(gold, c.amount, c.stolen);
    ASSERT_EQ(effects().getEffects().size(), before + 1);
    Effect* burst = effects().getEffects().back();
    EXPECT_EQ(burst->getData(), effectRow(c.effect));
    EXPECT_EQ(burst->getParent(), layer(4)) << "drawn";
    EXPECT_FLOAT_EQ(burst->getTileX(), static_cast<float>(vault->getLogicObject()->getMidX()) / 512.0f);
    ASSERT_FALSE(burst->getEmitters().empty());
    EXPECT_EQ(burst->getEmitters()[0]->getRemaining(), c.particles);
    EXPECT_EQ(audio->played, std::vector<std::string>{"sfx/coins.wav"});
  }
  // Nothing for no amount.
  const size_t before = effects().getEffects().size();
  vault->resourcesCollected(gold, 0, false);
  EXPECT_EQ(effects().getEffects().size(), before);
}

// A barracks training a troop beside an army camp that the owner's 20 troops fill: production
// blocks when the troop is done.
// A home that finishes the troop in its catch-up of the time away blocks while it loads, and
// plays nothing, neither on the loading screen nor once the village shows (the block is the same
// one); a troop finished while the player looks at the village plays "NoRoomForTroop" once,
// however often the barracks then tries again to house it.
TEST_F(GameModeEffectsTest, NoRoomForTroopPlaysOnlyForABlockAfterTheVillageHasLoaded) {
  const int32_t brawler = unit("Brawler")->getGlobalID();
  const std::string home =
      "{\"buildings\":[" + building("Town Hall", 20, 20) + "," + building("Army Camp", 28, 28) +
      "," +
      building("Barracks", 12, 20).insert(1, "\"unit_prod\":{\"t\":2,\"slots\":[{\"id\":" +
                                                 std::to_string(brawler) + ",\"cnt\":1}]},") +
      "],\"obstacles\":[],\"traps\":[],\"decos\":[]}";
  struct Case {
    const char* name;
    int32_t passedTime;  // seconds away that the load catches up
    size_t afterLoading;  // "NoRoomForTroop" sounds in the 10 s after the load
  };
  for (const Case& c : {Case{"blocked in the catch-up", 3600, 0},
                        Case{"blocked while the player looks", 0, 1}}) {
    SCOPED_TRACE(c.name);
    mode.reset();  // a game mode of its own for each case, made once the last one has gone
    mode = std::make_unique<GameMode>(&LoadServices::defaults());
    mode->setTurnSink([](EndClientTurnMessage* turn) {
      turn->destruct();
      delete turn;
    });
    LogicClientAvatar* owner = player();
    owner->setUnitCount(unit("Brawler"), 20);  // the camp's 20 places
    ASSERT_NO_FATAL_FAILURE(load(LogicGameMode::kStateHome, home, c.passedTime, owner));
    GameObject* barracks = objectOf("Barracks");
    ASSERT_NE(barracks, nullptr);
    auto* production = static_cast<LogicBuilding*>(barracks->getLogicObject())
                           ->getUnitProductionComponent();
    ASSERT_NE(production, nullptr);
    ASSERT_EQ(production->getTotalCount(), 1) << "the camp has no room for the troop";
    EXPECT_EQ(std::count(heardWhileLoading.begin(), heardWhileLoading.end(), "sfx/no_room.wav"),
              0)
        << "nothing on the loading screen";
    // The troop's 2 s, and the barracks' later tries to house it (every 2 s).
    for (int32_t frame = 0; frame < 600; ++frame) mode->update(1.0f / 60.0f);
    EXPECT_EQ(production->getTotalCount(), 1) << "still waiting for room";
    EXPECT_EQ(audio->count("sfx/no_room.wav"), c.afterLoading);
    audio->played.clear();
  }
}

// A purchase through the buy tool plays the bought row's placing effect at the new object's
// middle once the purchase has run; the move tool's "Moving" plays at the tiles the object is
// dragged over and ends, and its placing effect plays where the object goes, not where it was.
TEST_F(GameModeEffectsTest, ThePurchaseAndMoveToolsPlacingEffectsPlayAtTheObject) {
  ASSERT_NO_FATAL_FAILURE(load(LogicGameMode::kStateHome));
  struct Bought {
    int32_t table;
    const char* name;
    int32_t x, y;
  };
  for (const Bought& c : {Bought{LogicDataType::kBuilding, "Gold Mine", 5, 30},
                          Bought{LogicDataType::kDeco, "Stone Lantern", 34, 34}}) {
    SCOPED_TRACE(c.name);
    for (int32_t frame = 0; frame < 70; ++frame) mode->update(1.0f / 60.0f);
    audio->played.clear();
    const size_t before = effects().getEffects().size();
    mode->setTool(makeBuyBuildingTool(*mode, row(c.table, c.name)));
    auto* tool = static_cast<BuyBuildingTool*>(mode->getTool());
    tool->getDraggedObject()->setPosition(static_cast<float>(c.x), static_cast<float>(c.y), 0.0f);
    ASSERT_TRUE(tool->isPlacementValid());
    tool->confirm();
    EXPECT_EQ(effects().getEffects().size(), before) << "nothing before the purchase runs";
    // The purchase runs at the next tick.
    for (int32_t frame = 0; frame < 5 && effects().getEffects().size() == before; ++frame) {
      mode->update(1.0f / 60.0f);
    }
    ASSERT_EQ(effects().getEffects().size(), before + 1);
    Effect* placing = effects().getEffects().back();
    EXPECT_EQ(placing->getData(), effectRow("Generic Placing"));
    EXPECT_EQ(placing->getParent(), layer(3));
    const float width = static_cast<float>(tool->getWidth());
    EXPECT_FLOAT_EQ(placing->getTileX(), static_cast<float>(c.x) + width / 2.0f);
    EXPECT_FLOAT_EQ(placing->getTileY(), static_cast<float>(c.y) + width / 2.0f);
    EXPECT_EQ(audio->count("sfx/place.wav"), 1u);
    mode->clearTool();
  }

  // The move tool: dragged from (28, 28) to (32, 20), confirmed.
  for (int32_t frame = 0; frame < 70; ++frame) mode->update(1.0f / 60.0f);
  audio->played.clear();
  GameObject* camp = objectOf("Army Camp");
  ASSERT_NE(camp, nullptr);
  mode->setTool(makeMoveBuildingTool(*mode, camp));
  auto* move = static_cast<MoveBuildingTool*>(mode->getTool());
  // Dragged over three tiles: "Moving" plays at each tile the object reaches; with nothing to
  // follow, each plays its cycle once and ends.
  for (int32_t step = 1; step <= 3; ++step) {
    const float x = 28.0f + static_cast<float>(step);
    move->getDraggedObject()->setPosition(x, 28.0f, 0.0f);
    for (int32_t frame = 0; frame < 8; ++frame) mode->update(1.0f / 60.0f);  // past 0.1 s
    Effect* arrows = playing("Moving");
    ASSERT_NE(arrows, nullptr) << step;
    EXPECT_FLOAT_EQ(arrows->getTileX(), x);
    EXPECT_FLOAT_EQ(arrows->getTileY(), 28.0f);
  }
  for (uint32_t frame = 1; frame <= 120 && playing("Moving") != nullptr; ++frame) {
    layer(4)->render(Matrix2x3(), ColorTransform(), frame * 0x100u, 1.0f / 60.0f);
    mode->update(1.0f / 60.0f);
  }
  EXPECT_EQ(playing("Moving"), nullptr) << "the arrows ended";
  move->getDraggedObject()->setPosition(32.0f, 20.0f, 0.0f);
  ASSERT_TRUE(move->isPlacementValid());
  ASSERT_TRUE(move->confirm());
  Effect* placing = playing("Generic Placing");
  ASSERT_NE(placing, nullptr);
  EXPECT_EQ(placing->getParent(), layer(3));
  const float width = static_cast<float>(camp->getLogicObject()->getWidthInTiles());
  EXPECT_FLOAT_EQ(placing->getTileX(), 32.0f + width / 2.0f);
  EXPECT_FLOAT_EQ(placing->getTileY(), 20.0f + width / 2.0f);
  EXPECT_EQ(audio->count("sfx/place.wav"), 1u);
  mode->clearTool();
}

// A battle in the running game: troops deploy, the cannon fires, its balls and the archers'
// stones hit, the troops hit the buildings, traps go off, buildings and walls fall and troops
// die. Every one of these plays through the world's effect manager, drawn at a place on the
// map, with its sound; the camera shakes.
TEST_F(GameModeEffectsTest, ABattlesShotsHitsAndTrapsAreSeenHeardAndShake) {
  ASSERT_NO_FATAL_FAILURE(load(LogicGameMode::kStateAttack));
  std::vector<LogicPlaceAttackerCommand*> placements;
  for (int32_t i = 0; i < 2; ++i) {
    placements.push_back(new LogicPlaceAttackerCommand(unit("Golem"), (18 + i * 4) * 512, 2 * 512));
  }
  for (int32_t i = 0; i < 30; ++i) {
    placements.push_back(new LogicPlaceAttackerCommand(unit("Brawler"), (10 + i % 20) * 512 + 256,
                                                       (1 + i / 20) * 512 + 256));
  }
  std::set<std::string> drawn;  // rows of effects seen in a layer
  bool offMap = false;
  float shake = 0.0f;
  std::set<const Effect*> seen;
  for (int32_t frame = 0; frame < 3000 && !mode->getLogicGameMode()->isBattleOver(); ++frame) {
    if (frame >= 10 && frame - 10 < static_cast<int32_t>(placements.size())) {
      mode->getCommandManager()->addCommand(placements[static_cast<size_t>(frame - 10)]);
    }
    mode->update(0.05f);
    shake = std::max(shake, mode->getCamera()->getShake());
    for (const Effect* effect : effects().getEffects()) {
      if (!seen.insert(effect).second) continue;
      if (effect->getParent() != nullptr) drawn.insert(effect->getData()->getName().c_str());
      // A place on the map: an object's middle, never the map's corner.
      if (effect->getTileX() <= 0.0f || effect->getTileY() <= 0.0f || effect->getTileX() >= 44.0f ||
          effect->getTileY() >= 44.0f) {
        offMap = true;
      }
    }
  }
  EXPECT_FALSE(offMap);
  for (const char* name : {"Troop Deploy", "Cannon Fire", "Cannonball Hit", "Brawler Hit",
                           "Golem Stomp", "Building Destroyed", "Troop Die"}) {
    EXPECT_EQ(drawn.count(name), 1u) << name << " drawn";
  }
  EXPECT_TRUE(drawn.count("Spring Launch") + drawn.count("Blast Pot Explosion") > 0) << "a trap";
  for (const char* sound : {"sfx/deploy.wav", "sfx/cannon_fire.wav", "sfx/cannon_hit.wav",
                            "sfx/punch.wav", "sfx/stomp.wav", "sfx/collapse_"}) {
    EXPECT_GE(audio->heard(sound), 1u) << sound;
  }
  EXPECT_GE(audio->count("sfx/spring.wav") + audio->count("sfx/blast_pot.wav"), 1u) << "a trap";
  EXPECT_GT(shake, 0.0f) << "the camera shook";
}

}  // namespace
}  // namespace ostrel::game_mode_effects_test
