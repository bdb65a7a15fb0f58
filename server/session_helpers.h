// What the session's source files share (session.cpp, session_alliance.cpp, session_billing.cpp,
// session_social.cpp): owning handles for the engine's objects (released through their
// destruct), byte streams over stored blocks, and the avatar block's encoding.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/game_storage.h"

namespace ostrel {
class BattleReportStreamEntry;
class ByteStream;
class LogicAvatar;
class LogicClientAvatar;
class LogicGameMode;
class LogicNpcData;
class PelagonMessage;
class String;
}  // namespace ostrel

namespace varko::server {

struct SessionClock;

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
// The stored avatar block as an avatar (owned by the caller), or null when it does not decode.
ostrel::LogicClientAvatar* decodeAvatar(const Bytes& bytes);
Bytes encodeAvatar(ostrel::LogicAvatar* avatar);
std::string nameOf(const ostrel::LogicClientAvatar* avatar);
// Seconds as a non-negative int32.
int32_t clampSeconds(int64_t seconds);
// The text's bytes (its byte length: a character may take several), empty for null.
std::string textOf(const ostrel::String* text);
// A new engine string holding the bytes.
ostrel::String* newString(const std::string& text);

// A stored battle report as the stream's entry (owned by the caller). A report without a
// sender account (a computer's raid) offers no revenge.
ostrel::BattleReportStreamEntry* battleReportOf(const StreamEntryRecord& record,
                                                const SessionClock& now);
// The computer village raiding the game's home now (its defend state), or null.
const ostrel::LogicNpcData* raiderOf(const ostrel::LogicGameMode& game);

}  // namespace varko::server
