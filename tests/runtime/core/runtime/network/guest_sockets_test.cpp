#include "runtime/core/runtime/network/guest_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/guest_thread.h"
#include "runtime/core/runtime/network/bsd_numbering.h"
#include "tests/support/sandbox_guest.h"
#include "tests/support/thread_state.h"

namespace {

using test_support::SandboxGuest;
using test_support::TempDir;
using u32 = uint32_t;
namespace bsd = emu2::bsd;

// A TCP peer on 127.0.0.1 inside the test.
//   kEcho      accepts one connection, sends back what it reads, and half-closes at the
//              client's end of stream;
//   kByeClose  accepts, sends "bye" and half-closes at once;
//   kSilent    never accepts (listen backlog 0), so that once its queue is full further
//              connection attempts hang in progress.
class Peer {
 public:
  enum Mode { kEcho, kByeClose, kSilent };

  explicit Peer(Mode mode) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, mode == kSilent ? 0 : 4), 0);
    socklen_t n = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &n);
    port_ = ntohs(address.sin_port);
    if (mode == kSilent) return;
    thread_ = std::thread([this, mode] {
      const int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) return;
      const timeval patience{5, 0};  // a test that forgets to close cannot hang the peer
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
      if (mode == kByeClose) {
        ::send(c, "bye", 3, MSG_NOSIGNAL);
        ::shutdown(c, SHUT_WR);
        char sink[256];
        while (::recv(c, sink, sizeof sink, 0) > 0) {
        }
      } else {
        char buffer[16384];
        for (ssize_t got; (got = ::recv(c, buffer, sizeof buffer, 0)) > 0;) {
          for (ssize_t sent = 0; sent < got;) {
            const ssize_t k =
                ::send(c, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
            if (k <= 0) break;
            sent += k;
          }
        }
        ::shutdown(c, SHUT_WR);
      }
      ::close(c);
    });
  }
  ~Peer() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    for (int fd : fillers_) ::close(fd);
  }

  uint16_t port() const { return port_; }

  // Fills a silent peer's accept queue with host connections that are never accepted.
  void FillQueue() {
    for (int k = 0; k < 3; ++k) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port_);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::vector<int> fillers_;
};

class GuestSockets : public ::testing::Test {
 protected:
  GuestSockets() : guest_(dir_.path()) {}

  int32_t Call(armv7re::HostFunction fn, std::initializer_list<u32> args) {
    return guest_.CallSigned(fn, args);
  }
  int32_t Errno() const { return armv7re::GuestErrno(); }
  void ClearErrno() { armv7re::GuestErrno() = 0; }

  // A guest sockaddr_in for 127.0.0.1:port: {length 16, family 2, port, address, zeros}.
  u32 LoopbackAddress(uint16_t port) {
    uint8_t bytes[16] = {16, 2};
    const uint16_t be = htons(port);
    std::memcpy(bytes + 2, &be, 2);
    const uint32_t ip = htonl(INADDR_LOOPBACK);
    std::memcpy(bytes + 4, &ip, 4);
    return guest_.Bytes(bytes, sizeof bytes);
  }
  int32_t TcpSocket() { return Call(emu2::GuestSocket, {2, 1, 6}); }
  int32_t ConnectTo(int32_t fd, uint16_t port) {
    return Call(emu2::GuestConnect, {static_cast<u32>(fd), LoopbackAddress(port), 16});
  }
  int HostFd(int32_t fd) { return guest_.emulator().sockets().HostFd(static_cast<u32>(fd)); }
  int32_t SetNonBlocking(int32_t fd) {
    return Call(emu2::GuestFcntl, {static_cast<u32>(fd), 4, bsd::kO_NONBLOCK});
  }
  std::string Recv(int32_t fd, u32 max = 256) {
    const u32 buffer = guest_.Zeros(max);
    const int32_t got = Call(emu2::GuestRecv, {static_cast<u32>(fd), buffer, max, 0});
    if (got <= 0) return got == 0 ? "<eof>" : "<error>";
    return std::string(reinterpret_cast<const char*>(guest_.mem() + buffer),
                       static_cast<size_t>(got));
  }
  int32_t Send(int32_t fd, std::string_view text) {
    return Call(emu2::GuestSend, {static_cast<u32>(fd), guest_.Bytes(text.data(), text.size()),
                                  static_cast<u32>(text.size()), 0});
  }
  // select(n, read set, write set, null, timeout {seconds, microseconds}) with guest fd_sets
  // of 128 bytes holding the given descriptors.
  struct SelectResult {
    int32_t count;
    std::vector<u32> readable, writable;
    u32 seconds_left, micros_left;
  };
  SelectResult Select(u32 n, std::vector<u32> read, std::vector<u32> write, u32 seconds,
                      u32 micros) {
    const auto make_set = [&](const std::vector<u32>& fds) -> u32 {
      if (fds.empty()) return 0;
      const u32 set = guest_.Zeros(128);
      for (u32 fd : fds) guest_.mem()[set + fd / 8] |= static_cast<uint8_t>(1u << (fd % 8));
      return set;
    };
    const u32 rs = make_set(read);
    const u32 ws = make_set(write);
    const u32 timeout = guest_.Words({seconds, micros});
    SelectResult r{};
    r.count = Call(emu2::GuestSelect, {n, rs, ws, 0, timeout});
    const auto bits = [&](u32 set) {
      std::vector<u32> fds;
      if (set != 0)
        for (u32 k = 0; k < 1024; ++k)
          if ((guest_.mem()[set + k / 8] >> (k % 8) & 1) != 0) fds.push_back(k);
      return fds;
    };
    r.readable = bits(rs);
    r.writable = bits(ws);
    r.seconds_left = emu2::LoadU32(guest_.mem(), timeout);
    r.micros_left = emu2::LoadU32(guest_.mem(), timeout + 4);
    return r;
  }

