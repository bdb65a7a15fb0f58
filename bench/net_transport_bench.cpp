// Round trips of a small message through the whole game-server transport: the client's
// Messaging encodes, enciphers and sends a KeepAliveMessage on its network thread; the test
// game server deciphers, decodes and answers with a LoginFailedMessage, which the client
// deciphers, decodes and pops. "net/transport_round_trip" reports, besides its time, the ratio
// to a plain blocking loopback echo of the same byte counts measured in the same run
// ("vs_echo") and the process CPU time per round trip, both ends included ("cpu_us").
// "net/echo_baseline" is that echo alone.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "client/net/messaging.h"
#include "common/ostrel/rc4_cipher.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/login_messages.h"
#include "tests/support/game_server/test_game_server.h"

namespace {

using ostrel::KeepAliveMessage;
using ostrel::LoginFailedMessage;
using ostrel::LogicVanticMessageFactory;
using ostrel::PelagonMessage;

constexpr size_t kRequestBytes = 7;  // a KeepAliveMessage frame: header only

size_t replyBytes() {
  LoginFailedMessage reply;
  reply.setErrorCode(11);
  reply.encode();
  return 7 + static_cast<size_t>(reply.getEncodingLength());
}

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool readAll(int fd, char* out, size_t n) {
  for (size_t got = 0; got < n;) {
    ssize_t r = ::recv(fd, out + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}
bool writeAll(int fd, const char* data, size_t n) {
  for (size_t sent = 0; sent < n;) {
    ssize_t r = ::send(fd, data + sent, n - sent, MSG_NOSIGNAL);
    if (r <= 0) return false;
    sent += static_cast<size_t>(r);
  }
  return true;
}

// A blocking loopback pair whose peer thread answers each request with the reply's bytes.
class Echo {
 public:
  Echo() : m_reply(replyBytes(), 'r') {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(m_client, reinterpret_cast<sockaddr*>(&address), length);
    m_peer = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    const int one = 1;
    ::setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(m_peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_thread = std::thread([this] {
      char request[kRequestBytes];
      while (readAll(m_peer, request, kRequestBytes) &&
             writeAll(m_peer, m_reply.data(), m_reply.size())) {
      }
    });
  }
  ~Echo() {
    ::shutdown(m_client, SHUT_RDWR);
    m_thread.join();
    ::close(m_client);
    ::close(m_peer);
  }
  void roundTrip() {
    char request[kRequestBytes] = {0x27, static_cast<char>(0x9c), 0, 0, 0, 0, 0};
    writeAll(m_client, request, kRequestBytes);
    readAll(m_client, m_buffer.data(), m_reply.size());
  }

 private:
  std::vector<char> m_reply;
  std::vector<char> m_buffer = std::vector<char>(m_reply.size());
  int m_client = -1;
  int m_peer = -1;
  std::thread m_thread;
};

void EchoBaseline(benchmark::State& state) {
  Echo echo;
  for (auto _ : state) echo.roundTrip();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EchoBaseline)->Name("net/echo_baseline")->UseRealTime();

void TransportRoundTrip(benchmark::State& state) {
  varko::test::TestGameServer server;
  server.setReply(KeepAliveMessage::kMessageType,
                  [](const varko::test::TestGameServer::Frame&) -> PelagonMessage* {
                    auto* reply = new LoginFailedMessage();
                    reply->setErrorCode(11);
                    return reply;
                  });
  ostrel::RC4Cipher receive(LogicVanticMessageFactory::kRc4Key,
                            LogicVanticMessageFactory::kRc4Nonce);
  ostrel::RC4Cipher send(LogicVanticMessageFactory::kRc4Key,
                         LogicVanticMessageFactory::kRc4Nonce);
  ostrel::Messaging messaging;
  messaging.setMessageFactory(new LogicVanticMessageFactory());
  messaging.setCiphers(&receive, &send);
  messaging.connect("127.0.0.1", server.port().c_str());
  while (!messaging.isConnected()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  messaging.send(new ostrel::LoginMessage());
  server.waitForFrames(1);

  auto roundTrip = [&] {
    messaging.send(new KeepAliveMessage());
    PelagonMessage* reply = nullptr;
    while ((reply = messaging.popReceivedMessage()) == nullptr) std::this_thread::yield();
    reply->destruct();
    delete reply;
  };
  double cpuStart = processCpuSeconds();
  auto wallStart = std::chrono::steady_clock::now();
  for (auto _ : state) roundTrip();
  double transportWall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  double cpu = processCpuSeconds() - cpuStart;
  messaging.disconnect();

  // The echo of the same byte counts, for as many round trips, in the same run.
  Echo echo;
  auto echoStart = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < state.iterations(); ++i) echo.roundTrip();
  double echoWall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - echoStart).count();

  auto n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.counters["vs_echo"] = echoWall > 0 ? transportWall / echoWall : 0.0;
  state.counters["cpu_us"] = n > 0 ? cpu * 1e6 / n : 0.0;
}
BENCHMARK(TransportRoundTrip)->Name("net/transport_round_trip")->UseRealTime();

}  // namespace
