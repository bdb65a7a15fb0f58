// Movie clips, shapes and their asset file on the Stage and the recording GL table: an export
// drawn into buckets, the timeline (frame stepping, labels, stop frames, frame skipping), child
// look-ups and replacement, and what instances share with their file.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/shape.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/flash/texture.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/common/ostrel/flash/display_test_support.h"
#include "tests/common/ostrel/flash/swf_test_support.h"
#include "tools/contentkit/sc_writer.h"

namespace ostrel {
namespace {

using contentkit::ScFile;

class MovieClipTest : public test::StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    ::testing::internal::CaptureStdout();  // the warnings' stack traces
  }
  void TearDown() override {
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (HasFailure()) std::cerr << out;
    stage->getRoot()->removeAllChildren();
    clips.clear();
    swf.reset();
    StageTest::TearDown();
  }

  // Loads the description (the sample file when none is given), without text fields so that
  // only shapes draw.
  void load(ScFile file) {
    const std::vector<uint8_t> content = contentkit::scContent(file);
    swf = std::make_unique<HalvaneSWF>();
    ASSERT_TRUE(swf->loadContent("sc/test.sc", content.data(), content.size()));
  }
  static ScFile shapesOnly() {
    ScFile f = test::sampleFile();
    // Clip 10's text field child becomes shape 2.
    f.movieClips[0].children[2].id = 2;
    f.movieClips[1].children[1].id = 1;
    return f;
  }
  MovieClip* create(const char* name) {
    clips.emplace_back(swf->createMovieClip(name));
    return clips.back().get();
  }
  // One Stage frame with the time step dt.
  void step(float dt) {
    stage->beginFrame(0, 0, 1000, 1000);
    stage->render(dt, false);
    stage->endFrame();
  }
  std::vector<int64_t> drawSizes() const {
    std::vector<int64_t> sizes;
    for (const test::GlCall& c : gl.callsNamed("DrawElements")) sizes.push_back(c.args[1]);
    return sizes;
  }
  std::vector<int64_t> boundTextures() const {
    std::vector<int64_t> names;
    for (const test::GlCall& c : gl.callsNamed("BindTexture")) names.push_back(c.args[1]);
    return names;
  }
  int64_t textureName(int index) const { return swf->getTexture(index)->getTexture()->getName(); }

  std::unique_ptr<HalvaneSWF> swf;
  std::vector<std::unique_ptr<MovieClip>> clips;
};

TEST_F(MovieClipTest, ExportIsDrawnIntoBuckets) {
  load(shapesOnly());
  MovieClip* button = create("button");
  ASSERT_NE(button, nullptr);
  button->setXY(100, 200);
  stage->addChild(button);
  gl.clear();
  step(1.0f / 60.0f);

  // Frame 0: shape 1 (a quad of texture 0 and one of texture 1) with matrix 0, then shape 2
  // (texture 3) with colour transform 1: three buckets of one quad each, in painting order.
  EXPECT_EQ(drawSizes(), (std::vector<int64_t>{6, 6, 6}));
  EXPECT_EQ(boundTextures(),
            (std::vector<int64_t>{textureName(0), textureName(1), textureName(3)}));
  const std::vector<StageVertex> v = test::lastFrameVertices(gl);
  ASSERT_EQ(v.size(), 12u);
  // Shape 1's first quad: (0,0)-(10,10) moved by matrix 0 (1, -1.5) and the clip (100, 200).
  EXPECT_FLOAT_EQ(v[0].x, 101.0f);
  EXPECT_FLOAT_EQ(v[0].y, 198.5f);
  EXPECT_FLOAT_EQ(v[2].x, 111.0f);
  EXPECT_FLOAT_EQ(v[2].y, 208.5f);
  EXPECT_EQ(v[1].u, 65535);
  EXPECT_EQ(v[0].red, 255);
  // Shape 2 under colour transform 1: multipliers and adds on every vertex.
  EXPECT_FLOAT_EQ(v[8].x, 95.0f);
  EXPECT_EQ(v[8].red, 200);
  EXPECT_EQ(v[8].green, 100);
  EXPECT_EQ(v[8].blue, 50);
  EXPECT_EQ(v[8].alpha, 128);
  EXPECT_EQ(v[8].addRed, 10);
  EXPECT_EQ(v[8].addGreen, 20);
  EXPECT_EQ(v[8].addBlue, 30);

  // Off screen nothing is drawn, and the clip reports so.
  button->setXY(5000, 5000);
  gl.clear();
  step(0.0f);
  EXPECT_TRUE(drawSizes().empty());
}

