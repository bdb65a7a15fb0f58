// The server connection against the test game server: login first, account slots in the
// key-value store, each login refusal, the login time-out, the keep-alive, lost and failed
// connections, and a home from the server reaching the game flow.
#include "client/net/server_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "client/net/message_manager.h"
#include "client/net/messaging.h"
#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/home/logic_client_home.h"
#include "logic/message/command_storage.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "common/platform/host_platform.h"
#include "common/platform/host_socket.h"
#include "tests/client/net/recording_services.h"
#include "tests/support/game_server/test_game_server.h"

namespace ostrel {
namespace {

using std::chrono::milliseconds;
using test::RecordingServices;
using varko::test::TestGameServer;

LoginOkMessage* loginOk(int32_t high, int32_t low, const char* token) {
  auto* ok = new LoginOkMessage();
  if (token != nullptr) {
    ok->setAccountId(new LogicLong(high, low));
    ok->setPassToken(new String(token));
  }
  ok->setContentVersion(3);
  return ok;
}

LoginFailedMessage* loginFailed(int32_t code, const char* host = nullptr) {
  auto* failed = new LoginFailedMessage();
  failed->setErrorCode(code);
  if (host != nullptr) failed->setRedirectHost(new String(host));
  return failed;
}

// A home and an avatar as the server sends them: a town hall of the data set's first building
// row (global id 1000000) in the home JSON, and a named avatar.
OwnHomeDataMessage* ownHome() {
  auto* message = new OwnHomeDataMessage();
  message->setPassedTime(120);
  auto* home = new LogicClientHome();
  home->setHomeJSON(new String("{\"buildings\":[{\"data\":1000000,\"lvl\":0,\"x\":20,\"y\":20}]}"));
  message->setHome(home);
  auto* avatar = new LogicClientAvatar();
  avatar->setAvatarId(new LogicLong(0, 5));
  avatar->setHomeId(new LogicLong(0, 6));
  avatar->setName(new String("Chief"));
  message->setAvatar(avatar);
  return message;
}

// The host's socket with the game thread's look at it and the network thread's connect put in
// order. Once armed, the next connect waits until the game thread has found the socket closed,
// and that look returns only after the connection has opened and the transport was told, still
// answering "closed": the game thread acts on what it read before the connection opened, as
// when it is preempted right after that read.
class LateLookSocket final : public Socket, private IConnectionListener {
 public:
  LateLookSocket() : m_gameThread(std::this_thread::get_id()) { m_host.setListener(this); }
  // Before the connect or reconnect starts.
  void arm() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = true;
    m_looked = false;
    m_opened = false;
    m_held = false;
  }
  // Whether the armed look happened and the connection opened during it.
  bool held() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
  }

  void setListener(IConnectionListener* listener) override { m_listener = listener; }
  void setCancelCheck(std::function<bool()> cancelled) override {
    m_host.setCancelCheck(std::move(cancelled));
  }
  void setConnectTimeout(int32_t timeoutMs) override { m_host.setConnectTimeout(timeoutMs); }
  bool start() override { return m_host.start(); }
  void connect(const char* host, const char* port) override {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_armed) m_told.wait_for(lock, std::chrono::seconds(10), [&] { return m_looked; });
    }
    m_host.connect(host, port);
  }
  bool isOpen() const override {
    const bool open = m_host.isOpen();
    if (open || std::this_thread::get_id() != m_gameThread) return open;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_armed && !m_looked) {
      m_looked = true;
      m_told.notify_all();
      m_held = m_told.wait_for(lock, std::chrono::seconds(10), [&] { return m_opened; });
      m_armed = false;
    }
    return open;
  }
  bool read(uint8_t* buffer, int32_t n, int32_t* received) override {
    return m_host.read(buffer, n, received);
  }
  bool write(const uint8_t* buffer, int32_t n) override { return m_host.write(buffer, n); }
  bool poll(int32_t timeoutMs) override { return m_host.poll(timeoutMs); }
  void wakeUp() override { m_host.wakeUp(); }
  void close() override { m_host.close(); }

 private:
  // The host socket's events go to the transport as this socket's.
  void onConnected(Socket&) override {
    if (m_listener != nullptr) m_listener->onConnected(*this);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_opened = true;
    m_told.notify_all();
  }
  void onDisconnected(Socket&) override {
    if (m_listener != nullptr) m_listener->onDisconnected(*this);
  }
  void onWakeUp(Socket&) override {
    if (m_listener != nullptr) m_listener->onWakeUp(*this);
  }
  void onReceive(Socket&) override {
    if (m_listener != nullptr) m_listener->onReceive(*this);
  }
  void onConnectFailed(Socket&) override {
    if (m_listener != nullptr) m_listener->onConnectFailed(*this);
  }

  HostSocket m_host;
  IConnectionListener* m_listener = nullptr;
  const std::thread::id m_gameThread;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_told;
  mutable bool m_armed = false;
  mutable bool m_looked = false;
  mutable bool m_held = false;
  bool m_opened = false;
};

