// The platform's stores: the inert default of every platform, and the local test store's
// receipts (the JSON text the game server checks, its ids escaped), transaction ids, answers
// delivered only from deliverPending, and unfinished transactions handed to a new observer.
#include "common/platform/billing_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/host_platform.h"

namespace ostrel {
namespace {

class RecordingObserver : public StoreObserver {
 public:
  void productsReceived(const std::vector<StoreProduct>& products) override {
    std::string line = "products";
    for (const StoreProduct& product : products) line += " " + product.productId;
    calls.push_back(line);
  }
  void transactionsUpdated(const std::vector<StoreTransaction>& transactions) override {
    for (const StoreTransaction& t : transactions) {
      calls.push_back(t.transactionId + " " + std::to_string(t.state) + " " +
                      std::string(t.receipt.begin(), t.receipt.end()));
    }
  }
  std::vector<std::string> calls;
};

StoreProduct product(const char* id) {
  StoreProduct p;
  p.productId = id;
  return p;
}

TEST(BillingStore, EveryPlatformDefaultsToAStoreThatAllowsNoPayments) {
  HostPlatform host;
  EXPECT_FALSE(host.billingStore().canMakePayments());
}

TEST(BillingStore, TheTestStoreReceiptIsTheJsonTextWithItsIdsEscaped) {
  const std::vector<uint8_t> receipt = LocalTestStore::makeReceipt("A \"b\"\\c\n", "test-1-2");
  EXPECT_EQ(std::string(receipt.begin(), receipt.end()),
            "{\"store\":\"varkorealm-test-store\",\"transaction\":\"test-1-2\",\"product\":\"A "
            "\\\"b\\\"\\\\c\\u000a\"}");
}

// With a key, the store signs each receipt: the signature covers both ids, so that it fits no
// other transaction or pack.
TEST(BillingStore, TheTestStoreSignsItsReceiptsWithItsKey) {
  const std::string key(40, 'k');
  LocalTestStore store({product("a")}, 7, key);
  RecordingObserver observer;
  store.setObserver(&observer);
  store.addPayment("a");
  store.deliverPending();
  const std::string signature = LocalTestStore::receiptSignature(key, "test-7-1", "a");
  ASSERT_EQ(signature.size(), 64u);
  EXPECT_EQ(observer.calls.back(),
            "test-7-1 1 {\"store\":\"varkorealm-test-store\",\"transaction\":\"test-7-1\","
            "\"product\":\"a\",\"signature\":\"" + signature + "\"}");
  const std::string others[] = {
      LocalTestStore::receiptSignature(key, "test-7-2", "a"),
      LocalTestStore::receiptSignature(key, "test-7-1", "b"),
      LocalTestStore::receiptSignature(key, "test-7-1a", ""),
      LocalTestStore::receiptSignature(std::string(40, 'j'), "test-7-1", "a"),
  };
  for (const std::string& other : others) EXPECT_NE(other, signature);
}

TEST(BillingStore, TheTestStoreAnswersFromDeliverPendingAndHandsOpenTransactionsOn) {
  LocalTestStore store({product("b"), product("a"), product("c")}, 42);
  RecordingObserver first;
  store.setObserver(&first);
  store.requestProducts({"a", "b"});
  store.addPayment("a");
  EXPECT_TRUE(first.calls.empty()) << "nothing from inside the calls";
  store.deliverPending();
  const std::string receipt =
      "{\"store\":\"varkorealm-test-store\",\"transaction\":\"test-42-1\",\"product\":\"a\"}";
  EXPECT_EQ(first.calls,
            (std::vector<std::string>{"products b a", "test-42-1 0 ", "test-42-1 1 " + receipt}));

  // Unfinished, it goes to the next observer; finished, it is never delivered again.
  RecordingObserver second;
  store.setObserver(&second);
  store.deliverPending();
  EXPECT_EQ(second.calls, std::vector<std::string>{"test-42-1 1 " + receipt});
  store.finishTransaction("test-42-1");
  RecordingObserver third;
  store.setObserver(&third);
  store.deliverPending();
  EXPECT_TRUE(third.calls.empty());

  // Without an observer the answers go nowhere.
  store.setObserver(nullptr);
  store.requestProducts({"a"});
  store.deliverPending();
  EXPECT_TRUE(third.calls.empty());
}

}  // namespace
}  // namespace ostrel