  TempDir dir_;
  SandboxGuest guest_;
};

TEST_F(GuestSockets, DescriptorNumbersAndReuse) {
  const u32 pair = guest_.Zeros(8);
  EXPECT_EQ(Call(emu2::GuestSocketPair, {1, 1, 0, pair}), 0);
  EXPECT_EQ(emu2::LoadU32(guest_.mem(), pair), 256u);
  EXPECT_EQ(emu2::LoadU32(guest_.mem(), pair + 4), 257u);
  EXPECT_EQ(TcpSocket(), 258);
  EXPECT_EQ(Call(emu2::GuestClose, {258}), 0);
  EXPECT_EQ(TcpSocket(), 259);  // the freed number waits for its turn
  EXPECT_EQ(Call(emu2::GuestClose, {259}), 0);

  // Open and close far more sockets than there are numbers: numbers come back.
  for (int k = 0; k < 1000; ++k) {
    const int32_t fd = TcpSocket();
    ASSERT_GE(fd, 256);
    ASSERT_LE(fd, 1023);
    ASSERT_EQ(Call(emu2::GuestClose, {static_cast<u32>(fd)}), 0);
  }
  EXPECT_EQ(guest_.emulator().sockets().size(), 2u);  // the pair
}

TEST_F(GuestSockets, ExhaustionAndRecovery) {
  std::vector<int32_t> fds;
  for (int k = 0; k < 766; ++k) fds.push_back(TcpSocket());  // with the pair below: all 768
  const u32 pair = guest_.Zeros(8);
  EXPECT_EQ(Call(emu2::GuestSocketPair, {1, 1, 0, pair}), 0);
  for (int32_t fd : fds) ASSERT_GE(fd, 256);
  EXPECT_EQ(TcpSocket(), -1);
  EXPECT_EQ(Errno(), bsd::kEMFILE);
  EXPECT_EQ(Call(emu2::GuestSocketPair, {1, 1, 0, pair}), -1);
  EXPECT_EQ(Call(emu2::GuestClose, {static_cast<u32>(fds[10])}), 0);
  EXPECT_EQ(TcpSocket(), fds[10]);
}

TEST_F(GuestSockets, UnknownDescriptors) {
  EXPECT_EQ(Call(emu2::GuestClose, {300}), -1);
  EXPECT_EQ(Call(emu2::GuestClose, {5}), -1);
  EXPECT_EQ(Call(emu2::GuestFcntl, {3, 4, 4}), 0);  // outside the socket range: nothing done
  EXPECT_EQ(Call(emu2::GuestFcntl, {300, 3, 0}), -1);
  EXPECT_EQ(Send(300, "x"), -1);
  EXPECT_EQ(Errno(), bsd::kEBADF);
  EXPECT_EQ(Recv(300), "<error>");
  EXPECT_EQ(ConnectTo(300, 1), -1);
  EXPECT_EQ(Call(emu2::GuestSetSockOpt, {300, 0xFFFF, 4, guest_.Words({1}), 4}), -1);
}

