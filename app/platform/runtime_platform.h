// RuntimePlatform: the engine's platform inside the runtime. It answers from the runtime's own
// services, so the engine and the emulated frameworks share one sandbox (the documents
// directory), one content folder, one device identity, one keychain (the key-value store) and
// one audio host (the sound output).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/host_platform.h"
#include "app/platform/keychain_key_value_store.h"
#include "app/platform/runtime_audio_service.h"

namespace emu2 {
class AudioHost;
class Emulator;
class KeychainStore;
class UIKitHost;
}  // namespace emu2

namespace ostrel {

class RuntimePlatform : public HostPlatform {
 public:
  // The roots, the device, the keychain store and the audio host of the given emulator (its
  // store is loaded from the sandbox when the set-up has not done so yet).
  explicit RuntimePlatform(emu2::Emulator& emulator);
  // The same from the pieces: sandbox root, content root, the UIKit host that answers device
  // questions (nullptr: the host defaults), the keychain store (not owned, it must outlive
  // the platform; nullptr: the host's store in memory) and the audio host (not owned, it must
  // outlive the platform; nullptr: no sound).
  RuntimePlatform(const std::filesystem::path& sandboxRoot,
                  const std::filesystem::path& contentRoot, emu2::UIKitHost* uikitHost,
                  emu2::KeychainStore* keychain = nullptr, emu2::AudioHost* audioHost = nullptr);

  KeyValueStore& keyValueStore() override;
  AudioService* audioService() override { return m_audio.get(); }

  // What the guest layer serves (its keyboard view and its alerts), handed over by the
  // application before the game starts. Until then, and for an empty member, the host's
  // answers: a plain editor, no alert.
  struct GuestServices {
    std::function<std::unique_ptr<TextInputEditor>()> textInput;
    std::function<void(const DialogRequest&, DialogAnswer)> dialog;
  };
  void setGuestServices(GuestServices services) { m_guest = std::move(services); }
  // True: URLs go to the desktop's opener ("xdg-open", never through a shell); false (the
  // default, headless runs): they are logged and not opened. openURL answers false when the
  // opener cannot be started, and never waits for it: the opener's exit status, read without
  // waiting each time the game asks (takeUnopenedURLs, every frame), tells whether it took the
  // link: one that exits non-zero gave the link back, however long it ran, one that exits 0
  // handed it to a program, and one that runs on (a browser it waits for) has not answered.
  void setOpensURLs(bool desktop) { m_opensURLs = desktop; }

  // A path of the device's file system, as the guest names it: "/sandbox/..." and relative
  // paths lie in the sandbox, other absolute paths in the content folder; a path that would
  // climb out of its root, or holds a NUL, gives "" (every file operation on it fails).
  std::string hostPath(const std::string& devicePath) override;
  std::unique_ptr<TextInputEditor> createTextInput() override;
  void showDialog(const DialogRequest& request, DialogAnswer answer) override;
  bool openURL(const std::string& url) override;
  std::vector<std::string> takeUnopenedURLs() override;

 private:
  std::filesystem::path m_sandboxRoot;
  std::filesystem::path m_contentRoot;
  std::unique_ptr<KeychainKeyValueStore> m_keychain;
  GuestServices m_guest;
  bool m_opensURLs = false;
  // An opener started by openURL that has not been reaped yet: its process and its link. Read
  // and changed on the game's thread only (openURL and takeUnopenedURLs).
  struct Opener {
    int pid = 0;
    std::string url;
  };
  std::vector<Opener> m_openers;
  std::unique_ptr<RuntimeAudioService> m_audio;
};

}  // namespace ostrel
