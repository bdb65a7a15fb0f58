// The desktop's notification centre over a store file in a temporary sandbox, with a clock the
// test sets: scheduling, cancelling (one, a kind, all) and the badge survive a restart (a new
// centre over the same file), what fell due while closed is shown at the start and what falls
// due later when due, a malformed or unwritable file never stops it, and the remote
// registration is always answered.
// Also the desktop's media views.
#include "app/platform/desktop_notification_center.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/desktop_media_views.h"
#include "app/platform/local_notification_store.h"
#include "common/ostrel/device/media_views.h"
#include "common/ostrel/device/notifications.h"
#include "common/platform/host_platform.h"
#include "common/platform/remote_notifications.h"
#include "tests/support/temp_dir.h"

namespace ostrel {
namespace {

constexpr int64_t kStart = 1700000000000;  // milliseconds since 1970

// A centre over <sandbox>/local_notifications.json whose clock, shown notifications, badges
// and registration answers the test reads.
class CenterTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const {
    return sandbox.path() / DesktopNotificationCenter::kFileName;
  }
  std::unique_ptr<DesktopNotificationCenter> open(bool desktopAnswers = true) {
    DesktopNotificationCenter::Hooks hooks;
    hooks.now = [this] { return now; };
    hooks.show = [this, desktopAnswers](const StoredNotification& n) {
      shown.push_back(n.text + " [" + n.action + "]");
      return desktopAnswers;
    };
    hooks.badge = [this](int32_t badge) { badges.push_back(badge); };
    hooks.inFront = [this] { return inFront; };
    hooks.remoteAnswer = [this](int32_t code, const std::string& reason,
                                const std::vector<uint8_t>& token) {
      answers.push_back({code, reason, token});
    };
    return std::make_unique<DesktopNotificationCenter>(file(), std::move(hooks));
  }
  static LocalNotificationRequest request(const std::string& text, int32_t seconds) {
    LocalNotificationRequest r;
    r.text = text;
    r.seconds = seconds;
    r.action = "View Details";
    return r;
  }
  std::vector<std::string> texts(const DesktopNotificationCenter& center) const {
    std::vector<std::string> out;
    for (const StoredNotification& n : center.scheduled()) out.push_back(n.text);
    return out;
  }

  struct Answer {
    int32_t code;
    std::string reason;
    std::vector<uint8_t> token;
  };
  test::ScopedTempDir sandbox;
  int64_t now = kStart;
  bool inFront = false;  // the application is away (or there is none)
  std::vector<std::string> shown;
  std::vector<int32_t> badges;
  std::vector<Answer> answers;
};

TEST_F(CenterTest, ScheduledNotificationsAndCancelsSurviveARestart) {
  uint64_t small = 0;
  {
    auto center = open();
    small = center->scheduleLocal(request("Come back small", 24 * 3600));
    const uint64_t medium = center->scheduleLocal(request("Come back medium", 72 * 3600));
    const uint64_t ready = center->scheduleLocal(request("Barracks ready", 60));
    EXPECT_NE(small, 0u);
    EXPECT_NE(small, medium);
    center->cancelLocal(medium);
    center->cancelLocal(medium);  // twice: nothing more
    center->cancelLocal(12345);   // never scheduled: nothing
    EXPECT_EQ(texts(*center), (std::vector<std::string>{"Come back small", "Barracks ready"}));
    EXPECT_NE(ready, 0u);
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp")) << "renamed into place";
  }
  now += 1000;  // closed for a second: nothing fell due
  auto center = open();
  center->start();
  EXPECT_TRUE(shown.empty());
  const std::vector<StoredNotification> kept = center->scheduled();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].id, small);
  EXPECT_EQ(kept[0].fireAtMillis, kStart + 24 * 3600 * 1000LL);
  EXPECT_EQ(kept[0].action, "View Details");
  EXPECT_EQ(kept[0].badgeNumber, 1);
  // A new notification never takes the name of one scheduled before the restart.
  EXPECT_GT(center->scheduleLocal(request("later", 5)), kept[1].id);
  center->cancelLocal(small);  // a name from before the restart still cancels
  EXPECT_EQ(texts(*center), (std::vector<std::string>{"Barracks ready", "later"}));
  center->cancelAllLocal();
  EXPECT_TRUE(center->scheduled().empty());
  center.reset();
  EXPECT_TRUE(open()->scheduled().empty()) << "cancel-all is kept too";
}

