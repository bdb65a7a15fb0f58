// The in-app purchase path: the billing manager over the local test store with the project's
// billing rows (products in store order, a purchase sent with its receipt, the server's answers
// finishing or keeping the transaction, cancelled and failed payments), over the inert default
// store (no products request), and before its start (messages warned about and ignored); the
// delegate over a scripted store (transactions in order, one without id skipped, no listener).
#include "client/billing/billing_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ostrel/device/billing.h"
#include "common/ostrel/track.h"
#include "common/platform/billing_store.h"
#include "logic/message/login_messages.h"
#include "tests/client/billing/billing_test_support.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/logic/data/data_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_recorders.h"

namespace ostrel {
namespace {

std::string text(const String& s) { return s.c_str(); }

// The test store's receipt of the first purchase, "Sack of Diamonds", with the stamp 7.
constexpr const char* kSackReceipt =
    "{\"store\":\"varkorealm-test-store\",\"transaction\":\"test-7-1\",\"product\":"
    "\"Sack of Diamonds\"}";

// A big-endian int and the bytes of a length-prefixed text, as the protocol writes them.
void appendText(std::vector<uint8_t>& out, const std::string& value) {
  const auto length = static_cast<uint32_t>(value.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(length >> shift));
  out.insert(out.end(), value.begin(), value.end());
}

class BillingManagerTest : public test::ProjectDataTest {
 protected:
  // The test store over the project's rows, with a fixed stamp in its transaction ids.
  void SetUp() override {
    test::ProjectDataTest::SetUp();
    // The purchase events go to a tracking log of the test's own.
    Track::init("http://127.0.0.1/t", "key", "1.0", trackDir.str().c_str());
    store = makeLocalTestStoreFromDataSet(7);
  }
  void TearDown() override {
    Track::shutdown();
    test::ProjectDataTest::TearDown();
  }
  // Starts the manager on the test store and lets the products answer arrive.
  void start() {
    manager.init(store.get());
    ASSERT_TRUE(manager.isWaitingForProducts());
    manager.update();
    ASSERT_FALSE(manager.isWaitingForProducts());
  }
  // Buys the product and lets the store deliver the transaction.
  void buy(const char* productId) {
    manager.buy(String(productId));
    manager.update();
  }

  test_support::TempDir trackDir;
  std::unique_ptr<LocalTestStore> store;
  test::RecordingMessageSender sent;
  BillingManager manager{&sent};
};

TEST_F(BillingManagerTest, TheTestStoreAnswersTheEnabledBillingRowsInStoreOrderWithTheirPrices) {
  start();
  const std::vector<BillingProduct>& products = manager.getProducts();
  std::vector<std::string> ids;
  for (const BillingProduct& product : products) ids.push_back(text(product.productId));
  // "Founders Hoard" is disabled in the data set: the store does not sell it.
  EXPECT_EQ(
      ids, (std::vector<std::string>{"Handful of Diamonds", "Sack of Diamonds", "Crate of Diamonds",
                                     "Chest of Diamonds", "Vault of Diamonds"}));
  ASSERT_EQ(products.size(), 5u);
  EXPECT_EQ(text(products[0].localPrice), "$1.99");
  EXPECT_EQ(text(products[0].internationalPrice), "USD 1.99");
  EXPECT_EQ(text(products[4].localPrice), "$99.99");
  EXPECT_FALSE(products[1].title.isEmpty());
  EXPECT_TRUE(sent.entries.empty());
}

TEST_F(BillingManagerTest, TheProductListKeepsTheStoresOrderAndAnEmptyAnswerEndsTheWait) {
  std::vector<StoreProduct> reversed(store->getProducts().rbegin(), store->getProducts().rend());
  // A store outlives the managers that observe it.
  LocalTestStore reversedStore(reversed);
  BillingManager reversedManager(&sent);
  reversedManager.init(&reversedStore);
  reversedManager.update();
  ASSERT_EQ(reversedManager.getProducts().size(), 5u);
  EXPECT_EQ(text(reversedManager.getProducts().front().productId), "Vault of Diamonds");
  EXPECT_EQ(text(reversedManager.getProducts().back().productId), "Handful of Diamonds");

  LocalTestStore emptyStore({});
  BillingManager second(&sent);
  second.init(&emptyStore);
  EXPECT_TRUE(second.isWaitingForProducts());
  second.update();
  EXPECT_FALSE(second.isWaitingForProducts());
  EXPECT_TRUE(second.getProducts().empty());
}

TEST_F(BillingManagerTest, APurchaseSendsItsReceiptAndOnlyTheServersAnswerFinishesIt) {
  start();
  buy("Sack of Diamonds");
  ASSERT_EQ(sent.entries.size(), 1u);
  EXPECT_EQ(sent.entries[0].type, AppleBillingRequestMessage::kMessageType);
  const std::unique_ptr<AppleBillingRequestMessage> request =
      test::decodeBillingRequest(sent.entries[0].body);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(text(request->getTransactionId()), "test-7-1");
  EXPECT_EQ(text(request->getProductId()), "Sack of Diamonds");
  EXPECT_EQ(test::receiptText(*request), kSackReceipt);
  // Wire order: transaction id, product id, receipt bytes.
  std::vector<uint8_t> expected;
  appendText(expected, "test-7-1");
  appendText(expected, "Sack of Diamonds");
  appendText(expected, kSackReceipt);
  EXPECT_EQ(sent.entries[0].body, expected);

  // Purchased but not finished until the server answers.
  ASSERT_EQ(store->getOpenTransactions().size(), 1u);
  manager.transactionProcessedByServer(String("test-7-1"));
  EXPECT_TRUE(store->getOpenTransactions().empty());
  EXPECT_TRUE(takeWarnings().empty());
}

TEST_F(BillingManagerTest, ARefusalWithCode4FinishesTheTransactionAndCode3KeepsItForTheNextStart) {
  start();
  buy("Handful of Diamonds");
  buy("Crate of Diamonds");
  ASSERT_EQ(sent.entries.size(), 2u);
  ASSERT_EQ(store->getOpenTransactions().size(), 2u);

  manager.billingRequestFailed(String("test-7-1"), 3);
  EXPECT_EQ(store->getOpenTransactions().size(), 2u);
  manager.billingRequestFailed(String("test-7-2"), 4);
  ASSERT_EQ(store->getOpenTransactions().size(), 1u);
  EXPECT_EQ(store->getOpenTransactions()[0].transactionId, "test-7-1");

  // The next start: the store delivers the kept transaction again and it is sent again.
  sent.entries.clear();
  BillingManager next(&sent);
  next.init(store.get());
  next.update();
  ASSERT_EQ(sent.entries.size(), 1u);
  const std::unique_ptr<AppleBillingRequestMessage> again =
      test::decodeBillingRequest(sent.entries[0].body);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(text(again->getTransactionId()), "test-7-1");
}

TEST_F(BillingManagerTest, ACancelledAndAFailedPaymentAreToldApartAndBothFinishedAtOnce) {
  start();
  store->setNextOutcome(LocalTestStore::Outcome::kCancel);
  buy("Sack of Diamonds");
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{"billingProductCanceled(Sack of Diamonds)"});
  store->setNextOutcome(LocalTestStore::Outcome::kFail);
  buy("Sack of Diamonds");
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"SKPaymentTransactionStateFailed: The payment failed."});
  EXPECT_TRUE(sent.entries.empty());
  EXPECT_TRUE(store->getOpenTransactions().empty());
}

