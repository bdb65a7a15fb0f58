#include "common/ostrel/touch_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostrel {
namespace {

// The fingers the next update sees, as the touch view would report them.
struct Finger {
  int32_t x, y, id;
};

// A zoom the next update sees (a mouse wheel's), as the touch view would report it.
struct Zoom {
  float scale;
  int32_t x, y;
};

class ScriptedTouchSource : public TouchSource {
 public:
  std::vector<Finger> fingers;
  std::vector<Zoom> zooms;  // taken one per poll
  int32_t getTouchCount() override { return static_cast<int32_t>(fingers.size()); }
  bool takeZoom(float* scale, int32_t* x, int32_t* y) override {
    if (zooms.empty()) return false;
    *scale = zooms.front().scale;
    *x = zooms.front().x;
    *y = zooms.front().y;
    zooms.erase(zooms.begin());
    return true;
  }
  void getTouch(int32_t index, int32_t* x, int32_t* y, int32_t* id) override {
    const Finger& f = fingers.at(static_cast<size_t>(index));
    *x = f.x;
    *y = f.y;
    *id = f.id;
  }
};

// Records every call as "<name> <event> <id> <x>,<y>" in one log shared by all listeners, and
// takes the events whose kinds it is told to take.
class RecordingListener : public IInputListener {
 public:
  RecordingListener(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}
  bool takeBegan = false, takeMoved = false, takeEnded = false, takeZoom = false;

  bool touchBegan(const Touch& t) override { return record("began", t, takeBegan); }
  bool touchMoved(const Touch& t) override { return record("moved", t, takeMoved); }
  bool touchEnded(const Touch& t) override { return record("ended", t, takeEnded); }
  void touchCancelled(int32_t id) override {
    log_->push_back(name_ + " cancelled " + std::to_string(id));
  }
  bool zoomBy(float scale, float x, float y) override {
    log_->push_back(name_ + " zoom " + std::to_string(scale).substr(0, 5) + " " +
                    std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
    return takeZoom;
  }

 private:
  bool record(const char* what, const Touch& t, bool take) {
    log_->push_back(name_ + " " + what + " " + std::to_string(t.id) + " " +
                    std::to_string(static_cast<int>(t.x)) + "," +
                    std::to_string(static_cast<int>(t.y)));
    return take;
  }
  std::string name_;
  std::vector<std::string>* log_;
};

class TouchManagerTest : public ::testing::Test {
 protected:
  TouchManagerTest() : manager_(&source_, [this] { return clock_; }) { manager_.addListener(&a_); }
  // Runs one frame with these fingers and returns what the listeners received.
  std::vector<std::string> frame(std::vector<Finger> fingers) {
    source_.fingers = std::move(fingers);
    clock_ += 1.0;
    log_.clear();
    manager_.update();
    return log_;
  }
  const Touch* slotWithId(int32_t id) {
    for (int32_t i = 0; i < TouchManager::kMaxTouches; ++i) {
      if (manager_.getTouch(i).id == id) return &manager_.getTouch(i);
    }
    return nullptr;
  }

  ScriptedTouchSource source_;
  double clock_ = 100.0;
  std::vector<std::string> log_;
  RecordingListener a_{"A", &log_};
  TouchManager manager_;
};

using Log = std::vector<std::string>;

TEST_F(TouchManagerTest, OneFingerBeginsMovesRestsAndLifts) {
  EXPECT_EQ(frame({{10, 20, 7}}), (Log{"A began 7 10,20"}));
  const Touch* t = slotWithId(7);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->state, Touch::kBegan);
  EXPECT_EQ(t->beginTime, 101000);
  EXPECT_EQ(manager_.getActiveTouchCount(), 1);

  // The first frame after began turns the touch into a move, also without motion.
  EXPECT_EQ(frame({{10, 20, 7}}), Log{});
  EXPECT_EQ(t->state, Touch::kMoved);
  EXPECT_EQ(t->moveTime, 102000);

  EXPECT_EQ(frame({{15, 20, 7}}), (Log{"A moved 7 15,20"}));
  // A touch that moved once and then rests is delivered once more (the comparison is with the
  // position before the latest), then no more.
  EXPECT_EQ(frame({{15, 20, 7}}), (Log{"A moved 7 15,20"}));
  EXPECT_EQ(t->prevX, 15.0f);
  EXPECT_EQ(frame({{15, 20, 7}}), Log{});
  EXPECT_EQ(t->startX, 10.0f);
  EXPECT_EQ(t->moveTime, 102000) << "the first move time is kept";

