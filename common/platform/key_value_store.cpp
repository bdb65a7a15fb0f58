/*
 * Implements the in-memory store over a sorted map; each call holds the one mutex through its
 * whole lookup or change.
 */
#include "common/platform/key_value_store.h"

namespace ostrel {

std::optional<std::string> MemoryKeyValueStore::load(std::string_view key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_values.find(key);
  if (it == m_values.end()) return std::nullopt;
  return it->second;
}

bool MemoryKeyValueStore::save(std::string_view key, std::string_view value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_values.insert_or_assign(std::string(key), std::string(value));
  return true;
}

bool MemoryKeyValueStore::remove(std::string_view key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_values.find(key);
  // Removing a key that is absent still answers true, since no value is left under it.
  if (it != m_values.end()) m_values.erase(it);
  return true;
}

}  // namespace ostrel
