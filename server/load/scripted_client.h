// ScriptedClient: a protocol client for the server's tests and its load tool. It connects to
// the server on 127.0.0.1, speaks the protocol with the shared frame codec, cipher and message
// classes, and plays its own copy of the game as the application would: it loads the home (or
// the attacked village) the server sends, executes commands through the command manager,
// advances the clock and sends each turn with its sub-tick, checksum and executed commands.
// It also sends raw bytes and frames for the hostile-input tests.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/rc4_cipher.h"
#include "logic/message/frame_codec.h"

namespace ostrel {
class LogicCommand;
class LogicGameMode;
class CommandStorage;
class PelagonMessage;
}  // namespace ostrel

namespace varko::server {

struct MessageDeleter {
  void operator()(ostrel::PelagonMessage* message) const;
};
using ReceivedMessage = std::unique_ptr<ostrel::PelagonMessage, MessageDeleter>;

class ScriptedClient {
 public:
  ScriptedClient();
  ~ScriptedClient();
  ScriptedClient(const ScriptedClient&) = delete;
  ScriptedClient& operator=(const ScriptedClient&) = delete;

  // receiveBuffer: the socket's receive buffer in bytes (0: the system's). fromAddress: the
  // loopback address the connection comes from (127.0.0.1 by default; any of 127.0.0.0/8, so
  // that a test can play several addresses).
  bool connect(int port, int receiveBuffer = 0, const char* fromAddress = nullptr);
  void disconnect();
  bool isConnected() const { return m_fd >= 0; }
  // Whether a read found the connection closed by the server.
  bool isClosed() const { return m_closed; }

  // Encodes, enciphers and sends the message (taken).
  bool send(ostrel::PelagonMessage* message);
  // A frame with this clear body, enciphered like any other.
  bool sendFrame(int32_t type, int32_t version, const std::vector<uint8_t>& body);
  // Bytes as they are (headers and bodies a hostile client makes).
  bool sendRaw(const std::vector<uint8_t>& bytes);
  // Sends the bytes and closes the connection, the close travelling with their last segment:
  // the server finds them and the close together, as it does when a client that gave up waiting
  // closed before the server read what it had sent. What has arrived is read first (a close
  // with unread bytes would reset the connection and drop what was not sent yet).
  bool sendAndClose(const std::vector<uint8_t>& bytes);
  // The message (taken) as an enciphered frame, not sent: several go out in one write with
  // sendRaw, in the order they were made.
  std::vector<uint8_t> frameOf(ostrel::PelagonMessage* message);
  // The next message from the server, or null after the time-out or once the server closed.
  ReceivedMessage receive(int timeoutMs = 5000);
  // The next message of that type (earlier ones of other types are dropped), or null.
  ReceivedMessage receiveType(int32_t type, int timeoutMs = 5000);
  // True when the server closed the connection within the time-out.
  bool waitForClose(int timeoutMs = 5000);

  // Logs in (id 0 and no token: a new account) and loads the home the server sends. False when
  // the login is refused or no home comes.
  // The avatar stream that follows the home is taken too (loginStream).
  bool login(int64_t accountId = 0, const std::string& token = std::string());
  // The login in two steps, for a test that decides when the server finds it: its frame, not
  // sent (see frameOf), then, once it is sent, its answers taken as login takes them.
  std::vector<uint8_t> loginFrame(int64_t accountId = 0, const std::string& token = std::string());
  bool awaitLogin();
  // The connection's own port on 127.0.0.1 (0 when not connected).
  int localPort() const;
  // The avatar stream the last login brought (null before one, or when none came).
  const ostrel::PelagonMessage* loginStream() const { return m_loginStream.get(); }
  int64_t accountId() const { return m_accountId; }
  const std::string& passToken() const { return m_passToken; }
  int32_t lastLoginError() const { return m_loginError; }

  // The client's own game (null before a home or attack is loaded).
  ostrel::LogicGameMode* game() const { return m_game.get(); }
  // Loads a received home, enemy home or computer village into the client's game.
  bool loadFrom(ostrel::PelagonMessage& message);
  // Queues a command (taken) in the client's game; it runs at the next update.
  void addCommand(ostrel::LogicCommand* command);
  void advance(int32_t subTicks);
  int32_t subTick() const;
  int32_t checksum() const;
  // The turn of everything executed since the last one, at the current sub-tick; sent.
  bool sendTurn();
  // The same turn as a frame, not sent (see frameOf).
  std::vector<uint8_t> turnFrame();
  // The home JSON the client's game would save now.
  std::string homeJson() const;
  // The body of the turn sendTurn would send now (the executed commands are taken).
  std::vector<uint8_t> encodeTurn();
  // The passed time of the last home loaded.
  int32_t passedTime() const { return m_passedTime; }
  // Takes the other client's game (it has none afterwards).
  void adoptGameOf(ScriptedClient& other);
  // Server commands (AvailableServerCommandMessage) run in the client's game as they arrive
  // (on by default), as the application runs them; the count of those received so far.
  void setRunServerCommands(bool run) { m_runServerCommands = run; }
  int32_t serverCommandsRun() const { return m_serverCommandsRun; }
  // Reads what has arrived so far without waiting (server commands start running).
  void pump(int timeoutMs = 0) { readSome(timeoutMs); }
  // Asks for the addable friends (the cheapest request the server answers: an empty list) and
  // waits for the answer: the server sends it only after it has stored every turn sent before,
  // so this acknowledges them.
  bool sync(int timeoutMs = 10000);

 private:
  bool readSome(int timeoutMs);

  int m_fd = -1;
  ostrel::RC4Cipher m_sendCipher;
  ostrel::RC4Cipher m_receiveCipher;
  ostrel::FrameReader m_reader;
  std::deque<ReceivedMessage> m_received;
  bool m_closed = false;
  int64_t m_accountId = 0;
  std::string m_passToken;
  int32_t m_loginError = 0;
  ReceivedMessage m_loginStream;
  std::unique_ptr<ostrel::LogicGameMode> m_game;
  ostrel::CommandStorage* m_recorder = nullptr;  // owned by the game's command manager
  int32_t m_passedTime = 0;
  bool m_runServerCommands = true;
  int32_t m_serverCommandsRun = 0;
};

}  // namespace varko::server