TEST_F(GuestSockets, EchoAndEndOfStream) {
  Peer peer(Peer::kEcho);
  const int32_t fd = TcpSocket();
  ASSERT_EQ(ConnectTo(fd, peer.port()), 0);
  EXPECT_EQ(Send(fd, "hello"), 5);
  EXPECT_EQ(Recv(fd), "hello");
  EXPECT_EQ(Call(emu2::GuestShutdown, {static_cast<u32>(fd), 1}), 0);
  EXPECT_EQ(Recv(fd), "<eof>");
  EXPECT_EQ(Call(emu2::GuestClose, {static_cast<u32>(fd)}), 0);
}

TEST_F(GuestSockets, PeerHalfCloseReadsAsEndOfStream) {
  Peer peer(Peer::kByeClose);
  const int32_t fd = TcpSocket();
  ASSERT_EQ(ConnectTo(fd, peer.port()), 0);
  std::string got;
  for (std::string part; (part = Recv(fd)) != "<eof>" && part != "<error>";) got += part;
  EXPECT_EQ(got, "bye");
  EXPECT_EQ(Recv(fd), "<eof>");
  // Our side may still send after the peer's half-close.
  EXPECT_EQ(Send(fd, "x"), 1);
  EXPECT_EQ(Call(emu2::GuestClose, {static_cast<u32>(fd)}), 0);
}

TEST_F(GuestSockets, NonBlockingRecvWouldBlock) {
  Peer peer(Peer::kEcho);
  const int32_t fd = TcpSocket();
  ASSERT_EQ(ConnectTo(fd, peer.port()), 0);
  ASSERT_EQ(SetNonBlocking(fd), 0);
  EXPECT_NE(::fcntl(HostFd(fd), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(Call(emu2::GuestFcntl, {static_cast<u32>(fd), 3, 0}) & 0xFFF,
            static_cast<int32_t>(bsd::kO_NONBLOCK | 2));  // O_RDWR, non-blocking
  EXPECT_EQ(Recv(fd), "<error>");
  EXPECT_EQ(Errno(), bsd::kEAGAIN);
}

TEST_F(GuestSockets, NonBlockingConnectInProgressThenSelectTimesOut) {
  Peer peer(Peer::kSilent);
  peer.FillQueue();
  const int32_t fd = TcpSocket();
  ASSERT_EQ(SetNonBlocking(fd), 0);
  ClearErrno();
  EXPECT_EQ(ConnectTo(fd, peer.port()), -1);
  EXPECT_EQ(Errno(), bsd::kEINPROGRESS);

  const auto start = std::chrono::steady_clock::now();
  const SelectResult r = Select(static_cast<u32>(fd) + 1, {}, {static_cast<u32>(fd)}, 0, 150000);
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.count, 0);
  EXPECT_TRUE(r.writable.empty());
  EXPECT_EQ(r.seconds_left, 0u);
  EXPECT_EQ(r.micros_left, 0u);
  EXPECT_GE(spent, std::chrono::milliseconds(140));
}

TEST_F(GuestSockets, RefusedConnectSetsTheGuestErrno) {
  // A port that nothing listens on: bind, read the port, close.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t n = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &n);
  ::close(probe);

  const int32_t fd = TcpSocket();
  EXPECT_EQ(ConnectTo(fd, ntohs(address.sin_port)), -1);
  EXPECT_EQ(Errno(), bsd::kECONNREFUSED);  // 61, not the host's 111

  // A non-blocking attempt reports the refusal through SO_ERROR, in the guest's numbering.
  const int32_t fd2 = TcpSocket();
  ASSERT_EQ(SetNonBlocking(fd2), 0);
  const int32_t rc = ConnectTo(fd2, ntohs(address.sin_port));
  if (rc == -1 && Errno() == bsd::kEINPROGRESS) {
    Select(static_cast<u32>(fd2) + 1, {}, {static_cast<u32>(fd2)}, 1, 0);
    const u32 value = guest_.Words({0});
    const u32 length = guest_.Words({4});
    EXPECT_EQ(Call(emu2::GuestGetSockOpt, {static_cast<u32>(fd2), 0xFFFF, 0x1007, value, length}),
              0);
    EXPECT_EQ(emu2::LoadU32(guest_.mem(), value), 61u);
  } else {
    EXPECT_EQ(Errno(), bsd::kECONNREFUSED);
  }
  // Bad addresses never reach the host.
  EXPECT_EQ(Call(emu2::GuestConnect, {static_cast<u32>(fd), 0, 16}), -1);
  EXPECT_EQ(Call(emu2::GuestConnect, {static_cast<u32>(fd), LoopbackAddress(1), 8}), -1);
  EXPECT_EQ(Errno(), bsd::kEINVAL);
}

TEST_F(GuestSockets, SelectReportsReadyDescriptorsAndClearsTheRest) {
  const u32 pair_a = guest_.Zeros(8);
  const u32 pair_b = guest_.Zeros(8);
  ASSERT_EQ(Call(emu2::GuestSocketPair, {1, 1, 0, pair_a}), 0);  // 256, 257
  ASSERT_EQ(Call(emu2::GuestSocketPair, {1, 1, 0, pair_b}), 0);  // 258, 259
  ASSERT_EQ(Send(257, "x"), 1);
  // 5 is no socket of the table: dropped from the wait and cleared on return.
  const SelectResult r = Select(259, {5, 256, 258}, {}, 1, 0);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.readable, (std::vector<u32>{256}));
}

