// The transport against the test game server: framing, ciphers, the login-first rule, queues,
// failover and the handling of a server that closes or goes silent.
#include "client/net/messaging.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "common/ostrel/rc4_cipher.h"
#include "common/ostrel/string.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/login_messages.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/game_server/test_game_server.h"

namespace ostrel {
namespace {

using std::chrono::milliseconds;
using varko::test::TestGameServer;

// How long a disconnect that interrupts its network thread may take. Not interrupted, it would
// wait for a connect time-out (a minute in the test that has one) or for ever; interrupted, it
// returns at once, though a sanitizer run on a loaded machine has taken over a second to join.
constexpr auto kPromptDisconnect = std::chrono::seconds(5);

// Waits for the predicate; the deadline is generous, since a passing wait ends as soon as it
// holds and a sanitizer build on a busy machine can take seconds to connect on loopback.
template <typename Predicate>
bool eventually(Predicate predicate, milliseconds timeout = milliseconds(30000)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (predicate()) return true;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return predicate();
}

void release(PelagonMessage* message) {
  if (message == nullptr) return;
  message->destruct();
  delete message;
}

LoginFailedMessage* loginFailed(int32_t code) {
  auto* message = new LoginFailedMessage();
  message->setErrorCode(code);
  return message;
}

// The protocol's messages, with login refusals that note the thread that decodes them.
class NotingFactory : public LogicVanticMessageFactory {
 public:
  class NotingLoginFailed : public LoginFailedMessage {
   public:
    explicit NotingLoginFailed(const NotingFactory& factory) : m_factory(factory) {}
    void decode() override {
      {
        std::lock_guard<std::mutex> lock(m_factory.m_mutex);
        m_factory.m_decoders.push_back(std::this_thread::get_id());
      }
      LoginFailedMessage::decode();
    }

   private:
    const NotingFactory& m_factory;
  };

  PelagonMessage* createMessageByType(int32_t type) const override {
    if (type == LoginFailedMessage::kMessageType) return new NotingLoginFailed(*this);
    return LogicVanticMessageFactory::createMessageByType(type);
  }
  std::vector<std::thread::id> decoders() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_decoders;
  }

 private:
  mutable std::mutex m_mutex;
  mutable std::vector<std::thread::id> m_decoders;
};

class TransportTest : public ::testing::Test {
 protected:
  TransportTest()
      : m_receive(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce),
        m_send(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce) {
    m_messaging.setMessageFactory(new LogicVanticMessageFactory());
    m_messaging.setCiphers(&m_receive, &m_send);
    m_messaging.setRetryDelay(5);
    m_messaging.setConnectTimeout(2000);
  }
  ~TransportTest() override { m_messaging.disconnect(); }

  void connectAndLogIn() {
    m_messaging.connect("127.0.0.1", m_server.port().c_str());
    ASSERT_TRUE(eventually([&] { return m_messaging.isConnected(); }));
    m_messaging.send(new LoginMessage());
    ASSERT_TRUE(m_server.waitForFrames(1));
  }

  // Sixty refusals and a marker on a connection (decoding held from before it, or not): fifty
  // are queued in order, the rest discarded on arrival; a disconnect frees what is left.
  void floodPastTheIncomingQueue(bool held) {
    test::ScopedLogDirectory log;
    if (held) m_messaging.holdDecoding();
    connectAndLogIn();
    for (int32_t i = 0; i < 60; ++i) m_server.send(loginFailed(i));
    m_server.send(new KeepAliveMessage());  // 10108 has a class: a marker after the flood
    // The marker finds the queue full too: once it is dropped, the whole flood has arrived.
    ASSERT_TRUE(eventually([&] {
      return log.readLog().find("Message of type 10108 discarded") != std::string::npos;
    }));
    EXPECT_TRUE(m_messaging.isConnected());
    if (held) {
      EXPECT_EQ(m_messaging.popReceivedMessage(), nullptr);
      m_messaging.releaseDecoding();
    }
    int32_t count = 0;
    while (PelagonMessage* message = m_messaging.popReceivedMessage()) {
      EXPECT_EQ(static_cast<LoginFailedMessage*>(message)->getErrorCode(), count);
      ++count;
      release(message);
    }
    EXPECT_EQ(count, Messaging::kQueueCapacity);

    m_server.send(loginFailed(1));
    m_server.send(loginFailed(2));
    std::this_thread::sleep_for(milliseconds(100));
    m_messaging.disconnect();
    EXPECT_FALSE(m_messaging.isConnected());
    EXPECT_EQ(m_messaging.popReceivedMessage(), nullptr);
  }

  // The next received message, waiting for it.
  PelagonMessage* receive() {
    PelagonMessage* message = nullptr;
    eventually([&] { return (message = m_messaging.popReceivedMessage()) != nullptr; });
    return message;
  }

