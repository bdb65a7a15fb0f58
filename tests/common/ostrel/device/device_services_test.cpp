// The engine's device services over a recording platform: native dialogs and the app-rate
// prompt, local and remote notifications.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/ostrel/device.h"
#include "common/ostrel/device/native_dialog.h"
#include "common/ostrel/device/notifications.h"
#include "common/ostrel/track.h"
#include "common/platform/host_platform.h"
#include "tests/common/ostrel/track_test_support.h"

namespace ostrel {
namespace {

// A platform that records dialogs, opened URLs and notification requests; a test answers a
// dialog through the answer it kept.
class RecordingPlatform : public HostPlatform, public NotificationCenter {
 public:
  std::vector<DialogRequest> dialogs;
  std::vector<DialogAnswer> answers;
  std::vector<std::string> urls;
  std::vector<LocalNotificationRequest> scheduled;
  std::vector<std::string> notes;

  void showDialog(const DialogRequest& request, DialogAnswer answer) override {
    dialogs.push_back(request);
    answers.push_back(std::move(answer));
  }
  bool openURL(const std::string& url) override {
    urls.push_back(url);
    return opens;
  }
  bool opens = true;  // what openURL answers
  NotificationCenter& notifications() override { return *this; }

  uint64_t scheduleLocal(const LocalNotificationRequest& request) override {
    scheduled.push_back(request);
    return scheduled.size();
  }
  void cancelLocal(uint64_t n) override { notes.push_back("cancel " + std::to_string(n)); }
  void cancelLocalKind(const std::string& kind) override { notes.push_back("cancelKind " + kind); }
  void cancelAllLocal() override { notes.push_back("cancelAll"); }
  void setBadgeNumber(int32_t n) override { notes.push_back("badge " + std::to_string(n)); }
  void registerForRemote(int32_t flags) override {
    notes.push_back("register " + std::to_string(flags));
  }
};

struct RecordingDialogListener : INativeDialogListener {
  std::vector<int32_t> clicks;
  void nativeDialogButtonClicked(int32_t index) override { clicks.push_back(index); }
};

struct RecordingRateListener : IAppRateListener {
  std::vector<std::string> calls;
  void appRateNever() override { calls.push_back("never"); }
  void appRateLater() override { calls.push_back("later"); }
  void appRateReview() override { calls.push_back("review"); }
};

TEST(NativeDialogTest, FurtherTitlesEndAtTheFirstEmptyOneAndTheListenerHearsTheButton) {
  struct Case {
    const char* other1;
    const char* other2;
    std::vector<std::string> expected;
  } const cases[] = {
      {"", "", {}},
      {"Yes", "", {"Yes"}},
      {"Yes", "Maybe", {"Yes", "Maybe"}},
      {"", "Maybe", {}},  // a missing first title drops the second
  };
  for (const Case& c : cases) {
    RecordingPlatform recorder;
    ScopedPlatform installed(&recorder);
    RecordingDialogListener listener;
    NativeDialog::show(&listener, "Title", "Message", "", c.other1, c.other2);
    ASSERT_EQ(recorder.dialogs.size(), 1u);
    EXPECT_EQ(recorder.dialogs[0].title, "Title");
    EXPECT_EQ(recorder.dialogs[0].cancelTitle, "");  // passed even when empty
    EXPECT_EQ(recorder.dialogs[0].otherTitles, c.expected) << c.other1 << "/" << c.other2;
    ASSERT_TRUE(recorder.answers[0]);
    recorder.answers[0](0);
    EXPECT_EQ(listener.clicks, std::vector<int32_t>{0});
  }
  // Without a listener the alert is shown and nothing listens.
  RecordingPlatform recorder;
  ScopedPlatform installed(&recorder);
  NativeDialog::show(nullptr, "T", "M", "OK");
  ASSERT_EQ(recorder.dialogs.size(), 1u);
  EXPECT_FALSE(recorder.answers[0]);
}

class AppRateDialogTest : public test::TrackLogTest {
 protected:
  void SetUp() override {
    TrackLogTest::SetUp();
    recorder_.emplace();
    installed_.emplace(&*recorder_);
  }
  void TearDown() override {
    AppRateDialogListener::instance().set(nullptr, String());
    installed_.reset();
    recorder_.reset();
    TrackLogTest::TearDown();
  }
  std::vector<std::string> events() {
    Track::flush();
    // Every record so far: the rotated files in order, then the current one.
    std::vector<std::string> files;
    for (int n = 0; n < Track::kReadyFileCount && std::filesystem::exists(ready(n)); ++n)
      files.push_back(ready(n));
    files.push_back(dir_ + "/log_current.sce");
    std::vector<std::string> out;
    for (const std::string& file : files) {
      if (!std::filesystem::exists(file)) continue;
      for (const test::TrackRecord& r : test::readTrackLog(file)) {
        const std::string type = test::recordType(r);
        if (type.rfind("ostrel.apprate.", 0) == 0) out.push_back(type);
      }
    }
    return out;
  }