TEST_F(GuestSockets, SelectLeavesTheRemainingTime) {
  const u32 pair = guest_.Zeros(8);
  ASSERT_EQ(Call(emu2::GuestSocketPair, {1, 1, 0, pair}), 0);
  const int writer = HostFd(257);
  const auto writerStart = std::chrono::steady_clock::now();
  std::thread later([writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::send(writer, "x", 1, MSG_NOSIGNAL);
  });
  const auto start = std::chrono::steady_clock::now();
  const SelectResult r = Select(257, {256}, {}, 2, 0);
  const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
  later.join();
  EXPECT_EQ(r.count, 1);
  // The time left is the 2 s less the wait: at least the writer's 300 ms less however late a
  // loaded machine started the select after the writer, at most what the caller saw (however
  // late it woke the writer).
  const double left = r.seconds_left + r.micros_left / 1e6;
  const std::chrono::duration<double> selectLate = start - writerStart;
  EXPECT_LT(left, 1.75 + selectLate.count());
  EXPECT_GT(left, 2.0 - waited.count() - 0.05);
  EXPECT_LT(r.micros_left, 1000000u);
}

TEST_F(GuestSockets, SelectNeverTrustsTheGuestCount) {
  const u32 pair = guest_.Zeros(8);
  ASSERT_EQ(Call(emu2::GuestSocketPair, {1, 1, 0, pair}), 0);
  ASSERT_EQ(Send(257, "x"), 1);
  // A 128-byte set followed by bytes the call must not touch.
  const u32 set = guest_.Zeros(256);
  std::memset(guest_.mem() + set + 128, 0xAB, 128);
  guest_.mem()[set + 32] = 1;  // 256
  const u32 timeout = guest_.Words({0, 0});
  EXPECT_EQ(Call(emu2::GuestSelect, {0x7FFFFFFF, set, 0, 0, timeout}), 1);
  EXPECT_EQ(guest_.mem()[set + 32], 1);
  for (u32 k = 128; k < 256; ++k) ASSERT_EQ(guest_.mem()[set + k], 0xAB) << k;
  // A set that would run past the end of guest memory is refused.
  EXPECT_EQ(Call(emu2::GuestSelect, {1024, 0xFFFFFFC0u, 0, 0, timeout}), -1);
  EXPECT_EQ(Errno(), bsd::kEINVAL);
  // So is a negative count and an impossible interval.
  EXPECT_EQ(Call(emu2::GuestSelect, {0xFFFFFFFFu, set, 0, 0, timeout}), -1);
  EXPECT_EQ(Call(emu2::GuestSelect, {257, set, 0, 0, guest_.Words({0, 1000000})}), -1);
}

