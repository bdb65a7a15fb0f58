#include "app/platform/runtime_platform.h"

#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "runtime/core/abi/foundation/foundation_values.h"
#include "runtime/core/abi/keychain/keychain_store.h"
#include "runtime/core/abi/libc/sandbox_paths.h"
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
                      loadedKeychain(emulator), emulator.audio_host()) {}

RuntimePlatform::RuntimePlatform(const std::filesystem::path& sandboxRoot,
                                 const std::filesystem::path& contentRoot,
                                 emu2::UIKitHost* uikitHost, emu2::KeychainStore* keychain,
                                 emu2::AudioHost* audioHost)
    : HostPlatform(rootsOf(sandboxRoot, contentRoot), deviceOf(uikitHost)),
      m_sandboxRoot(sandboxRoot),
      m_contentRoot(contentRoot) {
  if (keychain != nullptr) m_keychain = std::make_unique<KeychainKeyValueStore>(*keychain);
  if (audioHost != nullptr) m_audio = std::make_unique<RuntimeAudioService>(*audioHost);
}

KeyValueStore& RuntimePlatform::keyValueStore() {
  return m_keychain != nullptr ? *m_keychain : HostPlatform::keyValueStore();
}

std::string RuntimePlatform::hostPath(const std::string& devicePath) {
  // The guest's own mapping, so the engine and the guest's file functions meet in one file.
  return emu2::HostPathForGuestPath(emu2::SandboxRoots{m_sandboxRoot, m_contentRoot}, devicePath)
      .string();
}

std::unique_ptr<TextInputEditor> RuntimePlatform::createTextInput() {
  if (m_guest.textInput) {
    if (std::unique_ptr<TextInputEditor> editor = m_guest.textInput()) return editor;
  }
  return HostPlatform::createTextInput();
}

void RuntimePlatform::showDialog(const DialogRequest& request, DialogAnswer answer) {
  if (m_guest.dialog) {
    m_guest.dialog(request, std::move(answer));
  } else {
    spdlog::info("[emu2] alert \"{}\" not shown: no alert host", request.title);
  }
}

bool RuntimePlatform::openURL(const std::string& url) {
  // A text that the opener would read as an option, or that holds a NUL or a line break, is
  // never handed on.
  const bool plain = !url.empty() && url[0] != '-' &&
                     url.find_first_of(std::string("\0\n\r", 3)) == std::string::npos;
  if (!m_opensURLs || !plain) {
    spdlog::info("[emu2] URL not opened ({}): {}", plain ? "no desktop" : "malformed", url);
    return false;
  }
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    spdlog::error("[emu2] URL not opened: xdg-open cannot be started: {}", url);
    return false;
  }
  spdlog::info("[emu2] URL handed to xdg-open: {}", url);
  // Its answer is read by takeUnopenedURLs, never waited for here: the game's frame goes on.
  m_openers.push_back({pid, url});
  return true;
}

std::vector<std::string> RuntimePlatform::takeUnopenedURLs() {
  std::vector<std::string> unopened;
  for (auto it = m_openers.begin(); it != m_openers.end();) {
    int status = 0;
    const pid_t done = waitpid(it->pid, &status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR)) {
      // Still running (or the question was interrupted: asked again next frame): no answer
      // yet. However long it takes (a busy machine, or a browser it started in its place and
      // waits for), its exit status is the answer, read when it ends.
      ++it;
      continue;
    }
    // Its exit status says whether a program took the link: 0 when one did, non-zero when
    // nothing on the machine opens that kind of link (or the opener was killed), however late.
    if (done == it->pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        spdlog::info("[emu2] URL opened by xdg-open: {}", it->url);
      } else {
        spdlog::warn("[emu2] URL not opened: xdg-open answered {}: {}",
                     WIFEXITED(status) ? WEXITSTATUS(status) : -1, it->url);
        unopened.push_back(it->url);
      }
    }
    it = m_openers.erase(it);  // ended (or no longer a child of ours): nothing left to reap
  }
  return unopened;
}

}  // namespace ostrel
