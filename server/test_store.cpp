/*
 * Checks and makes the local test store's receipts and key file. isValidTestStoreReceipt parses
 * the receipt bytes as one JSON object, compares its store, transaction and product strings with
 * the request, then compares its signature with LocalTestStore::receiptSignature in constant time.
 * loadOrMakeTestStoreKey makes a key file only when stat finds none, then always reads the key
 * back through LocalTestStore::readKeyFile, so a file another process linked first is the one
 * used. findBillingPackage matches product ids against the billing-packages rows' names.
 */
#include "server/test_store.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/string.h"
#include "common/platform/billing_store.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_small_data.h"

namespace varko::server {

using namespace ostrel;

namespace {

constexpr int32_t kBillingPackagesTable = 21;
constexpr size_t kKeyRandomBytes = 32;

// The value's bytes (a character may take several), empty when the key is missing.
std::string stringAt(const LogicJSONObject& object, const char* key) {
  const LogicJSONString* value = object.getJSONString(String(key));
  const String* text = value ? value->getStringValue() : nullptr;
  return text ? std::string(text->c_str(), static_cast<size_t>(text->getByteLength()))
              : std::string();
}

std::string systemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Writes a new key file at `path` through a temporary file beside it, linked into place so
// that an existing file is never replaced; false with the reason when it could not be made
// (an existing file is not a failure: the caller reads it).
bool makeKeyFile(const std::string& path, std::string* error) {
  unsigned char random[kKeyRandomBytes];
  if (RAND_bytes(random, sizeof random) != 1) {
    *error = "no random bytes for a test-store key";
    return false;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  // Each byte becomes two digits, high half first (0xa7 gives "a7"), so the 32 bytes give 64
  // digits before the newline.
  for (unsigned char byte : random) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0xf];
  }
  text += '\n';
  // The process id in the temporary name keeps two servers started together from writing the same
  // temporary file.
  const std::string temporary = path + ".new-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = systemError("cannot make", temporary);
    return false;
  }
  // A short write counts as a failure, and fsync runs before the link so the linked file already
  // has its bytes on the disk.
  const bool written = ::write(fd, text.data(), text.size()) ==
                           static_cast<ssize_t>(text.size()) &&
                       ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  // link never replaces a file, so a key file already at the path makes it fail with EEXIST; that
  // counts as success and the caller reads the existing key.
  const bool linked = written && closed && (::link(temporary.c_str(), path.c_str()) == 0 ||
                                            errno == EEXIST);
  if (!linked) *error = systemError("cannot write", path);
  ::unlink(temporary.c_str());
  return linked;
}

}  // namespace

std::string makeTestStoreReceipt(const std::string& transactionId, const std::string& productId,
                                 const std::string& key) {
  const std::vector<uint8_t> receipt = LocalTestStore::makeReceipt(productId, transactionId, key);
  return std::string(receipt.begin(), receipt.end());
}

bool isValidTestStoreReceipt(const uint8_t* receipt, int32_t length,
                             const std::string& transactionId, const std::string& productId,
                             const std::string& key) {
  // Rejects before parsing: an empty key (the test store is off), no receipt, or a length outside
  // 1 to kMaxReceiptBytes.
  if (key.empty() || receipt == nullptr || length <= 0 || length > kMaxReceiptBytes) {
    return false;
  }
  std::unique_ptr<LogicJSONNode> root(
      LogicJSONParser::parse(reinterpret_cast<const char*>(receipt), length));
  if (!root || root->getType() != LogicJSONNode::kTypeObject) return false;
  const auto& object = static_cast<const LogicJSONObject&>(*root);
  if (stringAt(object, "store") != kTestStoreName || transactionId.empty() ||
      stringAt(object, "transaction") != transactionId ||
      stringAt(object, "product") != productId) {
    return false;
  }
  const std::string signature = stringAt(object, "signature");
  const std::string expected = LocalTestStore::receiptSignature(key, transactionId, productId);
  // CRYPTO_memcmp compares a fixed length, so the sizes are checked first; an empty expected
  // signature rejects every receipt.
  return !expected.empty() && signature.size() == expected.size() &&
         CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) == 0;
}

const LogicBillingPackagesData* findBillingPackage(const std::string& productId) {
  const LogicDataTable* table = LogicDataTables::getTable(kBillingPackagesTable);
  // A missing table leaves the loop unrun and gives null.
  for (int32_t i = 0; table != nullptr && i < table->getItemCount(); ++i) {
    const auto* row = static_cast<const LogicBillingPackagesData*>(table->getItemAt(i));
    const String name = row->getName();
    if (productId == std::string(name.c_str(), static_cast<size_t>(name.getByteLength()))) {
      // The first row of that name decides: if it is disabled, null is returned even when a later
      // row has the same name.
      return row->isEnabled() ? row : nullptr;
    }
  }
  return nullptr;
}

std::string loadOrMakeTestStoreKey(const std::string& path, std::string* error) {
  struct stat status {};
  // Only ENOENT leads to making a file; any other stat failure is reported and nothing is made.
  if (::stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      *error = systemError("cannot read", path);
      return "";
    }
    if (!makeKeyFile(path, error)) return "";
  }
  const std::string key = LocalTestStore::readKeyFile(path);
  if (key.empty()) {
    *error = "the test-store key file " + path + " cannot be read or holds no key of " +
             std::to_string(LocalTestStore::kMinKeyBytes) + " to " +
             std::to_string(LocalTestStore::kMaxKeyBytes) + " characters";
  }
  return key;
}

}  // namespace varko::server