  // The lift is delivered in the first frame without the finger; the record stays readable
  // as ended until the next frame frees it.
  EXPECT_EQ(frame({}), (Log{"A ended 7 15,20"}));
  EXPECT_EQ(t->state, Touch::kEnded);
  EXPECT_EQ(t->endTime, 106000);
  EXPECT_EQ(manager_.getActiveTouchCount(), 0);
  EXPECT_EQ(frame({}), Log{});
  EXPECT_EQ(t->state, Touch::kFree);
  EXPECT_EQ(t->id, -1);
  EXPECT_EQ(t->x, -1.0f);
}

TEST_F(TouchManagerTest, NinthFingerWaitsUntilASlotIsFree) {
  std::vector<Finger> fingers;
  for (int32_t i = 0; i < 9; ++i) fingers.push_back({i, i, 100 + i});
  Log log = frame(fingers);
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log.back(), "A began 107 7,7");
  EXPECT_EQ(manager_.getActiveTouchCount(), 8);
  EXPECT_EQ(slotWithId(108), nullptr);

  // Finger 103 lifts; the waiting finger 108 is now listed first. It finds no slot, and the
  // fingers listed after it are still seen: none of them is taken for lifted.
  fingers.erase(fingers.begin() + 3);
  std::rotate(fingers.begin(), fingers.end() - 1, fingers.end());
  EXPECT_EQ(frame(fingers), (Log{"A ended 103 3,3"}));
  // The ended record holds its slot for one more frame, so 108 still waits.
  EXPECT_EQ(frame(fingers), Log{});
  EXPECT_EQ(slotWithId(108), nullptr);
  EXPECT_EQ(manager_.getActiveTouchCount(), 7);
  EXPECT_EQ(frame(fingers), (Log{"A began 108 8,8"}));
  EXPECT_EQ(slotWithId(108), &manager_.getTouch(3));
  EXPECT_EQ(manager_.getActiveTouchCount(), 8);
}

TEST_F(TouchManagerTest, FingerThatVanishesBetweenPollsEndsAndItsIdCanComeBack) {
  frame({{1, 1, 5}, {2, 2, 6}});
  EXPECT_EQ(manager_.getActiveTouchCount(), 2);
  // Finger 5 disappears while 6 stays.
  EXPECT_EQ(frame({{2, 2, 6}}), (Log{"A ended 5 1,1"}));
  EXPECT_EQ(manager_.getActiveTouchCount(), 1);
  // The platform reuses id 5 at once, while the ended record still holds it: the same slot
  // begins again with the new position.
  const Touch* ended = slotWithId(5);
  EXPECT_EQ(frame({{9, 9, 5}, {2, 2, 6}}), (Log{"A began 5 9,9"}));
  EXPECT_EQ(slotWithId(5), ended);
  EXPECT_EQ(ended->state, Touch::kBegan);
  EXPECT_EQ(ended->startX, 9.0f);
  EXPECT_EQ(manager_.getActiveTouchCount(), 2);

  // Reused after its slot was freed: it takes the first free slot.
  frame({{2, 2, 6}});
  frame({{2, 2, 6}});
  EXPECT_EQ(slotWithId(5), nullptr);
  EXPECT_EQ(frame({{4, 4, 5}, {2, 2, 6}}), (Log{"A began 5 4,4"}));
  EXPECT_EQ(manager_.getActiveTouchCount(), 2);
}

TEST_F(TouchManagerTest, PinchFollowsTheFirstTwoFingers) {
  frame({{0, 0, 1}});
  EXPECT_FALSE(manager_.isPinching());
  frame({{0, 0, 1}, {5, 5, 2}, {6, 6, 3}});
  EXPECT_TRUE(manager_.isPinching());
  EXPECT_EQ(manager_.getPinchId1(), 1);
  EXPECT_EQ(manager_.getPinchId2(), 2);
  // A third finger lifting keeps the pinch.
  frame({{0, 0, 1}, {5, 5, 2}});
  EXPECT_TRUE(manager_.isPinching());
  // One of the pinch's fingers lifts: the pinch lasts while its id is still in a slot (the
  // ended record, kept for one frame), then ends.
  frame({{0, 0, 1}, {6, 6, 4}});
  EXPECT_TRUE(manager_.isPinching());
  frame({{0, 0, 1}, {6, 6, 4}});
  EXPECT_TRUE(manager_.isPinching());
  frame({{0, 0, 1}, {6, 6, 4}});
  EXPECT_FALSE(manager_.isPinching());
  // The next update starts a new pinch with the fingers now down.
  frame({{0, 0, 1}, {6, 6, 4}});
  EXPECT_TRUE(manager_.isPinching());
  EXPECT_EQ(manager_.getPinchId1(), 1);
  EXPECT_EQ(manager_.getPinchId2(), 4);
  // Down to one finger: the lift is counted after the pinch check, so the pinch ends one
  // frame later.
  frame({{0, 0, 1}});
  EXPECT_TRUE(manager_.isPinching());
  frame({{0, 0, 1}});
  EXPECT_FALSE(manager_.isPinching());
}

