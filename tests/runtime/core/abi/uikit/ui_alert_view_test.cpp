// UIAlertView: the stored record, the modal alert and the delegate calls it queues, with the
// host's answers scripted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/core/abi/uikit/ui_view_test_support.h"

namespace view_test {
namespace {

// Title and message travel as the send's two register arguments. Delegate, cancel title and the
// other titles are read from guest stack words, laid out the way Init below writes them.
constexpr const char* kInit = "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:";

class UIAlertViewHandlers : public ViewFixture {
 protected:
  u32 Text(const char* text) { return emu2::NewGuestString(g_.emulator(), text); }
  u32 NewAlert() { return New(Emulated("UIAlertView")); }
  // initWithTitle:... with the delegate, the cancel title and the other titles on the stack,
  // ended by nil.
  u32 Init(u32 alert, u32 title, u32 message, u32 delegate, u32 cancel, std::vector<u32> others) {
    // Stack words from kStackTop, 4 bytes apart: delegate, cancel, each other title, then a 0. For
    // example, others {A, B} fill kStackTop+0 through kStackTop+16.
    std::vector<u32> stack = {delegate, cancel};
    stack.insert(stack.end(), others.begin(), others.end());
    // The trailing 0 ends the variadic list. A 0 placed inside others ends it early, and the first
    // test relies on that.
    stack.push_back(0);
    for (size_t i = 0; i < stack.size(); ++i)
      emu2::StoreU32(g_.mem(), test_support::kStackTop + 4 * static_cast<u32>(i), stack[i]);
    return Send(alert, kInit, title, message);
  }
  u32 Imp(u32 object, const char* selector) {
    // An implementation the object does not have reads as 0.
    return g_.runtime().FindGuestImp(object, selector).value_or(0);
  }
};

TEST_F(UIAlertViewHandlers, InitStoresTheRecordAndASecondInitReplacesIt) {
  const u32 alert = NewAlert();
  const u32 delegate = New(GuestClass("FullDelegate"));
  // A string object whose text pointer is nil reads as empty.
  const u32 textless = g_.NewObject(Emulated("NSString"));
  emu2::StoreU32(g_.mem(), textless + 8, 0);
  // The list stops at its inner 0, so "after the nil" never reaches other_titles and only "A" is
  // stored.
  EXPECT_EQ(Init(alert, Text("Title"), textless, delegate, Text("Cancel"),
                 {Text("A"), 0, Text("after the nil")}),
            alert);
  std::optional<emu2::AlertRecord> record = emu2::FindAlertRecord(g_.emulator(), alert);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->title, "Title");
  EXPECT_EQ(record->message, "");
  EXPECT_EQ(record->cancel_title, "Cancel");
  EXPECT_EQ(record->other_titles, std::vector<std::string>{"A"});
  EXPECT_EQ(record->delegate, delegate);

  // A second init on the same object with nil title, delegate and cancel: every field is replaced,
  // and nothing from the first record survives.
  Init(alert, 0, Text("Again"), 0, 0, {Text("X"), Text("Y"), Text("Z")});
  record = emu2::FindAlertRecord(g_.emulator(), alert);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->title, "");
  EXPECT_EQ(record->message, "Again");
  EXPECT_EQ(record->cancel_title, "");
  EXPECT_EQ(record->other_titles, (std::vector<std::string>{"X", "Y", "Z"}));
  EXPECT_EQ(record->delegate, 0u);
}

TEST_F(UIAlertViewHandlers, AListWithoutItsNilStopsAtSixtyFourTitles) {
  const u32 alert = NewAlert();
  const u32 title = Text("T");
  // 100 non-nil words and no terminator: reading stops at 64 other titles rather than running on
  // through the stack.
  for (u32 i = 0; i < 100; ++i) emu2::StoreU32(g_.mem(), test_support::kStackTop + 4 * i, title);
  Send(alert, kInit, title, title);
  std::optional<emu2::AlertRecord> record = emu2::FindAlertRecord(g_.emulator(), alert);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->other_titles.size(), 64u);
}

