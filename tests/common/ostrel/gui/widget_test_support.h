#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/gui/custom_button.h"
#include "tests/common/ostrel/flash/display_test_support.h"
#include "tests/common/ostrel/flash/swf_test_support.h"
#include "tools/contentkit/sc_writer.h"

namespace ostrel::test {

// Frame indexes of the button face's labels (one frame each, 10 frames a second).
enum FaceFrame {
  kIdleF,
  kIdleEndF,
  kDownF,
  kDownEndF,
  kClickedF,
  kClickedEndF,
  kDisabledF,
  kActiveF,
  kInactiveF
};

// A file with one 100 x 100 shape, the button face "face" whose frames carry the state labels,
// and "screen", a clip with two faces named "ok" and "cancel".
inline contentkit::ScFile widgetFile() {
  using namespace contentkit;
  ScFile f;
  f.textures = {texture(0, 4, 4, 1)};
  ScShape s;
  s.id = 1;
  s.commands = {rectCommand(0, 0, 0, 100, 100, 0, 0, 4, 4)};
  f.shapes = {s};
  ScMovieClip face;
  face.id = 10;
  face.frameRate = 10;
  face.children = {{1, std::nullopt}};
  for (const char* label : {"Idle", "IdleEnd", "Down", "DownEnd", "Clicked", "ClickedEnd",
                            "Disabled", "active", "inactive"})
    face.frames.push_back(ScFrame{std::string(label), {{0, -1, -1}}});
  ScMovieClip screen;
  screen.id = 11;
  screen.frameRate = 10;
  screen.children = {{10, "ok"}, {10, "cancel"}};
  screen.frames = {ScFrame{std::nullopt, {{0, -1, -1}, {1, -1, -1}}}};
  f.movieClips = {face, screen};
  f.exports = {{"face", 10}, {"screen", 11}};
  return f;
}

struct ClickLog : IButtonListener {
  const String& getName() override { return name; }
  void buttonClicked(CustomButton* button) override { clicks.push_back(button); }
  String name;
  std::vector<CustomButton*> clicks;
};

// A Stage with the widget file loaded and a finger helper that keeps the previous position.
class WidgetTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    ::testing::internal::CaptureStdout();  // warnings and their stack traces
    const std::vector<uint8_t> content = contentkit::scContent(widgetFile());
    swf = std::make_unique<HalvaneSWF>();
    ASSERT_TRUE(swf->loadContent("sc/widgets.sc", content.data(), content.size()));
  }
  void TearDown() override {
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (HasFailure()) std::cerr << out;
    stage->getRoot()->removeAllChildren();
    StageTest::TearDown();
  }

  MovieClip* face() { return swf->createMovieClip("face"); }

  void press(int32_t id, float x, float y) {
    fingers[id] = touchAt(id, x, y);
    stage->touchBegan(fingers[id]);
  }
  void move(int32_t id, float x, float y) {
    Touch& t = fingers[id];
    moveTouchTo(t, x, y);
    t.state = Touch::kMoved;
    stage->touchMoved(t);
  }
  void release(int32_t id) {
    fingers[id].state = Touch::kEnded;
    stage->touchEnded(fingers[id]);
  }

  std::unique_ptr<HalvaneSWF> swf;
  Touch fingers[8];
};

}  // namespace ostrel::test