TEST_F(MovieClipTest, NestedClipsAndInstancesShareTheirTemplates) {
  load(shapesOnly());
  MovieClip* panel = create("panel");
  MovieClip* second = create("panel");
  MovieClip* inner = panel->getMovieClipByName("inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(inner, second->getMovieClipByName("inner"));
  EXPECT_EQ(inner->getTimeline(), second->getMovieClipByName("inner")->getTimeline());
  const auto* icon = static_cast<Shape*>(inner->getChildByName("icon"));
  const auto* otherIcon =
      static_cast<Shape*>(second->getMovieClipByName("inner")->getChildByName("icon"));
  EXPECT_EQ(icon->getCommand(0), otherIcon->getCommand(0));  // commands are shared
  EXPECT_EQ(icon->getId(), 0);                               // clones carry no id
  EXPECT_EQ(panel->getChildAt(0), inner);
  stage->addChild(panel);
  gl.clear();
  step(1.0f / 60.0f);
  EXPECT_EQ(drawSizes(), (std::vector<int64_t>{6, 6, 6}));
}

TEST_F(MovieClipTest, PlaysUntilItsStopFrame) {
  load(shapesOnly());
  MovieClip* button = create("button");
  stage->addChild(button);
  button->gotoAndPlayUntil(0, 2);
  std::vector<int32_t> frames;
  for (int i = 0; i < 5; ++i) {
    step(0.1f);
    frames.push_back(button->getCurrentFrame());
  }
  // The first update only starts the clock; then one frame per update until the stop frame.
  EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2, 2, 2}));
  EXPECT_FALSE(button->isPlaying());

  // Frame 1 shows only shape 2 (timeline child 1) with matrix 1 and colour transform 0; frame
  // changes put the frame's children in placement order.
  button->gotoAndStop(1);
  ASSERT_EQ(button->getChildCount(), 1);
  DisplayObject* child = button->getChildAt(0);
  EXPECT_FLOAT_EQ(child->getMatrix().a, 2.0f);
  EXPECT_FLOAT_EQ(child->getMatrix().tx, 10.0f);
  button->gotoAndStop("Down");
  EXPECT_EQ(button->getCurrentFrame(), 2);
  ASSERT_EQ(button->getChildCount(), 3);
  EXPECT_EQ(button->getChildAt(0), button->getChildByName("icon"));
  EXPECT_EQ(button->getChildAt(2), button->getChildByName("label"));
  EXPECT_FLOAT_EQ(button->getChildAt(0)->getMatrix().tx, 0.0f);  // identity again
}

TEST_F(MovieClipTest, LabelsLoopingAndUnknownLabels) {
  ScFile file = shapesOnly();
  file.movieClips[0].frames[1].label = "Down";  // two frames named "Down": the later wins
  load(file);
  MovieClip* button = create("button");
  EXPECT_EQ(button->getFrameIndex("Down"), 2);
  EXPECT_EQ(button->getFrameIndex("Idle"), 0);
  EXPECT_EQ(button->getFrameIndex("idle"), -1);
  EXPECT_EQ(button->getFrameIndex(nullptr), -1);

  button->gotoAndStop(1);
  button->play();
  button->gotoAndStop("Missing");  // stays where it is, stopped
  EXPECT_EQ(button->getCurrentFrame(), 1);
  EXPECT_TRUE(button->isStopped());

  button->gotoAndPlayUntil("Missing", "Down");  // plays on from the current frame
  EXPECT_TRUE(button->isPlaying());
  EXPECT_EQ(button->getCurrentFrame(), 1);

  stage->addChild(button);
  button->gotoAndPlayUntil(0, -1);
  button->setLooping(false);
  for (int i = 0; i < 6; ++i) step(0.1f);
  EXPECT_EQ(button->getCurrentFrame(), 2);
  EXPECT_FALSE(button->isPlaying());
}

