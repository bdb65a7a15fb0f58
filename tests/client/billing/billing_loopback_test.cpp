// The purchase path end to end over loopback: the billing manager on the local test store,
// logged in to the test game server through the real connection; a purchase reaches the server
// as an AppleBillingRequestMessage whose receipt names the product and the transaction, and the
// server's answer, back through the message manager, finishes the transaction (20151, 20121
// with code 4) or leaves it with the store (20121 with code 3).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/billing/billing_manager.h"
#include "client/flow/manager_services.h"
#include "client/net/message_manager.h"
#include "client/net/server_connection.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/track.h"
#include "common/platform/billing_store.h"
#include "common/platform/host_platform.h"
#include "logic/message/login_messages.h"
#include "tests/client/billing/billing_test_support.h"
#include "tests/client/net/recording_services.h"
#include "tests/logic/data/data_test_support.h"
#include "tests/support/game_server/test_game_server.h"
#include "tests/support/temp_dir.h"

namespace ostrel {
namespace {

using varko::test::TestGameServer;

// What the server answers to a purchase: 0 processed, else a refusal with that code.
struct ServerAnswer {
  std::mutex mutex;
  int32_t refusalCode = 0;
  std::vector<std::string> receipts;  // the receipts it saw, in order
};

PelagonMessage* answerPurchase(ServerAnswer& answer, const TestGameServer::Frame& frame) {
  const std::unique_ptr<AppleBillingRequestMessage> request =
      test::decodeBillingRequest(frame.body);
  if (request == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(answer.mutex);
  answer.receipts.push_back(test::receiptText(*request));
  if (answer.refusalCode == 0) {
    auto* processed = new AppleBillingProcessedByServerMessage();
    processed->setTransactionId(request->getTransactionId());
    processed->setProcessedValue(500);
    return processed;
  }
  auto* failed = new BillingRequestFailedMessage();
  failed->setErrorCode(answer.refusalCode);
  failed->setTransactionId(request->getTransactionId());
  return failed;
}

class BillingLoopbackTest : public test::ProjectDataTest {
 protected:
  void SetUp() override {
    test::ProjectDataTest::SetUp();
    Track::init("http://127.0.0.1/t", "key", "1.0", trackDir.str().c_str());
    server.setReply(LoginMessage::kMessageType, [](const TestGameServer::Frame&) {
      auto* ok = new LoginOkMessage();
      ok->setAccountId(new LogicLong(0, 5));
      ok->setPassToken(new String("tok"));
      return ok;
    });
    server.setReply(
        AppleBillingRequestMessage::kMessageType,
        [this](const TestGameServer::Frame& frame) { return answerPurchase(answer, frame); });
    NetServices net = recording.services();
    managers.addTo(net);
    net.alliance = nullptr;
    net.gameLog = nullptr;
    ServerConfig config;
    config.productionHost = "127.0.0.1";
    config.productionPort = server.port();
    config.retryDelayMs = 5;
    connection = std::make_unique<ServerConnection>(net, config);
    ASSERT_TRUE(
        runUntil([&] { return connection->getState() == ServerConnection::STATE_LOGGED_IN; }));
    store = makeLocalTestStoreFromDataSet(11);
    BillingManager::createInstance(connection->getMessageManager())->init(store.get());
  }
  void TearDown() override {
    BillingManager::destroyInstance();
    connection.reset();
    Track::shutdown();
    test::ProjectDataTest::TearDown();
  }
  // Runs game frames (the connection, then the billing) until the predicate holds.
  template <typename Predicate>
  bool runUntil(Predicate predicate) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      connection->update(1.0f / 60.0f);
      if (BillingManager* billing = BillingManager::getInstance()) billing->update();
      if (predicate()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  void buy(const char* productId) {
    ASSERT_TRUE(runUntil([] { return !BillingManager::getInstance()->isWaitingForProducts(); }));
    BillingManager::getInstance()->buy(String(productId));
  }
  size_t receiptCount() {
    std::lock_guard<std::mutex> lock(answer.mutex);
    return answer.receipts.size();
  }

  HostPlatform platform;
  ScopedPlatform scoped{&platform};
  test_support::TempDir trackDir;
  TestGameServer server;
  ServerAnswer answer;
  test::RecordingServices recording;
  ManagerServices managers;
  std::unique_ptr<ServerConnection> connection;
  std::unique_ptr<LocalTestStore> store;
};

TEST_F(BillingLoopbackTest, TheServersProcessedAnswerFinishesThePurchase) {
  buy("Chest of Diamonds");
  ASSERT_TRUE(
      runUntil([&] { return receiptCount() == 1 && store->getOpenTransactions().empty(); }));
  std::lock_guard<std::mutex> lock(answer.mutex);
  EXPECT_EQ(answer.receipts[0],
            "{\"store\":\"varkorealm-test-store\",\"transaction\":\"test-11-1\","
            "\"product\":\"Chest of Diamonds\"}");
}

TEST_F(BillingLoopbackTest, ARefusalWithCode3KeepsTheTransactionAndCode4FinishesIt) {
  {
    std::lock_guard<std::mutex> lock(answer.mutex);
    answer.refusalCode = 3;
  }
  buy("Handful of Diamonds");
  ASSERT_TRUE(runUntil([&] { return receiptCount() == 1; }));

  {
    std::lock_guard<std::mutex> lock(answer.mutex);
    answer.refusalCode = 4;
  }
  buy("Handful of Diamonds");
  // The answers come in order: once the second (code 4) has finished its transaction, the
  // first (code 3) has been handled, and it left its own open.
  ASSERT_TRUE(
      runUntil([&] { return receiptCount() == 2 && store->getOpenTransactions().size() == 1; }));
  EXPECT_EQ(store->getOpenTransactions()[0].transactionId, "test-11-1");
}

}  // namespace
}  // namespace ostrel
