/*
 * A loopback TCP client that frames and enciphers outgoing messages, reads and deciphers incoming
 * frames into a queue of decoded messages, and plays a local copy of the game against what the
 * server sends. Each direction has its own RC4 cipher whose keystream advances with every frame,
 * so frames must cross the wire in the order they were enciphered. Receiving goes through
 * readSome, which feeds raw bytes to the frame reader and queues whole messages; receive and
 * receiveType only pop that queue under a deadline. Login loads the sent home into a new
 * LogicGameMode whose command manager reports executed commands to a CommandStorage. A turn takes
 * those commands along with the game's sub-tick and checksum. connect must come before any send,
 * and a loaded game must exist before addCommand, advance, subTick, checksum, turns or homeJson,
 * since those dereference it unchecked.
 */
#include "server/load/scripted_client.h"

#include "logic/message/command_storage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/home/logic_client_home.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/command/logic_replay.h"
#include "logic/level/logic_time.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/login_messages.h"
#include "logic/message/social_messages.h"

namespace varko::server {

using namespace ostrel;

// Runs the message's own destruct before freeing it; null is ignored, so an empty ReceivedMessage
// is harmless.
void MessageDeleter::operator()(PelagonMessage* message) const {
  if (message == nullptr) return;
  message->destruct();
  delete message;
}

// Both ciphers start from the same key and nonce but are separate objects, so each direction keeps
// its own keystream position. The reader deciphers with the receive cipher and takes bodies up to
// kMaxBodyBytes.
ScriptedClient::ScriptedClient()
    : m_sendCipher(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce),
      m_receiveCipher(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce),
      m_reader(&m_receiveCipher, FrameHeader::kMaxBodyBytes) {}

ScriptedClient::~ScriptedClient() { disconnect(); }

// Any failure after the socket is made closes it and returns false, so a failed connect leaves
// isConnected false.
bool ScriptedClient::connect(int port, int receiveBuffer, const char* fromAddress) {
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receiveBuffer > 0) {
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  if (fromAddress != nullptr) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (::inet_pton(AF_INET, fromAddress, &from.sin_addr) != 1 ||
        (ntohl(from.sin_addr.s_addr) >> 24) != 127 ||
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      disconnect();
      return false;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
  if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    disconnect();
    return false;
  }
  // Set once connected so that small frames such as turns leave at once instead of waiting on
  // Nagle's algorithm.
  int one = 1;
  ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return true;
}

void ScriptedClient::disconnect() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

// Loops over partial sends until every byte is out. MSG_NOSIGNAL turns a peer's close into an
// error rather than SIGPIPE. An error or a zero-byte send returns false, and with no socket even
// an empty buffer returns false.
bool ScriptedClient::sendRaw(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (m_fd >= 0 && done < bytes.size()) {
    const ssize_t sent = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<size_t>(sent);
  }
  return m_fd >= 0;
}

bool ScriptedClient::sendAndClose(const std::vector<uint8_t>& bytes) {
  // Reads without waiting until nothing is pending; decoded messages stay queued for later receive
  // calls.
  while (readSome(0)) {
  }
  // Corked, the bytes wait in the socket until the close, which sends them with its own flag.
  int one = 1;
  ::setsockopt(m_fd, IPPROTO_TCP, TCP_CORK, &one, sizeof one);
  const bool sent = sendRaw(bytes);
  disconnect();
  return sent;
}

// The message is wrapped first so it is destroyed on every path, including a failed encode that
// skips the send.
bool ScriptedClient::send(PelagonMessage* message) {
  ReceivedMessage owned(message);
  std::vector<uint8_t> frame;
  return appendMessageFrame(*message, &m_sendCipher, &frame) && sendRaw(frame);
}

// Enciphering happens here, so the send cipher advances now: a frame made but never sent leaves
// later frames deciphered out of step by the server.
std::vector<uint8_t> ScriptedClient::frameOf(PelagonMessage* message) {
  ReceivedMessage owned(message);
  std::vector<uint8_t> frame;
  appendMessageFrame(*message, &m_sendCipher, &frame);
  return frame;
}

bool ScriptedClient::sendFrame(int32_t type, int32_t version, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> frame;
  appendFrame(type, version, body.data(), static_cast<int32_t>(body.size()), &m_sendCipher,
              &frame);
  return sendRaw(frame);
}

// At most one poll and one recv per call. It returns false on a time-out with nothing read, and
// also when the server closed; recv returning 0 or an error sets m_closed, which makes every later
// call return false at once.
bool ScriptedClient::readSome(int timeoutMs) {
  if (m_fd < 0 || m_closed) return false;
  pollfd p{m_fd, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  uint8_t buffer[65536];
  const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
  if (got <= 0) {
    m_closed = true;
    return false;
  }
  // The reader keeps a partial frame across calls; next yields only whole frames, possibly several
  // from one read.
  m_reader.feed(buffer, static_cast<size_t>(got));
  FrameReader::Frame frame;
  while (m_reader.next(&frame)) {
    PelagonMessage* message = decodeFrameMessage(frame.header.type, frame.header.version,
                                                 frame.body.data(), frame.header.length);
    // A server command goes into the client's game as the application's message manager puts
    // it there: it runs at the next update and goes back with the next turn.
    if (message != nullptr && m_game && m_runServerCommands &&
        message->getMessageType() == AvailableServerCommandMessage::kMessageType) {
      // removeCommand takes the command out of the message, so deleting the message later does not
      // free the command now queued in the game. The count goes up even when no command was
      // present.
      LogicCommand* command = static_cast<AvailableServerCommandMessage*>(message)->removeCommand();
      if (command != nullptr) m_game->getCommandManager()->addCommand(command);
      ++m_serverCommandsRun;
    }
    // Frames that do not decode give null and are dropped here.
    if (message != nullptr) m_received.emplace_back(message);
  }
  return true;
}

ReceivedMessage ScriptedClient::receive(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (m_received.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // A poll time-out on an open connection loops back and retries with the shrinking remaining
    // time. Only the deadline or a closed connection ends the wait, and messages queued before a
    // close are still returned.
    if (left <= 0 || (!readSome(static_cast<int>(left)) && (m_closed || m_fd < 0))) break;
  }
  if (m_received.empty()) return nullptr;
  ReceivedMessage message = std::move(m_received.front());
  m_received.pop_front();
  return message;
}

// Each receive gets only the time still left, so the whole search stays within timeoutMs. Messages
// of other types are destroyed as they are passed over.
ReceivedMessage ScriptedClient::receiveType(int32_t type, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return nullptr;
    ReceivedMessage message = receive(static_cast<int>(left));
    if (!message) return nullptr;
    if (message->getMessageType() == type) return message;
  }
}

// Polls in steps of at most 50 ms and discards everything received, including messages queued
// earlier.
bool ScriptedClient::waitForClose(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!m_closed && std::chrono::steady_clock::now() < deadline) {
    readSome(50);
    m_received.clear();
  }
  return m_closed;
}

