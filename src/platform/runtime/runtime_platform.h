// RuntimePlatform: the engine's platform inside the runtime. It answers from the runtime's own
// services, so the engine and the emulated frameworks share one sandbox (the documents
// directory), one content folder and one device identity.
#pragma once

#include <filesystem>
#include <string>

#include "src/platform/host_platform.h"

namespace emu2 {
class Emulator;
class UIKitHost;
}  // namespace emu2

namespace ostrel {

class RuntimePlatform : public HostPlatform {
 public:
  // The roots and the device of the given emulator.
  explicit RuntimePlatform(const emu2::Emulator& emulator);
  // The same from the pieces: sandbox root, content root, and the UIKit host that answers
  // device questions (nullptr: the host defaults).
  RuntimePlatform(const std::filesystem::path& sandboxRoot,
                  const std::filesystem::path& contentRoot, emu2::UIKitHost* uikitHost);
};

}  // namespace ostrel
