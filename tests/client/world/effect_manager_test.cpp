// The effect manager over rows of a small effects table: throttling per counting window,
// suppression, sounds with their pitch and volume, camera shake, layers, effects that follow an
// object or play where they were asked, looping effects that lose their object, and collected
// items' fade-in, delay and flight.
#include "client/world/effect_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "client/world/collected_item.h"
#include "client/world/game_object.h"
#include "client/world/iso_engine.h"
#include "logic/data/logic_effect_data.h"
#include "tests/client/world/fx_test_support.h"
#include "tests/logic/data/data_test_support.h"

namespace ostrel {
namespace {

class EffectManagerTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    data.files["csv/particle_emitters.csv"] =
        "Name,ParticleCount,EmissionTime,MinLife,MaxLife,ParticleSwf,ParticleExportName\n"
        "String,int,int,int,int,String,String\n"
        "Puff,4,0,300,300,sc/fx.sc,dot\n"
        "Sparks,6,0,300,300,sc/fx.sc,spark\n";
    data.files["csv/effects.csv"] =
        "Name,SWF,ExportName,Sound,MinPitch,MaxPitch,Volume,CameraShake,ParticleEmitter,"
        "AttachToParent,Looping,IsoLayer\n"
        "String,String,String,String,int,int,int,int,String,boolean,boolean,String\n"
        "Click,,,sfx/click.ogg,90,110,80,,,,,\n"
        "Blast,sc/fx.sc,boom,sfx/blast.ogg,,,,50,Puff,,,top\n"
        ",,,,,,,,Sparks,,,\n"
        "Dust,,,,,,,,Puff,,,objects\n"
        "Hidden,sc/fx.sc,boom,,,,,,,,,\n"
        "Arrows,sc/fx.sc,arrows,,,,,,Puff,true,true,top\n";
    data.load();
    ASSERT_TRUE(takeWarnings().empty());
    services.createIsoEngine();
    camera.reset(Camera::createForStage(640, 480, false, random));
    services.camera = camera.get();
    manager = std::make_unique<EffectManager>(services, sound, random, clips.source());
  }
  void TearDown() override {
    manager.reset();
    services.destroyIsoEngine();
    camera.reset();
    DataTest::TearDown();
  }
  static const LogicEffectData* row(const char* name) {
    return LogicDataTables::getEffectByName(name, nullptr);
  }

  WorldRandom random{3};
  test::FxClips clips{{"dot", "spark", "boom", "arrows"}};
  test::RecordingSoundPlayer sound;
  test::FxServices services;
  std::unique_ptr<Camera> camera;
  std::unique_ptr<EffectManager> manager;
};

TEST_F(EffectManagerTest, ARowPlaysFourTimesPerWindowOfMoreThanOneSecond) {
  for (int i = 0; i < 5; ++i) manager->triggerEffect(row("Click"), nullptr, -1);
  EXPECT_EQ(sound.plays.size(), 4u) << "the fifth is dropped";
  EXPECT_EQ(manager->getTriggerCount(row("Click")), 5);
  EXPECT_TRUE(manager->getEffects().empty()) << "a sound-only row ends inside the trigger";

  manager->update(0.5f);
  manager->update(0.5f);  // exactly 1 s: the window goes on
  manager->triggerEffect(row("Click"), nullptr, -1);
  EXPECT_EQ(sound.plays.size(), 4u);
  manager->update(0.25f);  // more than 1 s: counts back to 0
  EXPECT_EQ(manager->getTriggerCount(row("Click")), 0);
  manager->triggerEffect(row("Click"), nullptr, -1);
  EXPECT_EQ(sound.plays.size(), 5u);

  // Unthrottled, every trigger plays and the count still grows.
  manager->setThrottled(false);
  for (int i = 0; i < 6; ++i) manager->triggerEffect(row("Click"), nullptr, -1);
  EXPECT_EQ(sound.plays.size(), 11u);
  EXPECT_EQ(manager->getTriggerCount(row("Click")), 7);

  // While the village loads: a warning, and the effect plays.
  services.loading = true;
  manager->triggerEffect(row("Click"), nullptr, -1);
  services.loading = false;
  EXPECT_EQ(sound.plays.size(), 12u);
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{"effect triggered during loading: Click"});

  // Suppressed (and a null row): nothing, not even counted.
  manager->setSuppressed(true);
  manager->triggerEffect(row("Click"), nullptr, -1);
  manager->setSuppressed(false);
  manager->triggerEffect(nullptr, nullptr, -1);
  EXPECT_EQ(sound.plays.size(), 12u);
  EXPECT_EQ(manager->getTriggerCount(row("Click")), 8);
}