class ServerConnectionTest : public ::testing::Test {
 protected:
  ServerConnectionTest() : m_scoped(&m_platform) {}

  ServerConfig config(const std::string& port) {
    ServerConfig c;
    c.productionHost = "127.0.0.1";
    c.productionPort = port;
    c.redirectPort = m_server.port();
    c.macAddresses = {"", "00:00:00:00:00:00", "02:42:ac:11:00:02"};
    c.retryDelayMs = 5;
    return c;
  }
  void make(const std::string& port) {
    m_connection = std::make_unique<ServerConnection>(m_services.services(), config(port));
  }
  // Runs frames of dt seconds until the predicate holds (at most a few seconds of real time).
  template <typename Predicate>
  // The deadlines are generous: a passing wait ends as soon as its condition holds, and a
  // sanitizer build on a loaded machine can take seconds to connect on loopback.
  bool runUntil(Predicate predicate, float dt = 0.0f) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      m_connection->update(dt);
      if (predicate()) return true;
      std::this_thread::sleep_for(milliseconds(2));
    }
    return false;
  }
  // Waits, without running a frame, until the transport has seen its connection open and
  // close again.
  bool runUntilClosed() {
    Messaging* messaging = m_connection->getMessaging();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      if (messaging->hasConnected() && !messaging->isConnected()) return true;
      std::this_thread::sleep_for(milliseconds(2));
    }
    return false;
  }
  void logIn() {
    make(m_server.port());
    m_connection->update(0.0f);
    ASSERT_EQ(m_connection->getState(), ServerConnection::STATE_CONNECTING);
    ASSERT_TRUE(runUntil(
        [&] { return m_connection->getState() == ServerConnection::STATE_LOGIN_SENT; }));
    ASSERT_TRUE(m_server.waitForFrames(1));
  }

  HostPlatform m_platform;
  ScopedPlatform m_scoped;
  TestGameServer m_server;
  RecordingServices m_services;
  std::unique_ptr<ServerConnection> m_connection;
};

TEST_F(ServerConnectionTest, LoginOkLogsInAndSavesTheNewAccount) {
  m_server.setReply(LoginMessage::kMessageType,
                    [](const TestGameServer::Frame&) { return loginOk(0, 5, "tok123"); });
  logIn();
  ASSERT_TRUE(
      runUntil([&] { return m_connection->getState() == ServerConnection::STATE_LOGGED_IN; }));
  auto frames = m_server.frames();
  EXPECT_EQ(frames[0].type, LoginMessage::kMessageType);
  EXPECT_TRUE(frames[0].decoded);
  EXPECT_EQ(m_connection->getAccountSlotIndex(), 1);
  const AccountSlot* slot = m_connection->getAccountSlot(1);
  EXPECT_TRUE(slot->valid);
  EXPECT_EQ(slot->idLow, 5);
  KeyValueStore& store = m_platform.keyValueStore();
  EXPECT_EQ(store.load("Pass_PROD2"), "tok123");
  EXPECT_EQ(store.load("High_PROD2"), "0");
  EXPECT_EQ(store.load("Low_PROD2"), "5");
  EXPECT_FALSE(store.has("Pass_STAGE"));
  EXPECT_TRUE(m_services.saw("contentVersion 3"));
}