// The kind of a reminder is kept in the store: a later run (a new centre over the same file)
// withdraws every reminder of a kind, those of earlier runs among them, and nothing else; no
// kind withdraws nothing. A file of an earlier version, without kinds, reads as reminders of
// no kind.
TEST_F(CenterTest, RemindersOfAKindAreWithdrawnWhicheverRunScheduledThem) {
  auto ofKind = [](const std::string& text, const std::string& kind) {
    LocalNotificationRequest r = request(text, 3600);
    r.kind = kind;
    return r;
  };
  {
    auto center = open();
    center->scheduleLocal(ofKind("Come back 1", "comeBack"));
    center->scheduleLocal(ofKind("Barracks ready", ""));
    center->scheduleLocal(ofKind("Other kind", "other"));
  }
  {
    auto center = open();
    center->scheduleLocal(ofKind("Come back 2", "comeBack"));
    ASSERT_EQ(center->scheduled().size(), 4u);
    EXPECT_EQ(center->scheduled()[0].kind, "comeBack") << "kept across the restart";
    center->cancelLocalKind("");
    EXPECT_EQ(center->scheduled().size(), 4u) << "no kind names nothing";
    center->cancelLocalKind("comeBack");
    EXPECT_EQ(texts(*center), (std::vector<std::string>{"Barracks ready", "Other kind"}));
  }
  EXPECT_EQ(texts(*open()), (std::vector<std::string>{"Barracks ready", "Other kind"}))
      << "the withdrawal is kept";
  // Without "kind" (as written before kinds), or with a kind that is not a text.
  {
    std::ofstream out(file(), std::ios::binary | std::ios::trunc);
    out << R"({"version":1,"nextId":3,"notifications":[)"
           R"({"id":1,"fireAt":1700000060000,"text":"old","sound":"","action":"","badge":1},)"
           R"({"id":2,"fireAt":1700000060000,"text":"odd","kind":7}]})";
  }
  auto center = open();
  ASSERT_EQ(texts(*center), std::vector<std::string>{"old"});
  EXPECT_EQ(center->scheduled()[0].kind, "");
  center->cancelLocalKind("comeBack");
  EXPECT_EQ(texts(*center), std::vector<std::string>{"old"});
}

TEST_F(CenterTest, WhatFellDueWhileClosedIsShownAtTheStartAndTheRestWhenDue) {
  {
    auto center = open();
    center->scheduleLocal(request("second", 120));
    center->scheduleLocal(request("first", 60));
    center->scheduleLocal(request("tomorrow", 24 * 3600));
  }
  now += 600 * 1000;  // closed for ten minutes
  auto center = open();
  EXPECT_TRUE(shown.empty()) << "nothing before the start";
  EXPECT_EQ(center->deliverDue(), 2);
  EXPECT_EQ(shown, (std::vector<std::string>{"first [View Details]", "second [View Details]"}))
      << "in the order they fell due";
  EXPECT_EQ(texts(*center), (std::vector<std::string>{"tomorrow"}));
  EXPECT_EQ(center->badgeNumber(), 1) << "a shown notification sets its badge";
  EXPECT_EQ(badges.back(), 1);
  EXPECT_EQ(center->deliverDue(), 0) << "each is shown once";
  now += 24 * 3600 * 1000LL;
  // Where the desktop's service does not answer, the notification still goes (a log line).
  center = open(/*desktopAnswers=*/false);
  EXPECT_EQ(center->deliverDue(), 1);
  EXPECT_TRUE(center->scheduled().empty());
  center.reset();
  EXPECT_TRUE(open()->scheduled().empty()) << "a shown notification is not shown again";
}

TEST_F(CenterTest, TheThreadShowsANotificationWhenItFallsDue) {
  DesktopNotificationCenter::Hooks hooks;  // the system clock
  std::mutex mutex;
  std::vector<std::string> seen;
  hooks.show = [&](const StoredNotification& n) {
    std::lock_guard lock(mutex);
    seen.push_back(n.text);
    return true;
  };
  DesktopNotificationCenter center(file(), std::move(hooks));
  center.start();
  center.scheduleLocal(request("at once", 0));
  center.scheduleLocal(request("in an hour", 3600));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (!seen.empty() || std::chrono::steady_clock::now() > deadline) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<std::string>{"at once"}));
  EXPECT_EQ(texts(center), (std::vector<std::string>{"in an hour"}));
}

TEST_F(CenterTest, TheBadgeIsKeptAndShown) {
  {
    auto center = open();
    EXPECT_EQ(badges, (std::vector<int32_t>{0})) << "shown from the start";
    center->setBadgeNumber(3);
    center->setBadgeNumber(-2);  // read as none
    center->setBadgeNumber(5);
    EXPECT_EQ(badges, (std::vector<int32_t>{0, 3, 0, 5}));
  }
  badges.clear();
  auto center = open();
  EXPECT_EQ(center->badgeNumber(), 5);
  EXPECT_EQ(badges, (std::vector<int32_t>{5})) << "the kept badge is shown at the next start";
  center->setBadgeNumber(0);
  EXPECT_EQ(open()->badgeNumber(), 0);
}

