#include "app/platform/runtime_platform.h"

#include <string>

#include "runtime/core/abi/keychain/keychain_store.h"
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

DeviceAnswers deviceOf(emu2::UIKitHost* host) {
  DeviceAnswers device;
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
                      loadedKeychain(emulator), emulator.audio_host()) {}

RuntimePlatform::RuntimePlatform(const std::filesystem::path& sandboxRoot,
                                 const std::filesystem::path& contentRoot,
                                 emu2::UIKitHost* uikitHost, emu2::KeychainStore* keychain,
                                 emu2::AudioHost* audioHost)
    : HostPlatform(rootsOf(sandboxRoot, contentRoot), deviceOf(uikitHost)) {
  if (keychain != nullptr) m_keychain = std::make_unique<KeychainKeyValueStore>(*keychain);
  if (audioHost != nullptr) m_audio = std::make_unique<RuntimeAudioService>(*audioHost);
}

KeyValueStore& RuntimePlatform::keyValueStore() {
  return m_keychain != nullptr ? *m_keychain : HostPlatform::keyValueStore();
}

}  // namespace ostrel
