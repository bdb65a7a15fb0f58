// Helpers the session's source files share (session.cpp, session_alliance.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/game_storage.h"

namespace ostrel {
class ByteStream;
class LogicAvatar;
class LogicClientAvatar;
class PelagonMessage;
}  // namespace ostrel

namespace varko::server::detail {

// destruct, then delete; null is ignored.
void release(ostrel::PelagonMessage* message);
struct MessageRelease {
  void operator()(ostrel::PelagonMessage* message) const { release(message); }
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

// A stream reading a copy of the bytes.
std::unique_ptr<ostrel::ByteStream> streamOf(const uint8_t* data, size_t size);
// The stored avatar block as an avatar, or null when it does not decode.
ostrel::LogicClientAvatar* decodeAvatar(const Bytes& bytes);
Bytes encodeAvatar(ostrel::LogicAvatar* avatar);
std::string nameOf(const ostrel::LogicClientAvatar* avatar);
int32_t clampSeconds(int64_t seconds);

}  // namespace varko::server::detail