bool ScriptedClient::login(int64_t accountId, const std::string& token) {
  return sendRaw(loginFrame(accountId, token)) && awaitLogin();
}

std::vector<uint8_t> ScriptedClient::loginFrame(int64_t accountId, const std::string& token) {
  auto* login = new LoginMessage();
  // The id goes in as the low 32 bits with a high part of 0, so an id above INT32_MAX is
  // truncated.
  login->setAccountId(new LogicLong(0, static_cast<int32_t>(accountId)));
  if (!token.empty()) login->setPassToken(new String(token.c_str()));
  login->setClientMajorVersion(1);
  login->setClientBuild(70);
  login->setDeviceId(new String("scripted"));
  return frameOf(login);
}

int ScriptedClient::localPort() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

// Each wait is up to 10 s and unrelated messages are dropped. LoginOk only records the id and
// token; success needs the home to load and the avatar stream that follows it.
bool ScriptedClient::awaitLogin() {
  for (;;) {
    ReceivedMessage message = receive(10000);
    if (!message) return false;
    const int32_t type = message->getMessageType();
    if (type == LoginFailedMessage::kMessageType) {
      m_loginError = static_cast<LoginFailedMessage&>(*message).getErrorCode();
      return false;
    }
    if (type == LoginOkMessage::kMessageType) {
      auto& ok = static_cast<LoginOkMessage&>(*message);
      m_accountId = ok.getAccountId() ? ok.getAccountId()->getLowerInt() : 0;
      m_passToken = ok.getPassToken() ? ok.getPassToken()->c_str() : "";
    } else if (type == OwnHomeDataMessage::kMessageType) {
      if (!loadFrom(*message)) return false;
      // The server sends the player's stream after the login's home.
      m_loginStream = receiveType(AvatarStreamMessage::kMessageType, 10000);
      return m_loginStream != nullptr;
    }
  }
}