TEST_F(BillingManagerTest, BuyingWhileTheProductsAreAskedForOrAnUnknownProductPaysNothing) {
  manager.init(store.get());
  manager.buy(String("Sack of Diamonds"));  // the products answer has not come yet
  manager.update();
  EXPECT_TRUE(store->getOpenTransactions().empty());
  buy("Founders Hoard");
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"Attempting to buy a unrecognized SKU Founders Hoard"});
  EXPECT_TRUE(sent.entries.empty());
  EXPECT_TRUE(store->getOpenTransactions().empty());
}

// A store that counts the products requests.
class CountingStore : public NullBillingStore {
 public:
  bool canMakePayments() override { return allowed; }
  void requestProducts(const std::vector<std::string>& /*ids*/) override { ++requests; }
  bool allowed = false;
  int32_t requests = 0;
};

TEST_F(BillingManagerTest, WithoutPaymentsTheBillingExistsButNoProductsAreAskedFor) {
  CountingStore inert;
  BillingManager withoutPayments(&sent);
  withoutPayments.init(&inert);
  EXPECT_TRUE(withoutPayments.isInitialized());
  EXPECT_FALSE(withoutPayments.isWaitingForProducts());
  EXPECT_EQ(inert.requests, 0);
  withoutPayments.buy(String("Sack of Diamonds"));
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"Attempting to buy a unrecognized SKU Sack of Diamonds"});

  // The platform's default store is inert the same way.
  BillingManager byDefault(&sent);
  byDefault.init();
  EXPECT_TRUE(byDefault.isInitialized());
  EXPECT_FALSE(byDefault.isWaitingForProducts());
  EXPECT_FALSE(byDefault.getBilling()->canMakePayments());

  // Allowed: every billing row (the disabled one too) is asked for, once.
  CountingStore allowed;
  allowed.allowed = true;
  BillingManager paying(&sent);
  paying.init(&allowed);
  EXPECT_EQ(allowed.requests, 1);
}

TEST_F(BillingManagerTest, BillingMessagesAndPurchasesBeforeTheStartWarnAndAreIgnored) {
  manager.transactionProcessedByServer(String("test-7-1"));
  manager.billingRequestFailed(String("test-7-1"), 4);
  manager.buy(String("Sack of Diamonds"));
  EXPECT_EQ(takeWarnings(),
            (std::vector<std::string>{
                "Billing not yet initialized: AppleBillingProcessedByServerMessage ignored",
                "Billing not yet initialized: BillingRequestFailedMessage ignored",
                "Billing not yet initialized: buy ignored"}));
  EXPECT_FALSE(manager.isInitialized());
  EXPECT_TRUE(sent.entries.empty());
}