  TestGameServer m_server;
  RC4Cipher m_receive;
  RC4Cipher m_send;
  Messaging m_messaging;
};

TEST_F(TransportTest, TheLoginGoesOutFirstAndNothingWithoutIt) {
  m_messaging.connect("127.0.0.1", m_server.port().c_str());
  // Queued before the connection exists and before the login.
  ASSERT_TRUE(m_messaging.send(new KeepAliveMessage()));
  ASSERT_TRUE(eventually([&] { return m_messaging.isConnected(); }));
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_TRUE(m_server.frames().empty()) << "traffic on a connection without a login";

  auto* login = new LoginMessage();
  login->setClientBuild(70);
  m_messaging.send(login);
  ASSERT_TRUE(m_server.waitForFrames(2));
  auto frames = m_server.frames();
  EXPECT_EQ(frames[0].type, LoginMessage::kMessageType);
  EXPECT_TRUE(frames[0].decoded) << "the server's cipher must decipher the login";
  EXPECT_EQ(frames[1].type, KeepAliveMessage::kMessageType);
  EXPECT_TRUE(frames[1].body.empty());
}

TEST_F(TransportTest, BothDirectionsDecipherAcrossManyMessages) {
  connectAndLogIn();
  for (int32_t i = 0; i < 5; ++i) ASSERT_TRUE(m_messaging.send(new KeepAliveMessage()));
  ASSERT_TRUE(m_server.waitForFrames(6));
  for (int32_t code : {8, 10, 11}) m_server.send(loginFailed(code));
  for (int32_t code : {8, 10, 11}) {
    PelagonMessage* message = receive();
    ASSERT_NE(message, nullptr);
    ASSERT_EQ(message->getMessageType(), LoginFailedMessage::kMessageType);
    EXPECT_EQ(static_cast<LoginFailedMessage*>(message)->getErrorCode(), code);
    release(message);
  }
}

TEST_F(TransportTest, AnUnknownTypeIsDroppedAndTheNextFrameStillDeciphers) {
  connectAndLogIn();
  m_server.sendFrame(29999, 0, std::vector<uint8_t>(5000, 0x42));
  m_server.send(loginFailed(12));
  PelagonMessage* message = receive();
  ASSERT_NE(message, nullptr);
  ASSERT_EQ(message->getMessageType(), LoginFailedMessage::kMessageType);
  EXPECT_EQ(static_cast<LoginFailedMessage*>(message)->getErrorCode(), 12);
  release(message);
  EXPECT_EQ(m_messaging.popReceivedMessage(), nullptr);
  EXPECT_TRUE(m_messaging.isConnected());
}

TEST_F(TransportTest, FailsOverToTheNextPortBeforeTheFirstConnection) {
  std::string dead = TestGameServer::refusingPort();
  m_messaging.connect("127.0.0.1", dead.c_str());
  ASSERT_TRUE(eventually([&] { return m_messaging.hasConnectFailed(); }));
  EXPECT_FALSE(m_messaging.isConnected());

  m_messaging.connect("127.0.0.1", m_server.port().c_str());
  ASSERT_TRUE(eventually([&] { return m_messaging.isConnected(); }));
  EXPECT_EQ(m_messaging.getPortIndex(), 1);
  EXPECT_EQ(m_messaging.getPorts(), (std::vector<std::string>{dead, m_server.port()}));
  EXPECT_FALSE(m_messaging.hasConnectFailed());
  // The same port again adds nothing to the list.
  m_messaging.connect("127.0.0.1", m_server.port().c_str());
  EXPECT_EQ(m_messaging.getPorts().size(), 2u);
}

TEST_F(TransportTest, TheFiftyFirstQueuedMessageIsRefused) {
  std::string dead = TestGameServer::refusingPort();
  m_messaging.connect("127.0.0.1", dead.c_str());
  for (int32_t i = 0; i < Messaging::kQueueCapacity; ++i) {
    ASSERT_TRUE(m_messaging.send(new KeepAliveMessage())) << i;
  }
  EXPECT_FALSE(m_messaging.send(new KeepAliveMessage()));
  // disconnect joins the thread and frees all fifty (LeakSanitizer checks).
  auto started = std::chrono::steady_clock::now();
  m_messaging.disconnect();
  EXPECT_LT(std::chrono::steady_clock::now() - started, kPromptDisconnect);
  EXPECT_TRUE(m_messaging.send(new KeepAliveMessage()));
}

TEST_F(TransportTest, TheIncomingQueueHoldsFiftyAndDisconnectFreesThem) {
  floodPastTheIncomingQueue(false);
}

// The bound holds while decoding is held too (the game still loading): what the queue could not
// take is discarded as it arrives, not kept undecoded without bound.
TEST_F(TransportTest, TheIncomingQueuesBoundHoldsWhileDecodingIsHeld) {
  floodPastTheIncomingQueue(true);
}

// While decoding is held, frames are read but not decoded (the game's data tables may still be
// loading); the release decodes them on its own thread, in order. A server that sent and closed
// meanwhile loses nothing.
TEST_F(TransportTest, HeldFramesWaitUndecodedAndTheReleaseDecodesThemInOrder) {
  auto* factory = new NotingFactory();
  m_messaging.setMessageFactory(factory);
  m_messaging.holdDecoding();
  EXPECT_TRUE(m_messaging.isDecodingHeld());
  connectAndLogIn();
  for (int32_t code : {8, 10, 11}) m_server.send(loginFailed(code));
  m_server.closeClient();
  // The close is read after the frames before it.
  ASSERT_TRUE(eventually([&] { return m_messaging.hasConnected() && !m_messaging.isConnected(); }));
  EXPECT_EQ(m_messaging.popReceivedMessage(), nullptr);
  EXPECT_TRUE(factory->decoders().empty()) << "decoded while held";

  m_messaging.releaseDecoding();
  EXPECT_FALSE(m_messaging.isDecodingHeld());
  for (int32_t code : {8, 10, 11}) {
    PelagonMessage* message = m_messaging.popReceivedMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(static_cast<LoginFailedMessage*>(message)->getErrorCode(), code);
    release(message);
  }
  EXPECT_EQ(factory->decoders(), std::vector<std::thread::id>(3, std::this_thread::get_id()));
}

// A disconnect frees the frames kept undecoded (a leak checker sees the rest) and leaves the
// hold as it was.
TEST_F(TransportTest, ADisconnectFreesTheFramesKeptUndecoded) {
  m_messaging.holdDecoding();
  connectAndLogIn();
  m_server.send(loginFailed(8));
  m_server.closeClient();
  ASSERT_TRUE(eventually([&] { return m_messaging.hasConnected() && !m_messaging.isConnected(); }));
  m_messaging.disconnect();
  EXPECT_TRUE(m_messaging.isDecodingHeld());
  m_messaging.releaseDecoding();
  EXPECT_EQ(m_messaging.popReceivedMessage(), nullptr);
}

TEST_F(TransportTest, AServerThatClosesMidBodyEndsTheConnectionWithoutAMessage) {
  connectAndLogIn();
  ASSERT_TRUE(m_server.sendTruncatedFrame(LoginFailedMessage::kMessageType, 100, 10));
  ASSERT_TRUE(eventually([&] { return !m_messaging.isConnected(); }));
  EXPECT_EQ(m_messaging.popReceivedMessage(), nullptr);
  EXPECT_FALSE(m_messaging.hasConnectFailed());
}

TEST_F(TransportTest, DisconnectInterruptsAServerSilentMidBody) {
  connectAndLogIn();
  // The header announces 100 bytes; 10 come, then nothing while the connection stays open.
  ASSERT_TRUE(m_server.sendTruncatedFrame(LoginFailedMessage::kMessageType, 100, 10, false));
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(m_messaging.popReceivedMessage(), nullptr);
  ASSERT_TRUE(m_messaging.send(new KeepAliveMessage()));
  auto started = std::chrono::steady_clock::now();
  m_messaging.disconnect();
  EXPECT_LT(std::chrono::steady_clock::now() - started, kPromptDisconnect);
  EXPECT_FALSE(m_messaging.isConnected());
}

// A header cut short by the server's close: the warning shows the bytes that arrived and no
// others.
TEST_F(TransportTest, AFailedHeaderReadWarnsWithTheBytesThatArrived) {
  test::ScopedLogDirectory log;
  connectAndLogIn();
  ASSERT_TRUE(m_server.sendRawAndClose({0x4e, 0x21, 0xff}));
  const std::string expected = "[warning] Messaging::onReceiv Read failed. Header 78,33,-1,\n";
  EXPECT_TRUE(eventually([&] { return log.readLog().find("Read failed") != std::string::npos; }));
  EXPECT_NE(log.readLog().find(expected), std::string::npos) << log.readLog();
  EXPECT_FALSE(m_messaging.isConnected());
}

TEST_F(TransportTest, DisconnectInterruptsAConnectInProgress) {
  // A loopback listener with a full backlog never answers: the connect waits for its time-out,
  // unless the system refuses at once; either way disconnect must return promptly.
  varko::test::UnansweredPort unanswered;
  m_messaging.setConnectTimeout(60000);
  m_messaging.connect("127.0.0.1", unanswered.port().c_str());
  std::this_thread::sleep_for(milliseconds(50));
  auto started = std::chrono::steady_clock::now();
  m_messaging.disconnect();
  EXPECT_LT(std::chrono::steady_clock::now() - started, kPromptDisconnect);
}

TEST_F(TransportTest, ReconnectStartsANewConnectionWithItsOwnLogin) {
  connectAndLogIn();
  m_server.closeClient();
  ASSERT_TRUE(eventually([&] { return !m_messaging.isConnected(); }));
  // Fresh cipher states, as the server connection gives each connection.
  RC4Cipher receive(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce);
  RC4Cipher send(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce);
  m_messaging.disconnect();
  m_messaging.setCiphers(&receive, &send);
  m_messaging.reconnect();
  ASSERT_TRUE(eventually([&] { return m_messaging.isConnected(); }));
  m_messaging.send(new LoginMessage());
  ASSERT_TRUE(m_server.waitForFrames(2));
  auto frames = m_server.frames();
  EXPECT_EQ(frames[1].connection, 2);
  EXPECT_EQ(frames[1].type, LoginMessage::kMessageType);
  EXPECT_TRUE(frames[1].decoded);
  m_messaging.disconnect();
}

}  // namespace
}  // namespace ostrel