// The badge counts what fell due while the player was away: a notification shown while the
// application is in front (at its start, or while it plays) leaves it at 0; one shown while it is
// away sets it; the start of the application in front clears a badge kept from a run before.
TEST_F(CenterTest, TheBadgeCountsOnlyWhatFellDueWhileThePlayerWasAway) {
  const struct {
    const char* name;
    int32_t keptBadge;  // from the run before
    bool inFrontAtStart;
    int32_t badgeAfterStart;
  } starts[] = {
      {"due while closed, the application starts in front", 0, true, 0},
      {"a badge kept from before, the application starts in front", 1, true, 0},
      {"due while closed, no application in front", 0, false, 1},
  };
  for (const auto& c : starts) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file());
    now = kStart;
    {
      inFront = false;
      auto center = open();
      center->setBadgeNumber(c.keptBadge);
      center->scheduleLocal(request("come back", 60));
    }
    now += 120 * 1000;  // closed for two minutes: it fell due
    shown.clear();
    inFront = c.inFrontAtStart;
    auto center = open();
    center->start();
    EXPECT_EQ(shown, (std::vector<std::string>{"come back [View Details]"})) << "shown either way";
    EXPECT_EQ(center->badgeNumber(), c.badgeAfterStart);
    EXPECT_EQ(badges.back(), c.badgeAfterStart) << "the window title";
  }

  // While the game runs: in front, a reminder leaves the badge alone; away, it sets it. The
  // test shows what is due itself, as the centre's thread does: with the thread started it
  // would race the test for each reminder (and for the fixture's hooks).
  std::filesystem::remove(file());
  inFront = true;
  auto center = open();
  center->scheduleLocal(request("barracks ready", 0));
  EXPECT_EQ(center->deliverDue(), 1);
  EXPECT_EQ(center->badgeNumber(), 0) << "the player saw it in front";
  inFront = false;
  center->scheduleLocal(request("laboratory ready", 0));
  EXPECT_EQ(center->deliverDue(), 1);
  EXPECT_EQ(center->badgeNumber(), 1) << "the player was away";
  EXPECT_EQ(badges.back(), 1);
}

// The centre's thread shows a notification (its badge 1) while the game clears the badge (the
// player is back): the badge shown last is the number kept, 0, not the one read before showing.
TEST_F(CenterTest, ABadgeClearedWhileTheThreadShowsANotificationStaysCleared) {
  std::promise<void> showing;
  std::promise<void> cleared;
  std::shared_future<void> clearedDone = cleared.get_future().share();
  std::mutex mutex;
  std::vector<int32_t> shownBadges;
  DesktopNotificationCenter::Hooks hooks;
  hooks.now = [] { return kStart; };
  hooks.show = [&](const StoredNotification&) {
    showing.set_value();
    clearedDone.wait();
    return true;
  };
  hooks.badge = [&](int32_t badge) {
    std::lock_guard lock(mutex);
    shownBadges.push_back(badge);
  };
  DesktopNotificationCenter center(file(), std::move(hooks));
  center.scheduleLocal(request("ready", 0));
  std::thread thread([&] { center.deliverDue(); });  // as the centre's own thread does
  showing.get_future().wait();
  center.setBadgeNumber(0);
  cleared.set_value();
  thread.join();
  EXPECT_EQ(center.badgeNumber(), 0);
  std::lock_guard lock(mutex);
  EXPECT_EQ(shownBadges.back(), 0) << "the window title must not show a badge the game cleared";
}

// Whatever the file holds, the centre starts, keeps what is well formed and writes a sound file
// again.
TEST_F(CenterTest, AMalformedFileNeverStopsTheCentre) {
  const std::string valid =
      R"({"id":4,"fireAt":1700000060000,"text":"kept","sound":"","action":"View Details","badge":1})";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> kept;
  } cases[] = {
      {"empty", "", {}},
      {"not JSON", "\x01\xff{{{", {}},
      {"an array", "[1,2,3]", {}},
      {"truncated", R"({"version":1,"notifications":[)" + valid, {}},
      {"another version", R"({"version":2,"notifications":[)" + valid + "]}", {}},
      {"bad entries beside a good one",
       R"({"version":1,"nextId":-3,"badge":"x","deviceToken":"zz","notifications":[1,"a",{},)"
       R"({"id":0,"fireAt":1,"text":"zero id"},{"id":5,"fireAt":-1,"text":"negative time"},)"
       R"({"id":6,"fireAt":1.5,"text":"fraction"},{"id":7,"fireAt":1,"text":7},)"
       R"({"id":8,"fireAt":1,"text":"big badge","badge":4294967296},)"
       R"({"id":18446744073709551615,"fireAt":1,"text":"huge id"},)" +
           valid + "," + valid + "]}",
       {"kept"}},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(file(), std::ios::binary | std::ios::trunc);
      out << c.text;
    }
    auto center = open();
    EXPECT_EQ(texts(*center), c.kept);
    // The next name is above every kept one, and the file is written sound again.
    const uint64_t id = center->scheduleLocal(request("new", 10));
    EXPECT_GT(id, c.kept.empty() ? 0u : 4u);
    center.reset();
    std::vector<std::string> expected = c.kept;
    expected.push_back("new");
    EXPECT_EQ(texts(*open()), expected);
  }
}