// Without identifiers in the configuration the login carries the device's own: its unique and
// shared identifiers and the first MAC that is neither empty nor all zeros, by interface name.
TEST_F(ServerConnectionTest, TheLoginCarriesTheDevicesIdentity) {
  DeviceAnswers answers;
  answers.identity = {"host", "UDID-1", "shared-1",
                      {{"lo0", "00:00:00:00:00:00", {{4, "127.0.0.1"}}},
                       {"en1", "02:00:00:00:00:09", {{4, "127.0.2.9"}}},
                       {"en0", "", {{4, "127.0.2.1"}}}}};
  HostPlatform device(HostRoots::defaults(), answers);
  ScopedPlatform scoped(&device);
  ServerConfig c = config(m_server.port());
  c.macAddresses.clear();
  m_connection = std::make_unique<ServerConnection>(m_services.services(), c);
  m_connection->update(0.0f);
  ASSERT_TRUE(runUntil(
      [&] { return m_connection->getState() == ServerConnection::STATE_LOGIN_SENT; }));
  ASSERT_TRUE(m_server.waitForFrames(1));
  TestGameServer::Frame frame = m_server.frames()[0];
  LoginMessage login;
  auto* body = new uint8_t[frame.body.size()];  // adopted by the message's stream
  std::copy(frame.body.begin(), frame.body.end(), body);
  ASSERT_TRUE(decodeReceivedMessage(login, body, static_cast<int32_t>(frame.body.size())));
  ASSERT_NE(login.getDeviceId(), nullptr);
  EXPECT_EQ(std::string(login.getDeviceId()->c_str()), "UDID-1");
  EXPECT_EQ(std::string(login.getSharedDeviceId()->c_str()), "shared-1");
  ASSERT_NE(login.getMacAddress(), nullptr);
  EXPECT_EQ(std::string(login.getMacAddress()->c_str()), "02:00:00:00:00:09");
}

TEST_F(ServerConnectionTest, AStoredAccountIsLoadedAndAnEmptyLoginOkSavesNothing) {
  m_platform.keyValueStore().save("Pass_PROD2", "secret");
  m_platform.keyValueStore().save("High_PROD2", "12");
  m_platform.keyValueStore().save("Low_PROD2", "34");
  make(m_server.port());
  const AccountSlot* slot = m_connection->getAccountSlot(1);
  EXPECT_TRUE(slot->valid);
  EXPECT_EQ(slot->idHigh, 12);
  EXPECT_EQ(slot->idLow, 34);
  EXPECT_EQ(slot->passToken, String("secret"));
  EXPECT_FALSE(m_connection->getAccountSlot(0)->valid);

  // An empty slot and a LoginOk without id or token: logged in, nothing saved.
  m_platform.keyValueStore().remove("Pass_PROD2");
  m_server.setReply(LoginMessage::kMessageType,
                    [](const TestGameServer::Frame&) { return loginOk(0, 0, nullptr); });
  logIn();
  ASSERT_TRUE(
      runUntil([&] { return m_connection->getState() == ServerConnection::STATE_LOGGED_IN; }));
  EXPECT_FALSE(m_connection->getAccountSlot(1)->valid);
  EXPECT_FALSE(m_platform.keyValueStore().has("Pass_PROD2"));
}

struct RefusalCase {
  int32_t code;
  bool initMode;
  const char* host;
  std::vector<std::string> calls;
};

TEST_F(ServerConnectionTest, EachLoginRefusalLeadsToItsStateAndPopup) {
  const RefusalCase cases[] = {
      {7, true, nullptr, {"contentUpdate - -"}},
      {7, false, nullptr, {}},  // no start-up mode: a warning, not a fatal error
      {8, false, nullptr, {"updateUrl ", "popup 6 8"}},
      {9, false, nullptr, {"popup 3 9"}},  // a redirect without a host is a refusal
      {10, false, nullptr, {"popup 8 10"}},
      {11, false, nullptr, {"popup 3 11"}},
      {12, false, nullptr, {"popup 9 12"}},  // logged in on another device
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.code);
    RecordingServices services;
    services.initMode = c.initMode;
    ServerConnection connection(services.services(), config(m_server.port()));
    connection.setState(ServerConnection::STATE_LOGIN_SENT);
    std::unique_ptr<LoginFailedMessage> message(loginFailed(c.code, c.host));
    connection.getMessageManager()->receiveMessage(*message);
    message->destruct();
    EXPECT_EQ(connection.getState(), ServerConnection::STATE_LOGIN_FAILED);
    EXPECT_EQ(services.takeCalls(), c.calls);
  }
}

