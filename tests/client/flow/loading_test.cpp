// The per-frame load budget and progress of the modes' loading, and the loading mode that
// drives a target's loading and the own-home-under-attack countdown.
#include <gtest/gtest.h>

#include "client/flow/loading_mode.h"
#include "client/flow/mode_base.h"
#include "client/popups/own_home_under_attack_box.h"
#include "common/ostrel/flash/sprite.h"
#include "tests/client/flow/flow_fakes.h"

namespace ostrel {
namespace {

using test::ScriptedLoad;

// A mode that names `files` for the base loading.
class FileMode : public ModeBase {
 public:
  FileMode(LoadServices* load, std::vector<std::string> files)
      : ModeBase(load), m_files(std::move(files)) {}
  void addResourcesToLoad(ResourceListener& listener) override {
    for (const std::string& f : m_files) listener.addFile(f.c_str());
  }

 private:
  std::vector<std::string> m_files;
};

std::vector<std::string> names(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("f" + std::to_string(i));
  return out;
}

// How many files one step loads: the clock is read before each file, a started file always
// finishes, and the step stops at 75 ms.
TEST(LoadBudgetTest, OneStepLoadsFilesUntilSeventyFiveMillisecondsHavePassed) {
  struct Case {
    const char* what;
    int files;
    int64_t cost;         // per file, ms
    int64_t firstCost;    // of the first file loaded (the last queued), ms
    int64_t stall;        // added at the second clock reading, ms
    size_t loaded;
  } cases[] = {
      {"10 ms files: 0..70 ms start a file, 80 does not", 20, 10, 10, 0, 8},
      {"a file of 74 ms, then one more starts at 74", 20, 10, 74, 0, 2},
      {"the last file may overrun", 20, 10, 500, 0, 1},
      {"75 ms gone before the first file", 20, 10, 10, 75, 0},
      {"free files: everything", 50, 0, 0, 0, 50},
      {"fewer files than the budget holds", 3, 10, 10, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLoad load;
    std::vector<std::string> files = names(c.files);
    for (const std::string& f : files) load.costs[f] = c.cost;
    load.costs[files.back()] = c.firstCost;
    if (c.stall != 0) load.stalls[2] = c.stall;
    FileMode mode(&load, files);
    mode.loadStep();
    EXPECT_EQ(load.loaded.size(), c.loaded);
    // The last queued file loads first.
    if (!load.loaded.empty()) {
      EXPECT_EQ(load.loaded.front(), files.back());
    }
  }
}

// A counted step (a run whose frames are the game's clock) loads its number of files whatever
// the clock says: slow files, a stall before the first file or a clock that stands still change
// nothing, and the clock is never read. The step after loads the next files.
TEST(LoadBudgetTest, ACountedStepLoadsItsNumberOfFilesWhateverTheClockSays) {
  struct Case {
    const char* what;
    int files;
    int perStep;
    int64_t cost;          // per file, ms
    int64_t stall;         // added at the second clock reading, ms
    size_t first, second;  // files loaded by the first step and by the first two
  } cases[] = {
      {"slow files", 30, 12, 500, 0, 12, 24},
      {"free files", 30, 12, 0, 0, 12, 24},
      {"a stall of a second", 30, 12, 10, 1000, 12, 24},
      {"fewer pending than a step takes", 5, 12, 10, 0, 5, 5},
      {"one a step", 3, 1, 10, 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLoad load;
    load.setFilesPerStep(c.perStep);
    std::vector<std::string> files = names(c.files);
    for (const std::string& f : files) load.costs[f] = c.cost;
    if (c.stall != 0) load.stalls[2] = c.stall;
    FileMode mode(&load, files);
    mode.loadStep();
    EXPECT_EQ(load.loaded.size(), c.first);
    mode.loadStep();
    EXPECT_EQ(load.loaded.size(), c.second);
    EXPECT_EQ(load.clockReads, 0);
  }
  // 0 and below: timed again.
  ScriptedLoad load;
  load.setFilesPerStep(4);
  load.setFilesPerStep(-1);
  EXPECT_EQ(load.getFilesPerStep(), 0);
  FileMode mode(&load, names(20));
  mode.loadStep();
  EXPECT_EQ(load.loaded.size(), 8u);  // 10 ms files within 75 ms
}

TEST(LoadBudgetTest, ProgressIsTheShareOfTheGlobalQueueAndIsNotClamped) {
  ScriptedLoad load;
  load.queueFiles({"other0", "other1"});  // queued by other code: counted and loaded too
  FileMode mode(&load, names(2));
  EXPECT_EQ(mode.getLoadProgress(), 0.0f);  // before the first step
  load.costs = {{"f1", 50}, {"f0", 50}};  // two files fit in one step
  mode.loadStep();
  EXPECT_EQ(mode.getLoadTotal(), 4);
  EXPECT_FLOAT_EQ(mode.getLoadProgress(), 0.5f);
  load.queueFiles({"late0", "late1", "late2", "late3", "late4"});  // after the total was taken
  EXPECT_FLOAT_EQ(mode.getLoadProgress(), 1.0f - 7.0f / 4.0f);
  while (mode.getLoadProgress() != 1.0f) mode.loadStep();
  EXPECT_TRUE(load.queue.empty());
  // Done: a further step reads no clock.
  const int32_t reads = load.clockReads;
  mode.loadStep();
  EXPECT_EQ(load.clockReads, reads);
}

TEST(LoadBudgetTest, AModeWithNothingNewToLoadIsDoneAfterItsFirstStep) {
  ScriptedLoad load;
  load.known = {"f0"};  // loaded before
  FileMode mode(&load, {"f0"});
  mode.loadStep();
  EXPECT_EQ(mode.getLoadTotal(), 0);
  EXPECT_EQ(mode.getLoadProgress(), 1.0f);
}

class LoadingModeTest : public ::testing::Test {
 protected:
  ScriptedLoad load;
  Sprite popupLayer;
};

TEST_F(LoadingModeTest, DrivesItsTargetUntilDoneAndNeverDeletesIt) {
  std::vector<std::string> log;
  test::RecordingMode target("target", log);
  target.progressAfterStep = 1.0f;
  {
    LoadingMode loading(&load, &popupLayer);
    loading.setTarget(ModeManager::kModeInit, &target);
    EXPECT_EQ(loading.getLoadProgress(), 0.0f);
    loading.update(0.016f);
    loading.update(0.016f);  // at 1.0: no step
    EXPECT_EQ(loading.getLoadProgress(), 1.0f);
    EXPECT_EQ(popupLayer.getChildCount(), 0);  // no popup for the start-up mode
  }
  EXPECT_EQ(log, (std::vector<std::string>{"target loadStep"}));
}

TEST_F(LoadingModeTest, CountsTheWaitingTimeDownToOneSecondAndShowsThePopupOnceNothingIsPending) {
  GameMode game(&load);
  game.setWaitingToGoHomeTime(30.0f);
  load.queueFiles({"pending.sc"});
  {
    LoadingMode loading(&load, &popupLayer);
    loading.setTarget(ModeManager::kModeGame, &game);
    // The target's steps load the pending file and the game mode's own files; the popup
    // waits for an empty queue and comes in the frame that finds it.
    load.costs["pending.sc"] = 0;
    int frames = 0;
    for (; frames < 10 && !load.queue.empty(); ++frames) {
      EXPECT_EQ(loading.getOwnHomeUnderAttackBox(), nullptr);
      loading.update(1.0f / 60.0f);
    }
    ASSERT_TRUE(load.queue.empty());
    ASSERT_NE(loading.getOwnHomeUnderAttackBox(), nullptr);
    EXPECT_EQ(popupLayer.getChildCount(), 1);
    for (int frame = frames + 1; frame < 60 * 40; ++frame) loading.update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(game.getWaitingToGoHomeTime(), 1.0f);
    // Once shown it stays and is updated after the wait ends.
    game.clearWaitingToGoHomeTime();
    loading.update(1.0f / 60.0f);
    EXPECT_NE(loading.getOwnHomeUnderAttackBox(), nullptr);
  }
  EXPECT_EQ(popupLayer.getChildCount(), 0);  // removed with the loading mode
  EXPECT_EQ(GameMode::getInstance(), &game);
}

TEST_F(LoadingModeTest, NoPopupWithoutAWaitingTime) {
  GameMode game(&load);
  LoadingMode loading(&load, &popupLayer);
  loading.setTarget(ModeManager::kModeGame, &game);
  for (int frame = 0; frame < 10; ++frame) loading.update(1.0f / 60.0f);
  EXPECT_EQ(loading.getOwnHomeUnderAttackBox(), nullptr);
}

}  // namespace
}  // namespace ostrel