TEST_F(MovieClipTest, FrameSkippingJumpsByEveryElapsedFrame) {
  load(shapesOnly());
  for (bool skip : {false, true}) {
    SCOPED_TRACE(skip);
    MovieClip* button = create("button");
    stage->getRoot()->removeAllChildren();
    stage->addChild(button);
    button->setFrameSkip(skip);
    step(0.5f);  // frameTime 0.5: five frame durations
    EXPECT_EQ(button->getCurrentFrame(), 0);
    step(0.01f);
    EXPECT_EQ(button->getCurrentFrame(), skip ? (0 + 5) % 3 : 1);
  }
}

TEST_F(MovieClipTest, TimelineAdvancesOncePerStampAndNeverWithoutTime) {
  load(shapesOnly());
  MovieClip* button = create("button");
  Matrix2x3 identity;
  ColorTransform neutral;
  const uint32_t stamp = 0x100;
  button->render(identity, neutral, stamp, 0.2f);          // starts the clock
  button->render(identity, neutral, stamp + 0x100, 0.0f);  // no time: nothing
  EXPECT_EQ(button->getCurrentFrame(), 0);
  button->render(identity, neutral, stamp + 0x200, 0.1f);
  EXPECT_EQ(button->getCurrentFrame(), 1);
  button->render(identity, neutral, stamp + 0x200, 0.1f);  // same stamp: no second step
  EXPECT_EQ(button->getCurrentFrame(), 1);
}

TEST_F(MovieClipTest, ZeroFrameRateNeverAdvances) {
  ScFile file = shapesOnly();
  file.movieClips[0].frameRate = 0;
  load(file);
  MovieClip* button = create("button");
  stage->addChild(button);
  for (int i = 0; i < 5; ++i) step(1.0f);
  EXPECT_EQ(button->getCurrentFrame(), 0);
}

