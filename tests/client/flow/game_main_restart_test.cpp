// The game's restart inside the application (the "Reconnect" answer of the connection-lost
// popup, a return from the background past the catch-up limit): a new start-up mode hands every
// content file over to the data tables again, which must leave every troop's animations where
// they were, so that a troop is still drawn from live rows; and the content update's drop of
// the tables before its restart leaves no row in use. Under AddressSanitizer a row pointing
// into a freed table is reported where it is read.
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "client/flow/game_main.h"
#include "client/flow/init_mode.h"
#include "client/flow/game_mode.h"
#include "client/flow/mode_manager.h"
#include "client/net/server_connection.h"
#include "client/gui/gui_helpers.h"
#include "client/world/character_animator.h"
#include "client/world/world_random.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/gui/custom_button.h"
#include "common/ostrel/resource_manager.h"
#include "common/platform/host_platform.h"
#include "logic/data/logic_animation_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "tests/client/world/project_content_support.h"
#include "tests/support/app_session.h"
#include "tests/support/project_paths.h"
#include "tests/support/game_server/test_game_server.h"
#include "tests/support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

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

// Bytes of host heap in use: the sanitizer allocator's count under AddressSanitizer, else
// glibc's (every arena, the mapped blocks included).
size_t hostHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// The game logged in to the project's game server as a new player, in its village, and
// restarted as the application restarts it after the idle disconnect ("You were away for a
// while", answered "Reconnect").
class GameMainRestartMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string server = test_support::projectPaths().buildDir + "/server/game-server";
    if (!test::kHaveProjectContent || !std::filesystem::exists(server)) {
      GTEST_SKIP() << "no built content or game server";
    }
    const std::string port = test_support::startGameServer(
        &server_, dir_.path() / "game.sqlite", dir_.path() / "server.log");
    ASSERT_FALSE(port.empty()) << "the game server did not start";
    device_.emplace(HostRoots{test::kBuiltContentFolder, sandbox_.str(), sandbox_.str()});
    scoped_.emplace(&*device_);
    // The village's render targets are complete (the game ends without them).
    noGl_.CheckFramebufferStatus = [](GLenum) -> GLenum { return GL_FRAMEBUFFER_COMPLETE; };
    GameMainSettings settings;
    settings.serverHost = "127.0.0.1";
    settings.serverPort = port;
    settings.fixedFrameTime = 1.0f / 60.0f;
    game_.emplace(settings);
    ASSERT_TRUE(game_->init(nullptr));
  }

  // The game mode's button template is the process's: the tests after this one start without.
  void TearDown() override {
    game_.reset();
    CustomButton::setDefaultTemplate(String(), String());
  }

  void frame() {
    time_ += 1.0f / 60.0f;
    game_->update(time_, 1.0f / 60.0f);
  }

  // Frames (a few milliseconds of the wall clock apart, for the connection) until the village
  // runs: the game mode in force with its home loaded and no change under way.
  bool runUntilVillage() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      frame();
      const GameMode* game = GameMode::getInstance();
      if (game_->getModeManager()->getModeId() == ModeManager::kModeGame && game != nullptr &&
          game->getLogicState() != 0 && game->getTransition() == GameMode::kTransitionIdle) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // The idle limit's disconnect, its popup and the "Reconnect" answer; the restart runs at the
  // next frame.
  bool restartAfterIdleDisconnect() {
    ServerConnection::getInstance()->autoDisconnect();
    for (int32_t i = 0; i < 600 && game_->getErrorPopupType() == 0; ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (game_->getErrorPopupType() != 5) return false;
    game_->nativeDialogButtonClicked(0);
    return game_->isRestartRequested();
  }

  test::ScopedTempDir dir_;
  test::ScopedTempDir sandbox_;
  std::unique_ptr<test_support::ChildProcess> server_;
  std::optional<HostPlatform> device_;
  std::optional<ScopedPlatform> scoped_;
  GlApi noGl_ = noopGlApi();
  ScopedGlApi scopedGl_{&noGl_};
  float time_ = 0.0f;
  std::optional<GameMain> game_;
};

// Each restart builds a new game over the content that stays: once the second restart has
// given the caches their working size, further restarts hold no more memory than it did.
TEST_F(GameMainRestartMemoryTest, RestartsGiveBackWhatTheGameBeforeThemHeld) {
  ASSERT_TRUE(runUntilVillage());
  size_t heap[6] = {};
  for (int32_t restart = 1; restart <= 5; ++restart) {
    SCOPED_TRACE(restart);
    ASSERT_TRUE(restartAfterIdleDisconnect());
    ASSERT_TRUE(runUntilVillage());
    for (int32_t i = 0; i < 30; ++i) frame();
    heap[restart] = hostHeapBytes();
  }
  EXPECT_LT(heap[5], heap[2] + 256 * 1024) << heap[2] << " bytes in use after the second restart";
}

}  // namespace
}  // namespace ostrel