// A store that cannot be written (its name is taken by a folder) keeps the state in memory:
// scheduling still works and the registration is answered with an error and its reason.
TEST_F(CenterTest, AnUnwritableStoreKeepsTheStateInMemoryAndLeavesNoCallUnanswered) {
  const std::filesystem::path taken = sandbox.path() / "taken";
  std::filesystem::create_directories(taken);
  DesktopNotificationCenter::Hooks hooks;
  hooks.now = [this] { return now; };
  hooks.remoteAnswer = [this](int32_t code, const std::string& reason,
                              const std::vector<uint8_t>& token) {
    answers.push_back({code, reason, token});
  };
  DesktopNotificationCenter center(taken, std::move(hooks));
  EXPECT_NE(center.scheduleLocal(request("held", 10)), 0u);
  EXPECT_EQ(texts(center), (std::vector<std::string>{"held"}));
  center.setBadgeNumber(2);
  EXPECT_EQ(center.badgeNumber(), 2);
  center.registerForRemote(5);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].code, DesktopNotificationCenter::kTokenNotKept);
  EXPECT_NE(answers[0].reason.find("cannot be kept"), std::string::npos) << answers[0].reason;
  EXPECT_TRUE(answers[0].token.empty());
  EXPECT_TRUE(std::filesystem::is_directory(taken)) << "the folder is left alone";
  EXPECT_FALSE(std::filesystem::exists(taken.string() + ".tmp"));
}

// The registration is answered at once with this machine's token, the same in every run.
TEST_F(CenterTest, ARemoteRegistrationIsAnsweredWithAKeptDeviceToken) {
  open()->registerForRemote(NotificationCenter::kRemoteBadge | NotificationCenter::kRemoteAlert);
  open()->registerForRemote(NotificationCenter::kRemoteBadge);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].code, 0);
  EXPECT_EQ(answers[0].token.size(), NotificationStoreState::kDeviceTokenBytes);
  EXPECT_EQ(answers[1].token, answers[0].token);
  EXPECT_EQ(LoadNotificationStore(file()).deviceToken, answers[0].token);
}

// Without a hook of its own the answer reaches the engine's receiver: the push service that the
// game reads the token from.
TEST_F(CenterTest, TheDefaultAnswerReachesThePushService) {
  PushNotificationService::destroyInstance();
  const RemoteNotificationReceiverSource before = setRemoteNotificationReceiverSource(nullptr);
  PushNotificationService::registerAsReceiverSource();
  DesktopNotificationCenter center(file(), {});
  HostPlatform device(HostRoots{"", sandbox.str(), sandbox.str()});
  device.setNotificationCenter(&center);
  {
    ScopedPlatform scoped(&device);
    PushNotificationService::createInstance()->registerForRemoteNotifications(3);
  }
  PushNotificationService* push = PushNotificationService::getInstance();
  EXPECT_TRUE(push->isRegistrationRequested());
  EXPECT_EQ(push->getRegistrationStatus(), 0);
  int32_t length = 0;
  EXPECT_NE(push->getDeviceToken(&length), nullptr);
  EXPECT_EQ(length, 32);
  PushNotificationService::destroyInstance();
  setRemoteNotificationReceiverSource(before);
}

// The desktop's media views: no mail, no music library, a movie that ends as soon as it is
// played (its listener hears it once), and an advertising start that only says so.
TEST(DesktopMediaViewsTest, AnswerAsThisDesktopDoes) {
  DesktopMediaViews views;
  HostPlatform device(HostRoots{"", "/tmp", "/tmp"});
  device.setMediaViews(&views);
  ScopedPlatform scoped(&device);
  EXPECT_FALSE(MailComposer::canSendMail());
  EXPECT_FALSE(MusicLibrary::init());
  struct Listener : IMovieListener {
    int ended = 0;
    void movieFinished() override { ++ended; }
  } listener;
  MoviePlayer::play("intro.m4v", &listener, 480, 320);
  EXPECT_EQ(listener.ended, 1) << "no listener waits for a movie that cannot play";
  MoviePlayer::stopCurrent();
  EXPECT_EQ(listener.ended, 1);
  VideoAds::start("app0123456789abcdef012345");
  ASSERT_NE(VideoAds::getDelegate(), nullptr);
  EXPECT_EQ(VideoAds::getDelegate()->appId(), "app0123456789abcdef012345");
}

}  // namespace
}  // namespace ostrel
