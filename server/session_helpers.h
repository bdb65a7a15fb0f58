// What the session's source files share: owning handles for the engine's objects (released
// through their destruct), and the avatar block's encoding.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/game_storage.h"

namespace ostrel {
class LogicAvatar;
class LogicClientAvatar;
class PelagonMessage;
}  // namespace ostrel

namespace varko::server {

struct MessageRelease {
  void operator()(ostrel::PelagonMessage* message) const;
};
using MessagePtr = std::unique_ptr<ostrel::PelagonMessage, MessageRelease>;

template <typename T>
struct LogicRelease {
  void operator()(T* object) const {
    if (object == nullptr) return;
    object->destruct();
    delete object;
  }
};

// The stored avatar block as an avatar (owned by the caller), or null when it does not decode.
ostrel::LogicClientAvatar* decodeAvatar(const Bytes& bytes);
Bytes encodeAvatar(ostrel::LogicAvatar* avatar);
std::string nameOf(const ostrel::LogicClientAvatar* avatar);
// Seconds as a non-negative int32.
int32_t clampSeconds(int64_t seconds);

}  // namespace varko::server
