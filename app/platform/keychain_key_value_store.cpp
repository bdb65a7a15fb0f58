#include "app/platform/keychain_key_value_store.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/core/abi/keychain/keychain_store.h"

namespace ostrel {

std::optional<std::string> KeychainKeyValueStore::load(std::string_view key) {
  std::lock_guard<std::mutex> lock(m_store.mutex());
  const emu2::KeychainItem* item = m_store.Find(kService, key);
  if (item == nullptr) return std::nullopt;
  return std::string(item->data.begin(), item->data.end());
}

bool KeychainKeyValueStore::save(std::string_view key, std::string_view value) {
  if (!emu2::IsStorableKeychainName(key)) return false;
  std::lock_guard<std::mutex> lock(m_store.mutex());
  std::vector<uint8_t> data(value.begin(), value.end());
  // The item is replaced in place, never removed and added again: when the file cannot take
  // the change, the old value comes back, in memory as in the file.
  if (emu2::KeychainItem* item = m_store.Find(kService, key)) {
    std::vector<uint8_t> old = std::exchange(item->data, std::move(data));
    if (m_store.Flush()) return true;
    m_store.Find(kService, key)->data = std::move(old);
    return false;
  }
  m_store.items().push_back({kService, std::string(key), std::move(data)});
  if (m_store.Flush()) return true;
  m_store.items().pop_back();
  return false;
}

bool KeychainKeyValueStore::remove(std::string_view key) {
  std::lock_guard<std::mutex> lock(m_store.mutex());
  std::vector<emu2::KeychainItem>& items = m_store.items();
  const std::vector<emu2::KeychainItem> before = items;
  const auto end = std::remove_if(items.begin(), items.end(), [key](const emu2::KeychainItem& i) {
    return i.service == kService && i.account == key;
  });
  if (end == items.end()) return true;
  items.erase(end, items.end());
  if (m_store.Flush()) return true;
  items = before;  // the file still holds the item: so does the store
  return false;
}

}  // namespace ostrel