TEST_F(ServerConnectionTest, ARedirectConnectsToTheNamedHostWithSlotZero) {
  m_server.setReply(LoginMessage::kMessageType, [](const TestGameServer::Frame& frame) {
    return frame.connection == 1 ? static_cast<PelagonMessage*>(loginFailed(9, "127.0.0.1"))
                                 : static_cast<PelagonMessage*>(loginOk(0, 9, "redirected"));
  });
  logIn();
  ASSERT_TRUE(runUntil([&] { return m_server.connections() == 2; }));
  EXPECT_EQ(m_connection->getAccountSlotIndex(), 0);
  ASSERT_TRUE(
      runUntil([&] { return m_connection->getState() == ServerConnection::STATE_LOGGED_IN; }));
  EXPECT_EQ(m_platform.keyValueStore().load("Low_STAGE"), "9");
  for (const std::string& call : m_services.takeCalls()) {
    EXPECT_NE(call.rfind("popup", 0), 0u) << call;  // no popup on the way
  }
}

// The game connects and logs in while its start-up loading goes on; what the server answers
// waits, undecoded and unhandled, until the game can take messages: the login's answer, and a
// refusal whose connection the server closed meanwhile, which is the refusal it is and no lost
// connection.
TEST_F(ServerConnectionTest, TheAnswersToAnEarlyLoginWaitUntilTheGameTakesMessages) {
  struct Case {
    const char* what;
    bool refused;
    int32_t state;
    const char* call;
  } cases[] = {
      {"accepted", false, ServerConnection::STATE_LOGGED_IN, "contentVersion 3"},
      {"refused and closed", true, ServerConnection::STATE_LOGIN_FAILED, "popup 3 11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestGameServer server;
    server.setReply(LoginMessage::kMessageType,
                    [&c](const TestGameServer::Frame&) -> PelagonMessage* {
                      if (c.refused) return loginFailed(11, nullptr);
                      return loginOk(0, 5, "tok123");
                    });
    RecordingServices services;
    services.readyForMessages = false;
    ServerConnection connection(services.services(), config(server.port()));
    const auto runUntil = [&](auto predicate) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!predicate() && std::chrono::steady_clock::now() < end) {
        connection.update(0.0f);
        std::this_thread::sleep_for(milliseconds(2));
      }
      return predicate();
    };
    ASSERT_TRUE(
        runUntil([&] { return connection.getState() == ServerConnection::STATE_LOGIN_SENT; }));
    ASSERT_TRUE(server.waitForFrames(1));
    EXPECT_EQ(server.frames()[0].type, LoginMessage::kMessageType);
    if (c.refused) {
      // The refusal is written before the close (the frame is recorded before its reply).
      ASSERT_TRUE(server.waitForHandled(1));
      server.closeClient();
      Messaging* messaging = connection.getMessaging();
      ASSERT_TRUE(runUntil([&] { return messaging->hasConnected() && !messaging->isConnected(); }));
    } else {
      // The answer has arrived and waits undecoded (waited for: a fixed 200 ms could end
      // before it came on a busy machine, and the frames below would prove nothing).
      Messaging* messaging = connection.getMessaging();
      ASSERT_TRUE(runUntil([&] { return messaging->hasHeldFrames(); }));
    }
    for (int32_t frame = 0; frame < 20; ++frame) connection.update(0.1f);
    EXPECT_EQ(connection.getState(), ServerConnection::STATE_LOGIN_SENT);
    EXPECT_TRUE(services.takeCalls().empty());

    services.readyForMessages = true;
    ASSERT_TRUE(runUntil([&] { return connection.getState() == c.state; }));
    for (int32_t frame = 0; frame < 10; ++frame) connection.update(0.0f);
    const std::vector<std::string> calls = services.takeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), c.call), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "popup 2 0"), calls.end());
  }
}