TEST_F(MovieClipTest, ChildrenByNameAndReplacement) {
  load(test::sampleFile());
  MovieClip* button = create("button");
  EXPECT_TRUE(button->getChildByName("icon")->isShape());
  EXPECT_EQ(button->getMovieClipByName("label"), nullptr);  // a text field
  TextField* label = button->getTextFieldByName("label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getText(), "Hello");
  EXPECT_EQ(button->getChildByName("nothing"), nullptr);
  EXPECT_EQ(button->getChildName(label), "label");
  Sprite stranger;
  EXPECT_EQ(button->getChildName(&stranger), "");
  button->gotoAndStop(1);
  EXPECT_EQ(button->getChildName(button->getChildAt(0)), "");  // an unnamed timeline child
  button->gotoAndStop(0);

  // A sprite in the icon's place takes its position, matrix and colour transform, and later
  // frames place it.
  Sprite replacement;
  DisplayObject* icon = button->getChildByName("icon");
  std::unique_ptr<DisplayObject> oldIcon(icon);
  button->replaceChild(icon, &replacement);
  EXPECT_EQ(button->getChildAt(0), &replacement);
  EXPECT_FLOAT_EQ(replacement.getMatrix().tx, 1.0f);
  EXPECT_EQ(icon->getParent(), nullptr);
  button->gotoAndStop(2);
  EXPECT_EQ(button->getChildAt(0), &replacement);
  EXPECT_FLOAT_EQ(replacement.getMatrix().tx, 0.0f);
  // Taken away by other code, it is no longer placed nor owned by the clip.
  Sprite other;
  other.addChild(&replacement);
  button->gotoAndStop(0);
  EXPECT_EQ(replacement.getParent(), &other);
  EXPECT_EQ(button->getChildCount(), 1);  // only the label is placed in frame 0 now
  other.removeAllChildren();

  // A sprite added by other code goes at the next frame change.
  Sprite added;
  button->addChild(&added);
  button->gotoAndStop(1);
  EXPECT_EQ(added.getParent(), nullptr);
}

TEST_F(MovieClipTest, ReservesTheBusiestFrame) {
  ScFile file = shapesOnly();
  // Frames of 3, 1 placements: the last frame is not the busiest.
  std::swap(file.movieClips[0].frames[1], file.movieClips[0].frames[2]);
  load(file);
  EXPECT_EQ(swf->getMovieClip(0).getChildCapacity(), 3);
  MovieClip* button = create("button");
  EXPECT_EQ(button->getChildCapacity(), 3);
}

TEST_F(MovieClipTest, HitTestsFollowTheShapesBoxes) {
  load(shapesOnly());
  MovieClip* button = create("button");
  button->setXY(100, 200);
  button->setInteractive(true);
  stage->addChild(button);
  step(0.0f);
  // Shape 1's first quad covers (101, 198.5)-(111, 208.5); nothing lies at (300, 300).
  const std::vector<DisplayObject*>& hit = stage->hitTestAt(105, 202);
  EXPECT_NE(std::find(hit.begin(), hit.end(), button), hit.end());
  EXPECT_TRUE(stage->hitTestAt(300, 300).empty());
}

TEST_F(MovieClipTest, ShapesBuiltInCodeDrawTheirOwnQuads) {
  Texture texture;
  const uint8_t pixel[4] = {255, 255, 255, 255};
  texture.create(1, 1, 4, pixel, 1, 1);
  Shape shape(1, true);
  ShapeDrawBitmapCommand* c = shape.getCommand(0);
  const float corners[8] = {0, 0, 10, 0, 10, 20, 0, 20};
  for (int i = 0; i < 4; ++i) {
    c->setVertex(i, corners[2 * i], corners[2 * i + 1]);
    c->setTexCoord(i, 0.5f, 1.0f);
  }
  c->setTexture(&texture);
  EXPECT_EQ(c->getU(0), 32767);
  EXPECT_EQ(c->getV(0), 65535);
  EXPECT_FALSE(shape.hitTest(Matrix2x3()));  // not drawn in this frame

  // Mirrored: the box is still taken over all four corners.
  shape.setXY(100, 100);
  shape.setScaleX(-1.0f);
  stage->addChild(&shape);
  step(0.0f);
  const std::vector<StageVertex> v = test::lastFrameVertices(gl);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FLOAT_EQ(v[1].x, 90.0f);
  EXPECT_FLOAT_EQ(v[2].y, 120.0f);
  stage->getRoot()->removeAllChildren();

  Shape empty(3, false);  // no array of its own: nothing to draw
  EXPECT_EQ(empty.getCommandCount(), 0);
}

TEST_F(MovieClipTest, TextFieldClonesOwnTheirFontName) {
  load(test::sampleFile());
  std::unique_ptr<DisplayObject> field(swf->createDisplayObject(3));
  ASSERT_TRUE(field->isTextField());
  swf.reset();  // the file and its templates are gone
  auto* text = static_cast<TextField*>(field.get());
  EXPECT_STREQ(text->getFontName(), "Body");
  EXPECT_EQ(text->getId(), 0);
  EXPECT_EQ(text->getText(), "Hello");
}

TEST_F(MovieClipTest, ReleasingTheFileForgetsItsTextures) {
  load(shapesOnly());
  MovieClip* button = create("button");
  stage->addChild(button);
  step(0.0f);
  const size_t live = gl.liveTextures.size();
  EXPECT_EQ(live, 7u);
  stage->getRoot()->removeAllChildren();
  clips.clear();
  swf.reset();
  EXPECT_TRUE(gl.liveTextures.empty());
}

}  // namespace
}  // namespace ostrel