  std::optional<RecordingPlatform> recorder_;
  std::optional<ScopedPlatform> installed_;
};

TEST_F(AppRateDialogTest, ButtonsCallTheListenerTrackAndOpenTheReviewPage) {
  Track::init("http://up", "key1", "1.2", dir_.c_str());
  struct Case {
    int32_t index;
    std::vector<std::string> calls;
    const char* event;  // null: none
    bool opensReview;
  } const cases[] = {
      {0, {"never"}, "ostrel.apprate.never", false},
      {1, {"review"}, "ostrel.apprate.review", true},
      {2, {"later"}, "ostrel.apprate.later", false},
      {-1, {}, nullptr, false},
  };
  for (const Case& c : cases) {
    RecordingRateListener listener;
    recorder_->dialogs.clear();
    recorder_->answers.clear();
    recorder_->urls.clear();
    const size_t before = events().size();
    AppRateDialog::show(&listener, "Rate", "Please", "Later", "Review", "Never", "12345");
    ASSERT_EQ(recorder_->dialogs.size(), 1u);
    // never is the cancel button, then review, then later.
    EXPECT_EQ(recorder_->dialogs[0].cancelTitle, "Never");
    EXPECT_EQ(recorder_->dialogs[0].otherTitles, (std::vector<std::string>{"Review", "Later"}));
    recorder_->answers[0](c.index);
    EXPECT_EQ(listener.calls, c.calls) << c.index;
    std::vector<std::string> expected = {"ostrel.apprate.shown"};
    if (c.event != nullptr) expected.push_back(c.event);
    const std::vector<std::string> all = events();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
              expected)
        << c.index;
    EXPECT_EQ(recorder_->urls,
              c.opensReview ? std::vector<std::string>{std::string(
                                  AppRateDialogListener::kReviewUrlPrefix) + "12345"}
                            : std::vector<std::string>{});
  }
}

TEST_F(AppRateDialogTest, TheLastShowWinsAndNoSessionMeansNoEventsButTheAnswerStillActs) {
  // No tracking session: nothing is tracked, and nothing fails.
  ASSERT_FALSE(Track::hasSession());
  RecordingRateListener first, second;
  AppRateDialog::show(&first, "Rate", "Please", "Later", "Review", "Never", "111");
  AppRateDialog::show(&second, "Rate", "Please", "Later", "Review", "Never", "222");
  ASSERT_EQ(recorder_->answers.size(), 2u);
  recorder_->answers[0](1);  // the first alert answers, the second call's listener and id act
  EXPECT_TRUE(first.calls.empty());
  EXPECT_EQ(second.calls, std::vector<std::string>{"review"});
  ASSERT_EQ(recorder_->urls.size(), 1u);
  EXPECT_EQ(recorder_->urls[0], std::string(AppRateDialogListener::kReviewUrlPrefix) + "222");
  // Without a rate listener the review page still opens.
  AppRateDialogListener::instance().set(nullptr, "333");
  AppRateDialogListener::instance().nativeDialogButtonClicked(1);
  EXPECT_EQ(recorder_->urls.back(), std::string(AppRateDialogListener::kReviewUrlPrefix) + "333");
}

// A link the platform does not open is never lost in silence: the player sees an alert that
// names it, in the game's language once the game installed its texts. An opened link shows
// nothing.
TEST(DeviceOpenURLTest, ALinkThatIsNotOpenedIsToldToThePlayer) {
  RecordingPlatform recorder;
  ScopedPlatform installed(&recorder);
  EXPECT_TRUE(Device::openURL("https://127.0.0.1/help"));
  EXPECT_TRUE(recorder.dialogs.empty());
  recorder.opens = false;
  EXPECT_FALSE(Device::openURL("https://127.0.0.1/help"));
  ASSERT_EQ(recorder.dialogs.size(), 1u);
  EXPECT_EQ(recorder.dialogs[0].title, "TID_LINK_NOT_OPENED_TITLE");
  EXPECT_EQ(recorder.dialogs[0].cancelTitle, "TID_BUTTON_OKAY");
  Device::setTextLookup([](const char* id) -> String {
    if (std::string(id) == "TID_LINK_NOT_OPENED") return String("Could not open \"<url>\".");
    return String("[") + id + "]";
  });
  // The review page of the rating prompt goes the same way.
  AppRateDialogListener::instance().set(nullptr, "42");
  AppRateDialogListener::instance().nativeDialogButtonClicked(1);
  Device::setTextLookup(nullptr);
  ASSERT_EQ(recorder.dialogs.size(), 2u);
  EXPECT_EQ(recorder.dialogs[1].title, "[TID_LINK_NOT_OPENED_TITLE]");
  EXPECT_EQ(recorder.dialogs[1].message,
            "Could not open \"" + std::string(AppRateDialogListener::kReviewUrlPrefix) + "42\".");
  EXPECT_EQ(recorder.dialogs[1].cancelTitle, "[TID_BUTTON_OKAY]");
  AppRateDialogListener::instance().set(nullptr, "");
}

TEST(LocalNotificationTest, SchedulesWithSoundAndBadgeAndCancelsOnlyWhenAsked) {
  RecordingPlatform recorder;
  ScopedPlatform installed(&recorder);
  auto a = LocalNotification::schedule("Builder ready", 0, "");
  auto b = LocalNotification::schedule("Come back", 3600, "chime.caf", "comeBack");
  ASSERT_EQ(recorder.scheduled.size(), 2u);
  EXPECT_EQ(recorder.scheduled[0].kind, "") << "a notification of no kind";
  EXPECT_EQ(recorder.scheduled[1].kind, "comeBack");
  EXPECT_EQ(recorder.scheduled[0].soundName, "");  // the platform's default sound
  EXPECT_EQ(recorder.scheduled[0].seconds, 0);
  EXPECT_EQ(recorder.scheduled[1].soundName, "chime.caf");
  EXPECT_EQ(recorder.scheduled[1].text, "Come back");
  EXPECT_EQ(recorder.scheduled[0].badgeNumber, 1);
  EXPECT_EQ(recorder.scheduled[1].badgeNumber, 1);
  // Every notification's action is the one that opens the application to its details.
  EXPECT_EQ(recorder.scheduled[0].action, "View Details");
  EXPECT_EQ(recorder.scheduled[1].action, "View Details");
  a.reset();  // deleting leaves it scheduled
  b->cancel();
  LocalNotification::setBadgeNumber(0);
  LocalNotification::cancelKind("");  // no kind names nothing to withdraw
  LocalNotification::cancelKind("comeBack");
  LocalNotification::cancelAll();
  EXPECT_EQ(recorder.notes, (std::vector<std::string>{"cancel 2", "badge 0", "cancelKind comeBack",
                                                      "cancelAll"}));
}

class PushNotificationServiceTest : public test::WarningLogTest {
 protected:
  void TearDown() override {
    PushNotificationService::destroyInstance();
    WarningLogTest::TearDown();
  }
};

TEST_F(PushNotificationServiceTest, RegistrationFlagsAnswersAndTokens) {
  RecordingPlatform recorder;
  ScopedPlatform installed(&recorder);
  // Engine kinds (badge 1, alert 2, sound 4) to the platform's (badge 1, sound 2, alert 4).
  struct Case {
    int32_t types;
    int32_t flags;
  } const cases[] = {{3, 5}, {7, 7}, {4, 2}, {0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(PushNotificationService::platformFlags(c.types), c.flags) << c.types;

  EXPECT_EQ(PushNotificationService::getInstance(), nullptr);
  PushNotificationService* service = PushNotificationService::createInstance();
  EXPECT_EQ(PushNotificationService::createInstance(), service);
  EXPECT_EQ(service->getRegistrationStatus(), -1);
  EXPECT_FALSE(service->isRegistrationRequested());
  service->registerForRemoteNotifications(3);
  EXPECT_TRUE(service->isRegistrationRequested());
  EXPECT_EQ(recorder.notes, std::vector<std::string>{"register 5"});

  // A failure without a reason reads "Unknown"; the status keeps the code.
  service->onRegistrationResult(3010, nullptr);
  EXPECT_EQ(service->getRegistrationStatus(), 3010);
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{
                                "PushNotificationService registration failed. Error code: 3010, "
                                "reason:Unknown"});
  service->onRegistrationResult(0, nullptr);
  EXPECT_EQ(service->getRegistrationStatus(), 0);
  EXPECT_TRUE(takeWarnings().empty());

  // Tokens: none at first, each new one replaces the last; no bytes keep none.
  int32_t length = -1;
  EXPECT_EQ(service->getDeviceToken(&length), nullptr);
  EXPECT_EQ(length, 0);
  const uint8_t first[] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t second[] = {9, 8, 7};
  service->setDeviceToken(first, 8);
  service->setDeviceToken(second, 3);
  const uint8_t* token = service->getDeviceToken(&length);
  ASSERT_EQ(length, 3);
  EXPECT_EQ(std::vector<uint8_t>(token, token + 3), std::vector<uint8_t>({9, 8, 7}));
  service->setDeviceToken(nullptr, 5);
  EXPECT_EQ(service->getDeviceToken(&length), nullptr);
  EXPECT_EQ(length, 0);

  service->addRemoteNotification("{\"aps\":1}", true);
  service->addRemoteNotification("{}", false);
  ASSERT_EQ(service->getRemoteNotifications().size(), 2u);
  EXPECT_TRUE(service->getRemoteNotifications()[0].launchedApp);

  // A fresh instance after destruction.
  PushNotificationService::destroyInstance();
  EXPECT_EQ(PushNotificationService::getInstance(), nullptr);
  EXPECT_EQ(PushNotificationService::createInstance()->getRegistrationStatus(), -1);
}

// Registered as the source of the platform's remote-notification receiver, the service is what
// the application controller's answers reach: made on first use, the same instance after, a
// payload's entries kept as a JSON object (texts escaped, keys in order).
TEST_F(PushNotificationServiceTest, TheServiceIsTheRemoteNotificationReceiver) {
  const RemoteNotificationReceiverSource previous = setRemoteNotificationReceiverSource(nullptr);
  EXPECT_EQ(remoteNotificationReceiver(), nullptr) << "no source, no receiver";
  PushNotificationService::registerAsReceiverSource();
  EXPECT_EQ(PushNotificationService::getInstance(), nullptr) << "made on first use only";
  RemoteNotificationReceiver* receiver = remoteNotificationReceiver();
  ASSERT_NE(receiver, nullptr);
  PushNotificationService* service = PushNotificationService::getInstance();
  EXPECT_EQ(receiver, service);
  EXPECT_EQ(remoteNotificationReceiver(), receiver);

  receiver->onRegistrationResult(0, nullptr);
  const uint8_t token[] = {0xAB, 0x00, 0xCD};
  receiver->setDeviceToken(token, 3);
  receiver->addRemoteNotification({{"aps", "{\n    alert = hi;\n}"}, {"b\"q", "2"}}, true);
  receiver->addRemoteNotification({}, false);
  EXPECT_EQ(service->getRegistrationStatus(), 0);
  int32_t length = 0;
  const uint8_t* kept = service->getDeviceToken(&length);
  ASSERT_EQ(length, 3);
  EXPECT_EQ(std::vector<uint8_t>(kept, kept + 3), std::vector<uint8_t>({0xAB, 0x00, 0xCD}));
  const std::vector<PushNotificationService::RemoteNotification>& got =
      service->getRemoteNotifications();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_STREQ(got[0].payload.c_str(), "{\"aps\":\"{\\n    alert = hi;\\n}\",\"b\\\"q\":\"2\"}");
  EXPECT_TRUE(got[0].launchedApp);
  EXPECT_STREQ(got[1].payload.c_str(), "{}");
  EXPECT_FALSE(got[1].launchedApp);

  // After the instance is destroyed the receiver is a fresh one.
  PushNotificationService::destroyInstance();
  RemoteNotificationReceiver* fresh = remoteNotificationReceiver();
  EXPECT_EQ(fresh, PushNotificationService::getInstance());
  EXPECT_TRUE(PushNotificationService::getInstance()->getRemoteNotifications().empty());
  setRemoteNotificationReceiverSource(previous);
}

}  // namespace
}  // namespace ostrel