TEST_F(EffectManagerTest, SoundsShakeLayersAndTheFirstEmittersCount) {
  manager->setThrottled(false);
  for (int i = 0; i < 20; ++i) manager->triggerEffect(row("Click"), nullptr, -1);
  for (const auto& play : sound.plays) {
    EXPECT_EQ(play.name, "sfx/click.ogg");
    EXPECT_GE(play.pitch, 0.9f);
    EXPECT_LT(play.pitch, 1.1f);
    EXPECT_FLOAT_EQ(play.volume, 0.8f);
  }
  sound.plays.clear();

  const float shake = camera->getShake();
  manager->triggerEffect(row("Blast"), nullptr, 2);
  ASSERT_EQ(manager->getEffects().size(), 1u);
  Effect* blast = manager->getEffects()[0];
  EXPECT_NEAR(camera->getShake() - shake, 0.5f, 1e-5);
  ASSERT_EQ(sound.plays.size(), 1u);
  EXPECT_FLOAT_EQ(sound.plays[0].pitch, 1.0f);  // no pitch given: 100
  EXPECT_FLOAT_EQ(sound.plays[0].volume, 1.0f);
  EXPECT_EQ(blast->getParent(), services.getIsoEngine()->getLayer(4)) << "top";
  ASSERT_EQ(blast->getEmitters().size(), 2u);
  manager->update(0.01f);
  EXPECT_EQ(blast->getEmitters()[0]->getParticles().size(), 2u) << "the given count";
  EXPECT_EQ(blast->getEmitters()[1]->getParticles().size(), 6u) << "its row's count";

  manager->triggerEffect(row("Dust"), nullptr, -1);
  EXPECT_EQ(manager->getEffects().back()->getParent(), services.getIsoEngine()->getLayer(3));

  // Never drawn, so its clip (whose frames advance only when drawn) does not hold it: with
  // nothing else to wait for, it ends inside the trigger.
  const size_t before = manager->getEffects().size();
  manager->triggerEffect(row("Hidden"), nullptr, -1);
  EXPECT_EQ(manager->getEffects().size(), before);

  // Particles die after 0.3 s: the emitter-only effects end; the blast's clip still plays.
  for (int i = 0; i < 5; ++i) manager->update(0.1f);
  ASSERT_EQ(manager->getEffects().size(), 1u);
  EXPECT_EQ(manager->getEffects()[0], blast);
}

TEST_F(EffectManagerTest, EffectsFollowTheirObjectOrStayWhereTheyWereAsked) {
  auto* logic = new test::FakeLogicObject(512 * 10, 512 * 4);
  auto* object = new GameObject(services, logic, false, false);  // owned by the logic object

  manager->triggerEffect(row("Arrows"), object, -1);  // attached, looping
  manager->triggerEffect(row("Dust"), object, -1);    // not attached: placed once
  ASSERT_EQ(manager->getEffects().size(), 2u);
  Effect* arrows = manager->getEffects()[0];
  Effect* dust = manager->getEffects()[1];
  EXPECT_EQ(arrows->getParent(), services.getIsoEngine()->getLayer(4));
  EXPECT_FLOAT_EQ(arrows->getTileX(), 10.5f) << "the object's middle";
  EXPECT_FLOAT_EQ(dust->getTileY(), 4.5f);
  logic->setInitialPosition(512 * 20, 512 * 4);
  manager->update(0.1f);
  EXPECT_FLOAT_EQ(arrows->getTileX(), 20.5f) << "follows";
  EXPECT_FLOAT_EQ(dust->getTileX(), 10.5f) << "stays";

  // Without an object: where it was asked, following nothing.
  manager->triggerEffectAt(row("Arrows"), 3.0f, 7.0f, 0.5f, -1);
  Effect* atPlace = manager->getEffects().back();
  EXPECT_FLOAT_EQ(atPlace->getTileX(), 3.0f);
  EXPECT_FLOAT_EQ(atPlace->getTileZ(), 0.5f);
  manager->triggerEffect(row("Dust"), nullptr, -1);
  EXPECT_FLOAT_EQ(manager->getEffects().back()->getTileX(), 0.0f);
  manager->update(0.1f);
  EXPECT_FLOAT_EQ(atPlace->getTileY(), 7.0f);

  // The object goes: the looping effect stops following, ends its cycle and its particles,
  // and is released.
  manager->objectRemoved(object);
  logic->destruct();
  delete logic;
  EXPECT_EQ(arrows->getParent(), services.getIsoEngine()->getLayer(4));
  EXPECT_TRUE(arrows->isOrphaned());
  // A touch on the effect reaches no object (the one it followed is gone).
  EXPECT_EQ(arrows->getListener(), nullptr);
  arrows->setSelected(true);
  auto alive = [&] {
    const auto& list = manager->getEffects();
    return std::find(list.begin(), list.end(), arrows) != list.end();
  };
  int frames = 0;
  for (; frames < 40 && alive(); ++frames) {
    // Drawn, so the clip advances to its last frame.
    services.getIsoEngine()->getLayer(4)->render(
        Matrix2x3(), ColorTransform(), static_cast<uint32_t>(0x100 * (frames + 1)), 0.1f);
    manager->update(0.1f);
  }
  EXPECT_GE(frames, 3) << "its particles died out first";
  EXPECT_LT(frames, 40);
  for (Effect* e : manager->getEffects()) EXPECT_NE(e, arrows);
}

