#include "runtime/platform/linux/uikit_host_linux.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/platform/linux/gl_backend_linux.h"
#include "runtime/platform/linux/host_view.h"
#include "runtime/platform/linux/main_queue.h"
#include "tests/support/synthetic_guest.h"

namespace emu2 {
namespace {

using namespace std::chrono_literals;

TEST(LinuxUIKitHostGameSize, FollowsTheScreenAtTheGameAspectRatio) {
  struct Case {
    float width, height, scale;
    bool pad;
    GameSize expected;
  };
  const Case cases[] = {
      {0, 0, 0, false, {480, 320, 2}},         // no screen
      {0, 0, 0, true, {853.3333f, 640, 1}},    // no screen, pad: 4:3 in 960 x 640 pixels
      {852, 393, 3, false, {589.5f, 393, 2}},  // scale 3 counts as 2
      {393, 852, 3, false, {589.5f, 393, 2}},  // portrait bounds: long and short side
      {568, 320, 2, false, {480, 320, 2}},     // wider than 1.5: width from the height
      {480, 360, 1, false, {240, 160, 2}},     // narrower than 1.5: height from the width
      {1024, 768, 2, true, {2048, 1536, 1}},
  };
  for (const Case& c : cases) {
    const GameSize g = ComputeGameSize(c.width, c.height, c.scale, c.pad);
    EXPECT_FLOAT_EQ(g.width, c.expected.width) << c.width << "x" << c.height << "@" << c.scale;
    EXPECT_FLOAT_EQ(g.height, c.expected.height) << c.width << "x" << c.height << "@" << c.scale;
    EXPECT_EQ(g.scale, c.expected.scale);
  }
}

// An alert's message broken into lines of at most a line's characters for the message box,
// which neither wraps nor limits its width: at blanks, a word longer than a line (a link) in
// pieces on lines of their own, a character of several bytes counted once and never cut, the
// given line breaks kept.
TEST(LinuxUIKitHostAlertText, LongLinesAreWrappedForTheMessageBox) {
  struct Case {
    const char* name;
    std::string message;
    std::string wrapped;  // at 10 characters a line
  };
  const Case cases[] = {
      {"short", "Try again.", "Try again."},
      {"at blanks", "The game server cannot be reached.", "The game\nserver\ncannot be\nreached."},
      {"a link", "Link \"mailto:a@b.example?s=1\".",
       "Link\n\"mailto:a@\nb.example?\ns=1\"."},
      {"given breaks", "One line.\n\nTwo lines here.", "One line.\n\nTwo lines\nhere."},
      {"characters of two bytes", "\u00e9\u00e9\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9\u00e9 \u00e9",
       "\u00e9\u00e9\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9\u00e9\n\u00e9"},
      {"a long word of two-byte characters",
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9xxxxxxxxxxxx",
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9xxxx\nxxxxxxxx"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wrapped = WrapAlertMessage(c.message, 10);
    EXPECT_EQ(wrapped, c.wrapped);
    // Every line at most 10 characters, valid UTF-8 at both ends; the words all kept in order.
    std::string words, given;
    size_t start = 0;
    for (;;) {
      const size_t end = wrapped.find('\n', start);
      const std::string line = wrapped.substr(start, end == std::string::npos ? end : end - start);
      size_t characters = 0;
      for (const char ch : line) characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
      EXPECT_LE(characters, 10u) << "\"" << line << "\"";
      if (!line.empty()) {
        EXPECT_NE(static_cast<unsigned char>(line[0]) & 0xC0, 0x80u) << line;
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
    for (const char ch : wrapped) {
      if (ch != '\n' && ch != ' ') words += ch;
    }
    for (const char ch : c.message) {
      if (ch != '\n' && ch != ' ') given += ch;
    }
    EXPECT_EQ(words, given);
  }
  // The alert a link that does not open gives, at the shell's own width: four lines.
  const std::string link = "The link could not be opened: no program on this computer opens it. "
                           "The link is \"mailto:feedback@varkorealm.example?subject=Varkorealm"
                           "%20feedback%20v:1.70.0%20id:0-1\".";
  const std::string wrapped = WrapAlertMessage(link);
  EXPECT_EQ(std::count(wrapped.begin(), wrapped.end(), '\n'), 3) << wrapped;
}

TEST(LinuxUIKitHostAnswers, DefaultsAreAnIPhone5AndAPadConfigIsAnIPad) {
  LinuxUIKitHost phone;
  EXPECT_EQ(phone.SystemVersion(), "8.0");
  EXPECT_EQ(phone.SystemName(), "iPhone OS");
  EXPECT_EQ(phone.Model(), "iPhone");
  EXPECT_EQ(phone.DeviceName(), "iPhone");
  EXPECT_EQ(phone.UserInterfaceIdiom(), 0u);
  EXPECT_EQ(phone.ScreenScale(), 2.0f);
  EXPECT_EQ(phone.GameWidth(), 480.0f);  // 1136 x 640 window = 568 x 320 points at scale 2
  EXPECT_EQ(phone.GameHeight(), 320.0f);
  EXPECT_EQ(phone.MaxFramesPerSecond(), 60);
  EXPECT_EQ(phone.WindowScale(), 1.0f);
  EXPECT_EQ(phone.StatusBarOrientation(), 3u);
  EXPECT_EQ(phone.ApplicationState(), 0u);

  LinuxUIKitConfig config;
  config.pad = true;
  config.window_width = 2048;
  config.window_height = 1536;
  config.max_frames_per_second = 120;
  LinuxUIKitHost pad(config);
  EXPECT_EQ(pad.Model(), "iPad");
  EXPECT_EQ(pad.UserInterfaceIdiom(), 1u);
  EXPECT_EQ(pad.ScreenScale(), 1.0f);
  EXPECT_FLOAT_EQ(pad.GameWidth(), 2048);
  EXPECT_FLOAT_EQ(pad.GameHeight(), 1536);
  EXPECT_EQ(pad.MaxFramesPerSecond(), 120);

  config.max_frames_per_second = 0;  // unknown: 60
  config.screen_scale = 1;
  EXPECT_EQ(LinuxUIKitHost(config).MaxFramesPerSecond(), 60);
}

// The main thread of the tests: a helper thread that drains the queue, as the shell's loop does.
class MainLoop {
 public:
  explicit MainLoop(MainQueue& queue) : queue_(queue) {
    thread_ = std::thread([this] {
      queue_.BindToCurrentThread();
      bound_ = true;
      while (!stop_) {
        queue_.Drain();
        std::this_thread::sleep_for(1ms);
      }
      SDL_TLSCleanup();  // SDL keeps per-thread error text for threads it did not start
    });
    while (!bound_) std::this_thread::yield();
  }
  ~MainLoop() {
    stop_ = true;
    thread_.join();
  }

 private:
  MainQueue& queue_;
  std::atomic<bool> bound_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A presenter that taps the button with the given label and records what was shown.
struct Tapper {
  std::string label;
  std::vector<AlertRequest>* shown;
  int32_t operator()(const AlertRequest& request) const {
    shown->push_back(request);
    for (size_t i = 0; i < request.buttons.size(); ++i) {
      if (request.buttons[i] == label) return static_cast<int32_t>(i);
    }
    return -1;
  }
};

class ModalAlert : public testing::Test {
 protected:
  int32_t Show(const std::string& tap, std::string_view title, std::string_view cancel,
               std::vector<std::string_view> others) {
    LinuxUIKitConfig config;
    config.main_queue = &queue_;
    config.alert_presenter = Tapper{tap, &shown_};
    LinuxUIKitHost host(config);
    MainLoop loop(queue_);
    return host.ShowModalAlert(title, "message", cancel, others);
  }

  MainQueue queue_;
  std::vector<AlertRequest> shown_;
};

TEST_F(ModalAlert, ReportsTheTappedButtonInTheGuestsNumbering) {
  struct Case {
    std::string cancel;
    std::vector<std::string_view> others;
    std::string tap;
    int32_t expected;
  };
  const Case cases[] = {
      {"", {"First", "Second"}, "First", 0},
      {"", {"First", "Second"}, "Second", 1},
      {"Cancel", {"Other"}, "Cancel", 0},
      {"Cancel", {"Other"}, "Other", 1},
      {"", {}, "OK", 0},             // no titles: one "OK" button
      {"Cancel", {"Other"}, "", 0},  // closed without a button
      // An empty other title is still a button: the ones after it keep their numbers.
      {"", {"", "B"}, "B", 1},
      {"Cancel", {"A", "", "B"}, "B", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(c.tap, "Title", c.cancel, c.others), c.expected) << c.cancel << "/" << c.tap;
  }
  EXPECT_EQ(shown_[4].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(shown_[6].buttons, (std::vector<std::string>{"", "B"}));
  EXPECT_EQ(shown_[0].title, "Title");
  EXPECT_EQ(shown_[0].message, "message");
}

TEST_F(ModalAlert, IllFormedUtf8TitleKeepsTheButtonIndexes) {
  EXPECT_EQ(Show("Yes", "\xFF title", "Cancel", {"\xC3(bad", "Yes"}), 2);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].buttons, (std::vector<std::string>{"Cancel", "\xEF\xBF\xBD(bad", "Yes"}));
  EXPECT_EQ(shown_[0].title, "");  // a title that is not UTF-8 is not shown
}

TEST_F(ModalAlert, CalledOnTheMainThreadReturnsZeroWithoutShowing) {
  LinuxUIKitConfig config;
  config.main_queue = &queue_;  // bound to this thread by its construction
  config.alert_presenter = Tapper{"Other", &shown_};
  LinuxUIKitHost host(config);
  const std::string_view others[] = {"Other"};
  EXPECT_EQ(host.ShowModalAlert("t", "m", "Cancel", others), 0);
  EXPECT_EQ(queue_.Drain(), 0u);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(ModalAlert, AlertNobodyCanShowReturnsPromptly) {
  const std::string_view others[] = {"Other"};
  LinuxUIKitConfig config;
  config.main_queue = &queue_;
  config.alert_pickup_timeout = 200ms;
  config.alert_presenter = Tapper{"Other", &shown_};
  LinuxUIKitHost host(config);

  // No loop drains the main queue: the alert is given up after the pick-up time.
  int32_t result = -1;
  auto start = std::chrono::steady_clock::now();
  std::thread([&] { result = host.ShowModalAlert("t", "m", "Cancel", others); }).join();
  EXPECT_EQ(result, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(queue_.Drain(), 1u);  // a late drain does not show the abandoned alert
  EXPECT_TRUE(shown_.empty());

  // The main loop has closed its queue: no wait at all.
  queue_.Close();
  config.alert_pickup_timeout = 1h;
  LinuxUIKitHost closed(config);
  start = std::chrono::steady_clock::now();
  std::thread([&] { result = closed.ShowModalAlert("t", "m", "Cancel", others); }).join();
  EXPECT_EQ(result, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(ModalAlert, MessageBoxThatFailsReturnsZero) {
  // Without a display SDL cannot show the box; with one, this test would wait for a click.
  if (std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr) {
    GTEST_SKIP() << "a display is present";
  }
  LinuxUIKitConfig config;
  config.main_queue = &queue_;
  LinuxUIKitHost host(config);
  MainLoop loop(queue_);
  const std::string_view others[] = {"Other"};
  testing::internal::CaptureStderr();
  EXPECT_EQ(host.ShowModalAlert("t", "m", "Cancel", others), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("message box failed"), std::string::npos);
}

TEST(ModalAlertHeadless, ScriptedPolicyAnswersAtOnce) {
  const std::string_view others[] = {"A", "B"};
  struct Case {
    int32_t scripted, expected;
  };
  for (const Case c : {Case{0, 0}, Case{2, 2}, Case{3, 0}, Case{-1, 0}}) {
    LinuxUIKitConfig config;
    config.headless = true;
    config.headless_alert_button = c.scripted;
    LinuxUIKitHost host(config);
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.ShowModalAlert("Title", "Body", "Cancel", others), c.expected);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[I] [emu2] alert \"Title\": \"Body\" answered with button"),
              std::string::npos)
        << log;
  }
}

// The guest's UIAlertView on this host, end to end: an empty other title is a button of its
// own, so the delegate hears the index of the button the guest named.
TEST(ModalAlertHeadless, AnEmptyOtherTitleKeepsTheDelegatesIndex) {
  using test_support::GuestMark;
  LinuxUIKitConfig config;
  config.headless = true;
  config.headless_alert_button = 1;  // "B": no cancel button, "" is button 0
  LinuxUIKitHost host(config);
  test_support::Guest g(&host);
  RegisterFoundationCoreHandlers(g.runtime());
  RegisterViewFamilyHandlers(g.runtime());
  guestkit::ImageBuilder b;
  b.AddClass("Delegate", guestkit::ClassRef::Import("NSObject"))
      .InstanceMethod("alertView:clickedButtonAtIndex:", &GuestMark<0x41>);
  g.Boot(b.Build());

  auto send = [&](uint32_t receiver, const char* selector, uint32_t r2 = 0, uint32_t r3 = 0) {
    return armv7re::Lo(g.Send(receiver, selector, r2, r3));
  };
  const uint32_t alert = send(g.Emulated("UIAlertView"), "alloc");
  const uint32_t delegate = send(g.Class("Delegate"), "alloc");
  // delegate, cancel title (nil), other titles "" and "B", then the nil that ends the list.
  g.Words(test_support::kStackTop,
          {delegate, 0, NewGuestString(g.emulator(), ""), NewGuestString(g.emulator(), "B"), 0});
  testing::internal::CaptureStderr();
  send(alert, "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:",
       NewGuestString(g.emulator(), "Title"), NewGuestString(g.emulator(), "Body"));
  send(alert, "show");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("answered with button 1 \"B\""), std::string::npos) << log;

  const std::vector<PendingCall> calls = g.TakePending();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args[0], delegate);
  EXPECT_EQ(calls[0].args[2], alert);
  EXPECT_EQ(calls[0].args[3], 1u);
}

// The shell's main thread sleeps until an event comes: every task posted wakes it once (the
// keyboard's toggle among them), and a closed queue, which drops the task, wakes nobody.
TEST(MainQueueWake, EveryPostedTaskWakesTheMainThread) {
  MainQueue queue;
  std::atomic<int> wakes{0};
  queue.SetWakeHook([&] { wakes.fetch_add(1); });
  LinuxUIKitConfig config;
  config.main_queue = &queue;
  LinuxUIKitHost host(config);
  host.SetKeyboardVisible(true);
  std::thread([&] { queue.Post([] {}); }).join();
  EXPECT_EQ(wakes.load(), 2);
  EXPECT_EQ(queue.Drain(), 2u);
  queue.Close();
  queue.Post([] {});
  EXPECT_EQ(wakes.load(), 2);
}

TEST(LinuxUIKitHostKeyboard, TogglesItsHostViewOnTheMainThread) {
  MainQueue queue;
  LinuxGLBackend backend;
  LinuxUIKitConfig config;
  config.main_queue = &queue;
  LinuxUIKitHost host(config);

  host.SetKeyboardVisible(true);  // no host view yet: the task finds none
  queue.Drain();

  LinuxHostView view(backend, 480, 320, 2);
  LinuxHostView other(backend, 480, 320, 2);  // a view the host was not given
  host.SetHostView(&view);
  host.SetKeyboardVisible(true);
  EXPECT_FALSE(view.is_first_responder());  // not before the main loop runs it
  EXPECT_EQ(queue.Drain(), 1u);
  EXPECT_TRUE(view.is_first_responder());
  EXPECT_FALSE(other.is_first_responder());
  host.SetKeyboardVisible(false);
  queue.Drain();
  EXPECT_FALSE(view.is_first_responder());

  config.headless = true;  // headless: at once, on the calling thread
  LinuxUIKitHost headless(config);
  headless.SetHostView(&view);
  headless.SetKeyboardVisible(true);
  EXPECT_TRUE(view.is_first_responder());
  EXPECT_EQ(queue.Drain(), 0u);
}

}  // namespace
}  // namespace emu2
