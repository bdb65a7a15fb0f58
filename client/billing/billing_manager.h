// BillingManager: the game's side of the in-app purchase (one instance while the game runs).
// It starts the store once the data tables are loaded, announces every row of the billing
// packages table as a product, keeps the products the store answers (in the store's order) for
// the shop, sends each purchase with its receipt to the game server in an
// AppleBillingRequestMessage, and finishes a transaction only when the server says so: the
// processed answer (20151) finishes it, a refusal (20121) finishes it with code 4 only, so any
// other code leaves it to the store, which delivers it again at the next start.
//
// The store is the platform's (inert unless a platform serves one: payments not allowed, no
// products request) unless the game asked for the local test store, which init then makes from
// the data set's billing rows.
//
// While it lives, the purchase events of the event tracker find their revenue and diamonds in
// the billing packages table. It is the message manager's BillingServices. A server answer or a
// purchase that arrives before init warns and is ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/gui/ui_actions.h"
#include "client/net/net_services.h"
#include "common/ostrel/device/billing.h"
#include "common/ostrel/event_tracker.h"
#include "common/ostrel/string.h"

namespace ostrel {

class LocalTestStore;
class PelagonMessage;

class BillingManager : public IBillingListener, public BillingServices {
 public:
  // The billing packages table.
  static constexpr int32_t kBillingPackagesTable = 21;
  // The server refusal after which the transaction is finished all the same.
  static constexpr int32_t kFinishOnErrorCode = 4;

  // Requests go to `send` (not owned; null: the message manager's instanceSender).
  explicit BillingManager(MessageSender* send = nullptr);
  ~BillingManager() override;
  BillingManager(const BillingManager&) = delete;
  BillingManager& operator=(const BillingManager&) = delete;

  static BillingManager* createInstance(MessageSender* send = nullptr);
  static void destroyInstance();
  // The instance, or null.
  static BillingManager* getInstance();

  // The local test store instead of the platform's (the application's test option), its
  // receipts signed with the key (empty: unsigned); only before init.
  void setUseLocalTestStore(bool use, std::string signingKey = "") {
    m_useLocalTestStore = use;
    m_testStoreKey = std::move(signingKey);
  }
  bool isInitialized() const { return m_billing != nullptr; }
  // Makes the billing over `store` (not owned; null: the local test store when asked for,
  // else the platform's); when the store allows payments, listens to it and asks for every
  // billing package.
  void init(BillingStore* store = nullptr);
  // Lets the store deliver its answers; once per frame.
  void update();

  // Pays for a product the store answered.
  void buy(const String& productId);
  // The server's answers.
  void finishTransaction(const String& transactionId);
  void onBillingRequestFailed(const String& transactionId, int32_t errorCode);

  // The store's products, in the store's order.
  const std::vector<BillingProduct>& getProducts() const { return m_products; }
  bool isWaitingForProducts() const;
  Billing* getBilling() const { return m_billing.get(); }

  // IBillingListener.
  void billingProducts(int32_t count, const BillingProduct* products) override;
  void billingProductBought(const String& transactionId, const String& productId,
                            const uint8_t* receipt, int32_t receiptLength) override;
  void billingProductCanceled(const String& productId) override;
  void billingProductFailed(const String& productId) override;

  // BillingServices: the message manager's calls for 20121 and 20151.
  void billingRequestFailed(const String& transactionId, int32_t errorCode) override {
    onBillingRequestFailed(transactionId, errorCode);
  }
  void transactionProcessedByServer(const String& transactionId) override {
    finishTransaction(transactionId);
  }

 private:
  // False, with the warning, before init.
  bool checkInitialized(const char* what) const;

  MessageSender* m_send;
  // The purchase events' product lookup before this manager installed its own.
  EventTracker::ProductLookup m_previousLookup;
  bool m_useLocalTestStore = false;
  std::string m_testStoreKey;
  std::unique_ptr<BillingStore> m_ownedStore;
  std::unique_ptr<Billing> m_billing;
  std::vector<BillingProduct> m_products;
};

// The local test store over the data set's billing rows that are not disabled, in the table's
// order: price from the "USD" column (cents), title from the row's text id. `idStamp` makes
// the transaction ids unique across runs (the wall clock in milliseconds); `signingKey` signs
// the receipts (empty: unsigned).
std::unique_ptr<LocalTestStore> makeLocalTestStoreFromDataSet(int64_t idStamp,
                                                              std::string signingKey = "");

}  // namespace ostrel
