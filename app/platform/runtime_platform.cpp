#include "app/platform/runtime_platform.h"

#include <string>

#include "runtime/core/abi/foundation/foundation_values.h"
#include "runtime/core/abi/keychain/keychain_store.h"
#include "runtime/core/abi/libc/libc_system.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/platform/uikit_host.h"

namespace ostrel {

namespace {

HostRoots rootsOf(const std::filesystem::path& sandboxRoot,
                  const std::filesystem::path& contentRoot) {
  HostRoots roots;
  roots.content = contentRoot.string();
  roots.documents = sandboxRoot.string();
  roots.temporary = HostRoots::defaults().temporary;
  return roots;
}

// The runtime's device is a fixed, neutral one: the host name the guest's gethostname reads,
// the zero identifier UIDevice answers, and a loopback interface beside one Ethernet interface
// with a locally administered MAC and a documentation address (nothing of the real machine).
DeviceIdentity runtimeIdentity() {
  DeviceIdentity identity;
  identity.hostName = emu2::kDeviceHostName;
  identity.uniqueIdentifier = emu2::kZeroIdentifier;
  identity.sharedDeviceId = std::string(40, '0');
  identity.networkInterfaces = {
      {"en0", "02:00:00:00:00:01", {{4, "192.0.2.1"}}},
      {"lo0", "00:00:00:00:00:00", {{4, "127.0.0.1"}, {6, "::1"}}},
  };
  return identity;
}

DeviceAnswers deviceOf(emu2::UIKitHost* host) {
  DeviceAnswers device;
  device.identity = runtimeIdentity();
  if (host != nullptr) {
    device.hardwareModel = std::string(host->Machine());
    device.systemVersion = std::string(host->SystemVersion());
    device.deviceName = std::string(host->DeviceName());
  }
  return device;
}

emu2::KeychainStore* loadedKeychain(emu2::Emulator& emulator) {
  emu2::LoadKeychainStore(emulator);  // nothing when the set-up loaded it
  return emu2::KeychainOf(emulator);
}

}  // namespace

RuntimePlatform::RuntimePlatform(emu2::Emulator& emulator)
    : RuntimePlatform(emulator.sandbox_root(), emulator.resource_root(), emulator.uikit_host(),
                      loadedKeychain(emulator)) {}

RuntimePlatform::RuntimePlatform(const std::filesystem::path& sandboxRoot,
                                 const std::filesystem::path& contentRoot,
                                 emu2::UIKitHost* uikitHost, emu2::KeychainStore* keychain)
    : HostPlatform(rootsOf(sandboxRoot, contentRoot), deviceOf(uikitHost)) {
  if (keychain != nullptr) m_keychain = std::make_unique<KeychainKeyValueStore>(*keychain);
}

KeyValueStore& RuntimePlatform::keyValueStore() {
  return m_keychain != nullptr ? *m_keychain : HostPlatform::keyValueStore();
}

}  // namespace ostrel
