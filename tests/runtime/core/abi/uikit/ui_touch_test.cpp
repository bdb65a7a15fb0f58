// The touch, touch-set and event objects (their layouts and the operations the frame loop uses)
// and the handlers that answer the guest's touch code about them.
#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <vector>

#include "runtime/core/abi/uikit/touch_objects.h"
#include "tests/runtime/core/abi/uikit/ui_view_test_support.h"

namespace view_test {
namespace {

using emu2::GuestPoint;

// EnumerateAll reads this record's word at offset 4 as the items pointer and its word at offset 8
// as the mutation pointer. The mutation pointer must point 16 bytes into the record itself.
constexpr u32 kState = test_support::kScratch;           // a 32-byte enumeration state record
// It is 256 bytes past the state record, so the 32-byte state never overlaps the items written
// here.
constexpr u32 kBuffer = test_support::kScratch + 0x100;  // the guest's item buffer
constexpr const char* kEnumerate = "countByEnumeratingWithState:objects:count:";

// Adds helpers that build filled touch sets and drive the enumeration handler the way guest code
// does.
class TouchHandlers : public ViewFixture {
 protected:
  // A set of n new touches, touch i at (i, 100 + i).
  u32 SetOf(u32 n, std::vector<u32>* touches = nullptr) {
    // Touch i is placed at x = i, y = 100 + i, so touches can be told apart by location; for
    // example, touch 1 is at (1, 101).
    std::vector<u32> made;
    for (u32 i = 0; i < n; ++i) {
      made.push_back(emu2::NewTouchObject(g_.emulator()));
      emu2::SetTouchLocation(g_.mem(), made.back(),
                             GuestPoint{static_cast<float>(i), 100.0f + static_cast<float>(i)});
    }
    // The set is made only after every touch exists. Tests read its count word at offset 4 and its
    // touches from offset 8.
    const u32 set = emu2::NewTouchSet(g_.emulator());
    emu2::FillTouchSet(g_.mem(), set, made);
    if (touches) *touches = made;
    return set;
  }
  // The length is the fifth argument word, so it goes on the guest stack; the state goes in r2 and
  // the buffer in r3.
  u32 Enumerate(u32 set, u32 state, u32 buffer, u32 length) {
    return SendWithStack(set, kEnumerate, state, buffer, {length});
  }
  // A guest fast-enumeration loop: batches until the answer is 0; the items each batch reads
  // through the state's items pointer.
  std::vector<u32> EnumerateAll(u32 set, u32 length, std::vector<u32>* batches) {
    // A zeroed state record is what makes the handler start from the first touch.
    g_.Words(kState, {0, 0, 0, 0, 0, 0, 0, 0});
    std::vector<u32> items;
    // The cap of 64 batches turns a handler that never answers 0 into a failure instead of a hang.
    // The largest case needs 15 calls: 14 batches of one, then the 0.
    for (int guard = 0; guard < 64; ++guard) {
      const u32 n = Enumerate(set, kState, kBuffer, length);
      // The final 0 ends the loop and is not recorded as a batch.
      if (n == 0) break;
      batches->push_back(n);
      EXPECT_EQ(Word(kState + 8), kState + 16) << "the mutation word lies in the state record";
      // Items are read through the pointer the handler left in the state, not from kBuffer, so
      // this works wherever the handler points it.
      const u32 items_at = Word(kState + 4);
      for (u32 i = 0; i < n; ++i) items.push_back(Word(items_at + 4 * i));
    }
    return items;
  }
};

// The delivery objects are one event, one all-touches set and a ring of 16 further sets. Each ring
// set is distinct, empty and at least 64 bytes. A second ensure call keeps the same event and
// all-touches set.
TEST_F(TouchHandlers, DeliveryObjectsHaveTheirClassesAndSizesAndTheRingCycles) {
  emu2::UIKitState& state = uikit();
  ASSERT_TRUE(emu2::EnsureTouchDeliveryObjects(g_.emulator(), state));
  const u32 event = state.event_object;
  const u32 all = state.all_touches;
  EXPECT_EQ(ClassNameOf(event), "_emu2_UIEvent");
  EXPECT_GE(g_.emulator().heap().granule_record(event).size, 16u);
  EXPECT_EQ(ClassNameOf(all), "_emu2_UITouchSet");
  // Collecting the ring into a std::set removes duplicates, so a size of 16 proves 16 distinct
  // sets.
  std::set<u32> ring(std::begin(state.touch_sets), std::end(state.touch_sets));
  EXPECT_EQ(ring.size(), 16u);
  EXPECT_EQ(ring.count(all), 0u);
  for (u32 set : ring) {
    EXPECT_EQ(ClassNameOf(set), "_emu2_UITouchSet");
    EXPECT_GE(g_.emulator().heap().granule_record(set).size, 64u);
    EXPECT_EQ(Word(set + 4), 0u);
  }
  // A second call makes nothing new.
  ASSERT_TRUE(emu2::EnsureTouchDeliveryObjects(g_.emulator(), state));
  EXPECT_EQ(state.event_object, event);
  EXPECT_EQ(state.all_touches, all);

  std::vector<u32> taken;
  // The first 16 takes must be exactly the ring's sets, and the 17th repeats the first.
  for (int i = 0; i < 17; ++i) taken.push_back(emu2::TakeRingTouchSet(state));
  EXPECT_EQ(std::set<u32>(taken.begin(), taken.end() - 1), ring);
  EXPECT_EQ(taken[16], taken[0]) << "the ring wraps after 16";

  const u32 touch = emu2::NewTouchObject(g_.emulator());
  EXPECT_EQ(ClassNameOf(touch), "_emu2_UITouch");
  EXPECT_GE(g_.emulator().heap().granule_record(touch).size, 64u);
  emu2::SetTouchLocation(g_.mem(), touch, GuestPoint{12.5f, -3.0f});
  // The location is stored as two floats: x at offset 4 and y at offset 8.
  EXPECT_EQ(Word(touch + 4), std::bit_cast<u32>(12.5f));
  EXPECT_EQ(Word(touch + 8), std::bit_cast<u32>(-3.0f));
}

// Filling 15 touches keeps only the first 14, in order, and the count word reads 14. When that
// word is then overwritten with 0x7FFFFFFF, both count and enumeration still yield 14, so the
// handlers clamp the stored count.
TEST_F(TouchHandlers, SetsHoldFourteenTouchesAndADamagedCountReadsAsFourteen) {
  std::vector<u32> touches;
  const u32 set = SetOf(15, &touches);
  EXPECT_EQ(Word(set + 4), 14u);
  EXPECT_EQ(Send(set, "count"), 14u);
  for (u32 i = 0; i < 14; ++i) EXPECT_EQ(Word(set + 8 + 4 * i), touches[i]);

  emu2::StoreU32(g_.mem(), set + 4, 0x7FFFFFFF);
  EXPECT_EQ(Send(set, "count"), 14u);
  std::vector<u32> batches;
  EXPECT_EQ(EnumerateAll(set, 100, &batches).size(), 14u);
}

// anyObject answers the first stored touch. An empty set answers 0 for both count and anyObject.
TEST_F(TouchHandlers, CountAndAnyObject) {
  std::vector<u32> touches;
  const u32 three = SetOf(3, &touches);
  EXPECT_EQ(Send(three, "count"), 3u);
  EXPECT_EQ(Send(three, "anyObject"), touches[0]);
  const u32 empty = SetOf(0);
  EXPECT_EQ(Send(empty, "count"), 0u);
  EXPECT_EQ(Send(empty, "anyObject"), 0u);
}

// Each batch is the smaller of the touches left and the buffer length; for example, 14 touches
// with a 4-word buffer give 4, 4, 4, 2, then 0. A zero-length buffer or an empty set gives no
// batches.
TEST_F(TouchHandlers, EnumerationDeliversEveryTouchOnceWhateverTheBufferSize) {
  struct Case {
    u32 touches;
    u32 buffer;
    std::vector<u32> batches;
  };
  const Case cases[] = {
      {1, 16, {1}},
      {14, 16, {14}},
      {14, 4, {4, 4, 4, 2}},
      {14, 1, std::vector<u32>(14, 1)},
      {5, 5, {5}},
      {0, 16, {}},
      {3, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.touches << " touches, buffer " << c.buffer);
    std::vector<u32> touches;
    const u32 set = SetOf(c.touches, &touches);
    std::vector<u32> batches;
    const std::vector<u32> items = EnumerateAll(set, c.buffer, &batches);
    EXPECT_EQ(batches, c.batches);
    // With a zero-length buffer nothing is delivered, so there are no items to compare.
    if (c.buffer != 0) {
      EXPECT_EQ(items, touches) << "every touch, once, in order";
    }
  }
}

// A null state or a null buffer answers 0 without writing. The zero in state word 0 and the
// 0xAAAAAAAA sentinel in the buffer show that nothing changed.
TEST_F(TouchHandlers, EnumerationWithoutStateOrBufferAnswersZero) {
  const u32 set = SetOf(2);
  g_.Words(kState, {0, 0, 0});
  g_.Words(kBuffer, {0xAAAAAAAA});
  EXPECT_EQ(Enumerate(set, 0, kBuffer, 16), 0u);
  EXPECT_EQ(Enumerate(set, kState, 0, 16), 0u);
  EXPECT_EQ(Word(kState), 0u);
  EXPECT_EQ(Word(kBuffer), 0xAAAAAAAAu);
  // A buffer at the very end of guest memory takes only what fits.
  EXPECT_EQ(Enumerate(set, kState, 0xFFFFFFFCu, 16), 1u);
  // The state is not reset between these calls, so the second call hands out the second touch and
  // the third finds both delivered.
  EXPECT_EQ(Enumerate(set, kState, 0xFFFFFFFCu, 16), 1u);
  EXPECT_EQ(Enumerate(set, kState, 0xFFFFFFFCu, 16), 0u);
}

// Sent through the struct-return path, both selectors write the touch's current point into the
// buffer and answer the buffer's address in r0. The view argument is ignored, and the third
// sentinel word proves that only 8 bytes are written.
TEST_F(TouchHandlers, LocationGoesToTheStructReturnBufferWhateverTheView) {
  std::vector<u32> touches;
  SetOf(2, &touches);
  const u32 touch = touches[1];  // at (1, 101)
  for (const char* selector : {"locationInView:", "previousLocationInView:"}) {
    for (u32 view : {0u, 0x1234u}) {
      SCOPED_TRACE(selector);
      g_.Words(kBuffer, {0xAAAAAAAA, 0xAAAAAAAA, 0xBBBBBBBB});
      EXPECT_EQ(armv7re::Lo(g_.SendStret(kBuffer, touch, selector, view)), kBuffer);
      EXPECT_EQ(Word(kBuffer), std::bit_cast<u32>(1.0f));
      EXPECT_EQ(Word(kBuffer + 4), std::bit_cast<u32>(101.0f));
      EXPECT_EQ(Word(kBuffer + 8), 0xBBBBBBBBu) << "only the point is written";
    }
  }
  // Through an ordinary send there is no buffer: nothing is written, r0 stays the receiver.
  EXPECT_EQ(Send(touch, "locationInView:"), touch);
}

// A touch reports phase 0, tapCount 1 and a zero timestamp. Its view is 0 until a GL view becomes
// the touch target. An event answers allTouches only once the delivery objects exist.
TEST_F(TouchHandlers, TouchAndEventAnswers) {
  std::vector<u32> touches;
  SetOf(1, &touches);
  const u32 touch = touches[0];
  EXPECT_EQ(Send(touch, "phase"), 0u);
  EXPECT_EQ(Send(touch, "tapCount"), 1u);
  // r1 is preset to a nonzero value so that a handler leaving it untouched fails the check.
  g_.cpu().r[1] = 0xDEAD;
  EXPECT_EQ(g_.Send(touch, "timestamp"), 0u) << "both result words 0";
  EXPECT_EQ(Send(touch, "view"), 0u);

  const u32 gl_view = New(GuestClass("EAGLView"));
  // Asking an EAGL view for its layer makes it the touch target, which view then reports.
  Send(gl_view, "layer");
  EXPECT_EQ(Send(touch, "view"), gl_view);

  emu2::UIKitState& state = uikit();
  const u32 event = emu2::NewEventObject(g_.emulator());
  EXPECT_EQ(Send(event, "allTouches"), 0u) << "before the first touch";
  ASSERT_TRUE(emu2::EnsureTouchDeliveryObjects(g_.emulator(), state));
  EXPECT_EQ(Send(state.event_object, "allTouches"), state.all_touches);
  // touchesForView: answers the all-touches set for the GL view, the same as allTouches.
  EXPECT_EQ(Send(state.event_object, "touchesForView:", gl_view), state.all_touches);
}

}  // namespace
}  // namespace view_test
