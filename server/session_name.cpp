// The session's side of the player's name: the name entry of the tutorial sends
// ChangeAvatarNameMessage (10212); the server checks the name as the entry does (2 to 15
// characters, no two blanks in a row, no tab or line feed) and bounds what the entry cannot
// (bytes, well-formed UTF-8, control and invisible formatting characters, blanks at either
// end), then gives it as a name-change server command, which the client runs (closing the
// entry) and sends back in a turn, where the server runs its own copy and stores the avatar.
// A refused name is answered with AvatarNameChangeFailedMessage and its reason.
//
// Also the messages of the protocol that the client never sends (14108, 14309): they are
// taken, logged once per session and not answered.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/ostrel/string.h"
#include "common/ostrel/utf8_text.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_server_commands.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/message/avatar_stream.h"
#include "server/server_log.h"
#include "server/session_commands.h"
#include "server/session_helpers.h"
#include "server/session_home.h"

namespace varko::server {

using namespace ostrel;

namespace {

// The name entry's own limits, in characters; 15 characters take at most 60 bytes.
constexpr size_t kNameMinChars = 2;
constexpr size_t kNameMaxChars = 15;
constexpr size_t kNameMaxBytes = 4 * kNameMaxChars;

// The code points of a well-formed UTF-8 text (no overlong form, no surrogate, nothing above
// U+10FFFF, no sequence cut short), or none.
std::optional<std::vector<char32_t>> nameCodePoints(const std::string& bytes) {
  if (!isWellFormedUtf8(bytes)) return std::nullopt;
  std::vector<char32_t> points;
  // Well-formed and NUL-terminated: the decoder stays inside the text.
  const char* const end = bytes.c_str() + bytes.size();
  for (const char* p = bytes.c_str(); p < end;) {
    int32_t point = 0;
    p = String::decodeUtf8Char(p, &point);
    points.push_back(static_cast<char32_t>(point));
  }
  return points;
}

// Characters no name may hold: the C0 and C1 controls and DEL, the line and paragraph
// separators, the zero-width and direction-changing formatting characters, the byte-order
// mark, and the replacement character (what a malformed sequence becomes on screen).
bool isControlOrInvisible(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
         c == 0xFFFD;
}

bool isAcceptableName(const std::string& bytes) {
  if (bytes.size() > kNameMaxBytes) return false;
  const std::optional<std::vector<char32_t>> points = nameCodePoints(bytes);
  if (!points || points->size() < kNameMinChars || points->size() > kNameMaxChars) return false;
  for (char32_t c : *points) {
    if (isControlOrInvisible(c)) return false;  // a tab and a line feed among them
  }
  // The entry never takes two blanks in a row; a blank at either end would make a second
  // name that looks like the first.
  return bytes.find("  ") == std::string::npos && points->front() != U' ' &&
         points->back() != U' ';
}

}  // namespace

void SessionHome::onChangeAvatarName(const PelagonMessage& message) {
  const std::string name = textOf(static_cast<const ChangeAvatarNameMessage&>(message).getName());
  int32_t refusal = 0;
  const LogicGameMode* played = game();
  const LogicClientAvatar* avatar =
      played ? static_cast<const LogicClientAvatar*>(played->getLevel()->getHomeOwnerAvatar())
             : nullptr;
  if (avatar == nullptr) {
    refusal = Session::kNameNotAtHome;
  } else if (!isAcceptableName(name)) {
    refusal = Session::kNameInvalid;
  } else if (avatar->getNameSetByUser()) {
    refusal = Session::kNameAlreadyChosen;  // chosen once, for good
  } else {
    // One change at a time: a name given and not yet run by the client waits for its turn.
    if (serverCommands().nameChangeOwed()) refusal = Session::kNameAlreadyChosen;
  }
  if (refusal != 0) {
    refuse("name refused", "a name of %zu bytes refused (%d)", name.size(), refusal);
    auto* failed = new AvatarNameChangeFailedMessage();
    failed->setReason(refusal);
    send(failed);
    return;
  }
  auto* command = new LogicChangeAvatarNameCommand();
  command->setName(newString(name));
  serverCommands().issue(m_accountId, command);
}

}  // namespace varko::server
