// The touch view as guest code: touches delivered through the frame loop's input path, read back
// as the engine's touch manager reads them (getTouchCount, getTouchWithId::::), and a pinch that
// travels from the host's input queue through the view and the touch manager to a drag handler.
#include <gtest/gtest.h>

#include <vector>

#include "common/ostrel/gui/drag_handler.h"
#include "common/ostrel/touch_manager.h"
#include "tests/guest/view_guest.h"

namespace guest::engine {
namespace {

using guestkit::GuestRect;
using guestkit::Send;
using test::ViewGuest;
using u32 = uint32_t;

constexpr u32 kBegan = emu2::InputEvent::kTouchBegan;
constexpr u32 kMoved = emu2::InputEvent::kTouchMoved;
constexpr u32 kEnded = emu2::InputEvent::kTouchEnded;
constexpr u32 kCancelled = emu2::InputEvent::kTouchCancelled;

struct Seen {
  int32_t x, y, id;
  bool operator==(const Seen&) const = default;
};

// A touch view shown and animating, fed through a frame loop: each Frame() delivers the queued
// host events to the view and fires its display link once.
class TouchViewTest : public testing::Test {
 protected:
  TouchViewTest() {
    view_ = v_.MakeView(kTouchView, GuestRect{0, 0, 480, 320});
    Send<void>(v_.cpu(), view_, "startAnimation");
  }

  void Touch(u32 kind, u32 finger, float x, float y) { v_.backend().Touch(kind, finger, x, y); }
  void Frame() { loop_.RunFrame(); }

  // One poll as the touch manager makes it.
  std::vector<Seen> Poll() {
    std::vector<Seen> out;
    const int32_t n = Send<int32_t>(v_.cpu(), view_, "getTouchCount");
    for (int32_t i = 0; i < n; ++i) out.push_back(At(i));
    return out;
  }
  Seen At(int32_t index) {
    const u32 words = v_.g().emulator().heap().Allocate(16);
    for (u32 k = 0; k < 3; ++k) emu2::StoreU32(v_.g().mem(), words + 4 * k, 0xEEEEu);
    Send<void>(v_.cpu(), view_, "getTouchWithId::::", index, words, words + 4, words + 8);
    auto word = [&](u32 k) { return static_cast<int32_t>(emu2::LoadU32(v_.g().mem(), words + k)); };
    return Seen{word(0), word(4), word(8)};
  }

  ViewGuest v_;
  u32 view_ = 0;
  emu2::FrameLoop loop_ = v_.MakeLoop();
};

TEST_F(TouchViewTest, TheViewTakesTouchesAndRecordsWholePoints) {
  ASSERT_NE(view_, 0u);
  EXPECT_EQ(emu2::UIKitStateOf(v_.emulator()).touch_target_view, view_);
  Touch(kBegan, 1, 100.7f, 50.2f);
  Touch(kBegan, 2, 0.9f, 319.99f);
  Frame();
  EXPECT_EQ(Poll(), (std::vector<Seen>{{100, 50, 0}, {0, 319, 1}}));
  // getTouch::: reads the same entries without the id.
  const u32 words = v_.g().emulator().heap().Allocate(8);
  Send<void>(v_.cpu(), view_, "getTouch:::", int32_t{1}, words, words + 4);
  EXPECT_EQ(emu2::LoadU32(v_.g().mem(), words), 0u);
  EXPECT_EQ(emu2::LoadU32(v_.g().mem(), words + 4), 319u);
}

TEST_F(TouchViewTest, IndexesOutsideTheRecordedTouchesGiveIdMinusOne) {
  Touch(kBegan, 1, 10, 20);
  Frame();
  ASSERT_EQ(Poll().size(), 1u);
  for (int32_t index : {1, 7, 8, -1, 1000000}) EXPECT_EQ(At(index), (Seen{0, 0, -1})) << index;
}

TEST_F(TouchViewTest, EightFingersRecordSevenAndTheEighthChangesNothing) {
  for (u32 f = 0; f < 8; ++f) Touch(kBegan, 10 + f, 10.0f * static_cast<float>(f), 5);
  Frame();
  std::vector<Seen> seven;
  for (int32_t f = 0; f < 7; ++f) seven.push_back({10 * f, 5, f});
  EXPECT_EQ(Poll(), seven);
  Touch(kMoved, 17, 300, 300);
  Touch(kEnded, 17, 300, 300);
  Frame();
  EXPECT_EQ(Poll(), seven);
}

TEST_F(TouchViewTest, EndedTouchesLeaveAndTheOthersKeepTheirIdsAndOrder) {
  Touch(kBegan, 1, 1, 1);
  Touch(kBegan, 2, 2, 2);
  Touch(kBegan, 3, 3, 3);
  Frame();
  ASSERT_EQ(Poll().size(), 3u);
  Touch(kEnded, 2, 2, 2);
  Touch(kMoved, 3, 30, 31);
  Frame();
  EXPECT_EQ(Poll(), (std::vector<Seen>{{1, 1, 0}, {30, 31, 2}}));
  // A new finger takes the lowest free id; an end of a touch never recorded changes nothing.
  Touch(kBegan, 4, 4, 4);
  Touch(kEnded, 99, 0, 0);
  Frame();
  EXPECT_EQ(Poll(), (std::vector<Seen>{{1, 1, 0}, {30, 31, 2}, {4, 4, 1}}));
  // A cancelled event with one touch in its set forgets them all.
  Touch(kCancelled, 1, 1, 1);
  Frame();
  EXPECT_TRUE(Poll().empty());
}

TEST_F(TouchViewTest, AQuickTapIsReportedByOnePoll) {
  Touch(kBegan, 5, 40, 60);
  Touch(kEnded, 5, 40, 60);
  Frame();
  EXPECT_EQ(Poll(), (std::vector<Seen>{{40, 60, 0}}));
  EXPECT_TRUE(Poll().empty());
  // Its id is free again for the next finger.
  Touch(kBegan, 6, 1, 2);
  Frame();
  EXPECT_EQ(Poll(), (std::vector<Seen>{{1, 2, 0}}));
}

// The drag handler as one of the touch manager's listeners.
class DragListener : public ostrel::IInputListener {
 public:
  explicit DragListener(ostrel::DragHandler& handler) : m_handler(handler) {}
  bool touchBegan(const ostrel::Touch& t) override { return m_handler.touchBegan(t); }
  bool touchMoved(const ostrel::Touch& t) override { return m_handler.touchMoved(t); }
  bool touchEnded(const ostrel::Touch& t) override { return m_handler.touchEnded(t); }
  void touchCancelled(int32_t id) override { m_handler.releaseTouch(id); }
  bool zoomBy(float scale, float x, float y) override {
    m_handler.zoomBy(scale, x, y);
    zoomed = m_handler.getZoom();
    return true;
  }
  float zoomed = 0;  // the zoom right after the latest zoomBy

