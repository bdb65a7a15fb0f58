/*
 * Connects the game's purchase requests to the platform store and brings the store's answers back
 * to the game's listener. BillingDelegate makes itself the store's observer when built and drops
 * that role when destroyed. lookup sends the set of added product ids, and productsReceived
 * replaces the products that buy accepts. transactionsUpdated records every transaction id it is
 * given, so that finishTransaction can accept it later. Billing picks the given store or the
 * platform's one, owns the delegate, and lets the store deliver its answers from update.
 */
#include "common/ostrel/device/billing.h"

#include <cinttypes>

#include "common/ostrel/debugger.h"
#include "common/ostrel/track.h"
#include "common/platform/platform.h"

namespace ostrel {

namespace {

String toString(const std::string& text) { return String(text.c_str()); }

std::string toPlatform(const String& text) { return std::string(text.c_str()); }

// "1.99" of 199 hundredths; a negative amount keeps its sign.
std::string amountText(int64_t hundredths) {
  const bool negative = hundredths < 0;
  // Negating INT64_MIN directly would overflow, so the sum is negated while still one short and
  // the 1 is added back as unsigned: -199 gives -(-198) = 198, then 199, and the text is "-1.99";
  // 5 gives "0.05".
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-(hundredths + 1)) + 1 : static_cast<uint64_t>(hundredths);
  // 48 bytes hold a sign, the 17 digits of the largest quotient, the dot, two digits and the
  // terminator.
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%s%" PRIu64 ".%02" PRIu64, negative ? "-" : "",
                magnitude / 100, magnitude % 100);
  return buffer;
}

}  // namespace

BillingDelegate::BillingDelegate(BillingStore& store) : m_store(store) {
  // Pairs with the destructor, which clears the observer so the store never calls a destroyed
  // delegate.
  m_store.setObserver(this);
}

BillingDelegate::~BillingDelegate() { m_store.setObserver(nullptr); }

void BillingDelegate::addProductId(const String& productId) {
  // A set, so a repeated id is asked for once and the ids go out in byte order.
  m_products.insert(toPlatform(productId));
}

void BillingDelegate::lookup() {
  // Stays true until productsReceived clears it; nothing clears it if the store never answers.
  m_productRequest = true;
  m_store.requestProducts(std::vector<std::string>(m_products.begin(), m_products.end()));
}

void BillingDelegate::buy(const String& productId) {
  // Only products named in the latest productsReceived can be bought, so every buy before the
  // first answer only warns.
  if (m_productObjects.find(toPlatform(productId)) == m_productObjects.end()) {
    Debugger::warning(String::format("Attempting to buy a unrecognized SKU %s", productId.c_str()));
    return;
  }
  m_store.addPayment(toPlatform(productId));
}

void BillingDelegate::finishTransaction(const String& transactionId) {
  const std::string id = toPlatform(transactionId);
  // Known means seen by transactionsUpdated under that id; an id with no transaction behind it
  // never reaches the store.
  if (m_transactions.count(id) == 0) {
    Debugger::doLog("Finishing unknown transaction!\n");
    return;
  }
  // The entry stays: the store forgets the transaction, the delegate still knows it.
  m_store.finishTransaction(id);
}

String BillingDelegate::formatLocalPrice(const StoreProduct& product) {
  return toString(product.currencySymbol + amountText(product.priceHundredths));
}

String BillingDelegate::formatInternationalPrice(const StoreProduct& product) {
  return toString(product.currencyCode + " " + amountText(product.priceHundredths));
}

void BillingDelegate::productsReceived(const std::vector<StoreProduct>& products) {
  std::vector<BillingProduct> answer(products.size());
  // Cleared first, so a product missing from the new answer can no longer be bought.
  m_productObjects.clear();
  for (size_t i = 0; i < products.size(); ++i) {
    const StoreProduct& product = products[i];
    answer[i].productId = toString(product.productId);
    answer[i].title = toString(product.title);
    // The copy is what buy checks against.
    m_productObjects[product.productId] = product;
    answer[i].localPrice = formatLocalPrice(product);
    answer[i].internationalPrice = formatInternationalPrice(product);
  }
  if (m_pListener != nullptr) {
    m_pListener->billingProducts(static_cast<int32_t>(answer.size()), answer.data());
  }
  // Cleared after the listener call, so a listener asking isWaitingForProducts inside
  // billingProducts still gets true.
  m_productRequest = false;
}

void BillingDelegate::transactionsUpdated(const std::vector<StoreTransaction>& transactions) {
  for (const StoreTransaction& transaction : transactions) {
    // A transaction without an id is neither recorded nor reported.
    if (transaction.transactionId.empty()) continue;
    // Recorded for every state, purchasing included, so finishTransaction accepts it whatever
    // state came first.
    m_transactions.insert(transaction.transactionId);
    const String transactionId = toString(transaction.transactionId);
    const String productId = toString(transaction.productId);
    switch (transaction.state) {
      case StoreTransaction::kPurchasing:
        if (Track::hasSession()) {
          Track::event("economy.purchasing", "productid", productId, "transaction", transactionId);
        }
        break;
      // Left unfinished: the listener must call finishTransaction after validating the receipt;
      // with no listener the transaction stays pending.
      case StoreTransaction::kPurchased:
        // Finished only once the game's server has answered.
        if (m_pListener != nullptr) {
          m_pListener->billingProductBought(transactionId, productId, transaction.receipt.data(),
                                            static_cast<int32_t>(transaction.receipt.size()));
        }
        break;
      case StoreTransaction::kFailed:
        Debugger::doLog("SKPaymentTransactionStateFailed error: %d %s\n", transaction.errorCode,
                        transaction.errorDescription.c_str());
        if (m_pListener != nullptr) {
          // A cancelled payment is reported as canceled without a warning; every other error code
          // is reported as failed, with a warning.
          if (transaction.errorCode == StoreTransaction::kErrorPaymentCancelled) {
            m_pListener->billingProductCanceled(productId);
          } else {
            m_pListener->billingProductFailed(productId);
            Debugger::warning(String("SKPaymentTransactionStateFailed: ") +
                              toString(transaction.errorDescription));
          }
        }
        // A failed transaction is finished even when no listener heard of it.
        m_store.finishTransaction(transaction.transactionId);
        break;
      // A restored transaction is only tracked and finished; the listener is never told.
      case StoreTransaction::kRestored:
        if (Track::hasSession()) {
          Track::event("economy.restore", "productid", productId, "transaction", transactionId);
        }
        m_store.finishTransaction(transaction.transactionId);
        break;
      default:
        break;
    }
  }
}

// m_store is declared before m_delegate, so it is bound first and the delegate receives a
// reference to the chosen store; swapping the declarations would pass an unbound reference.
Billing::Billing(BillingStore* store)
    : m_store(store != nullptr ? *store : platform().billingStore()),
      m_delegate(std::make_unique<BillingDelegate>(m_store)) {}

Billing::~Billing() = default;

}  // namespace ostrel
