// The game server's local test store: the receipts it accepts for diamond packs, in place of
// a platform store's signed receipts, which this server cannot check.
//
// A test-store receipt is the UTF-8 text of one JSON object, at most kMaxReceiptBytes long:
//   {"store":"varkorealm-test-store","transaction":"<transaction id>","product":"<product id>"}
// It is valid for a purchase request when "store" is exactly that name and "transaction" and
// "product" equal the request's transaction and product ids (other keys are ignored). The
// product ids are the names of the rows of the billing-packages table ("Sack of Diamonds");
// a disabled row sells nothing. Such receipts are made only by tests and by a client started
// with its explicit test-store option; the application's default store allows no payments.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {
class LogicBillingPackagesData;
}

namespace varko::server {

inline constexpr const char* kTestStoreName = "varkorealm-test-store";
inline constexpr int32_t kMaxReceiptBytes = 4096;

// The receipt text for a purchase (ids are JSON-escaped).
std::string makeTestStoreReceipt(const std::string& transactionId, const std::string& productId);
// True when the bytes are a valid test-store receipt for this transaction and product.
bool isValidTestStoreReceipt(const uint8_t* receipt, int32_t length,
                             const std::string& transactionId, const std::string& productId);
// The enabled billing-packages row of that name, or null.
const ostrel::LogicBillingPackagesData* findBillingPackage(const std::string& productId);

}  // namespace varko::server