 private:
  ostrel::DragHandler& m_handler;
};

TEST_F(TouchViewTest, APinchThroughTheViewZoomsTheDragHandler) {
  ostrel::DragHandler handler;
  handler.setDimensions(0, 0, 960, 640, 4000, 4000);
  handler.setMaxZoom(2.0f);
  handler.setPositionAndZoom(2000, 2000, 1.0f);
  handler.update(0.016f);
  DragListener listener(handler);
  ViewTouchSource source;
  ostrel::TouchManager touches(&source);
  touches.addListener(&listener);
  std::vector<std::vector<ostrel::Touch>> polled;
  // The display link's update polls the view, as the game's frame does.
  test::g_on_update = [&] {
    source.attach(v_.cpu(), view_);
    touches.update();
    handler.update(0.016f);
    std::vector<ostrel::Touch> now;
    for (int32_t s = 0; s < ostrel::TouchManager::kMaxTouches; ++s)
      if (touches.getTouch(s).id != -1) now.push_back(touches.getTouch(s));
    polled.push_back(now);
  };

  Touch(kBegan, 101, 50, 100);
  Touch(kBegan, 102, 150, 100);
  Frame();
  Touch(kMoved, 101, 25, 100);
  Touch(kMoved, 102, 175, 100);
  Frame();
  ASSERT_EQ(polled.size(), 2u);
  // Small ids, positions in pixels (points x the scale of 2).
  ASSERT_EQ(polled[0].size(), 2u);
  EXPECT_EQ(polled[0][0].id, 0);
  EXPECT_EQ(polled[0][1].id, 1);
  EXPECT_EQ(polled[0][0].x, 100);
  EXPECT_EQ(polled[0][1].x, 300);
  EXPECT_EQ(polled[1][1].x, 350);
  EXPECT_TRUE(touches.isPinching());
  EXPECT_TRUE(handler.isPinching());
  EXPECT_FLOAT_EQ(handler.getZoom(), 1.5f);

  Touch(kEnded, 101, 25, 100);
  Touch(kEnded, 102, 175, 100);
  Frame();
  EXPECT_EQ(touches.getActiveTouchCount(), 0);
  test::g_on_update = nullptr;
}

// A desktop's wheel step, queued on the host's input, travels through the frame loop, the
// view's zoomBy:atTouch: and the touch manager's poll to the same drag handler, and zooms it as
// the pinch above does: the same zoom and the same position for the same ratio about the same
// point. Steps in the same frame multiply; steps past the limit stop at the pinch's overshoot
// room and spring back to the limit, as after a pinch.
TEST_F(TouchViewTest, AWheelStepThroughTheViewZoomsTheDragHandlerAsThePinchDoes) {
  ostrel::DragHandler handler;
  handler.setDimensions(0, 0, 960, 640, 4000, 4000);
  handler.setMaxZoom(2.0f);
  handler.setPositionAndZoom(2000, 2000, 1.0f);
  handler.update(0.016f);
  DragListener listener(handler);
  ViewTouchSource source;
  ostrel::TouchManager touches(&source);
  touches.addListener(&listener);
  test::g_on_update = [&] {
    source.attach(v_.cpu(), view_);
    touches.update();
    handler.update(0.016f);
  };

  // The pinch of the test above: fingers about (100, 100) points spread by 1.5.
  v_.backend().Zoom(100, 100, 1.5f);
  Frame();
  EXPECT_FLOAT_EQ(handler.getZoom(), 1.5f);
  // The world point under (200, 200) pixels stays there: 2000 + (200 - 480) x (1 - 1 / 1.5).
  EXPECT_FLOAT_EQ(handler.getX(), 2000.0f + (200.0f - 480.0f) * (1.0f - 1.0f / 1.5f));
  EXPECT_FLOAT_EQ(handler.getY(), 2000.0f + (200.0f - 320.0f) * (1.0f - 1.0f / 1.5f));

  Frame();  // nothing new: nothing changes
  EXPECT_FLOAT_EQ(handler.getZoom(), 1.5f);

  for (int i = 0; i < 10; ++i) v_.backend().Zoom(240, 160, 1.125f);
  Frame();
  EXPECT_FLOAT_EQ(listener.zoomed, 2.6f) << "1.5 x 1.125^10, held at the room of 2 x 1.3";
  EXPECT_LT(handler.getZoom(), 2.6f) << "springing back";
  for (int i = 0; i < 400 && handler.getZoom() != 2.0f; ++i) Frame();
  EXPECT_EQ(handler.getZoom(), 2.0f);
  test::g_on_update = nullptr;
}

}  // namespace
}  // namespace guest::engine
