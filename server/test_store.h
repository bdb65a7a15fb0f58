// The game server's local test store: the receipts it accepts for diamond packs, in place of
// a platform store's signed receipts, which this server cannot check. It is off unless the
// server was started with a test-store key (game-server --test-store FILE); then it accepts
// receipts signed with that key, which only the local player's application holds (the same
// file, given to it with --test-store-key).
//
// A test-store receipt is the UTF-8 text of one JSON object, at most kMaxReceiptBytes long:
//   {"store":"varkorealm-test-store","transaction":"<id>","product":"<id>","signature":"<hex>"}
// It is valid for a purchase request when "store" is exactly that name, "transaction" and
// "product" equal the request's transaction and product ids, and "signature" is the
// HMAC-SHA-256 of the two ids under the server's key (LocalTestStore::receiptSignature; other
// keys are ignored). The product ids are the names of the rows of the billing-packages table
// ("Sack of Diamonds"); a disabled row sells nothing.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {
class LogicBillingPackagesData;
}

namespace varko::server {

inline constexpr const char* kTestStoreName = "varkorealm-test-store";
inline constexpr int32_t kMaxReceiptBytes = 4096;

// The receipt text for a purchase (ids are JSON-escaped), signed with the key.
std::string makeTestStoreReceipt(const std::string& transactionId, const std::string& productId,
                                 const std::string& key);
// True when the bytes are a valid test-store receipt for this transaction and product, signed
// with the key; always false for an empty key (the test store is off).
bool isValidTestStoreReceipt(const uint8_t* receipt, int32_t length,
                             const std::string& transactionId, const std::string& productId,
                             const std::string& key);
// The enabled billing-packages row of that name, or null.
const ostrel::LogicBillingPackagesData* findBillingPackage(const std::string& productId);

// The test-store key of the key file at `path` (LocalTestStore::readKeyFile). When there is no
// file, one is made first: 32 random bytes as 64 hex digits and a newline, readable and
// writable by its owner only, put in place whole (a server started at the same time with the
// same path takes the first one made). Empty, with the reason in `error`, when the key can be
// neither read nor made.
std::string loadOrMakeTestStoreKey(const std::string& path, std::string* error);

}  // namespace varko::server
