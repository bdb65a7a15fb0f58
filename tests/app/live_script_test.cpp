// The live script's commands that ask for files: a frame's PNG and the display list.
#include "app/live_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell {
namespace {

TEST(LiveScript, SnapAndDumpAreDueAfterTheNextFrameOrTheirWaitAndNeedAPath) {
  // No file: the lines are added as if read after frame 10.
  std::string error;
  auto script = LiveScript::Open("/dev/null", &error);
  ASSERT_NE(script, nullptr) << error;
  ASSERT_TRUE(script->Add("dump /tmp/tree:1.json", 10, &error)) << error;
  ASSERT_TRUE(script->Add("snap /tmp/frame.png", 10, &error)) << error;
  ASSERT_TRUE(script->Add("wait 5", 10, &error)) << error;
  ASSERT_TRUE(script->Add("dump /tmp/later.json", 10, &error)) << error;
  for (const char* bad : {"dump", "dump ", "snap"}) {
    EXPECT_FALSE(script->Add(bad, 10, &error)) << bad;
  }

  Options options;
  LiveFrameWork due;
  script->Poll(10, &options, &due);
  EXPECT_TRUE(due.dumps.empty()) << "nothing before the next frame";
  script->Poll(11, &options, &due);
  EXPECT_EQ(due.dumps, std::vector<std::string>{"/tmp/tree:1.json"});
  EXPECT_EQ(due.snapshots, std::vector<std::string>{"/tmp/frame.png"});
  LiveFrameWork later;
  for (int64_t frame = 12; frame <= 15; ++frame) script->Poll(frame, &options, &later);
  EXPECT_TRUE(later.dumps.empty());
  script->Poll(16, &options, &later);
  EXPECT_EQ(later.dumps, std::vector<std::string>{"/tmp/later.json"});
  EXPECT_FALSE(later.quit);
}

}  // namespace
}  // namespace shell