TEST_F(ServerConnectionTest, TheLoginTimeOutWarnsOnceAndKeepsTheState) {
  logIn();
  m_services.takeCalls();
  m_connection->update(29.9f);
  EXPECT_TRUE(m_services.takeCalls().empty());
  m_connection->update(0.2f);
  EXPECT_EQ(m_services.takeCalls(), std::vector<std::string>{"popup 4 0"});
  m_connection->update(10.0f);
  EXPECT_TRUE(m_services.takeCalls().empty());
  EXPECT_EQ(m_connection->getState(), ServerConnection::STATE_LOGIN_SENT);
}

// A login answered while the game still loads waits undecoded; the time-out does not count
// that wait (a slow load would show "no answer" for an answer that came).
TEST_F(ServerConnectionTest, TheLoginTimeOutDoesNotCountAnAnswerHeldWhileTheGameLoads) {
  m_server.setReply(LoginMessage::kMessageType,
                    [](const TestGameServer::Frame&) { return loginOk(0, 5, "tok"); });
  m_services.readyForMessages = false;
  logIn();
  ASSERT_TRUE(runUntil([&] { return m_connection->getMessaging()->hasHeldFrames(); }));
  m_services.takeCalls();
  m_connection->update(40.0f);
  EXPECT_TRUE(m_services.takeCalls().empty());
  m_services.readyForMessages = true;
  ASSERT_TRUE(
      runUntil([&] { return m_connection->getState() == ServerConnection::STATE_LOGGED_IN; }));
  const std::vector<std::string> calls = m_services.takeCalls();
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "popup 4 0"), calls.end());
}

TEST_F(ServerConnectionTest, AKeepAliveGoesOutAfterThirtyIdleSeconds) {
  m_server.setReply(LoginMessage::kMessageType,
                    [](const TestGameServer::Frame&) { return loginOk(0, 5, "tok"); });
  logIn();
  ASSERT_TRUE(
      runUntil([&] { return m_connection->getState() == ServerConnection::STATE_LOGGED_IN; }));
  float idle = m_connection->getMessageManager()->getIdleTime();
  m_connection->update(30.0f - idle);
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(m_server.frames().size(), 1u) << "exactly 30 s is not yet idle";
  m_connection->update(0.5f);
  ASSERT_TRUE(m_server.waitForFrames(2));
  EXPECT_EQ(m_server.frames()[1].type, KeepAliveMessage::kMessageType);
  EXPECT_EQ(m_connection->getMessageManager()->getIdleTime(), 0.0f);
}

TEST_F(ServerConnectionTest, OwnHomeDataReachesTheGameFlow) {
  m_server.setReply(LoginMessage::kMessageType,
                    [](const TestGameServer::Frame&) { return loginOk(0, 5, "tok"); });
  logIn();
  ASSERT_TRUE(
      runUntil([&] { return m_connection->getState() == ServerConnection::STATE_LOGGED_IN; }));
  m_server.send(ownHome());
  ASSERT_TRUE(runUntil([&] { return !m_services.loads.empty(); }));
  const HomeToLoad& load = m_services.loads[0];
  ASSERT_NE(load.home, nullptr);
  ASSERT_NE(load.homeOwner, nullptr);
  EXPECT_EQ(load.state, 1);
  EXPECT_EQ(load.passedSeconds, 120);
  EXPECT_NE(std::string(load.home->getHomeJSON()->c_str()).find("1000000"), std::string::npos);
  EXPECT_EQ(*static_cast<LogicClientAvatar*>(load.homeOwner.get())->getName(), String("Chief"));
}