TEST_F(BillingManagerTest, ATransactionUpdateWithNoListenerCallsNobodyAndStaysWithTheStore) {
  start();
  buy("Sack of Diamonds");
  ASSERT_EQ(sent.entries.size(), 1u);
  sent.entries.clear();
  // The next start on a device that no longer allows payments: no listener is set.
  store->setCanMakePayments(false);
  BillingManager next(&sent);
  next.init(store.get());
  next.update();
  EXPECT_TRUE(sent.entries.empty());
  EXPECT_EQ(store->getOpenTransactions().size(), 1u);
}

// The delegate over a store whose updates the test writes.
class ScriptedStore : public NullBillingStore {
 public:
  bool canMakePayments() override { return true; }
  void finishTransaction(const std::string& id) override { finished.push_back(id); }
  std::vector<std::string> finished;
};

class RecordingListener : public IBillingListener {
 public:
  void billingProducts(int32_t count, const BillingProduct* /*products*/) override {
    calls.push_back("products " + std::to_string(count));
  }
  void billingProductBought(const String& transactionId, const String& productId,
                            const uint8_t* /*receipt*/, int32_t receiptLength) override {
    calls.push_back("bought " + text(transactionId) + " " + text(productId) + " " +
                    std::to_string(receiptLength));
  }
  void billingProductCanceled(const String& productId) override {
    calls.push_back("canceled " + text(productId));
  }
  void billingProductFailed(const String& productId) override {
    calls.push_back("failed " + text(productId));
  }
  std::vector<std::string> calls;
};

StoreTransaction transaction(const char* id, const char* product, int32_t state,
                             int32_t error = 0) {
  StoreTransaction t;
  t.transactionId = id;
  t.productId = product;
  t.state = state;
  t.errorCode = error;
  if (state == StoreTransaction::kPurchased) t.receipt = {1, 2, 3};
  return t;
}

TEST_F(BillingManagerTest, TheDelegateHandlesTransactionsInOrderAndSkipsOneWithoutId) {
  ScriptedStore scripted;
  RecordingListener listener;
  Billing billing(&scripted);
  billing.setListener(&listener);
  billing.getDelegate().transactionsUpdated({
      transaction("a", "p1", StoreTransaction::kPurchasing),
      transaction("a", "p1", StoreTransaction::kPurchased),
      transaction("", "p2", StoreTransaction::kPurchased),
      transaction("b", "p3", StoreTransaction::kFailed, StoreTransaction::kErrorPaymentCancelled),
      transaction("c", "p4", StoreTransaction::kFailed, 5),
      transaction("d", "p5", StoreTransaction::kRestored),
      transaction("e", "p6", 9),
  });
  EXPECT_EQ(listener.calls,
            (std::vector<std::string>{"bought a p1 3", "canceled p3", "failed p4"}));
  // Failed and restored transactions are finished at once, purchased ones are not.
  EXPECT_EQ(scripted.finished, (std::vector<std::string>{"b", "c", "d"}));
  // Only transactions seen with an id can be finished later.
  billing.finishTransaction(String("a"));
  billing.finishTransaction(String("never"));
  EXPECT_EQ(scripted.finished, (std::vector<std::string>{"b", "c", "d", "a"}));

  // Without a listener nobody is called; failures are still finished.
  billing.setListener(nullptr);
  listener.calls.clear();
  billing.getDelegate().transactionsUpdated({transaction("f", "p1", StoreTransaction::kPurchased),
                                             transaction("g", "p1", StoreTransaction::kFailed, 5)});
  billing.getDelegate().productsReceived({});
  EXPECT_TRUE(listener.calls.empty());
  EXPECT_EQ(scripted.finished.back(), "g");
}

TEST(BillingPrices, AmountsAreFormattedInHundredthsWithBothCurrencySymbols) {
  StoreProduct product;
  product.currencyCode = "EUR";
  product.currencySymbol = "\xE2\x82\xAC";
  const struct {
    int64_t hundredths;
    const char* local;
    const char* international;
  } cases[] = {{0,
                "\xE2\x82\xAC"
                "0.00",
                "EUR 0.00"},
               {5,
                "\xE2\x82\xAC"
                "0.05",
                "EUR 0.05"},
               {199,
                "\xE2\x82\xAC"
                "1.99",
                "EUR 1.99"},
               {1999900,
                "\xE2\x82\xAC"
                "19999.00",
                "EUR 19999.00"},
               {-250,
                "\xE2\x82\xAC"
                "-2.50",
                "EUR -2.50"},
               {INT64_MIN,
                "\xE2\x82\xAC"
                "-92233720368547758.08",
                "EUR -92233720368547758.08"}};
  for (const auto& c : cases) {
    product.priceHundredths = c.hundredths;
    EXPECT_EQ(text(BillingDelegate::formatLocalPrice(product)), c.local) << c.hundredths;
    EXPECT_EQ(text(BillingDelegate::formatInternationalPrice(product)), c.international);
  }
}

}  // namespace
}  // namespace ostrel
