/*
 * Simulates an in-app store for tests. Requests and payments only append events to m_pending, and
 * deliverPending later hands them to the observer. Purchased and failed transactions stay in
 * m_open until finishTransaction removes them, and setObserver queues them again for a new
 * observer. Receipts are JSON text built with jsonString, signed by receiptSignature with
 * HMAC-SHA-256 when a key is set; readKeyFile loads such a key from a file.
 */
#include "common/platform/billing_store.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <fstream>
#include <utility>

namespace ostrel {

namespace {

// The text as a JSON string, quotes included.
std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // The unsigned copy matters: where char is signed, a UTF-8 byte above 0x7f is negative and
    // would pass the < 0x20 test.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

LocalTestStore::LocalTestStore(std::vector<StoreProduct> products, int64_t idStamp,
                               std::string signingKey)
    : m_products(std::move(products)), m_idStamp(idStamp), m_signingKey(std::move(signingKey)) {}

std::vector<uint8_t> LocalTestStore::makeReceipt(const std::string& productId,
                                                 const std::string& transactionId,
                                                 const std::string& signingKey) {
  // The fields come in a fixed order (store, transaction, product, then signature), so the same
  // ids and key always give the same bytes.
  std::string text = std::string("{\"store\":") + jsonString(kStoreName) +
                     ",\"transaction\":" + jsonString(transactionId) +
                     ",\"product\":" + jsonString(productId);
  if (!signingKey.empty()) {
    // The signature is only lowercase hex digits, so it needs no jsonString escaping; if HMAC
    // fails it is empty and the field reads "".
    text += ",\"signature\":\"" + receiptSignature(signingKey, transactionId, productId) + "\"";
  }
  text += "}";
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string LocalTestStore::receiptSignature(const std::string& key,
                                             const std::string& transactionId,
                                             const std::string& productId) {
  // The length prefixes keep pairs apart: "ab","c" gives "2:ab1:c" while "a","bc" gives "1:a2:bc".
  const std::string message = std::to_string(transactionId.size()) + ":" + transactionId +
                              std::to_string(productId.size()) + ":" + productId;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // HMAC answers null on failure, and the signature is then the empty string.
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest,
           &length) == nullptr) {
    return "";
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // Each digest byte gives two digits, high nibble first; SHA-256's 32 bytes give 64 characters.
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

std::string LocalTestStore::readKeyFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  // Only the start of the file is read: a key is short, whatever else the file holds.
  std::string text(kMaxKeyBytes + 64, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  const char* space = " \t\r\n\v\f";
  // Leading white space, blank lines included, is skipped; a file of only white space gives "".
  const size_t begin = text.find_first_not_of(space);
  if (begin == std::string::npos) return "";
  const size_t lineEnd = text.find('\n', begin);
  // The key ends at the first newline after its start; with no newline, the rest of what was read
  // is taken.
  std::string line = text.substr(begin, lineEnd == std::string::npos ? std::string::npos
                                                                     : lineEnd - begin);
  // This removes trailing spaces and the '\r' of CRLF files; the line starts with a non-space
  // character, so find_last_not_of always finds one.
  line.erase(line.find_last_not_of(space) + 1);
  // The length is checked after trimming: from 32 to 1024 bytes inclusive.
  return line.size() >= kMinKeyBytes && line.size() <= kMaxKeyBytes ? line : "";
}

void LocalTestStore::setObserver(StoreObserver* observer) {
  m_observer = observer;
  // Events queued for the earlier observer are dropped. A new observer then hears only one event
  // holding all open transactions in payment order, at the next deliverPending.
  m_pending.clear();
  if (observer == nullptr || m_open.empty()) return;
  // The payment queue hands its unfinished transactions to a new observer.
  Event again;
  again.transactions = m_open;
  m_pending.push_back(std::move(again));
}

void LocalTestStore::requestProducts(const std::vector<std::string>& productIds) {
  // Each call queues one event, even when nothing matches (an empty list). The list follows
  // m_products' order, and repeated ids in the request add nothing.
  Event answer;
  answer.products = true;
  for (const StoreProduct& product : m_products) {
    if (std::find(productIds.begin(), productIds.end(), product.productId) != productIds.end()) {
      answer.productList.push_back(product);
    }
  }
  m_pending.push_back(std::move(answer));
}

void LocalTestStore::addPayment(const std::string& productId) {
  StoreTransaction transaction;
  // Ids read "test-<stamp>-<n>", with n counting from 1 for every payment whatever its outcome.
  transaction.transactionId =
      "test-" + std::to_string(m_idStamp) + "-" + std::to_string(m_nextTransaction++);
  transaction.productId = productId;
  // The first event carries the transaction still in its default kPurchasing state; the outcome's
  // event follows, and both go out in the same deliverPending.
  Event purchasing;
  purchasing.transactions.push_back(transaction);
  m_pending.push_back(std::move(purchasing));

  // A scripted outcome is used up here, so a cancel or failure touches only this payment; the next
  // one purchases again.
  const Outcome outcome = m_nextOutcome;
  m_nextOutcome = Outcome::kPurchase;
  Event result;
  if (outcome == Outcome::kPurchase) {
    transaction.state = StoreTransaction::kPurchased;
    transaction.receipt = makeReceipt(productId, transaction.transactionId, m_signingKey);
    m_open.push_back(transaction);
  } else {
    transaction.state = StoreTransaction::kFailed;
    // Only a cancel gets the store's cancel code; any other failure reports 0.
    transaction.errorCode =
        outcome == Outcome::kCancel ? StoreTransaction::kErrorPaymentCancelled : 0;
    transaction.errorDescription =
        outcome == Outcome::kCancel ? "The payment was cancelled." : "The payment failed.";
    // A failed transaction stays in the queue until the game finishes it.
    m_open.push_back(transaction);
  }
  result.transactions.push_back(std::move(transaction));
  m_pending.push_back(std::move(result));
}

void LocalTestStore::finishTransaction(const std::string& transactionId) {
  // Every open transaction with that id goes, and an unknown id changes nothing; events already
  // queued are still delivered.
  m_open.erase(std::remove_if(m_open.begin(), m_open.end(),
                              [&](const StoreTransaction& open) {
                                return open.transactionId == transactionId;
                              }),
               m_open.end());
}

void LocalTestStore::deliverPending() {
  // An observer may add payments while it hears an answer: those wait for the next frame.
  std::deque<Event> events;
  events.swap(m_pending);
  for (Event& event : events) {
    // With no observer, or one cleared during delivery, the remaining swapped events are
    // discarded, not put back.
    if (m_observer == nullptr) break;
    if (event.products) {
      m_observer->productsReceived(event.productList);
    } else {
      m_observer->transactionsUpdated(event.transactions);
    }
  }
}

}  // namespace ostrel
