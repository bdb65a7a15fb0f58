// KeyValueStore: the device's persistent key-value store (the keychain on a device). The
// engine keeps small settings and marks in it (account slots, sound switches, "launched before")
// that outlive the process and the application's own files.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  // The value stored under `key`; nullopt when there is none.
  virtual std::optional<std::string> load(std::string_view key) = 0;
  // Replaces the value of `key` (one key holds one value). False when it could not be stored.
  virtual bool save(std::string_view key, std::string_view value) = 0;
  // Removes the key's value; true when none is left (also when there was none).
  virtual bool remove(std::string_view key) = 0;
  // True when a value is stored under `key`.
  bool has(std::string_view key) { return load(key).has_value(); }
};

// A store in memory: it lives as long as the object (the host platform's, and tests'). Any
// thread may use it.
class MemoryKeyValueStore : public KeyValueStore {
 public:
  std::optional<std::string> load(std::string_view key) override;
  bool save(std::string_view key, std::string_view value) override;
  bool remove(std::string_view key) override;

 private:
  std::mutex m_mutex;
  std::map<std::string, std::string, std::less<>> m_values;
};

}  // namespace ostrel