// A negative number of seconds is an invalid interval (the guest's tv_sec is signed), not a
// wait of 136 years.
TEST_F(GuestSockets, SelectRefusesANegativeTimeout) {
  const u32 pair = guest_.Zeros(8);
  ASSERT_EQ(Call(emu2::GuestSocketPair, {1, 1, 0, pair}), 0);
  const u32 set = guest_.Zeros(128);
  guest_.mem()[set + 32] = 1;  // 256, never readable here
  for (const u32 seconds : {0xFFFFFFFFu, 0x80000000u}) {
    ClearErrno();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(emu2::GuestSelect, {257, set, 0, 0, guest_.Words({seconds, 0})}), -1);
    EXPECT_EQ(Errno(), bsd::kEINVAL);
    // Refused at once, not a wait (the bound leaves a busy machine room).
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  }
}

// A guest call running on one thread while another thread closes its socket: the close waits
// for nothing, the running call ends with EBADF, and the host descriptor is not reused under
// it (it stays open until the call is over).
class GuestSocketClose : public GuestSockets {
 protected:
  // Runs `fn` with the words on a thread of its own (its own CpuState and guest errno).
  struct Running {
    std::thread thread;
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    int32_t result = 0;
    int32_t guest_errno = 0;
  };
  void Start(Running& r, armv7re::HostFunction fn, std::vector<u32> words) {
    r.thread = std::thread([this, &r, fn, words] {
      r.tid = test_support::currentThreadId();
      armv7re::CpuState cpu{};
      cpu.mem = guest_.mem();
      cpu.r[13] = 0x05E00000;
      for (size_t k = 4; k < words.size(); ++k)
        emu2::StoreU32(guest_.mem(), 0x05E00000 + static_cast<u32>(4 * (k - 4)), words[k]);
      std::vector<u32> w = words;
      w.resize(std::max<size_t>(w.size(), 4), 0);
      armv7re::GuestErrno() = 0;
      r.result = static_cast<int32_t>(
          armv7re::Lo(fn(armv7re::Pack(w[0], w[1]), armv7re::Pack(w[2], w[3]), &cpu)));
      r.guest_errno = armv7re::GuestErrno();
      r.done = true;
    });
  }
  // Waits until the call blocks in that system call (a busy machine may take its time to get
  // the thread there).
  static bool WaitBlocked(Running& r, long syscall) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (r.tid.load() == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return r.tid.load() != 0 && test_support::waitUntilBlockedIn(r.tid.load(), {syscall});
  }
  bool WaitDone(Running& r, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!r.done && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return r.done;
  }
};

TEST_F(GuestSocketClose, RecvInFlightEndsWithEbadf) {
  const u32 pair = guest_.Zeros(8);
  ASSERT_EQ(Call(emu2::GuestSocketPair, {1, 1, 0, pair}), 0);  // 256, 257
  const int peer = HostFd(257);
  Running recv;
  Start(recv, emu2::GuestRecv, {256, guest_.Zeros(64), 64, 0});
  EXPECT_TRUE(WaitBlocked(recv, SYS_recvfrom)) << "the recv did not block";
  EXPECT_EQ(Call(emu2::GuestClose, {256}), 0);
  const bool ended = WaitDone(recv, std::chrono::seconds(2));
  if (!ended) ::send(peer, "late", 4, MSG_NOSIGNAL);  // unblocks a call the close left hanging
  recv.thread.join();
  EXPECT_TRUE(ended) << "the recv went on after its socket was closed";
  EXPECT_EQ(recv.result, -1);
  EXPECT_EQ(recv.guest_errno, bsd::kEBADF);
  EXPECT_EQ(guest_.emulator().sockets().size(), 1u);
}

