// Push registration: when the game mode makes the manager, the registration it asks for, and
// the one SetDeviceTokenMessage (its body bytes) once both the login and the device's answer
// are there, a refused registration's empty token and warning.
#include "client/flow/notification_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ostrel/device/notifications.h"
#include "common/platform/host_platform.h"
#include "common/platform/platform.h"
#include "logic/message/login_messages.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/ui_recorders.h"

namespace ostrel {
namespace {

// A platform whose notification centre records the remote registrations.
class RegistrationPlatform : public HostPlatform, public NullNotificationCenter {
 public:
  // The platform is its own notification centre, so each remote registration the manager asks for
  // lands in `registrations` below.
  NotificationCenter& notifications() override { return *this; }
  void registerForRemote(int32_t flags) override { registrations.push_back(flags); }
  std::vector<int32_t> registrations;
};

class NotificationManagerTest : public test::WarningLogTest {
 protected:
  void SetUp() override {
    test::WarningLogTest::SetUp();
    // The lambda reads `connectionState` at every call, so a test can change the connection state
    // between frames without touching the manager.
    manager = NotificationManager::createInstance(&sent, [this] { return connectionState; });
  }
  void TearDown() override {
    NotificationManager::destroyInstance();
    test::WarningLogTest::TearDown();
  }
  // Each frame is one update of 1/60 s; the tests count on the token being sent from an update,
  // not from the device's answer itself.
  void frames(int count) {
    for (int i = 0; i < count; ++i) manager->update(1.0f / 60.0f);
  }

  RegistrationPlatform device;
  // Declared after `device` so the platform is installed before SetUp makes the manager, and
  // uninstalled after the manager is gone.
  ScopedPlatform installed{&device};
  test::RecordingMessageSender sent;
  int32_t connectionState = 0;
  NotificationManager* manager = nullptr;
};

// Created only for state 1 with a town hall level of at least 1 and no tutorial: {1, 0} and {1, 1,
// tutorial} give false, {1, 1} and {1, 7} give true, and states 0, 2 and 4 give false.
TEST(NotificationManagerCreation, OnlyTheHomeVillageFromTownHallLevel1WithoutATutorial) {
  const struct {
    int32_t state;
    int32_t townHall;
    bool tutorial;
    bool made;
  } cases[] = {{1, 0, false, false}, {1, 1, false, true},  {1, 7, false, true}, {1, 1, true, false},
               {2, 5, false, false}, {4, 5, false, false}, {0, 5, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(NotificationManager::shouldCreate(c.state, c.townHall, c.tutorial), c.made)
        << c.state << " " << c.townHall << " " << c.tutorial;
  }
}

TEST_F(NotificationManagerTest, TheTokenAnsweredBeforeTheLoginGoesOutOnceAfterIt) {
  // Badge and alert, in the platform's flags.
  EXPECT_EQ(device.registrations, std::vector<int32_t>{NotificationCenter::kRemoteBadge |
                                                       NotificationCenter::kRemoteAlert});
  PushNotificationService* service = PushNotificationService::getInstance();
  ASSERT_NE(service, nullptr);
  EXPECT_TRUE(service->isRegistrationRequested());
  const uint8_t token[] = {0xde, 0xad, 0xbe, 0xef, 0x01};
  service->setDeviceToken(token, 5);
  service->onRegistrationResult(0, nullptr);

  frames(3);
  EXPECT_TRUE(sent.entries.empty()) << "not logged in yet";
  // Up to here the state was 0 and nothing went out; from 6 on the waiting token is sent.
  connectionState = 6;
  frames(3);
  ASSERT_EQ(sent.entries.size(), 1u);
  EXPECT_EQ(sent.entries[0].type, SetDeviceTokenMessage::kMessageType);
  // The body is a four-byte big-endian length (5) followed by the five token bytes.
  EXPECT_EQ(sent.entries[0].body, (std::vector<uint8_t>{0, 0, 0, 5, 0xde, 0xad, 0xbe, 0xef, 0x01}));
  EXPECT_TRUE(manager->isTokenSent());
  EXPECT_TRUE(takeWarnings().empty());
}

TEST_F(NotificationManagerTest, ARefusedRegistrationSendsAnEmptyTokenOnceWithAWarning) {
  connectionState = 6;
  frames(5);
  // Logged in but without an answer from the device, nothing is sent.
  EXPECT_TRUE(sent.entries.empty()) << "no answer from the device: the manager keeps waiting";

  PushNotificationService::getInstance()->onRegistrationResult(5, "refused");
  takeWarnings();  // the service's own line
  frames(5);
  ASSERT_EQ(sent.entries.size(), 1u);
  // A refused registration sends a length of zero and no token bytes.
  EXPECT_EQ(sent.entries[0].body, (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{
                                "PushNotificationService registration failed (error code = 5)"});
}

TEST_F(NotificationManagerTest, DestroyingTheManagerDestroysThePushService) {
  ASSERT_NE(PushNotificationService::getInstance(), nullptr);
  NotificationManager::destroyInstance();
  // Cleared so the test keeps no pointer to the destroyed manager.
  manager = nullptr;
  EXPECT_EQ(NotificationManager::getInstance(), nullptr);
  EXPECT_EQ(PushNotificationService::getInstance(), nullptr);
}

}  // namespace
}  // namespace ostrel