// The road of a turn: the stored commands go out in an EndClientTurnMessage that the server
// deciphers and decodes; a command the server issues reaches the game mode.
TEST_F(ServerConnectionTest, TurnsAndServerCommandsTravel) {
  m_server.setReply(LoginMessage::kMessageType,
                    [](const TestGameServer::Frame&) { return loginOk(0, 5, "tok"); });
  logIn();
  ASSERT_TRUE(
      runUntil([&] { return m_connection->getState() == ServerConnection::STATE_LOGGED_IN; }));
  m_services.gameMode = true;

  CommandStorage storage;
  LogicCommand* executed = new LogicEndCombatCommand();
  executed->setExecuteSubTick(59);
  storage.commandExecuted(executed);
  auto* turn = new EndClientTurnMessage();
  turn->setCommands(storage.takeCommands());
  turn->setSubTick(60);
  turn->setChecksum(-3);
  m_connection->getMessageManager()->sendMessage(turn);
  ASSERT_TRUE(m_server.waitForFrames(2));
  const TestGameServer::Frame frame = m_server.frames()[1];
  EXPECT_EQ(frame.type, EndClientTurnMessage::kMessageType);
  EXPECT_TRUE(frame.decoded);
  const std::vector<uint8_t> expected = {0, 0, 0, 60, 0xff, 0xff, 0xff, 0xfd, 0, 0, 0, 1,
                                         0, 0, 2, 0x5b, 0, 0, 0, 59};
  EXPECT_EQ(frame.body, expected);

  auto* command = new AvailableServerCommandMessage();
  command->setCommand(new LogicEndAttackPreparationCommand());
  m_server.send(command);
  ASSERT_TRUE(runUntil([&] { return m_services.saw("serverCommand 602"); }));
}

TEST_F(ServerConnectionTest, ALostConnectionShowsPopupTwoUntilReconnect) {
  logIn();
  m_server.closeClient();
  ASSERT_TRUE(runUntil(
      [&] { return m_connection->getState() == ServerConnection::STATE_CONNECTION_LOST; }));
  m_services.takeCalls();
  m_connection->update(0.0f);
  EXPECT_EQ(m_services.takeCalls(), std::vector<std::string>{"popup 2 0"});

  m_connection->reconnect();
  EXPECT_EQ(m_connection->getState(), ServerConnection::STATE_CONNECTING);
  ASSERT_TRUE(runUntil([&] { return m_server.waitForFrames(2, milliseconds(1)); }));
  auto frames = m_server.frames();
  EXPECT_EQ(frames[1].connection, 2);
  EXPECT_EQ(frames[1].type, LoginMessage::kMessageType);
  EXPECT_TRUE(frames[1].decoded) << "each connection starts both keystreams afresh";
}

// The connection opens while a frame is looking at the transport, after it found the socket
// still closed: that frame must not take it for a connection made and lost. Neither on the first
// connect nor on a reconnect does a popup show, and the login goes out on the next frame.
TEST_F(ServerConnectionTest, AConnectionThatOpensDuringAFrameIsNotALostConnection) {
  auto owned = std::make_unique<LateLookSocket>();
  LateLookSocket* socket = owned.get();
  m_connection =
      std::make_unique<ServerConnection>(m_services.services(), config(m_server.port()),
                                         std::move(owned));
  socket->arm();
  m_connection->update(0.0f);  // starts the connect
  ASSERT_EQ(m_connection->getState(), ServerConnection::STATE_CONNECTING);
  for (size_t connection = 1; connection <= 2; ++connection) {
    SCOPED_TRACE(connection);
    m_services.takeCalls();
    m_connection->update(0.0f);
    ASSERT_TRUE(socket->held()) << "the connection did not open during the frame";
    EXPECT_EQ(m_connection->getState(), ServerConnection::STATE_CONNECTING);
    EXPECT_EQ(m_services.takeCalls(), std::vector<std::string>{});
    m_connection->update(0.0f);
    EXPECT_EQ(m_connection->getState(), ServerConnection::STATE_LOGIN_SENT);
    ASSERT_TRUE(m_server.waitForFrames(connection));
    EXPECT_EQ(m_server.frames()[connection - 1].connection, static_cast<int32_t>(connection));
    if (connection == 2) break;

    m_server.closeClient();
    ASSERT_TRUE(runUntil(
        [&] { return m_connection->getState() == ServerConnection::STATE_CONNECTION_LOST; }));
    socket->arm();
    m_connection->reconnect();
  }
}

