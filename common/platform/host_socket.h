// HostSocket: the Socket over the host's POSIX sockets (getaddrinfo, non-blocking connect,
// poll, recv, send). The application on Linux and the tests use it.
#pragma once

#include <atomic>

#include "common/platform/socket.h"

namespace ostrel {

class HostSocket : public Socket {
 public:
  HostSocket() = default;
  ~HostSocket() override;
  HostSocket(const HostSocket&) = delete;
  HostSocket& operator=(const HostSocket&) = delete;

  void setListener(IConnectionListener* listener) override { m_listener = listener; }
  void setCancelCheck(std::function<bool()> cancelled) override {
    m_cancelled = std::move(cancelled);
  }
  void setConnectTimeout(int32_t milliseconds) override { m_connectTimeoutMs = milliseconds; }

  bool start() override;
  void connect(const char* host, const char* port) override;
  bool isOpen() const override { return m_open.load(std::memory_order_acquire); }
  bool read(uint8_t* buffer, int32_t n, int32_t* received = nullptr) override;
  bool write(const uint8_t* buffer, int32_t n) override;
  bool poll(int32_t timeoutMs) override;
  void wakeUp() override;
  void close() override;

 private:
  enum class Wait { kReady, kWoken, kTimeout, kError };
  // Waits until the stream socket has `events` or the wake-up pair is readable; a wake-up is
  // drained and remembered in m_wakePending.
  Wait waitFor(int fd, short events, int32_t timeoutMs);
  bool isCancelled() const { return m_cancelled && m_cancelled(); }
  // After a failed recv or send: true when the connection has ended (and is now closed).
  bool connectionEnded(int error);
  // read's loop: *done counts the bytes that arrived.
  bool readInto(uint8_t* buffer, int32_t n, int32_t* done);
  int connectOne(const void* address, unsigned addressLength, int family, int type,
                 int protocol);
  void drainWake();
  void closeWakePair();

  int m_descriptor = -1;
  std::atomic<bool> m_open{false};
  IConnectionListener* m_listener = nullptr;
  std::atomic<int> m_wakeWrite{-1};
  int m_wakeRead = -1;
  bool m_wakePending = false;
  int32_t m_connectTimeoutMs = 10000;
  std::function<bool()> m_cancelled;
};

}  // namespace ostrel
