// The touch view's record of fingers as the engine's touch manager polls it.
#include <gtest/gtest.h>

#include <vector>

#include "common/ostrel/touch_manager.h"
#include "src/ios/engine/touch_view_source.h"

namespace guest_engine {
namespace {

struct Seen {
  int32_t x, y, id;
  bool operator==(const Seen&) const = default;
};

// Reads every touch in index order, the same way the touch manager walks the source on each
// update.
std::vector<Seen> poll(TouchViewSource& source) {
  std::vector<Seen> out;
  const int32_t n = source.getTouchCount();
  for (int32_t i = 0; i < n; ++i) {
    Seen s{};
    source.getTouch(i, &s.x, &s.y, &s.id);
    out.push_back(s);
  }
  return out;
}

TEST(TouchViewSource, FingersGetSmallIdsThatStayUntilTheyLift) {
  TouchViewSource source;
  // The ids passed in are opaque keys. The source hands out its own small ids instead, starting at
  // 0.
  source.began(0x10000, 10, 20);
  source.began(0x20000, 30, 40);
  EXPECT_EQ(poll(source), (std::vector<Seen>{{10, 20, 0}, {30, 40, 1}}));
  // Positions are rounded to the nearest integer: 35.6 becomes 36 and 44.4 becomes 44.
  source.moved(0x20000, 35.6f, 44.4f);
  // Lifting the first finger frees id 0. The second finger keeps id 1, so the ids reported need
  // not be contiguous.
  source.ended(0x10000);
  EXPECT_EQ(poll(source), (std::vector<Seen>{{36, 44, 1}}));  // the second keeps its id
  source.began(0x30000, 1, 2);                                // a new finger takes the free 0
  EXPECT_EQ(poll(source), (std::vector<Seen>{{1, 2, 0}, {36, 44, 1}}));
  source.began(0x30000, 5, 6);  // a repeated began is a move
  EXPECT_EQ(poll(source), (std::vector<Seen>{{5, 6, 0}, {36, 44, 1}}));
}

TEST(TouchViewSource, ATapBetweenTwoPollsIsSeenOnce) {
  TouchViewSource source;
  source.began(0x10000, 10, 20);
  // The finger begins and lifts before any poll. It is still reported once, at its began position,
  // and dropped after that poll.
  source.ended(0x10000);
  EXPECT_EQ(poll(source), (std::vector<Seen>{{10, 20, 0}}));
  EXPECT_TRUE(poll(source).empty());
  // Unknown touches, moves after the end and a ninth finger change nothing.
  source.moved(0x10000, 1, 1);
  source.ended(0x99);
  // Nine fingers with keys 0x1000 through 0x9000 and x positions 0 through 8. Only eight are
  // reported, with ids 0 through 7, so the ninth is ignored.
  for (uint32_t i = 0; i < 9; ++i) source.began(0x1000 * (i + 1), static_cast<float>(i), 0);
  const std::vector<Seen> all = poll(source);
  ASSERT_EQ(all.size(), 8u);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(all[static_cast<size_t>(i)].id, i);
}

TEST(TouchViewSource, GettersCheckTheirIndex) {
  TouchViewSource source;
  source.began(0x10000, 1e30f, -1e30f);  // far-off positions saturate
  ASSERT_EQ(source.getTouchCount(), 1);
  Seen s{7, 7, 7};
  source.getTouch(0, &s.x, &s.y, &s.id);
  // Both positions clamp to one million, one positive and one negative. The id is 0 because this
  // is the only finger.
  EXPECT_EQ(s, (Seen{1000000, -1000000, 0}));
  // Any index outside 0 to count minus one, negative or very large, overwrites the outputs with 0,
  // 0 and id -1 instead of leaving the earlier 7s.
  for (int32_t index : {-1, 1, 8, 1 << 30}) {
    source.getTouch(index, &s.x, &s.y, &s.id);
    EXPECT_EQ(s, (Seen{0, 0, -1})) << index;
  }
}

TEST(TouchViewSource, TheTouchManagerTurnsItIntoBeganMovedEnded) {
  struct Recorder : ostrel::IInputListener {
    bool touchBegan(const ostrel::Touch& t) override { return note('b', t); }
    bool touchMoved(const ostrel::Touch& t) override { return note('m', t); }
    bool touchEnded(const ostrel::Touch& t) override { return note('e', t); }
    void touchCancelled(int32_t) override {}
    bool note(char c, const ostrel::Touch& t) {
      events.push_back(c);
      ids.push_back(t.id);
      return true;
    }
    std::string events;
    std::vector<int32_t> ids;
  } recorder;
  TouchViewSource source;
  // The clock lambda always answers 0, so time plays no part in which events the manager reports.
  ostrel::TouchManager manager(&source, [] { return 0.0; });
  manager.addListener(&recorder);
  source.began(0xABC000, 10, 10);
  manager.update();
  source.moved(0xABC000, 20, 10);
  manager.update();
  source.ended(0xABC000);
  manager.update();
  EXPECT_EQ(recorder.events, "bme");
  // The same id, 0, reaches the listener on all three events for the finger.
  EXPECT_EQ(recorder.ids, (std::vector<int32_t>{0, 0, 0}));
}

}  // namespace
}  // namespace guest_engine