// Any earlier game is replaced along with its recorder. The remove calls move ownership of the
// home and avatars out of the message, so its deletion does not free what the game now holds.
bool ScriptedClient::loadFrom(PelagonMessage& message) {
  m_game = std::make_unique<LogicGameMode>();
  m_recorder = new CommandStorage();
  m_game->getCommandManager()->setListener(m_recorder);
  switch (message.getMessageType()) {
    case OwnHomeDataMessage::kMessageType: {
      auto& home = static_cast<OwnHomeDataMessage&>(message);
      m_passedTime = home.getPassedTime();
      return m_game->loadHomeState(home.removeHome(), home.removeAvatar(), home.getPassedTime());
    }
    case EnemyHomeDataMessage::kMessageType: {
      auto& enemy = static_cast<EnemyHomeDataMessage&>(message);
      LogicClientHome* home = enemy.removeHome();
      LogicClientAvatar* owner = enemy.removeHomeOwnerAvatar();
      LogicClientAvatar* visitor = enemy.removeVisitorAvatar();
      // Source 1 loads a direct attack and 2 a revenge attack with its stream entry; any other
      // value loads a matched attack.
      switch (enemy.getAttackSource()) {
        case 1:
          return m_game->loadDirectAttackState(home, owner, visitor, enemy.getPassedTime());
        case 2:
          return m_game->loadRevengeAttackState(home, owner, visitor, enemy.getPassedTime(),
                                                enemy.getStreamEntryId());
        default:
          return m_game->loadMatchedAttackState(home, owner, visitor, enemy.getPassedTime());
      }
    }
    case NpcDataMessage::kMessageType: {
      auto& npc = static_cast<NpcDataMessage&>(message);
      auto* home = new LogicClientHome();
      home->setHomeJSON(npc.removeHomeJSON());
      return m_game->loadNpcAttackState(home, npc.removeNpcAvatar(), npc.removeAvatar(),
                                        npc.getPassedTime());
    }
    // An unknown type leaves the client with no game at all, even if one was loaded before.
    default:
      m_game.reset();
      m_recorder = nullptr;
      return false;
  }
}

void ScriptedClient::addCommand(LogicCommand* command) {
  m_game->getCommandManager()->addCommand(command);
}

void ScriptedClient::advance(int32_t subTicks) {
  // Zero or a negative count runs no update.
  for (int32_t i = 0; i < subTicks; ++i) m_game->update();
}

int32_t ScriptedClient::subTick() const { return m_game->getLevel()->getTime()->getSubTick(); }

int32_t ScriptedClient::checksum() const { return m_game->calculateChecksum(); }

bool ScriptedClient::sendTurn() { return sendRaw(turnFrame()); }

// Taking the recorded commands empties the recorder, so the next turn holds only what runs after
// this one. Sub-tick and checksum describe the game as it stands now.
std::vector<uint8_t> ScriptedClient::turnFrame() {
  LogicArrayList<LogicCommand*>* commands = m_recorder->takeCommands();
  auto* turn = new EndClientTurnMessage();
  turn->setCommands(commands);
  turn->setSubTick(subTick());
  turn->setChecksum(checksum());
  return frameOf(turn);
}

// No message takes these commands, so they are released and the list freed here once encoded.
std::vector<uint8_t> ScriptedClient::encodeTurn() {
  LogicArrayList<LogicCommand*>* commands = m_recorder->takeCommands();
  ByteStream body;
  LogicReplay::encodeTurn(body, subTick(), checksum(), *commands);
  LogicCommandManager::releaseAll(commands);
  delete commands;
  return std::vector<uint8_t>(body.getByteArray(), body.getByteArray() + body.getOffset());
}

// Only the game, its recorder and the passed time move; the other client keeps its connection,
// ciphers and queue.
void ScriptedClient::adoptGameOf(ScriptedClient& other) {
  m_game = std::move(other.m_game);
  m_recorder = other.m_recorder;
  m_passedTime = other.m_passedTime;
  other.m_recorder = nullptr;
  // The other client plays on from the same start with a game of its own.
}

std::string ScriptedClient::homeJson() const {
  LogicJSONObject root;
  m_game->saveHomeToJSON(&root);
  std::unique_ptr<String> text(LogicJSONParser::createJSONString(&root, 8192));
  return text->c_str();
}

// The request is sent through send, which destroys it. Any other message arriving before the
// answer is dropped by receiveType.
bool ScriptedClient::sync(int timeoutMs) {
  return send(new AskForAddableFriendsMessage()) &&
         receiveType(AddableFriendsMessage::kMessageType, timeoutMs) != nullptr;
}

}  // namespace varko::server
