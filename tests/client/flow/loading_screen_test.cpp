// The loading screen over the built "sc/loading.sc" with the mode manager of recording modes:
// the intro that holds the manager still, the loading screen's second and its bar, the clouds
// that close before a change and open after it, and the frame-time cap.
#include "client/flow/loading_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "client/flow/mode_manager.h"
#include "client/gui/progress_bar.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/home/logic_client_home.h"
#include "tests/client/flow/flow_fakes.h"
#include "tests/support/ui_clip_source.h"

namespace ostrel {
namespace {

// Recording modes with the real loading screen.
class Factory : public test::RecordingFactory {
 public:
  using RecordingFactory::RecordingFactory;
  std::unique_ptr<LoadingScreen> createLoadingScreen(ModeManager& manager) override {
    auto made = std::make_unique<LoadingScreen>(manager);
    real = made.get();
    return made;
  }
  LoadingScreen* real = nullptr;
};

StateToLoad homeState() {
  StateToLoad state;
  state.home.reset(new LogicClientHome());
  state.homeOwner.reset(new LogicClientAvatar());
  state.logicState = 1;
  return state;
}

class LoadingScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clips = test::UiClipSource::overBuiltContent({"sc/loading.sc"});
    if (!clips->ok()) GTEST_SKIP() << "no built content";
    auto made = std::make_unique<Factory>(log);
    made->initProgress = 1.0f;
    made->gameProgress = 0.0f;  // each game mode loads under the loading mode, in one step
    factory = made.get();
    FlowContext context;
    context.loadingLayer = &layer;
    manager = std::make_unique<ModeManager>(nullptr, std::move(context), std::move(made));
  }
  void TearDown() override {
    manager.reset();
    clips.reset();
  }
  LoadingScreen& screen() { return *factory->real; }
  size_t count(const std::string& entry) const {
    return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
  }
  // Plays the intro to its end.
  void skipIntro() {
    manager->update(0.05f);
    ASSERT_TRUE(screen().isShowingIntro());
    screen().getIntroClip()->stop();
  }

  std::vector<std::string> log;
  Sprite layer;
  std::unique_ptr<test::UiClipSource> clips;
  Factory* factory = nullptr;
  std::unique_ptr<ModeManager> manager;
};

TEST_F(LoadingScreenTest, WhileTheIntroPlaysNoModeIsUpdatedOrChanged) {
  manager->update(0.05f);  // the start-up mode is in force
  ASSERT_EQ(manager->getModeId(), ModeManager::kModeInit);
  manager->requestGameMode(homeState(), 0.0f);
  const size_t updates = count("init update");
  for (int i = 0; i < 5; ++i) manager->update(0.05f);
  ASSERT_TRUE(screen().isShowingIntro());
  EXPECT_EQ(screen().getIntroClip()->getParent(), &layer);
  EXPECT_EQ(count("init update"), updates);
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeInit);
  EXPECT_EQ(screen().getState(), LoadingScreen::kStateIntro);

  screen().getIntroClip()->stop();
  manager->update(0.05f);
  EXPECT_FALSE(screen().isShowingIntro());
  EXPECT_EQ(screen().getState(), LoadingScreen::kStateScreen);
  ASSERT_NE(screen().getClip(), nullptr);
  EXPECT_STREQ(screen().getLoadingText()->getText().c_str(), "TID_LOADING");
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeLoading) << "the start-up mode's gate is open";
}

TEST_F(LoadingScreenTest, TheLoadedModeWaitsForTheScreensSecondAndTheBarKeepsPace) {
  manager->update(0.05f);
  skipIntro();
  manager->requestGameMode(homeState(), 0.0f);
  manager->update(0.25f);  // the loading mode takes over, its target loads in one step
  ASSERT_EQ(manager->getModeId(), ModeManager::kModeLoading);
  int32_t updates = 1;
  while (manager->getModeId() == ModeManager::kModeLoading && updates < 50) {
    // A frame of 0.25 s advances the screen by 0.1 s only.
    const float shown = screen().getScreenTime();
    EXPECT_LE(static_cast<float>(screen().getProgressBar()->getBarClip()->getCurrentFrame()),
              20.0f * std::max(shown, 0.0f) + 0.001f);
    manager->update(0.25f);
    ++updates;
  }
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeGame);
  EXPECT_GE(screen().getScreenTime(), 1.0f - 1e-5f);
  EXPECT_LE(screen().getScreenTime(), 1.1f + 1e-5f);
  EXPECT_EQ(updates, 10) << "the change in the update that completes the second";
  EXPECT_EQ(screen().getProgressBar()->getBarClip()->getCurrentFrame(), 19);
  // The game is no longer loading: the clips go, the clouds take over for good.
  manager->update(0.05f);
  EXPECT_EQ(screen().getState(), LoadingScreen::kStateClouds);
  EXPECT_EQ(screen().getClip(), nullptr);
  EXPECT_EQ(layer.getChildCount(), 0) << "the clouds start open";
}

TEST_F(LoadingScreenTest, ALaterChangeWaitsForTheCloudsToBeClosedForOneFullUpdate) {
  manager->update(0.05f);
  skipIntro();
  manager->requestGameMode(homeState(), 0.0f);
  for (int i = 0; i < 40 && manager->getModeId() != ModeManager::kModeGame; ++i) manager->update(0.1f);
  ASSERT_EQ(manager->getModeId(), ModeManager::kModeGame);
  manager->update(0.05f);

  manager->requestGameMode(homeState(), 0.0f);
  int32_t closing = 0;
  while (screen().getCloudCover() < 1.0f) {
    EXPECT_FALSE(screen().isReadyForModeChange());
    manager->update(0.05f);  // +0.1 a frame
    ++closing;
    ASSERT_LT(closing, 20);
    ASSERT_NE(screen().getCloudsClip(), nullptr);
  }
  EXPECT_EQ(closing, 10);
  EXPECT_EQ(screen().getCloudsClip()->getCurrentFrame(), 20);
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeGame) << "closed in this update only";
  EXPECT_EQ(count("game2 enter"), 0u);
  // The next update changes: the loading mode loads the new game mode in its step and, the
  // clouds still closed, hands over at once.
  manager->update(0.05f);
  EXPECT_EQ(manager->getModeId(), ModeManager::kModeGame);
  EXPECT_EQ(count("game2 enter"), 1u);
  // Opening runs at half the closing speed.
  int32_t opening = 0;
  while (screen().getCloudCover() > 0.0f && opening < 40) {
    manager->update(0.05f);
    ++opening;
  }
  EXPECT_EQ(opening, 20);
  EXPECT_EQ(screen().getCloudsClip(), nullptr);
}

TEST_F(LoadingScreenTest, ReleasedClipsAreBuiltAgainWithTheScreenTimeFromZero) {
  manager->update(0.05f);
  skipIntro();
  for (int i = 0; i < 4; ++i) manager->update(0.1f);
  ASSERT_NE(screen().getClip(), nullptr);
  screen().releaseClips();
  EXPECT_EQ(screen().getClip(), nullptr);
  EXPECT_EQ(screen().getProgressBar(), nullptr);
  EXPECT_EQ(layer.getChildCount(), 0);
  manager->update(0.1f);
  ASSERT_NE(screen().getClip(), nullptr);
  EXPECT_FLOAT_EQ(screen().getScreenTime(), 0.1f);
}

}  // namespace
}  // namespace ostrel
