// The engine's key-value store inside the runtime: the items of the runtime's keychain store
// under the service "com.halvane", one generic-password item per key (the account is the key,
// the data the value's bytes). The engine and the guest's own keychain calls share one store
// and one "keychain.tsv" file in the sandbox.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/platform/key_value_store.h"

namespace emu2 {
class KeychainStore;
}  // namespace emu2

namespace ostrel {

class KeychainKeyValueStore : public KeyValueStore {
 public:
  static constexpr const char* kService = "com.halvane";

  // Over `store` (not owned; it must outlive this object).
  explicit KeychainKeyValueStore(emu2::KeychainStore& store) : m_store(store) {}

  std::optional<std::string> load(std::string_view key) override;
  // A key holding a TAB, LF or CR is refused (the file cannot hold it). The item is replaced
  // in place and the file rewritten atomically; when the file cannot be written the store keeps
  // the old value (false), so a failed save never loses it.
  bool save(std::string_view key, std::string_view value) override;
  // When the file cannot be written the item stays (false).
  bool remove(std::string_view key) override;

 private:
  emu2::KeychainStore& m_store;
};

}  // namespace ostrel
