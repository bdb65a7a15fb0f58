// Display objects and sprites: transforms, touches over an object, the child array and its
// invariants, bounds and coordinates.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "common/ostrel/flash/display_object.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/stage.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/common/ostrel/flash/display_test_support.h"

namespace ostrel {
namespace {

using test::QuadLeaf;
using test::StageTest;

// Records the touchOut calls it gets.
class OutProbe : public DisplayObject {
 public:
  std::vector<int32_t> outs;
  void touchOut(int32_t id) override {
    outs.push_back(id);
    DisplayObject::touchOut(id);
  }
};

void expectChildrenConsistent(const Sprite& s) {
  for (int32_t i = 0; i < s.getChildCount(); ++i) {
    EXPECT_EQ(s.getChildAt(i)->getParent(), &s);
    EXPECT_EQ(s.getChildAt(i)->getChildIndexInParent(), i);
  }
}

TEST(DisplayObjectTest, DefaultsAndSetters) {
  DisplayObject o;
  EXPECT_TRUE(o.isVisible());
  EXPECT_EQ(o.getX(), 0.0f);
  EXPECT_EQ(o.getY(), 0.0f);
  EXPECT_EQ(o.getScaleX(), 1.0f);
  EXPECT_EQ(o.getAlpha(), 1.0f);
  EXPECT_FALSE(o.isOnStage());
  EXPECT_EQ(o.clone(nullptr), nullptr);

  o.setPixelXY(2.7f, -1.2f);
  EXPECT_EQ(o.getX(), 2.0f);
  EXPECT_EQ(o.getY(), -2.0f);

  struct Case {
    float alpha;
    int mulAlpha;
  };
  const Case cases[] = {{0.5f, 127},
                        {1.2f, 50},  // 306 keeps its low 8 bits
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {1e12f, 255}};  // saturates instead of being undefined
  for (const Case& c : cases) {
    o.setAlpha(c.alpha);
    EXPECT_EQ(o.getColorTransform().mulAlpha, c.mulAlpha) << c.alpha;
  }
  o.setAlpha(0.5f);
  EXPECT_NEAR(o.getAlpha(), 127.0f / 255.0f, 1e-6);

  o.addRenderFlags(0x20);
  o.setGreyscale(true);
  o.setGreyscale(true);
  EXPECT_EQ(o.getRenderFlags(), 0x28u);
  o.setGreyscale(false);
  EXPECT_EQ(o.getRenderFlags(), 0x20u);
  o.clearRenderFlags(0x20);
  EXPECT_EQ(o.getRenderFlags(), 0u);
}

TEST(DisplayObjectTest, TouchesOverKeepDuplicatesAndReleaseTakesThemAll) {
  OutProbe o;
  o.touchOver(3);
  o.touchOver(3);
  o.touchOut(3);
  EXPECT_TRUE(o.isTouchOver(3));
  EXPECT_TRUE(o.hasTouchOver());
  o.touchOut(9);  // absent: nothing
  o.touchOver(5);
  o.releaseTouch(7);  // the argument is not looked at: every touch is released
  EXPECT_EQ(o.outs, (std::vector<int32_t>{3, 9, 3, 5}));
  EXPECT_FALSE(o.hasTouchOver());
}

TEST(SpriteTest, ChildArrayGrowsByDoublingFromAtLeastOneSlot) {
  Sprite s;
  std::vector<std::unique_ptr<DisplayObject>> children;
  for (int i = 0; i < 5; ++i) {
    children.push_back(std::make_unique<DisplayObject>());
    s.addChild(children.back().get());
    EXPECT_EQ(s.getChildCapacity(), i < 4 ? 4 : 8);
  }
  expectChildrenConsistent(s);

  // A sprite made without storage (or with none reserved) still gets real storage.
  for (int32_t capacity : {-1, 0}) {
    Sprite empty(capacity);
    EXPECT_EQ(empty.getChildCapacity(), 0);
    DisplayObject a, b;
    empty.addChild(&a);
    EXPECT_EQ(empty.getChildCapacity(), 1);
    empty.addChild(&b);
    EXPECT_EQ(empty.getChildCapacity(), 2);
    EXPECT_EQ(empty.getChildAt(1), &b);
    empty.removeAllChildren();
  }
  s.removeAllChildren();
}

TEST(SpriteTest, TooManyChildrenIsAFatalErrorNotAnOverflow) {
  test::ScopedLogDirectory logs;
  test::ScopedFatalThrow fatal;
  Sprite s;
  std::vector<DisplayObject> children(Sprite::kMaxChildren + 1);
  for (int32_t i = 0; i < Sprite::kMaxChildren; ++i) s.addChild(&children[static_cast<size_t>(i)]);
  EXPECT_EQ(s.getChildCount(), Sprite::kMaxChildren);
  EXPECT_EQ(s.getChildCapacity(), Sprite::kMaxChildren);
  testing::internal::CaptureStdout();
  EXPECT_THROW(s.addChild(&children.back()), test::FatalError);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(children.back().getParent(), nullptr);
  EXPECT_EQ(s.getChildCount(), Sprite::kMaxChildren);
  EXPECT_EQ(s.getChildAt(Sprite::kMaxChildren - 1), &children[Sprite::kMaxChildren - 1]);
  s.removeAllChildren();
}

TEST(SpriteTest, AddRemoveAndReorderKeepTheIndicesConsistent) {
  Sprite s;
  Sprite other;
  DisplayObject c[4];
  for (DisplayObject& o : c) s.addChild(&o);

  s.addChildAt(&c[1], 3);  // already a child: moves to index 2
  EXPECT_EQ(s.getChildIndex(&c[1]), 2);
  s.addChildAt(&c[1], 9);  // past the end: to the top
  EXPECT_EQ(s.getChildIndex(&c[1]), 3);
  expectChildrenConsistent(s);

  s.setChildIndex(&c[1], 0);
  EXPECT_EQ(s.getChildAt(0), &c[1]);
  EXPECT_EQ(s.getChildAt(1), &c[0]);
  expectChildrenConsistent(s);

  // Adding a child of another sprite takes it from there first.
  other.addChild(&c[0]);
  EXPECT_EQ(s.getChildCount(), 3);
  EXPECT_EQ(other.getChildAt(0), &c[0]);
  expectChildrenConsistent(s);

  DisplayObject stranger;
  s.removeChild(&stranger);  // not a child: nothing
  EXPECT_EQ(s.getChildCount(), 3);
  EXPECT_EQ(s.getChildIndex(&stranger), -1);

  s.removeChildAt(0);
  EXPECT_EQ(s.getChildCount(), 2);
  expectChildrenConsistent(s);

  // Deleting a child detaches it and renumbers the later ones.
  auto doomed = std::make_unique<DisplayObject>();
  s.addChildAt(doomed.get(), 0);
  doomed.reset();
  EXPECT_EQ(s.getChildCount(), 2);
  expectChildrenConsistent(s);
  s.removeAllChildren();
  other.removeAllChildren();
}

TEST(SpriteTest, DestroyedSpriteLeavesItsChildrenDetached) {
  DisplayObject child;
  {
    Sprite s;
    s.addChild(&child);
  }
  EXPECT_EQ(child.getParent(), nullptr);
  EXPECT_EQ(child.getChildIndexInParent(), -1);
}

TEST(SpriteTest, InteractiveFlagReachesChildSpritesOnly) {
  Sprite parent;
  Sprite childSprite;
  DisplayObject leaf;
  parent.addChild(&childSprite);
  parent.addChild(&leaf);
  parent.setInteractive(true);
  EXPECT_TRUE(childSprite.isInteractive());
  Sprite later;
  parent.addChild(&later);
  EXPECT_FALSE(later.isInteractive());  // children added later keep their own flag
  parent.removeAllChildren();
}

TEST_F(StageTest, BoundsMeasureWhatWouldBeDrawn) {
  Sprite parent;
  QuadLeaf shape(100, 50);
  parent.setXY(5, 5);
  shape.setXY(10, 20);
  parent.addChild(&shape);
  stage->addChild(&parent);

  Rect r;
  shape.getBounds(&r);  // against the root
  EXPECT_FLOAT_EQ(r.left, 15);
  EXPECT_FLOAT_EQ(r.top, 25);
  EXPECT_FLOAT_EQ(r.right, 115);
  EXPECT_FLOAT_EQ(r.bottom, 75);

  // Width and height ignore the object's own translation, not its scale.
  shape.setXY(500, 500);
  shape.setScale(2);
  EXPECT_FLOAT_EQ(shape.getWidth(), 200);
  EXPECT_FLOAT_EQ(shape.getHeight(), 100);
  EXPECT_FLOAT_EQ(shape.getX(), 500);  // restored after measuring

  // An invisible object is measured as if visible, and stays invisible.
  shape.setVisible(false);
  EXPECT_FLOAT_EQ(parent.getWidth(), 0);  // the parent skips its invisible child
  EXPECT_FLOAT_EQ(shape.getWidth(), 200);
  EXPECT_FALSE(shape.isVisible());

  // Nothing drawn: the degenerate rect at the object's position.
  Sprite empty;
  empty.setXY(7, 8);
  empty.getBounds(nullptr, &r);
  EXPECT_FLOAT_EQ(r.left, 7);
  EXPECT_FLOAT_EQ(r.top, 8);
  EXPECT_FLOAT_EQ(r.right, 7);
  EXPECT_FLOAT_EQ(r.bottom, 8);

  // Measuring draws nothing.
  EXPECT_EQ(gl.count("DrawElements"), 0u);
  stage->getRoot()->removeAllChildren();
}

TEST_F(StageTest, MeasuringBoundsDoesNotMakeAHitAreaSpriteUnhittable) {
  Sprite button;
  button.setInteractive(true);
  button.setHitArea(new Rect(0, 0, 40, 40));
  stage->addChild(&button);
  frame();
  ASSERT_EQ(stage->hitTestAt(10, 10).size(), 2u);  // root, button
  Rect r;
  button.getBounds(&r);
  EXPECT_EQ(button.getRenderStamp(), stage->getFrameStamp());
  EXPECT_EQ(stage->hitTestAt(10, 10).size(), 2u);
  stage->getRoot()->removeAllChildren();
}

TEST_F(StageTest, LocalToGlobalFloorsAndStageSizeIsInStageUnits) {
  Sprite parent;
  DisplayObject o;
  parent.setXY(10.7f, 3.2f);
  parent.addChild(&o);
  stage->addChild(&parent);
  float x, y;
  o.localToGlobal(0.5f, 0.5f, &x, &y);
  EXPECT_EQ(x, 11);
  EXPECT_EQ(y, 3);
  stage->getRoot()->removeAllChildren();

  stage->setScale(2);
  stage->beginFrame(0, 0, 1136, 640);
  EXPECT_EQ(stage->getWidth(), 568);
  stage->setScale(0.75f);
  EXPECT_EQ(stage->getWidth(), 1514);
  EXPECT_EQ(stage->getHeight(), 853);
}

TEST_F(StageTest, HitTestsFollowDrawingInteractivityAndHitAreas) {
  Sprite outer;
  Sprite inner;
  QuadLeaf quad(100, 100);
  outer.setInteractive(true);
  inner.setInteractive(true);
  inner.setXY(50, 50);
  inner.addChild(&quad);
  outer.addChild(&inner);
  stage->addChild(&outer);

  // Nothing rendered yet: no sprite has this frame's stamp.
  EXPECT_TRUE(stage->hitTestAt(60, 60).empty());
  frame();
  auto path = stage->hitTestAt(60, 60);
  ASSERT_EQ(path.size(), 3u);
  EXPECT_EQ(path[0], stage->getRoot());
  EXPECT_EQ(path[1], &outer);
  EXPECT_EQ(path[2], &inner);
  EXPECT_EQ(stage->hitTestAt(150, 150).size(), 3u);  // right and bottom edges are inside
  EXPECT_TRUE(stage->hitTestAt(10, 10).empty());

  // A non-interactive sprite cannot be hit, nor anything through it.
  outer.setInteractive(false);
  inner.setInteractive(true);
  EXPECT_TRUE(stage->hitTestAt(60, 60).empty());
  outer.setInteractive(true);

  // A hit area that excludes the point takes the sprite and its hit children off the path.
  outer.setHitArea(new Rect(0, 0, 55, 55));
  EXPECT_TRUE(stage->hitTestAt(60, 60).empty());
  EXPECT_EQ(stage->hitTestAt(52, 52).size(), 3u);
  outer.setHitAreaCoversChildren(true);
  EXPECT_EQ(stage->hitTestAt(60, 60).size(), 3u);
  outer.setHitArea(nullptr);

  // hitTestPoint measures in stage coordinates, edges included, interactive sprites only.
  EXPECT_TRUE(inner.hitTestPoint(150, 150));
  EXPECT_FALSE(inner.hitTestPoint(151, 150));
  inner.setInteractive(false);
  EXPECT_FALSE(inner.hitTestPoint(100, 100));
  stage->getRoot()->removeAllChildren();
}

TEST_F(StageTest, HidingTheRootHidesEverything) {
  QuadLeaf quad(100, 100);
  stage->addChild(&quad);
  stage->getRoot()->setVisible(false);
  frame();
  EXPECT_EQ(gl.count("DrawElements"), 0u);
  EXPECT_TRUE(stage->hitTestAt(10, 10).empty());
  stage->getRoot()->setVisible(true);
  frame();
  EXPECT_EQ(gl.count("DrawElements"), 1u);
  EXPECT_EQ(stage->hitTestAt(10, 10).size(), 1u);
  stage->getRoot()->removeAllChildren();
}

TEST_F(StageTest, SpriteThatDrewNothingKeepsItsStamp) {
  Sprite s;
  s.setInteractive(true);
  stage->addChild(&s);
  frame();
  EXPECT_EQ(s.getRenderStamp(), 0xFFFFFFFFu);
  EXPECT_TRUE(stage->hitTestAt(0, 0).empty());
  stage->getRoot()->removeAllChildren();
}

}  // namespace
}  // namespace ostrel