// The world's manager hears of a client object's deletion through the world services without
// anyone forwarding it: its effects stop following the object while they still play.
TEST_F(EffectManagerTest, AnObjectDeletedWhileItsEffectPlaysIsForgotten) {
  EffectManager* instance = services.createEffectManager(sound, random, clips.source());
  auto* logic = new test::FakeLogicObject(512 * 10, 512 * 4);
  auto* object = new GameObject(services, logic, false, false);  // owned by the logic object
  instance->triggerEffect(row("Arrows"), object, -1);  // attached, looping
  instance->triggerEffect(row("Dust"), object, -1);
  ASSERT_EQ(instance->getEffects().size(), 2u);
  Effect* arrows = instance->getEffects()[0];
  instance->update(0.1f);
  EXPECT_FLOAT_EQ(arrows->getTileX(), 10.5f);

  logic->destruct();
  delete logic;  // deletes the client object
  EXPECT_TRUE(arrows->isOrphaned());
  // The effects play on where the object was (a read of the deleted object would show under
  // the address sanitizer) until they end.
  for (int32_t frame = 0; frame < 40 && !instance->getEffects().empty(); ++frame) {
    services.getIsoEngine()->getLayer(4)->render(
        Matrix2x3(), ColorTransform(), static_cast<uint32_t>(0x100 * (frame + 1)), 0.1f);
    instance->update(0.1f);
  }
  EXPECT_TRUE(instance->getEffects().empty());
}

TEST_F(EffectManagerTest, ACollectedItemFadesInWaitsFliesAndGoes) {
  Sprite hud;
  services.hudLayer = &hud;
  services.hudAlpha = 0.8f;
  CollectedItem* item =
      manager->addCollectedItem(100.0f, 50.0f, 300.0f, 250.0f, 0.6f, 1.0f, new Sprite());
  item->setScaleRange(2.0f, 1.0f);
  EXPECT_EQ(item->getParent(), &hud);
  EXPECT_FLOAT_EQ(item->getAlpha(), 0.0f);
  EXPECT_FLOAT_EQ(item->getScaleX(), 2.0f);

  struct Step {
    float dt;
    float alpha, x, y, scale;
  };
  // Quadratic in-out at p = 0.5 is 0.5; at p = 0.25 it is 0.125.
  const Step steps[] = {
      {0.1f, 0.4f, 100.0f, 50.0f, 2.0f},       // fading in: 0.1 / 0.2 of the HUD's alpha
      {0.4f, 0.8f, 100.0f, 50.0f, 2.0f},       // waiting at the start
      {0.35f, 0.8f, 125.0f, 75.0f, 1.875f},    // a quarter of the flight
      {0.25f, 0.8f, 200.0f, 150.0f, 1.5f},     // halfway
      {0.5f, 0.8f, 300.0f, 250.0f, 1.0f},      // arrived at 1.6 s
  };
  for (const Step& s : steps) {
    manager->update(s.dt);
    SCOPED_TRACE(item->getTime());
    EXPECT_NEAR(item->getAlpha(), s.alpha, 1.0f / 255);
    EXPECT_NEAR(item->getX(), s.x, 1e-3);
    EXPECT_NEAR(item->getY(), s.y, 1e-3);
    EXPECT_NEAR(item->getScaleX(), s.scale, 1e-4);
  }
  EXPECT_FLOAT_EQ(item->getTime(), 1.6f);
  ASSERT_EQ(manager->getCollectedItems().size(), 1u) << "shows its last frame once";
  manager->update(0.1f);
  EXPECT_TRUE(manager->getCollectedItems().empty());
  EXPECT_EQ(hud.getChildCount(), 0);
}

}  // namespace
}  // namespace ostrel
