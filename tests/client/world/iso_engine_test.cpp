/*
 * Tests the isometric engine: its six layers and tile size, the tile and screen conversions,
 * screen angles, objects attached to a parent, dragging by whole tiles with listener events, the
 * depth sort and its row buckets, freeing on destruction, and pick bounds. EngineFixture gives
 * each test a fresh engine; its objects vector owns the iso objects that `add` places in the
 * engine's layers. A test drives the scene, calls sortLayers, then reads each layer's child order
 * back as the draw order.
 */
#include "client/world/iso_engine.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "bench/alloc_counter.h"
#include "common/ostrel/flash/stage.h"
#include "tests/common/ostrel/flash/display_test_support.h"
#include "tests/support/recording_gl.h"

namespace ostrel {
namespace {

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    owned = std::make_unique<IsoEngine>();
    engine = owned.get();
  }
  // The objects are cleared before the engine whose layers list them as children is reset.
  void TearDown() override {
    objects.clear();
    owned.reset();
  }

  // An iso object in the given layer at (x, y), covering height rows.
  IsoObject* add(int32_t layer, float x, float y, int32_t height = 1) {
    // Built with no listener. The square footprint of height tiles is what makes a tall object
    // cover several rows in the depth sort, as in the three-row building case.
    objects.push_back(std::make_unique<IsoObject>(nullptr));
    IsoObject* o = objects.back().get();
    o->setSizeInTiles(height, height);
    o->setPosition(x, y);
    engine->getLayer(layer)->addChild(o);
    return o;
  }

  // A layer's children in draw order; this is only meaningful after sortLayers.
  std::vector<IsoObject*> order(int32_t layer) const {
    std::vector<IsoObject*> out;
    IsoObjectLayer* l = engine->getLayer(layer);
    for (int32_t i = 0; i < l->getChildCount(); ++i)
      out.push_back(static_cast<IsoObject*>(l->getChildAt(i)));
    return out;
  }

  std::unique_ptr<IsoEngine> owned;
  IsoEngine* engine = nullptr;
  std::vector<std::unique_ptr<IsoObject>> objects;
};

// Keeps event names in arrival order, so tests can compare exact sequences, including repeats.
struct RecordingListener : IsoObjectListener {
  void isoSelected(bool selected) override { events.push_back(selected ? "sel" : "unsel"); }
  void isoDragMoved(bool started) override { events.push_back(started ? "moving" : "ended"); }
  std::vector<const char*> events;
};

TEST_F(EngineFixture, LayersAndConstants) {
  EXPECT_EQ(IsoEngine::getTileWidth(), 56);
  EXPECT_EQ(IsoEngine::getTileHeight(), 42);
  ASSERT_EQ(engine->getChildCount(), 6);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(engine->getChildAt(i), engine->getLayer(i));
  EXPECT_TRUE(engine->isInteractive());
  EXPECT_TRUE(engine->getLayer(5)->isInteractive());
  EXPECT_FALSE(engine->getLayer(3)->isInteractive());
}