// The select of one thread must not poll a host descriptor that a close on another thread
// freed and a new socket took: here a signal restarts the wait after the number was reused.
TEST_F(GuestSocketClose, SelectInFlightNeverWatchesAReusedDescriptor) {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);  // no SA_RESTART: ppoll sees EINTR

  const u32 pair = guest_.Zeros(8);
  ASSERT_EQ(Call(emu2::GuestSocketPair, {1, 1, 0, pair}), 0);  // 256, 257
  const int closed_host = HostFd(256);
  const u32 set = guest_.Zeros(128);
  guest_.mem()[set + 32] = 1;  // 256
  Running select;
  Start(select, emu2::GuestSelect, {257, set, 0, 0, 0});  // no timeout
  EXPECT_TRUE(WaitBlocked(select, SYS_ppoll)) << "the select did not wait";
  EXPECT_EQ(Call(emu2::GuestClose, {256}), 0);
  // A new pair may take the closed host number; make it readable.
  const u32 other = guest_.Zeros(8);
  ASSERT_EQ(Call(emu2::GuestSocketPair, {1, 1, 0, other}), 0);
  const int reused_reader = HostFd(static_cast<int32_t>(emu2::LoadU32(guest_.mem(), other)));
  const int reused_writer = HostFd(static_cast<int32_t>(emu2::LoadU32(guest_.mem(), other + 4)));
  ::send(reused_writer, "x", 1, MSG_NOSIGNAL);
  ::send(reused_reader, "x", 1, MSG_NOSIGNAL);
  if (!WaitDone(select, std::chrono::milliseconds(300))) {
    pthread_kill(select.thread.native_handle(), SIGUSR1);
  }
  const bool ended = WaitDone(select, std::chrono::seconds(2));
  if (!ended) ::send(HostFd(257), "x", 1, MSG_NOSIGNAL);
  select.thread.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_TRUE(ended);
  EXPECT_EQ(select.result, -1) << "host fd " << closed_host << " reused as " << reused_reader
                               << "/" << reused_writer;
  EXPECT_EQ(select.guest_errno, bsd::kEBADF);
}

TEST_F(GuestSockets, SocketOptionsAreTranslated) {
  const int32_t fd = TcpSocket();
  const u32 g = static_cast<u32>(fd);
  const int host = HostFd(fd);
  int v = 0;
  socklen_t n = sizeof v;

  EXPECT_EQ(Call(emu2::GuestSetSockOpt, {g, 0xFFFF, 0x4, guest_.Words({1}), 4}), 0);
  ::getsockopt(host, SOL_SOCKET, SO_REUSEADDR, &v, &n);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(Call(emu2::GuestSetSockOpt, {g, 6, 1, guest_.Words({1}), 4}), 0);
  ::getsockopt(host, IPPROTO_TCP, TCP_NODELAY, &v, &n);
  EXPECT_EQ(v, 1);
  // The guest's 8-byte timeval becomes the host's.
  EXPECT_EQ(Call(emu2::GuestSetSockOpt, {g, 0xFFFF, 0x1006, guest_.Words({2, 500000}), 8}), 0);
  timeval tv{};
  n = sizeof tv;
  ::getsockopt(host, SOL_SOCKET, SO_RCVTIMEO, &tv, &n);
  EXPECT_EQ(tv.tv_sec, 2);
  EXPECT_EQ(tv.tv_usec, 500000);
  // SO_NOSIGPIPE: accepted (the socket layer never raises SIGPIPE anyway).
  EXPECT_EQ(Call(emu2::GuestSetSockOpt, {g, 0xFFFF, 0x1022, guest_.Words({1}), 4}), 0);
  // Linux's own numbers mean nothing to the guest: level 1 is no level of the guest's.
  EXPECT_EQ(Call(emu2::GuestSetSockOpt, {g, 1, 2, guest_.Words({1}), 4}), -1);
  EXPECT_EQ(Errno(), bsd::kENOPROTOOPT);
  EXPECT_EQ(Call(emu2::GuestSetSockOpt, {g, 0xFFFF, 0x4, guest_.Words({1}), 2}), -1);
  EXPECT_EQ(Errno(), bsd::kEINVAL);
}

