/*
 * Connects a store's billing to the game server. Construction installs a product lookup for
 * purchase events and saves the previous lookup to restore on destruction. init builds Billing
 * over the given store, or over a local test store built from the data tables, registers each
 * billing package name as a product id and starts the product lookup. As the Billing listener, the
 * manager collects product details, sends each bought product's receipt to the server and tracks
 * cancels and failures. The server's replies return through finishTransaction and
 * onBillingRequestFailed. The engine context holds the instance, and createInstance replaces any
 * earlier one.
 */
#include "client/billing/billing_manager.h"

#include "client/gui/gui_helpers.h"
#include "client/net/message_manager.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/event_tracker.h"
#include "common/platform/billing_store.h"
#include "common/platform/platform.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_small_data.h"
#include "logic/message/login_messages.h"

namespace ostrel {

namespace {

// The purchase events' revenue (US cents) and diamonds of a billing package, by its name.
bool lookUpBillingPackage(const String& productId, int32_t* revenue, int32_t* diamonds) {
  // A linear search in which the first row with a matching name wins; on false, the outputs are
  // left untouched.
  const LogicDataTable* table = LogicDataTables::getTable(BillingManager::kBillingPackagesTable);
  if (table == nullptr) return false;
  for (int32_t i = 0; i < table->getItemCount(); ++i) {
    const auto* row = static_cast<const LogicBillingPackagesData*>(table->getItemAt(i));
    if (row == nullptr || !row->getName().equals(productId)) continue;
    *revenue = row->getUSD();
    *diamonds = row->getDiamonds();
    return true;
  }
  return false;
}

}  // namespace

// A null sender falls back to the message manager's sender.
BillingManager::BillingManager(MessageSender* send)
    : m_send(send != nullptr ? send : &MessageManager::instanceSender()),
      m_previousLookup(EventTracker::setProductLookup(&lookUpBillingPackage)) {}

BillingManager::~BillingManager() {
  EngineContext::current().forget(this);
  // The billing (the store's observer) goes before the store it observes.
  m_billing.reset();
  m_ownedStore.reset();
  // Restores the lookup that was installed before this manager.
  EventTracker::setProductLookup(std::move(m_previousLookup));
}

BillingManager* BillingManager::createInstance(MessageSender* send) {
  // The old instance goes first, so its saved lookup is restored before the new manager saves the
  // current one, and the chain of lookups stays in order.
  destroyInstance();
  auto* manager = new BillingManager(send);
  EngineContext::current().adopt(manager);
  return manager;
}

void BillingManager::destroyInstance() {
  // Out of reach before it is destroyed.
  EngineContext::current().takeInstance<BillingManager>().reset();
}

BillingManager* BillingManager::getInstance() { return EngineContext::instance<BillingManager>(); }

void BillingManager::init(BillingStore* store) {
  if (isInitialized()) return;
  // The test store is used only when no store is given and the flag is set. It is kept in
  // m_ownedStore so that it outlives m_billing, which the destructor resets first.
  if (store == nullptr && m_useLocalTestStore) {
    m_ownedStore = makeLocalTestStoreFromDataSet(platform().currentTimeMillis(), m_testStoreKey);
    store = m_ownedStore.get();
  }
  m_billing = std::make_unique<Billing>(store);
  if (!m_billing->canMakePayments()) {
    Debugger::doLog("[billing] payments are not allowed: no products asked for\n");
    return;
  }
  // When payments are not allowed, the return above skips the listener and the product ids.
  m_billing->setListener(this);
  if (const LogicDataTable* table = LogicDataTables::getTable(kBillingPackagesTable)) {
    for (int32_t i = 0; i < table->getItemCount(); ++i) {
      if (const LogicData* row = table->getItemAt(i)) m_billing->addProductId(row->getName());
    }
  }
  m_billing->lookup();
}

void BillingManager::update() {
  if (m_billing != nullptr) m_billing->update();
}

bool BillingManager::checkInitialized(const char* what) const {
  if (isInitialized()) return true;
  Debugger::warning(String::format("Billing not yet initialized: %s ignored", what));
  return false;
}

bool BillingManager::isWaitingForProducts() const {
  return m_billing != nullptr && m_billing->isWaitingForProducts();
}

void BillingManager::buy(const String& productId) {
  if (!checkInitialized("buy")) return;
  // A buy made before product details arrive is dropped, not queued, so the caller must try again.
  if (m_billing->isWaitingForProducts()) {
    Debugger::doLog("Billing is still waiting for product details.\n");
    return;
  }
  m_billing->buy(productId);
}

void BillingManager::finishTransaction(const String& transactionId) {
  Debugger::doLog("Finishing transaction id: %s\n", transactionId.c_str());
  if (!checkInitialized("AppleBillingProcessedByServerMessage")) return;
  m_billing->finishTransaction(transactionId);
}

void BillingManager::onBillingRequestFailed(const String& transactionId, int32_t errorCode) {
  Debugger::doLog(
      "Billing request failed due to error code %d in server side validation for transaction "
      "id: %s\n",
      errorCode, transactionId.c_str());
  if (!checkInitialized("BillingRequestFailedMessage")) return;
  // Any other code leaves the transaction to the store, which delivers it again.
  if (errorCode == kFinishOnErrorCode) m_billing->finishTransaction(transactionId);
}

// Each call appends, and nothing is cleared first.
void BillingManager::billingProducts(int32_t count, const BillingProduct* products) {
  for (int32_t i = 0; i < count; ++i) {
    m_products.push_back(products[i]);
    Debugger::doLog("billingProducts(%i, %s, %s)\n", i, products[i].productId.c_str(),
                    products[i].internationalPrice.c_str());
  }
}

void BillingManager::billingProductBought(const String& transactionId, const String& productId,
                                          const uint8_t* receipt, int32_t receiptLength) {
  Debugger::hudPrint(String::format("billingProductBought(%s, %s, %p, %d)", transactionId.c_str(),
                                    productId.c_str(), static_cast<const void*>(receipt),
                                    receiptLength));
  // The transaction is not finished here. It is finished when the server reports it processed
  // (finishTransaction) or fails it with kFinishOnErrorCode.
  auto* message = new AppleBillingRequestMessage();
  message->setTransactionId(transactionId);
  message->setProductId(productId);
  message->setReceipt(receipt, receiptLength);
  // The purchase event is tracked before the request is sent.
  EventTracker::trackPurchase("bought", productId);
  m_send->sendMessage(message);
}

void BillingManager::billingProductCanceled(const String& productId) {
  EventTracker::trackPurchase("transactioncancelled", productId);
  Debugger::warning(String::format("billingProductCanceled(%s)", productId.c_str()));
}

void BillingManager::billingProductFailed(const String& productId) {
  EventTracker::trackPurchase("transactionfailed", productId);
}

std::unique_ptr<LocalTestStore> makeLocalTestStoreFromDataSet(int64_t idStamp,
                                                              std::string signingKey) {
  std::vector<StoreProduct> products;
  if (const LogicDataTable* table =
          LogicDataTables::getTable(BillingManager::kBillingPackagesTable)) {
    for (int32_t i = 0; i < table->getItemCount(); ++i) {
      const auto* row = static_cast<const LogicBillingPackagesData*>(table->getItemAt(i));
      // Null and disabled rows are skipped. The USD column is read as hundredths, so 499 lists at
      // $4.99.
      if (row == nullptr || !row->isEnabled()) continue;
      StoreProduct product;
      product.productId = row->getName().c_str();
      product.priceHundredths = row->getUSD();
      product.currencyCode = "USD";
      product.currencySymbol = "$";
      // The title is the localized text of the row's text id.
      product.title = GUIHelpers::getText(row->getTID()).c_str();
      products.push_back(std::move(product));
    }
  }
  return std::make_unique<LocalTestStore>(std::move(products), idStamp, std::move(signingKey));
}

}  // namespace ostrel