TEST_F(EngineFixture, TileAndScreenCoordinatesConvertBothWays) {
  // A tile is 56 x 42 pixels, so screen x = (tx - ty) * 28 and y = (tx + ty) * 21. Tile (1, 0)
  // gives (28, 21). At (2, 3) with a third argument of 1, x = -28 and y = 105 - 42, the height
  // lifting the picture by one tile height.
  IsoObject* o = add(3, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(o->getX(), 28.0f);
  EXPECT_FLOAT_EQ(o->getY(), 21.0f);
  o->setPosition(2.0f, 3.0f, 1.0f);
  EXPECT_FLOAT_EQ(o->getX(), -28.0f);
  EXPECT_FLOAT_EQ(o->getY(), 5.0f * 21.0f - 42.0f);

  struct Case {
    float ex, ey, scale, tx, ty;
  };
  // Each case sets the engine's offset and scale, checks that the offset maps back to tile (0, 0),
  // then maps a forward-computed point back. For (100, -50, scale 1, tile 3.5, 7.25): px = 100 -
  // 3.75 * 28 = -5 and py = -50 + 10.75 * 21 = 175.75.
  for (const Case& c : {Case{0, 0, 1, 1, 0}, Case{100, -50, 1, 3.5f, 7.25f},
                        Case{640, 120, 0.4f, 12, 30}, Case{-13, 7, 2, -4, 9.5f}}) {
    engine->setPositionAndScale(c.ex, c.ey, c.scale);
    EXPECT_FLOAT_EQ(engine->getScaleX(), c.scale);
    EXPECT_FLOAT_EQ(engine->screenToTileX(c.ex, c.ey), 0.0f);
    EXPECT_FLOAT_EQ(engine->screenToTileY(c.ex, c.ey), 0.0f);
    float px = c.ex + (c.tx - c.ty) * 28.0f * c.scale;
    float py = c.ey + (c.tx + c.ty) * 21.0f * c.scale;
    EXPECT_NEAR(engine->screenToTileX(px, py), c.tx, 1e-4f);
    EXPECT_NEAR(engine->screenToTileY(px, py), c.ty, 1e-4f);
  }
}

TEST(IsoEngineAngle, ScreenAngles) {
  // Tile step (1, -1) is screen (56, 0), a horizontal line, so 0 degrees. Step (1, 1) is screen
  // (0, 42), straight down, which float math puts just under 90.
  EXPECT_EQ(IsoEngine::getScreenAngle(1, -1, 0), 0.0f);
  EXPECT_EQ(IsoEngine::getScreenAngle(1, 1, 0), 89.99999237060547f);
  EXPECT_EQ(IsoEngine::getScreenAngle(0, 0, 0), 0.0f);
  EXPECT_NEAR(IsoEngine::getScreenAngle(-1, 1, 0), 180.0f, 1e-3f);
  EXPECT_NEAR(IsoEngine::getScreenAngle(0, 0, 1), -90.0f, 1e-3f);
}

TEST_F(EngineFixture, SetPositionFollowersAndDragging) {
  IsoObject* parent = add(4, 2.0f, 2.0f);
  auto* child = new IsoObject(nullptr);  // owned by parent from attachObject on
  // The child moves into layer 5, ignores the parent's scale, and takes the parent's tile
  // position.
  parent->attachObject(child, 5, false);
  EXPECT_EQ(child->getParent(), engine->getLayer(5));
  EXPECT_TRUE(child->getIgnoreParentScale());
  EXPECT_EQ(child->getTileX(), 2.0f);

  // Same position: the attached object still hears of it (it moved on its own here).
  child->setPosition(9.0f, 9.0f);
  // Setting the parent to its own position still repositions the child. The parent's x is (2 - 2)
  // * 28 = 0.
  parent->setPosition(2.0f, 2.0f);
  EXPECT_EQ(child->getTileX(), 2.0f);
  EXPECT_FLOAT_EQ(parent->getX(), 0.0f);

  // While dragging, an unforced update keeps the picture but stores the tile position.
  parent->setDraggable(true);
  parent->startDrag(7);
  ASSERT_TRUE(parent->isDragging());
  // An unforced move during a drag stores tile 5 but leaves x at 0. The forced call draws tile 6:
  // (6 - 2) * 28 = 112.
  parent->setPosition(5.0f, 2.0f);
  EXPECT_EQ(parent->getTileX(), 5.0f);
  EXPECT_FLOAT_EQ(parent->getX(), 0.0f);
  parent->setPosition(6.0f, 2.0f, 0.0f, true);
  EXPECT_FLOAT_EQ(parent->getX(), 112.0f);

  parent->detachObject(child);
  EXPECT_EQ(child->getParent(), nullptr);
  EXPECT_TRUE(parent->getAttachedObjects().empty());
  // Once detached, the child is no longer the parent's, so the test deletes it.
  delete child;
}

TEST_F(EngineFixture, DragMovesByWholeTilesAndNotifiesOnce) {
  RecordingListener listener;
  objects.push_back(std::make_unique<IsoObject>(&listener));
  IsoObject* o = objects.back().get();
  o->setPosition(10.0f, 10.0f);
  engine->getLayer(4)->addChild(o);

  // touchBegan succeeds only for a draggable object that is not already dragging.
  Touch t;
  t.id = 3;
  t.startX = t.x = 0.0f;
  t.startY = t.y = 0.0f;
  EXPECT_FALSE(o->touchBegan(t));  // not draggable
  o->setDraggable(true);
  EXPECT_TRUE(o->touchBegan(t));
  EXPECT_FALSE(o->touchBegan(t));  // already dragging

  // Inside the first tile: no change and no notification.
  t.x = 10.0f;
  t.y = 20.0f;
  EXPECT_TRUE(o->touchMoved(t));
  EXPECT_TRUE(listener.events.empty());
  EXPECT_EQ(o->getTileX(), 10.0f);

  // A touch with another id is ignored while touch 3 drags.
  Touch other = t;
  other.id = 4;
  EXPECT_FALSE(o->touchMoved(other));

  // Two tiles along x: engine pixels (56, 42).
  t.x = 56.0f;
  t.y = 42.0f;
  EXPECT_TRUE(o->touchMoved(t));
  EXPECT_EQ(o->getTileX(), 12.0f);
  EXPECT_EQ(o->getTileY(), 10.0f);
  t.x = 112.0f;
  t.y = 84.0f;
  EXPECT_TRUE(o->touchMoved(t));
  EXPECT_EQ(o->getTileX(), 14.0f);
  EXPECT_EQ(listener.events, (std::vector<const char*>{"moving"}));

  EXPECT_FALSE(o->touchEnded(other));
  EXPECT_TRUE(o->touchEnded(t));
  EXPECT_FALSE(o->isDragging());
  EXPECT_EQ(listener.events, (std::vector<const char*>{"moving", "ended"}));

  // A release of that touch ends a drag; a release-all does not notify.
  o->startDrag(9);
  o->releaseTouch(9);
  EXPECT_FALSE(o->isDragging());
  o->startDrag(9);
  o->releaseAllTouches();
  EXPECT_TRUE(o->isDragging());
  o->setDraggable(false);
  EXPECT_FALSE(o->isDragging());
  o->setSelected(true);
  EXPECT_EQ(listener.events, (std::vector<const char*>{"moving", "ended", "ended", "sel"}));
}

// Each call advances the frame stamp of every sorted layer. Layer 0 stays at 0, and nothing enters
// the sort list.
TEST_F(EngineFixture, EmptyLayerOnlyAdvancesTheStamp) {
  engine->sortLayers();
  engine->sortLayers();
  EXPECT_EQ(engine->getLayer(1)->getFrameStamp(), 2);
  EXPECT_EQ(engine->getLayer(0)->getFrameStamp(), 0);  // layer 0 is never sorted
  EXPECT_EQ(engine->getSortList().size(), 0);
}

// Objects are ordered by row, then by column, and child order breaks full ties. In the first case,
// row 1 gives (1, 1) then (2, 1), and row 2 gives (0, 2) then (3, 2), hence {1, 3, 2, 0}.
TEST_F(EngineFixture, DepthSortOrders) {
  struct Obj {
    float x, y;
    int32_t height;
  };
  struct Case {
    const char* name;
    std::vector<Obj> objects;   // in child order
    std::vector<int> expected;  // indices into objects, in draw order
  };
  const std::vector<Case> cases = {
      {"rows then columns", {{3, 2, 1}, {1, 1, 1}, {0, 2, 1}, {2, 1, 1}}, {1, 3, 2, 0}},
      {"equal keys keep child order", {{1, 1, 1}, {1, 1, 1}, {0, 1, 1}}, {2, 0, 1}},
      {"second key breaks a tie", {{1, 1.7f, 1}, {1, 1.2f, 1}}, {1, 0}},
      {"-0.5 files in row 0", {{5, 0.5f, 1}, {1, -0.5f, 1}}, {1, 0}},
      // A building of three rows at (4, 0): the objects of its later rows with a smaller
      // column go before it, those with an equal or larger column after it.
      {"three-row building",
       {{4, 0, 3}, {1, 1, 1}, {6, 1, 1}, {4, 2, 1}, {2, 2, 1}, {0, 0, 1}},
       {5, 1, 4, 0, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<IsoObject*> made;
    for (const Obj& o : c.objects) made.push_back(add(3, o.x, o.y, o.height));
    engine->sortLayers();
    std::vector<IsoObject*> want;
    for (int i : c.expected) want.push_back(made[static_cast<size_t>(i)]);
    EXPECT_EQ(order(3), want);
    // Each case removes and frees its objects so the next case sorts only its own.
    for (IsoObject* o : made) engine->getLayer(3)->removeChild(o);
    objects.clear();
  }
}

// Sixty objects alternate between layers 3 and 4, with positions modulo 40 and heights 1 to 3.
TEST_F(EngineFixture, StillSceneMovesNoChildAndAllocatesNothing) {
  for (int32_t i = 0; i < 60; ++i)
    add(3 + i % 2, static_cast<float>((i * 7) % 40), static_cast<float>((i * 13) % 40),
        1 + i % 3);
  engine->sortLayers();
  std::vector<IsoObject*> first3 = order(3);
  std::vector<IsoObject*> first4 = order(4);
  // A second sort of the unchanged scene moves no child and allocates nothing.
  uint64_t before = bench::ThreadAllocations();
  engine->sortLayers();
  EXPECT_EQ(bench::ThreadAllocations(), before);
  EXPECT_EQ(order(3), first3);
  EXPECT_EQ(order(4), first4);

  // One object moves: the order changes only where it must, and is again stable.
  objects[0]->setPosition(39.0f, 39.0f);
  engine->sortLayers();
  EXPECT_EQ(order(3).back(), objects[0].get());
  std::vector<IsoObject*> again = order(3);
  engine->sortLayers();
  EXPECT_EQ(order(3), again);
}

// A request for no more buckets than exist returns the same array. A larger one keeps the existing
// bucket pointers and adds empty buckets.
TEST_F(EngineFixture, RowBucketsGrowOnlyOnDemand) {
  IsoRowBucket** first = engine->ensureRowBuckets(32);
  IsoRowBucket* firstBucket = first[0];
  IsoRowBucket* lastBucket = first[31];
  EXPECT_EQ(engine->ensureRowBuckets(10), first);
  EXPECT_EQ(engine->ensureRowBuckets(32), first);
  // Growing keeps the existing buckets and adds new ones.
  IsoRowBucket** grown = engine->ensureRowBuckets(64);
  EXPECT_EQ(grown[0], firstBucket);
  EXPECT_EQ(grown[31], lastBucket);
  ASSERT_NE(grown[63], nullptr);
  EXPECT_EQ(grown[63]->getCount(), 0);

  // Inserting each object at index 0 puts it in front, so 45 inserts leave them in reverse order.
  IsoRowBucket bucket;
  std::vector<std::unique_ptr<IsoObject>> many;
  for (int32_t i = 0; i < 45; ++i) {
    many.push_back(std::make_unique<IsoObject>(nullptr));
    bucket.insertAt(many.back().get(), 0);
  }
  ASSERT_EQ(bucket.getCount(), 45);
  EXPECT_EQ(bucket.get(0), many.back().get());
  EXPECT_EQ(bucket.get(44), many.front().get());
}

// Rows of ±1e9 and NaN must not stop the sort or drop a child. The -1e9 object comes first.
TEST_F(EngineFixture, FarAwayObjectsDoNotGrowTheBucketsWithoutBound) {
  add(3, 0.0f, -1e9f);
  add(3, 0.0f, 1e9f);
  add(3, 0.0f, std::numeric_limits<float>::quiet_NaN());
  engine->sortLayers();
  EXPECT_EQ(engine->getLayer(3)->getChildCount(), 3);
  EXPECT_EQ(order(3)[0], objects[0].get());
}

// Attached with true, the two objects are removed from layers 5 and 1 when their owner is deleted,
// and the owner leaves layer 4.
TEST_F(EngineFixture, DestroyingAnObjectFreesItsAttachedObjects) {
  auto* o = new IsoObject(nullptr);
  engine->getLayer(4)->addChild(o);
  o->attachObject(new IsoObject(nullptr), 5, true);
  o->attachObject(new IsoObject(nullptr), 1, true);
  EXPECT_EQ(engine->getLayer(5)->getChildCount(), 1);
  delete o;
  EXPECT_EQ(engine->getLayer(5)->getChildCount(), 0);
  EXPECT_EQ(engine->getLayer(1)->getChildCount(), 0);
  EXPECT_EQ(engine->getLayer(4)->getChildCount(), 0);
}

// The pick area of an iso object: its sprite's rectangle, widened around its middle to at least
// 120 x 120, then joined with its ground patch's; the top is the sprite's own, before widening.
TEST_F(EngineFixture, BoundsCoverTheSpriteAtLeast120SquareAndTheGroundPatch) {
  // The recording GL and a Stage instance stay in place for the quad leaves, and the Stage is
  // destroyed at the end.
  test::RecordingGl gl;
  Stage::createInstance();
  struct Leaf {
    float x, y, w, h;
  };
  // Worked case: the sprite spans x 10..50 and y -20..10, so its middle is (30, -5). Widening to
  // 120 gives left -30, right 90, top -65 and bottom 55, while the top stays -20. The wide, flat
  // case grows only its height.
  const struct {
    const char* what;
    Leaf sprite;
    bool withGround;
    Leaf ground;
    Rect bounds;
    float top;
  } cases[] = {
      {"small sprite widened both ways", {10, -20, 40, 30}, false, {}, {-30, -65, 90, 55}, -20},
      {"large sprite kept", {-100, -150, 200, 150}, false, {}, {-100, -150, 100, 0}, -150},
      {"wide and flat: only the height grows", {-80, -10, 160, 20}, false, {}, {-80, -60, 80, 60},
       -10},
      {"ground patch beyond the sprite", {-20, -100, 40, 100}, true, {-150, 0, 300, 100},
       {-150, -110, 150, 100}, -100},
      {"ground patch inside the widened area", {-20, -100, 40, 100}, true, {-30, 0, 60, 10},
       {-60, -110, 60, 10}, -100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IsoObject* o = add(3, 5.0f, 7.0f);
    auto* sprite = new test::QuadLeaf(c.sprite.w, c.sprite.h);
    sprite->setXY(c.sprite.x, c.sprite.y);
    o->setSprite(sprite);
    if (c.withGround) {
      auto* patch = new test::QuadLeaf(c.ground.w, c.ground.h);
      patch->setXY(c.ground.x, c.ground.y);
      o->setGroundObject(patch);
    }
    Rect r;
    o->getBounds(&r);
    EXPECT_FLOAT_EQ(r.left, c.bounds.left);
    EXPECT_FLOAT_EQ(r.top, c.bounds.top);
    EXPECT_FLOAT_EQ(r.right, c.bounds.right);
    EXPECT_FLOAT_EQ(r.bottom, c.bounds.bottom);
    EXPECT_FLOAT_EQ(o->getBoundsTop(), c.top);
  }
  // Without a sprite the bounds stay as they were set.
  IsoObject* bare = add(3, 1.0f, 1.0f);
  // Without a sprite, updateBounds keeps these bounds, and their top is also the bounds top.
  bare->setBounds(Rect(-1, -2, 3, 4));
  bare->updateBounds();
  Rect r;
  bare->getBounds(&r);
  EXPECT_FLOAT_EQ(r.right, 3.0f);
  EXPECT_FLOAT_EQ(bare->getBoundsTop(), -2.0f);
  // The objects go before the Stage is destroyed.
  objects.clear();
  Stage::destroyInstance();
}

}  // namespace
}  // namespace ostrel