TEST_F(GuestSockets, GetAddrInfoBuildsGuestRecords) {
  const u32 hints = guest_.Words({bsd::kAI_NUMERICHOST, 2, 1, 0, 0, 0, 0, 0});
  const u32 result = guest_.Words({0xDEADBEEF});
  ASSERT_EQ(
      Call(emu2::GuestGetAddrInfo, {guest_.Text("127.0.0.1"), guest_.Text("9339"), hints, result}),
      0);
  const uint8_t* mem = guest_.mem();
  const u32 first = emu2::LoadU32(mem, result);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(emu2::LoadU32(mem, first + 4), 2u);  // AF_INET
  EXPECT_EQ(emu2::LoadU32(mem, first + 8), 1u);  // SOCK_STREAM
  EXPECT_EQ(emu2::LoadU32(mem, first + 16), 16u);
  EXPECT_EQ(emu2::LoadU32(mem, first + 20), 0u);  // no canonical name
  const u32 address = emu2::LoadU32(mem, first + 24);
  const uint8_t expected[8] = {16, 2, 0x24, 0x7B, 127, 0, 0, 1};
  EXPECT_EQ(std::memcmp(mem + address, expected, 8), 0);
  Call(emu2::GuestFreeAddrInfo, {first});

  const u32 hints6 = guest_.Words({bsd::kAI_NUMERICHOST, 30, 1, 0, 0, 0, 0, 0});
  ASSERT_EQ(Call(emu2::GuestGetAddrInfo, {guest_.Text("::1"), 0, hints6, result}), 0);
  const u32 first6 = emu2::LoadU32(mem, result);
  EXPECT_EQ(emu2::LoadU32(mem, first6 + 4), 30u);
  EXPECT_EQ(emu2::LoadU32(mem, first6 + 16), 28u);
  EXPECT_EQ(mem[emu2::LoadU32(mem, first6 + 24)], 28);
  EXPECT_EQ(mem[emu2::LoadU32(mem, first6 + 24) + 1], 30);
  Call(emu2::GuestFreeAddrInfo, {first6});

  // Failure: the guest's code (EAI_NONAME is 8 there, -2 on the host) and a null list.
  EXPECT_EQ(Call(emu2::GuestGetAddrInfo, {guest_.Text("not.a.number"), 0, hints, result}),
            bsd::kEAI_NONAME);
  EXPECT_EQ(emu2::LoadU32(mem, result), 0u);
  // An unknown guest family (Linux's AF_INET6 is 10) is refused.
  EXPECT_EQ(
      Call(emu2::GuestGetAddrInfo, {guest_.Text("::1"), 0, guest_.Words({0, 10, 1, 0}), result}),
      bsd::kEAI_FAMILY);
}

TEST_F(GuestSockets, GetNameInfoWithGuestFlags) {
  const u32 host = guest_.Zeros(64);
  const u32 service = guest_.Zeros(16);
  EXPECT_EQ(Call(emu2::GuestGetNameInfo, {LoopbackAddress(80), 16, host, 64, service, 16,
                                          bsd::kNI_NUMERICHOST | bsd::kNI_NUMERICSERV}),
            0);
  EXPECT_EQ(emu2::GuestCString(guest_.mem(), host), "127.0.0.1");
  EXPECT_EQ(emu2::GuestCString(guest_.mem(), service), "80");
  // A short host buffer gets a truncated, terminated text.
  const u32 small = guest_.Zeros(8);
  EXPECT_EQ(
      Call(emu2::GuestGetNameInfo, {LoopbackAddress(80), 16, small, 4, 0, 0, bsd::kNI_NUMERICHOST}),
      0);
  EXPECT_EQ(emu2::GuestCString(guest_.mem(), small), "127");
}

// ---- the numbering tables ---------------------------------------------------------------------

TEST(BsdNumbering, ErrnoValues) {
  const std::pair<int, int32_t> cases[] = {
      {EAGAIN, 35},       {EINPROGRESS, 36}, {EALREADY, 37},  {ENOTSOCK, 38},
      {ECONNREFUSED, 61}, {ECONNRESET, 54},  {ETIMEDOUT, 60}, {EHOSTUNREACH, 65},
      {EPIPE, 32},        {EINTR, 4},        {EBADF, 9},      {EDEADLK, 11},
      {ENOSYS, 78},       {EADDRINUSE, 48},  {ENOTCONN, 57},  {EAFNOSUPPORT, 47},
      {4095, 5},  // unknown: EIO
  };
  for (const auto& [host, guest] : cases) EXPECT_EQ(bsd::GuestErrno(host), guest) << host;
}