// A server that accepts and closes before the client's next frame: the connection was made
// and lost, so it is a lost connection, whichever frame first sees it.
TEST_F(ServerConnectionTest, AConnectionLostBeforeTheNextFrameIsALostConnection) {
  m_server.closeOnAccept();
  make(m_server.port());
  m_connection->update(0.0f);
  ASSERT_EQ(m_connection->getState(), ServerConnection::STATE_CONNECTING);
  ASSERT_TRUE(m_server.waitForConnections(1));
  ASSERT_TRUE(runUntilClosed());
  m_services.takeCalls();
  m_connection->update(0.0f);
  EXPECT_EQ(m_connection->getState(), ServerConnection::STATE_CONNECTION_LOST);
  EXPECT_EQ(m_services.takeCalls(), std::vector<std::string>{"popup 2 0"});
}

TEST_F(ServerConnectionTest, AFailedConnectShowsPopupOne) {
  make(TestGameServer::refusingPort());
  m_connection->update(0.0f);
  ASSERT_TRUE(runUntil(
      [&] { return m_connection->getState() == ServerConnection::STATE_CONNECT_FAILED; }));
  EXPECT_TRUE(m_services.saw("popup 1 0"));
}

// Another device logged in to the account: the server says so and closes the connection. The
// client shows the login-elsewhere popup, not a lost connection (whether the close or the
// message is seen first), leaves the connection, and does not connect again by itself.
TEST_F(ServerConnectionTest, ALoginElsewhereShowsItsPopupAndTheClientStaysOut) {
  m_server.setReply(LoginMessage::kMessageType,
                    [](const TestGameServer::Frame&) { return loginOk(0, 5, "tok123"); });
  logIn();
  ASSERT_TRUE(
      runUntil([&] { return m_connection->getState() == ServerConnection::STATE_LOGGED_IN; }));
  m_services.takeCalls();
  ASSERT_TRUE(m_server.send(loginFailed(LoginFailedMessage::kLoggedInElsewhere, nullptr)));
  m_server.closeClient();
  ASSERT_TRUE(runUntilClosed());
  ASSERT_TRUE(
      runUntil([&] { return m_connection->getState() == ServerConnection::STATE_LOGIN_FAILED; }));
  for (int frame = 0; frame < 100; ++frame) m_connection->update(0.5f);
  EXPECT_EQ(m_services.takeCalls(), std::vector<std::string>{"popup 9 12"});
  EXPECT_EQ(m_connection->getState(), ServerConnection::STATE_LOGIN_FAILED);
  EXPECT_FALSE(m_connection->getMessaging()->isConnected());
  EXPECT_EQ(m_server.connections(), 1) << "no second login";
}

// A refused login whose connection the server then closes keeps the refusal's popup: the
// close is no lost connection.
TEST_F(ServerConnectionTest, TheEndOfARefusedLoginsConnectionIsNoSecondError) {
  m_server.setReply(LoginMessage::kMessageType,
                    [](const TestGameServer::Frame&) -> PelagonMessage* { return loginFailed(1, nullptr); });
  logIn();
  ASSERT_TRUE(
      runUntil([&] { return m_connection->getState() == ServerConnection::STATE_LOGIN_FAILED; }));
  m_server.closeClient();
  ASSERT_TRUE(runUntilClosed());
  for (int frame = 0; frame < 10; ++frame) m_connection->update(0.0f);
  EXPECT_EQ(m_connection->getState(), ServerConnection::STATE_LOGIN_FAILED);
  EXPECT_FALSE(m_services.saw("popup 2 0"));
}

TEST_F(ServerConnectionTest, AutoDisconnectShowsPopupFive) {
  logIn();
  m_connection->autoDisconnect();
  EXPECT_FALSE(m_connection->getMessaging()->isConnected());
  m_services.takeCalls();
  m_connection->update(0.0f);
  EXPECT_EQ(m_services.takeCalls(), std::vector<std::string>{"popup 5 0"});
}

}  // namespace
}  // namespace ostrel
