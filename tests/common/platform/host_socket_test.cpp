// The host socket against a loopback peer: a cancel whose wake-up was drained together with
// stream data still ends the read that waits next.
#include "common/platform/host_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ostrel {
namespace {

// Runs a function for each onReceive; counts the other events it does not need.
class ReceiveListener : public IConnectionListener {
 public:
  explicit ReceiveListener(std::function<void(Socket&)> onReceive)
      : m_onReceive(std::move(onReceive)) {}
  void onConnected(Socket&) override {}
  void onDisconnected(Socket&) override {}
  void onWakeUp(Socket&) override { ++wakeUps; }
  void onReceive(Socket& socket) override {
    ++receives;
    m_onReceive(socket);
  }
  void onConnectFailed(Socket&) override {}
  int receives = 0;
  int wakeUps = 0;

 private:
  std::function<void(Socket&)> m_onReceive;
};

// A listener on 127.0.0.1 with an ephemeral port.
int listenOnLoopback(uint16_t* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(fd, 1) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// The network thread's poll finds the stream readable and the pair holding the wake-up of a
// cancel at once: it drains the pair and reports the data. The read that onReceive starts gets
// part of what it wants and must then give up, not wait for a wake-up that already came.
TEST(HostSocketTest, ACancelDrainedWithStreamDataEndsTheNextWait) {
  uint16_t port = 0;
  const int listener = listenOnLoopback(&port);
  ASSERT_GE(listener, 0);
  std::atomic<bool> cancelled{false};
  HostSocket socket;
  socket.setCancelCheck([&] { return cancelled.load(); });
  ASSERT_TRUE(socket.start());
  socket.connect("127.0.0.1", std::to_string(port).c_str());
  ASSERT_TRUE(socket.isOpen());
  const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(peer, 0);

  // Without the cancel the read would wait for the rest: the peer sends it after a while, so
  // that a read which missed the cancel ends (with all ten bytes) instead of hanging the test.
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread rest([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!done.wait_for(lock, std::chrono::seconds(10), [&] { return finished; })) {
      (void)::send(peer, "defghij", 7, MSG_NOSIGNAL);
    }
  });

  bool whole = true;
  int32_t arrived = -1;
  ReceiveListener events([&](Socket& s) {
    uint8_t buffer[10];
    whole = s.read(buffer, 10, &arrived);
  });
  socket.setListener(&events);
  // Loopback delivers both before the sends return: the poll below sees them together.
  EXPECT_EQ(::send(peer, "abc", 3, MSG_NOSIGNAL), 3);
  cancelled = true;
  socket.wakeUp();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(socket.poll(1000));
  const auto waited = std::chrono::steady_clock::now() - started;
  {
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
  }
  done.notify_all();
  rest.join();

  ASSERT_EQ(events.receives, 1);
  EXPECT_FALSE(whole) << "the read waited past the cancel";
  EXPECT_EQ(arrived, 3);
  EXPECT_FALSE(socket.isOpen());
  // Well before the rest comes (10 s), with room for a busy machine.
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(events.wakeUps, 1) << "the wake-up is still reported after the read";
  socket.setListener(nullptr);
  ::close(peer);
  ::close(listener);
}

}  // namespace
}  // namespace ostrel
