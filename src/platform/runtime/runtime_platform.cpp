/*
 * Builds the engine's HostPlatform from the emulator's sandbox root, resource root and UIKit host,
 * so the engine's file roots and device answers match the ones the emulated frameworks use.
 */
#include "src/platform/runtime/runtime_platform.h"

#include <string>

#include "runtime/core/runtime/emulator.h"
#include "runtime/platform/uikit_host.h"

namespace ostrel {

namespace {

HostRoots rootsOf(const std::filesystem::path& sandboxRoot,
                  const std::filesystem::path& contentRoot) {
  HostRoots roots;
  roots.content = contentRoot.string();
  roots.documents = sandboxRoot.string();
  // Only the temporary root keeps the host default; the content and documents roots come from the
  // runtime.
  roots.temporary = HostRoots::defaults().temporary;
  return roots;
}

DeviceAnswers deviceOf(emu2::UIKitHost* host) {
  DeviceAnswers device;
  // Without a host, every DeviceAnswers field keeps its default.
  if (host != nullptr) {
    device.hardwareModel = std::string(host->Machine());
    device.systemVersion = std::string(host->SystemVersion());
    device.deviceName = std::string(host->DeviceName());
  }
  return device;
}

}  // namespace

// Delegates to the three-argument constructor with the emulator's own roots and host.
RuntimePlatform::RuntimePlatform(const emu2::Emulator& emulator)
    : RuntimePlatform(emulator.sandbox_root(), emulator.resource_root(), emulator.uikit_host()) {}

RuntimePlatform::RuntimePlatform(const std::filesystem::path& sandboxRoot,
                                 const std::filesystem::path& contentRoot,
                                 emu2::UIKitHost* uikitHost)
    : HostPlatform(rootsOf(sandboxRoot, contentRoot), deviceOf(uikitHost)) {}

}  // namespace ostrel