TEST(BsdNumbering, FlagsAndOptions) {
  EXPECT_EQ(bsd::HostStatusFlags(0x4), O_NONBLOCK);
  EXPECT_EQ(bsd::HostStatusFlags(0x4 | 0x8 | 0x2), O_NONBLOCK | O_APPEND | O_RDWR);
  EXPECT_EQ(bsd::GuestStatusFlags(O_NONBLOCK | O_RDWR), 0x6u);
  EXPECT_EQ(bsd::HostStatusFlags(0x100000), 0);  // unknown bits are dropped
  EXPECT_EQ(bsd::HostMessageFlags(0x80 | 0x2), MSG_DONTWAIT | MSG_PEEK);
  EXPECT_EQ(bsd::HostMessageFlags(0x40), MSG_WAITALL);

  struct OptionCase {
    int32_t guest_level, guest_option;
    int level, name;
  };
  const OptionCase options[] = {
      {0xFFFF, 0x4, SOL_SOCKET, SO_REUSEADDR}, {0xFFFF, 0x8, SOL_SOCKET, SO_KEEPALIVE},
      {0xFFFF, 0x1001, SOL_SOCKET, SO_SNDBUF}, {0xFFFF, 0x1002, SOL_SOCKET, SO_RCVBUF},
      {0xFFFF, 0x1007, SOL_SOCKET, SO_ERROR},  {0xFFFF, 0x80, SOL_SOCKET, SO_LINGER},
      {6, 0x1, IPPROTO_TCP, TCP_NODELAY},      {6, 0x10, IPPROTO_TCP, TCP_KEEPIDLE},
  };
  for (const OptionCase& c : options) {
    const auto mapped = bsd::HostSocketOption(c.guest_level, c.guest_option);
    ASSERT_TRUE(mapped) << c.guest_option;
    EXPECT_EQ(mapped->level, c.level);
    EXPECT_EQ(mapped->name, c.name);
  }
  EXPECT_FALSE(bsd::HostSocketOption(SOL_SOCKET, SO_REUSEADDR));  // Linux's numbers

  EXPECT_EQ(bsd::HostFamily(30), AF_INET6);
  EXPECT_FALSE(bsd::HostFamily(10));
  EXPECT_EQ(bsd::GuestFamily(AF_INET6), 30);
  EXPECT_EQ(bsd::HostAddrInfoFlags(0x4 | 0x1000 | 0x400),
            AI_NUMERICHOST | AI_NUMERICSERV | AI_ADDRCONFIG);
  EXPECT_EQ(bsd::HostNameInfoFlags(0x2 | 0x8), NI_NUMERICHOST | NI_NUMERICSERV);
  EXPECT_EQ(bsd::GuestAddrInfoError(EAI_NONAME), 8);
  EXPECT_EQ(bsd::GuestAddrInfoError(EAI_AGAIN), 2);
  EXPECT_EQ(bsd::GuestAddrInfoError(EAI_SYSTEM), 11);
  EXPECT_EQ(bsd::GuestAddrInfoError(0), 0);
}

TEST(BsdNumbering, SocketAddressesCarryTheirLengthByte) {
  const uint8_t guest4[16] = {16, 2, 0x1F, 0x90, 10, 1, 2, 3};
  int32_t err = 0;
  const auto host4 = bsd::HostSockaddrFromGuest(guest4, 16, &err);
  ASSERT_TRUE(host4);
  sockaddr_in in{};
  std::memcpy(&in, &host4->storage, sizeof in);
  EXPECT_EQ(in.sin_family, AF_INET);
  EXPECT_EQ(ntohs(in.sin_port), 8080);
  EXPECT_EQ(ntohl(in.sin_addr.s_addr), 0x0A010203u);
  uint8_t back[128];
  EXPECT_EQ(bsd::GuestSockaddrFromHost(reinterpret_cast<const sockaddr*>(&in), sizeof in, back),
            16u);
  EXPECT_EQ(std::memcmp(back, guest4, 16), 0);

  uint8_t guest6[28] = {28, 30, 0, 80};
  guest6[23] = 1;  // ::1
  const auto host6 = bsd::HostSockaddrFromGuest(guest6, 28, &err);
  ASSERT_TRUE(host6);
  sockaddr_in6 in6{};
  std::memcpy(&in6, &host6->storage, sizeof in6);
  EXPECT_EQ(in6.sin6_family, AF_INET6);
  EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr));
  EXPECT_EQ(bsd::GuestSockaddrFromHost(reinterpret_cast<const sockaddr*>(&in6), sizeof in6, back),
            28u);
  EXPECT_EQ(std::memcmp(back, guest6, 28), 0);

  EXPECT_FALSE(bsd::HostSockaddrFromGuest(guest4, 8, &err));  // too short
  EXPECT_EQ(err, bsd::kEINVAL);
  const uint8_t linux_layout[16] = {2, 0, 0x1F, 0x90};  // family as a host u16: family byte 0
  EXPECT_FALSE(bsd::HostSockaddrFromGuest(linux_layout, 16, &err));
  EXPECT_EQ(err, bsd::kEAFNOSUPPORT);
}

}  // namespace