TEST_F(UIAlertViewHandlers, ShowReportsTheTappedButtonToTheDelegateAfterTheHandler) {
  const u32 alert = NewAlert();
  const u32 delegate = New(GuestClass("FullDelegate"));
  Init(alert, Text("Attack?"), Text("Really"), delegate, 0, {Text("A"), Text("B")});
  host_.alert_answers = {1};  // B: there is no cancel button

  // show returns 0 and hands the alert to the host. The delegate methods are not run here; they
  // are queued, and TakePending drains them.
  EXPECT_EQ(Send(alert, "show"), 0u);
  ASSERT_EQ(host_.alerts.size(), 1u);
  EXPECT_EQ(host_.alerts[0].title, "Attack?");
  EXPECT_EQ(host_.alerts[0].message, "Really");
  EXPECT_EQ(host_.alerts[0].cancel_title, "");
  EXPECT_EQ(host_.alerts[0].other_titles, (std::vector<std::string>{"A", "B"}));

  const std::vector<emu2::PendingCall> calls = TakePending();
  ASSERT_EQ(calls.size(), 2u);
  // The clicked call comes first and didDismiss second, each with delegate, selector, alert and
  // the button index as its four arguments.
  const char* selectors[] = {"alertView:clickedButtonAtIndex:",
                             "alertView:didDismissWithButtonIndex:"};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(selectors[i]);
    EXPECT_EQ(calls[i].entry, Imp(delegate, selectors[i]));
    EXPECT_EQ(calls[i].argc, 4);
    EXPECT_EQ(calls[i].args[0], delegate);
    EXPECT_EQ(calls[i].args[1], g_.Sel(selectors[i]));
    EXPECT_EQ(calls[i].args[2], alert);
    EXPECT_EQ(calls[i].args[3], 1u);
    EXPECT_STREQ(calls[i].label, "UIAlertView-delegate");
  }
  // The record stays: the alert can be shown again.
  host_.alert_answers = {0};
  Send(alert, "show");
  EXPECT_EQ(host_.alerts.size(), 2u);
  EXPECT_EQ(TakePending().size(), 2u);
}

TEST_F(UIAlertViewHandlers, DelegateCallsFollowWhatTheDelegateImplements) {
  struct Case {
    const char* name;
    const char* delegate_class;  // null: nil delegate
    int32_t answer;
    size_t calls;
    u32 index;
  };
  // Buttons are cancel 0, A 1, B 2. An answer of 3 or -1 lies outside them, so both calls are
  // still queued, reporting index 0. ClickOnlyDelegate gets only the clicked call, and a nil
  // delegate gets none.
  const Case cases[] = {
      {"both methods", "FullDelegate", 2, 2, 2},
      {"clicked only", "ClickOnlyDelegate", 1, 1, 1},
      {"nil delegate", nullptr, 1, 0, 0},
      {"answer past the buttons", "FullDelegate", 3, 2, 0},
      {"negative answer", "FullDelegate", -1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const u32 alert = NewAlert();
    const u32 delegate = c.delegate_class ? New(GuestClass(c.delegate_class)) : 0;
    // A cancel button and two others: buttons 0 to 2.
    Init(alert, Text("T"), Text("M"), delegate, Text("Cancel"), {Text("A"), Text("B")});
    host_.alert_answers = {c.answer};
    Send(alert, "show");
    const std::vector<emu2::PendingCall> calls = TakePending();
    ASSERT_EQ(calls.size(), c.calls);
    for (const emu2::PendingCall& call : calls) EXPECT_EQ(call.args[3], c.index);
    if (c.calls > 0) {
      EXPECT_EQ(calls[0].entry, Imp(delegate, "alertView:clickedButtonAtIndex:"));
    }
  }
}

TEST_F(UIAlertViewHandlers, ShowWithoutInitAndDismissDoNothing) {
  const u32 alert = NewAlert();
  EXPECT_EQ(Send(alert, "show"), 0u);
  // With no record, dismiss makes no call, queues nothing and creates no record either.
  EXPECT_EQ(SendWithStack(alert, "dismissWithClickedButtonIndex:animated:", 1, 1, {}), 0u);
  EXPECT_TRUE(host_.alerts.empty());
  EXPECT_TRUE(TakePending().empty());
  EXPECT_FALSE(emu2::FindAlertRecord(g_.emulator(), alert));
  // The alert is a view like the others.
  EXPECT_EQ(Send(alert, "setHidden:", 1), 0u);
  // The inherited view handlers work even though no alert record exists.
  EXPECT_EQ(ClassNameOf(Send(alert, "layer")), "CALayer");
}

}  // namespace
}  // namespace view_test
