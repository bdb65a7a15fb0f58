// The managers as the connection reaches them: avatar-stream messages to the game log that
// exists at the time, every other message to the alliance manager, the billing answers to the
// billing manager; a missing manager is a warning (game log, billing) or not consumed.
#include "client/flow/manager_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/alliance/alliance_manager.h"
#include "client/billing/billing_manager.h"
#include "client/gamelog/game_log_manager.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel {
namespace {

class ManagerServicesTest : public test::WarningLogTest {
 protected:
  void TearDown() override {
    GameLogManager::destroyInstance();
    AllianceManager::destroyInstance();
    BillingManager::destroyInstance();
    test::WarningLogTest::TearDown();
  }
  ManagerServices services;
};

TEST_F(ManagerServicesTest, EachMessageReachesTheManagerThatExistsAtTheTime) {
  NetServices net;
  services.addTo(net);
  EXPECT_EQ(net.alliance, &services);
  EXPECT_EQ(net.billing, &services);
  EXPECT_EQ(net.gameLog, &services);

  AvatarStreamEntryRemovedMessage removal;
  removal.setStreamEntryId(1);
  EXPECT_TRUE(services.receiveMessage(removal));
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"GameLogManager is null, AvatarStreamMessage ignored"});

  GameLogManager::createInstance();
  EXPECT_TRUE(services.receiveMessage(removal));
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"GameLogManager::receiveMessage cant find entry with id"});

  AllianceStreamEntryRemovedMessage streamRemoval;
  EXPECT_FALSE(services.receiveMessage(streamRemoval)) << "no alliance manager";
  AllianceManager::createInstance();
  AllianceManager::setStreamPanel(nullptr);
  EXPECT_TRUE(services.receiveMessage(streamRemoval));

  services.transactionProcessedByServer(String("t"));
  services.billingRequestFailed(String("t"), 4);
  EXPECT_EQ(takeWarnings(),
            (std::vector<std::string>{
                "BillingManager is null, AppleBillingProcessedByServerMessage ignored",
                "BillingManager is null, BillingRequestFailedMessage ignored"}));
  BillingManager::createInstance();
  services.transactionProcessedByServer(String("t"));
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{
                "Billing not yet initialized: AppleBillingProcessedByServerMessage ignored"});
}

}  // namespace
}  // namespace ostrel