TEST_F(TouchManagerTest, EventsStopAtTheListenerThatTakesThem) {
  RecordingListener b("B", &log_), c("C", &log_);
  manager_.addListener(&b);
  manager_.addListener(&c);
  b.takeBegan = b.takeEnded = true;

  EXPECT_EQ(frame({{3, 4, 9}}), (Log{"A began 9 3,4", "B began 9 3,4"}));
  frame({{3, 4, 9}});
  EXPECT_EQ(frame({{5, 4, 9}}), (Log{"A moved 9 5,4", "B moved 9 5,4", "C moved 9 5,4"}));
  // The listeners after the one that takes the end are told the touch is gone.
  EXPECT_EQ(frame({}), (Log{"A ended 9 5,4", "B ended 9 5,4", "C cancelled 9"}));

  // Nobody takes it: everybody sees the end, nobody is cancelled.
  b.takeEnded = false;
  frame({{1, 1, 2}});
  EXPECT_EQ(frame({}), (Log{"A ended 2 1,1", "B ended 2 1,1", "C ended 2 1,1"}));
}

// A zoom without fingers (the wheel's) is offered after the frame's touch events, in the
// listeners' order until one takes it, once: the next frame has none unless the source has one.
TEST_F(TouchManagerTest, AZoomIsOfferedAfterTheTouchesUntilAListenerTakesIt) {
  RecordingListener b("B", &log_), c("C", &log_);
  manager_.addListener(&b);
  manager_.addListener(&c);
  b.takeZoom = true;
  source_.zooms = {{1.125f, 30, 40}};
  EXPECT_EQ(frame({{3, 4, 9}}),
            (Log{"A began 9 3,4", "B began 9 3,4", "C began 9 3,4", "A zoom 1.125 30,40",
                 "B zoom 1.125 30,40"}));
  EXPECT_EQ(frame({{3, 4, 9}}), Log{}) << "nothing new";
  b.takeZoom = false;
  source_.zooms = {{0.5f, 1, 2}};
  EXPECT_EQ(frame({{3, 4, 9}}), (Log{"A zoom 0.500 1,2", "B zoom 0.500 1,2", "C zoom 0.500 1,2"}));
  EXPECT_EQ(manager_.getActiveTouchCount(), 1);
  EXPECT_FALSE(manager_.isPinching());
}

TEST_F(TouchManagerTest, RemovingAListenerCancelsEverySlot) {
  RecordingListener b("B", &log_);
  manager_.addListener(&b);
  manager_.addListener(&a_);  // A twice: only its first occurrence goes
  frame({{1, 1, 4}});

  log_.clear();
  manager_.removeListener(&a_);
  Log expected(8, "A cancelled -1");
  expected[0] = "A cancelled 4";
  EXPECT_EQ(log_, expected);

  EXPECT_EQ(frame({{2, 1, 4}}), (Log{"B moved 4 2,1", "A moved 4 2,1"}));

  // Removing while no finger is down still cancels eight times with -1; a listener that is
  // not registered is left alone.
  frame({});
  frame({});
  log_.clear();
  manager_.removeListener(&b);
  EXPECT_EQ(log_, Log(8, "B cancelled -1"));
  log_.clear();
  manager_.removeListener(&b);
  EXPECT_TRUE(log_.empty());
}

// A listener that removes itself from its own callback (a mode leaving on a tap) neither
// crashes the delivery nor leaves a stale entry behind.
TEST_F(TouchManagerTest, ListenerMayRemoveItselfDuringDelivery) {
  struct Leaving : IInputListener {
    TouchManager* manager = nullptr;
    int32_t cancels = 0;
    bool touchBegan(const Touch&) override {
      manager->removeListener(this);
      return false;
    }
    bool touchMoved(const Touch&) override { return false; }
    bool touchEnded(const Touch&) override { return false; }
    void touchCancelled(int32_t) override { ++cancels; }
  } leaving;
  leaving.manager = &manager_;
  TouchManager& m = manager_;
  m.removeListener(&a_);
  m.addListener(&leaving);
  m.addListener(&a_);
  log_.clear();
  frame({{1, 2, 3}});
  EXPECT_EQ(leaving.cancels, 8);
  EXPECT_EQ(frame({}), (Log{"A ended 3 1,2"}));
}

TEST(TouchManagerNoSourceTest, ResetFreesEverySlotAndNegativeCountsAreNoFingers) {
  struct Broken : TouchSource {
    int32_t getTouchCount() override { return -3; }
    void getTouch(int32_t, int32_t*, int32_t*, int32_t*) override { ADD_FAILURE(); }
  } broken;
  TouchManager manager(&broken);
  manager.update();
  EXPECT_EQ(manager.getActiveTouchCount(), 0);
  TouchManager none;
  none.update();
  for (int32_t i = 0; i < TouchManager::kMaxTouches; ++i) {
    EXPECT_EQ(none.getTouch(i).state, Touch::kFree);
    EXPECT_EQ(none.getTouch(i).id, -1);
    EXPECT_EQ(none.getTouch(i).y, -1.0f);
  }
}

}  // namespace
}  // namespace ostrel
