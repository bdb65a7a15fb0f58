// RuntimePlatform: the engine's platform inside the runtime. It answers from the runtime's own
// services, so the engine and the emulated frameworks share one sandbox (the documents
// directory), one content folder, one device identity and one keychain (the key-value store).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "common/platform/host_platform.h"
#include "app/platform/keychain_key_value_store.h"

namespace emu2 {
class Emulator;
class KeychainStore;
class UIKitHost;
}  // namespace emu2

namespace ostrel {

class RuntimePlatform : public HostPlatform {
 public:
  // The roots, the device and the keychain store of the given emulator (its store is loaded
  // from the sandbox when the set-up has not done so yet).
  explicit RuntimePlatform(emu2::Emulator& emulator);
  // The same from the pieces: sandbox root, content root, the UIKit host that answers device
  // questions (nullptr: the host defaults) and the keychain store (not owned, it must outlive
  // the platform; nullptr: the host's store in memory).
  RuntimePlatform(const std::filesystem::path& sandboxRoot,
                  const std::filesystem::path& contentRoot, emu2::UIKitHost* uikitHost,
                  emu2::KeychainStore* keychain = nullptr);

  KeyValueStore& keyValueStore() override;

 private:
  std::unique_ptr<KeychainKeyValueStore> m_keychain;
};

}  // namespace ostrel
