// The in-app purchase layer over the platform's store (common/platform/billing_store.h).
//
// Billing owns the store delegate and forwards the game's requests to it; BillingDelegate is
// the store's observer: it keeps the products the store answered and every transaction it has
// seen, turns the store's answers into the engine's BillingProduct records and reports them,
// and the transactions' results, to its IBillingListener. A purchased transaction is not
// finished here: the game finishes it once its server has answered.
//
// Without a listener (payments not allowed at start, but transactions pending) a store update
// calls nobody; the transactions stay with the store.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/ostrel/string.h"
#include "common/platform/billing_store.h"

namespace ostrel {

// A product as the shop shows it: the store's identifier, the price with the international
// currency symbol ("USD 1.99") and with the local one ("$1.99"), and the title (empty when the
// store gives none).
struct BillingProduct {
  String productId;
  String internationalPrice;
  String localPrice;
  String title;
};

class IBillingListener {
 public:
  virtual ~IBillingListener() = default;
  // The store's products, in the store's order.
  virtual void billingProducts(int32_t count, const BillingProduct* products) = 0;
  // A purchase to validate: the receipt's bytes stay the caller's.
  virtual void billingProductBought(const String& transactionId, const String& productId,
                                    const uint8_t* receipt, int32_t receiptLength) = 0;
  virtual void billingProductCanceled(const String& productId) = 0;
  virtual void billingProductFailed(const String& productId) = 0;
};

class BillingDelegate : public StoreObserver {
 public:
  explicit BillingDelegate(BillingStore& store);
  ~BillingDelegate() override;
  BillingDelegate(const BillingDelegate&) = delete;
  BillingDelegate& operator=(const BillingDelegate&) = delete;

  void setListener(IBillingListener* listener) { m_pListener = listener; }
  IBillingListener* getListener() const { return m_pListener; }
  void addProductId(const String& productId);
  // Asks the store about every product added so far.
  void lookup();
  bool isWaitingForProducts() const { return m_productRequest; }
  // Pays for a product the store answered; warns "Attempting to buy a unrecognized SKU %s"
  // for any other.
  void buy(const String& productId);
  // Finishes a transaction seen before; "Finishing unknown transaction!" for any other.
  void finishTransaction(const String& transactionId);

  // StoreObserver.
  void productsReceived(const std::vector<StoreProduct>& products) override;
  void transactionsUpdated(const std::vector<StoreTransaction>& transactions) override;

  // The prices of a product as the shop shows them.
  static String formatLocalPrice(const StoreProduct& product);
  static String formatInternationalPrice(const StoreProduct& product);

 private:
  BillingStore& m_store;
  IBillingListener* m_pListener = nullptr;
  std::set<std::string> m_products;
  bool m_productRequest = false;
  std::map<std::string, StoreProduct> m_productObjects;
  std::set<std::string> m_transactions;
};

class Billing {
 public:
  // The delegate becomes the store's observer (null: the platform's store).
  explicit Billing(BillingStore* store = nullptr);
  ~Billing();
  Billing(const Billing&) = delete;
  Billing& operator=(const Billing&) = delete;

  void setListener(IBillingListener* listener) { m_delegate->setListener(listener); }
  void addProductId(const String& productId) { m_delegate->addProductId(productId); }
  void lookup() { m_delegate->lookup(); }
  void buy(const String& productId) { m_delegate->buy(productId); }
  void finishTransaction(const String& transactionId) {
    m_delegate->finishTransaction(transactionId);
  }
  bool isWaitingForProducts() const { return m_delegate->isWaitingForProducts(); }
  // Lets the store deliver its answers; once per frame on the game's thread.
  void update() { m_store.deliverPending(); }
  bool canMakePayments() { return m_store.canMakePayments(); }
  BillingDelegate& getDelegate() { return *m_delegate; }

 private:
  BillingStore& m_store;
  std::unique_ptr<BillingDelegate> m_delegate;
};

}  // namespace ostrel
