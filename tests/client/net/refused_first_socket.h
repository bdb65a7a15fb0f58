// A host socket whose first connect attempts go to a loopback port that refuses (the host
// socket reports onConnectFailed as for any refused port); the attempts after them go to the
// port asked for. A server that refuses a while and then answers, on one port.
#pragma once

#include <atomic>
#include <string>

#include "common/platform/host_socket.h"
#include "common/platform/socket.h"
#include "tests/support/game_server/test_game_server.h"

namespace ostrel::test {

class RefusedFirstSocket final : public Socket, private IConnectionListener {
 public:
  explicit RefusedFirstSocket(int refusals)
      : m_refusals(refusals), m_refusingPort(varko::test::TestGameServer::refusingPort()) {
    m_host.setListener(this);
  }
  // Connect attempts so far (on the network thread; read from any).
  int attempts() const { return m_attempts.load(); }

  void setListener(IConnectionListener* listener) override { m_listener = listener; }
  void setCancelCheck(std::function<bool()> cancelled) override {
    m_host.setCancelCheck(std::move(cancelled));
  }
  void setConnectTimeout(int32_t timeoutMs) override { m_host.setConnectTimeout(timeoutMs); }
  bool start() override { return m_host.start(); }
  void connect(const char* host, const char* port) override {
    const bool refused = m_attempts.fetch_add(1) < m_refusals;
    m_host.connect(host, refused ? m_refusingPort.c_str() : port);
  }
  bool isOpen() const override { return m_host.isOpen(); }
  bool read(uint8_t* buffer, int32_t n, int32_t* received) override {
    return m_host.read(buffer, n, received);
  }
  bool write(const uint8_t* buffer, int32_t n) override { return m_host.write(buffer, n); }
  bool poll(int32_t timeoutMs) override { return m_host.poll(timeoutMs); }
  void wakeUp() override { m_host.wakeUp(); }
  void close() override { m_host.close(); }

 private:
  // The host socket's events go to the listener as this socket's.
  void onConnected(Socket&) override {
    if (m_listener != nullptr) m_listener->onConnected(*this);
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
  const int m_refusals;
  const std::string m_refusingPort;
  std::atomic<int> m_attempts{0};
};

}  // namespace ostrel::test
