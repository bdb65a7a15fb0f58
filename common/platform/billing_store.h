// The platform's in-app store: products with their prices, payments, and the payment queue's
// transactions, which stay with the store until the game finishes them (an unfinished one is
// delivered again when an observer is set next, at the next start).
//
// Answers come back to the one observer on the game's thread, from deliverPending, which the
// game calls once per frame: a request or a payment never calls the observer from inside the
// call that made it.
//
// NullBillingStore is the default of every platform: payments are not allowed, nothing is
// answered (the emulated store of the runtime behaves so). LocalTestStore is the project's own
// store for tests and the application's test option: it confirms the products it was given and
// makes receipts of the project's own form, which the project's game server checks
// (docs/purchases.md, "The receipt and the key"): the UTF-8 text of one JSON object,
// {"store":"varkorealm-test-store","transaction":"<id>","product":"<id>","signature":"<hex>"},
// signed with a secret the store shares with a game server started with its test store (the
// server's key file); a store without the key makes receipts without a signature, which no
// server takes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace ostrel {

// A product as the store answers it: its price as an amount in hundredths of the currency's
// unit, the currency's code ("USD") and symbol ("$"), and its title in the player's language
// (empty when the store has none).
struct StoreProduct {
  std::string productId;
  int64_t priceHundredths = 0;
  std::string currencyCode;
  std::string currencySymbol;
  std::string title;
};

// A transaction of the payment queue.
struct StoreTransaction {
  enum State : int32_t { kPurchasing = 0, kPurchased = 1, kFailed = 2, kRestored = 3 };
  // The store's error code of a cancelled payment.
  static constexpr int32_t kErrorPaymentCancelled = 2;

  std::string transactionId;  // empty: the store gave none
  std::string productId;
  std::vector<uint8_t> receipt;
  int32_t state = kPurchasing;
  int32_t errorCode = 0;         // failed transactions only
  std::string errorDescription;  // failed transactions only
};

// What the store tells: the products answer and the payment queue's updates.
class StoreObserver {
 public:
  virtual ~StoreObserver() = default;
  // The answer to requestProducts: the products the store knows, in the store's order.
  virtual void productsReceived(const std::vector<StoreProduct>& products) = 0;
  // Transactions that changed, in the store's order.
  virtual void transactionsUpdated(const std::vector<StoreTransaction>& transactions) = 0;
};

class BillingStore {
 public:
  virtual ~BillingStore() = default;
  // Whether the device lets the player pay.
  virtual bool canMakePayments() = 0;
  // The payment queue's observer (not owned; null: none). Setting one makes the store deliver
  // its unfinished transactions again.
  virtual void setObserver(StoreObserver* observer) = 0;
  // Asks about the products; the answer comes once, later, to the observer.
  virtual void requestProducts(const std::vector<std::string>& productIds) = 0;
  // Adds a payment for a product the store answered.
  virtual void addPayment(const std::string& productId) = 0;
  // Takes the transaction out of the queue: it is never delivered again.
  virtual void finishTransaction(const std::string& transactionId) = 0;
  // Hands what is waiting to the observer; called on the game's thread once per frame.
  virtual void deliverPending() = 0;
};

// The store of a platform that has none: payments are not allowed and nothing ever answers.
class NullBillingStore : public BillingStore {
 public:
  bool canMakePayments() override { return false; }
  void setObserver(StoreObserver* /*observer*/) override {}
  void requestProducts(const std::vector<std::string>& /*productIds*/) override {}
  void addPayment(const std::string& /*productId*/) override {}
  void finishTransaction(const std::string& /*transactionId*/) override {}
  void deliverPending() override {}
};

// The project's test store: it answers the products it was given (those asked for, in its own
// order), and a payment becomes purchasing, then purchased with a test receipt, unless the next
// outcome was scripted as a cancel or a failure. Unfinished purchased transactions stay and
// are delivered again to the next observer.
class LocalTestStore : public BillingStore {
 public:
  // The receipt's "store" value.
  static constexpr const char* kStoreName = "varkorealm-test-store";

  // The shortest key a store or a server takes (the key files made by the server hold 64).
  static constexpr size_t kMinKeyBytes = 32;
  static constexpr size_t kMaxKeyBytes = 1024;

  // `idStamp` makes the transaction ids unique across runs ("test-<idStamp>-<n>"): the
  // application gives the wall clock in milliseconds. `signingKey` signs the receipts (empty:
  // unsigned receipts).
  explicit LocalTestStore(std::vector<StoreProduct> products, int64_t idStamp = 0,
                          std::string signingKey = "");

  // The receipt of a transaction: the UTF-8 text of
  // {"store":"varkorealm-test-store","transaction":"<id>","product":"<id>"}, the two ids as
  // JSON strings, with ,"signature":"<receiptSignature>" before the "}" when a key is given.
  static std::vector<uint8_t> makeReceipt(const std::string& productId,
                                          const std::string& transactionId,
                                          const std::string& signingKey = "");
  // HMAC-SHA-256 under the key of "<n>:<transaction id><m>:<product id>" (n and m the ids'
  // byte counts in decimal, so that no two pairs of ids sign the same text), as 64 lowercase
  // hex digits.
  static std::string receiptSignature(const std::string& key, const std::string& transactionId,
                                      const std::string& productId);
  // The key of a key file: its first line without the white space around it; empty when the
  // file cannot be read or the key is shorter than kMinKeyBytes or longer than kMaxKeyBytes.
  static std::string readKeyFile(const std::string& path);

  // What the next payment does.
  enum class Outcome { kPurchase, kCancel, kFail };
  void setNextOutcome(Outcome outcome) { m_nextOutcome = outcome; }
  // Whether payments are allowed (default true).
  void setCanMakePayments(bool allowed) { m_canMakePayments = allowed; }

  bool canMakePayments() override { return m_canMakePayments; }
  void setObserver(StoreObserver* observer) override;
  void requestProducts(const std::vector<std::string>& productIds) override;
  void addPayment(const std::string& productId) override;
  void finishTransaction(const std::string& transactionId) override;
  void deliverPending() override;

  // Transactions not finished yet, in payment order.
  const std::vector<StoreTransaction>& getOpenTransactions() const { return m_open; }
  const std::vector<StoreProduct>& getProducts() const { return m_products; }

 private:
  struct Event {
    bool products = false;
    std::vector<StoreProduct> productList;
    std::vector<StoreTransaction> transactions;
  };

  std::vector<StoreProduct> m_products;
  int64_t m_idStamp;
  std::string m_signingKey;
  int32_t m_nextTransaction = 1;
  bool m_canMakePayments = true;
  Outcome m_nextOutcome = Outcome::kPurchase;
  StoreObserver* m_observer = nullptr;
  std::vector<StoreTransaction> m_open;
  std::deque<Event> m_pending;
};

}  // namespace ostrel
