// The game's restart inside the application (the "Reconnect" answer of the connection-lost
// popup, a return from the background past the catch-up limit): a new start-up mode hands every
// content file over to the data tables again, which must leave every troop's animations where
// they were, so that a troop is still drawn from live rows; and the content update's drop of
// the tables before its restart leaves no row in use. Under AddressSanitizer a row pointing
// into a freed table is reported where it is read.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/flow/game_main.h"
#include "client/flow/init_mode.h"
#include "client/flow/mode_manager.h"
#include "client/gui/gui_helpers.h"
#include "client/world/character_animator.h"
#include "client/world/world_random.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/resource_manager.h"
#include "common/platform/host_platform.h"
#include "logic/data/logic_animation_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "tests/client/world/project_content_support.h"
#include "tests/support/game_server/test_game_server.h"
#include "tests/support/temp_dir.h"

namespace ostrel {
namespace {

class GameMainRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::kHaveProjectContent) GTEST_SKIP() << "no built content";
    device_.emplace(HostRoots{test::kBuiltContentFolder, sandbox_.str(), sandbox_.str()});
    scoped_.emplace(&*device_);
    settings_.serverHost = "127.0.0.1";
    settings_.serverPort = server_.port();  // accepts, and never answers the login
    settings_.clock = [this] { return now_; };
    settings_.fixedFrameTime = 1.0f / 60.0f;
    game_.emplace(settings_);
    ASSERT_TRUE(game_->init(nullptr));
  }

  // Frames until the start-up mode has loaded the content and filled the data tables.
  void runStartup() {
    for (int32_t i = 0; i < 6000 && !game_->getModeManager()->isStartupLoadingDone(); ++i) {
      time_ += 1.0f / 60.0f;
      game_->update(time_, 1.0f / 60.0f);
    }
    ASSERT_TRUE(game_->getModeManager()->isStartupLoadingDone());
    ASSERT_NE(LogicDataTables::getAnimationTable(), nullptr);
  }

  // Every troop's animation set, by name.
  static std::map<std::string, const LogicDataTable*> troopAnimations() {
    std::map<std::string, const LogicDataTable*> sets;
    const LogicDataTable* troops = LogicDataTables::getTable(LogicDataType::kCharacter);
    for (int32_t i = 0; i < troops->getItemCount(); ++i) {
      auto* troop = static_cast<const LogicCharacterData*>(troops->getItemAt(i));
      sets[troop->getName().c_str()] = troop->getAnimations();
    }
    return sets;
  }

  // Every troop drawn as the village draws it: an animator over its animation set with the
  // clips of "sc/characters.sc", every action played for a few frames in every direction.
  static void drawEveryTroop() {
    ResourceListener clips;
    clips.addFile("sc/characters.sc");
    clips.startLoading();
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
    ASSERT_TRUE(ResourceManager::isResourceLoaded("sc/characters.sc"));
    WorldRandom random(11);
    const LogicDataTable* troops = LogicDataTables::getTable(LogicDataType::kCharacter);
    for (int32_t i = 0; i < troops->getItemCount(); ++i) {
      auto* troop = static_cast<const LogicCharacterData*>(troops->getItemAt(i));
      SCOPED_TRACE(troop->getName().c_str());
      const LogicDataTable* animations = troop->getAnimations();
      ASSERT_NE(animations, nullptr);
      EXPECT_EQ(animations, LogicDataTables::getAnimationByName(troop->getName()));
      CharacterAnimator animator(animations, random);
      for (int32_t a = 0; a < animations->getItemCount(); ++a) {
        animator.setAnimation(
            static_cast<const LogicAnimationData*>(animations->getItemAt(a))->getActionType(),
            0.0f);
        for (int32_t angle = 0; angle < 360; angle += 60) {
          animator.update(1.0f / 60.0f, angle);
          EXPECT_NE(animator.getCurrentClip(), nullptr) << a << " " << angle;
        }
      }
    }
  }

  test::ScopedTempDir sandbox_;
  std::optional<HostPlatform> device_;
  std::optional<ScopedPlatform> scoped_;
  GlApi noGl_ = noopGlApi();
  ScopedGlApi scopedGl_{&noGl_};
  varko::test::TestGameServer server_;
  GameMainSettings settings_;
  int64_t now_ = 1000;
  float time_ = 0.0f;
  std::optional<GameMain> game_;
};

TEST_F(GameMainRestartTest, BothRestartsReloadTheDataUnderTheRowsThatPointIntoIt) {
  runStartup();
  const std::map<std::string, const LogicDataTable*> before = troopAnimations();
  drawEveryTroop();

  // The connection-lost popup's "Reconnect": the restart at the next frame.
  game_->showErrorPopup(2, 0);
  game_->nativeDialogButtonClicked(0);
  ASSERT_TRUE(game_->isRestartRequested());
  time_ += 1.0f / 60.0f;
  game_->update(time_, 1.0f / 60.0f);
  EXPECT_FALSE(game_->isRestartRequested());
  runStartup();
  EXPECT_EQ(troopAnimations(), before);
  drawEveryTroop();

  // Back from the background after three minutes: the restart within the platform's call.
  game_->onEnterBackground(true);
  now_ += 180000;
  game_->onEnterBackground(false);
  EXPECT_FALSE(game_->isPaused());
  runStartup();
  EXPECT_EQ(troopAnimations(), before);
  drawEveryTroop();
}

// The content update drops the data tables before its restart: the language, a row of the
// locales table, goes with them (texts are their ids meanwhile), and the restart's start-up
// fills the new tables and selects the language again.
TEST_F(GameMainRestartTest, TheContentUpdatesDropLeavesNoRowBehindAndTheRestartLoadsAfresh) {
  runStartup();
  ASSERT_NE(GUIHelpers::getLocale(), nullptr);
  ASSERT_NE(InitMode::getInstance(), nullptr);
  InitMode::getInstance()->dropContent();
  EXPECT_EQ(GUIHelpers::getLocale(), nullptr);
  EXPECT_EQ(GUIHelpers::getText("TID_ABOUT"), String("TID_ABOUT"));
  EXPECT_EQ(LogicDataTables::getTable(LogicDataType::kCharacter), nullptr);

  game_->requestRestart();
  time_ += 1.0f / 60.0f;
  game_->update(time_, 1.0f / 60.0f);
  runStartup();
  ASSERT_NE(GUIHelpers::getLocale(), nullptr);
  EXPECT_NE(GUIHelpers::getText("TID_ABOUT"), String("TID_ABOUT"));
  drawEveryTroop();
}

}  // namespace
}  // namespace ostrel
