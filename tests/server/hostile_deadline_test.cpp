// Deadlines that a trickling client cannot stretch: a frame begun after the login and sent a
// byte now and then is dropped once its first byte is older than the stall time-out, while an
// honest player beside such clients stays fast; the content endpoint closes a connection whose
// request head trickles in past its deadline, caps the connections of one address, answers an
// honest download beside fifty trickling heads, beside readers that ask for files and never
// read them (each closed once its answer found no room for the write time-out), and beside a
// flood beyond its cap in all of connections that are idle, trickle their heads, or ask for
// answers and never or hardly read them, which it makes room among.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "logic/message/frame_codec.h"
#include "server/content_http_server.h"
#include "tests/server/endpoint_flood.h"
#include "tests/server/http_get.h"
#include "tests/server/server_fixture.h"
#include "tests/support/temp_dir.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

class HostileDeadlineTest : public ServerTest {};

TEST_F(HostileDeadlineTest, AFrameTrickledAfterTheLoginIsDroppedAtItsDeadline) {
  constexpr int kStallMs = 1000;
  options.stallTimeoutMs = kStallMs;
  startServer();
  const double alone = honestP99Alone([&] { return newPlayer(); }, serverThreads);
  ControlPlayer control;
  constexpr int kTricklers = 40;
  std::vector<std::unique_ptr<ScriptedClient>> tricklers;
  for (int i = 0; i < kTricklers; ++i) tricklers.push_back(newPlayer());
  HonestPlayer honest(newPlayer(), serverThreads);
  ASSERT_TRUE(honest.waitForTurns(3));
  // A turn's header announcing 64 bytes of body, then a byte every fifth of the stall time-out:
  // each read is recent, but the frame is never finished.
  std::vector<uint8_t> header(FrameHeader::kBytes);
  FrameHeader{EndClientTurnMessage::kMessageType, 64, 0}.write(header.data());
  for (auto& trickler : tricklers) ASSERT_TRUE(trickler->sendRaw(header));
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::milliseconds(4 * kStallMs);
  size_t open = tricklers.size();
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs / 5));
    open = 0;
    for (auto& trickler : tricklers) {
      if (trickler->isClosed()) continue;
      trickler->sendRaw({0});
      trickler->pump();
      if (!trickler->isClosed()) ++open;
    }
  }
  EXPECT_EQ(open, 0u) << "frames trickled past their deadline stay open";
  const double p99 = honest.stop();
  control.stop();
  EXPECT_FALSE(honest.failed());
  const double bound = honestP99BoundMs(std::max(alone, control.p99()));
  EXPECT_LT(p99, bound) << honest.turns() << " turns; alone: " << alone
                        << " ms, control: " << control.p99() << " ms";
}

// Whether the server closed the connection (a read finds its end), waiting at most `ms`.
bool closedWithin(int fd, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char byte = 0;
  for (;;) {
    const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class HostileContentEndpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder / "csv");
    std::ofstream(folder / "csv" / "a.csv", std::ios::binary) << "A,1\n";
  }
  test_support::TempDir dir;
  const std::filesystem::path folder = dir.path() / "content";
};

// Each trickling connection used to hold a thread of the pool for ever (the read time-out
// restarted at each byte): eight of them, a byte a second each, and no download was answered.
TEST_F(HostileContentEndpoint, TricklingHeadsAreClosedAtTheirDeadlineBesideAnHonestDownload) {
  ContentHttpServer endpoint(folder.string(), "hash");
  ASSERT_TRUE(endpoint.start("127.0.0.1", 0));
  // Fifty connections from thirteen addresses, within the cap per address (the honest client
  // comes from another one).
  constexpr int kTricklers = 50;
  std::vector<int> tricklers;
  for (int i = 0; i < kTricklers; ++i) {
    const std::string from = "127.0.0." + std::to_string(2 + i / 4);
    tricklers.push_back(connectToLoopback(endpoint.port(), from.c_str()));
    ASSERT_GE(tricklers.back(), 0);
    const std::string line = "GET /hash/csv/a.csv HTTP/1.1\r\n";
    ASSERT_EQ(::send(tricklers.back(), line.data(), line.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(line.size()));
  }
  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (int fd : tricklers) ::send(fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  // Honest downloads while the heads trickle, each answered well before the heads' deadline
  // (a pool held by the tricklers would answer only once they are closed). Half the deadline
  // leaves room for a busy machine.
  const auto answerBound =
      std::chrono::milliseconds(ContentHttpServer::Limits().headDeadlineMs / 2);
  for (int i = 0; i < 5; ++i) {
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(httpGet(endpoint.port(), "/hash/csv/a.csv", "127.0.0.1"),
              std::make_pair(200, std::string("A,1\n")));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, answerBound);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // The heads are closed once their deadline passed, however recent their last byte.
  const auto deadline = start + std::chrono::milliseconds(
                                    ContentHttpServer::Limits().headDeadlineMs + 2000);
  int open = 0;
  for (int fd : tricklers) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!closedWithin(fd, static_cast<int>(std::max<int64_t>(left.count(), 0)))) ++open;
  }
  stop = true;
  trickle.join();
  EXPECT_EQ(open, 0);
  for (int fd : tricklers) ::close(fd);
}

// A connection from the loopback address `from` whose receive buffer is small (a client that
// reads nothing soon shows the server a shut window) and that asks for `path` `gets` times in
// one write, its requests kept alive; -1 when it could not connect.
int stalledReader(int port, const std::string& from, const std::string& path, int gets) {
  const int fd = connectToLoopback(port, from.c_str(), 4096);
  if (fd < 0) return -1;
  std::string requests;
  for (int i = 0; i < gets; ++i) requests += "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  if (::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(requests.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Pipelined answers of a file were written by the pool's threads, each write waiting up to 5 s
// for room: 32 connections from 8 addresses that asked for 20 copies of a 217 KB file and read
// nothing made an honest download from another address take 0.55 s at the median and up to
// 6.5 s (each reader held a thread until a write timed out, and the pool has 8). No thread waits
// for a client now: an answer goes out as far as its socket takes it and the gate waits for room.
TEST_F(HostileContentEndpoint, ReadersThatNeverReadHoldNoThreadFromAnHonestDownload) {
  const std::string big = largestContentFile();
  std::ofstream(folder / "big.bin", std::ios::binary) << big;
  const Threads before = Threads::of();
  ContentHttpServer endpoint(folder.string(), "hash");
  ASSERT_TRUE(endpoint.start("127.0.0.1", 0));
  const Threads endpointThreads = Threads::added(before, Threads::of());
  const int port = endpoint.port();

  // 128 readers from 32 addresses (the cap of each), each asking for 30 copies (6.5 MB, more
  // than the sockets' buffers hold); one that the endpoint closes is opened again at once, so
  // that the readers hold their places for as long as the honest client downloads.
  constexpr int kAddresses = 32;
  const int perAddress = ContentHttpServer::Limits().connectionsPerAddress;
  constexpr int kGets = 30;
  auto addressOf = [&](size_t reader) {
    return "127.0.0." + std::to_string(2 + static_cast<int>(reader) / perAddress);
  };
  std::vector<int> readers;
  for (int i = 0; i < kAddresses * perAddress; ++i) {
    readers.push_back(stalledReader(port, addressOf(readers.size()), "/hash/big.bin", kGets));
    ASSERT_GE(readers.back(), 0);
  }
  // Every reader has its answers begun (bytes wait in its socket), up to a generous deadline:
  // with threads that wait for room, only eight are begun at a time.
  eventually(
      [&] {
        return std::all_of(readers.begin(), readers.end(), [](int fd) {
          int waiting = 0;
          return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
        });
      },
      10.0);
  std::atomic<bool> stop{false};
  std::atomic<int> reopened{0};
  std::thread keeper([&] {
    while (!stop) {
      for (size_t i = 0; i < readers.size(); ++i) {
        pollfd closed{readers[i], POLLRDHUP, 0};
        if (::poll(&closed, 1, 0) != 1) continue;
        ::close(readers[i]);
        readers[i] = stalledReader(port, addressOf(i), "/hash/big.bin", kGets);
        ++reopened;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  // Honest downloads of the same file, one after another from another address, each timed less
  // what its thread and the endpoint's threads waited for a core meanwhile (a busy machine's
  // doing, not the endpoint's).
  constexpr int kDownloads = 200;
  const Threads path = Threads::calling() += endpointThreads;
  std::vector<double> millis;
  int wrong = 0;
  for (int i = 0; i < kDownloads && wrong == 0; ++i) {
    const int64_t waitedBefore = path.runDelayNs();
    const auto asked = std::chrono::steady_clock::now();
    const std::pair<int, std::string> answer = httpGet(port, "/hash/big.bin", "127.0.0.1");
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - asked;
    const double waitedMs = static_cast<double>(path.runDelayNs() - waitedBefore) / 1e6;
    if (answer.first != 200 || answer.second != big) ++wrong;
    millis.push_back(std::max(0.0, took.count() - waitedMs));
  }
  stop = true;
  keeper.join();
  EXPECT_EQ(wrong, 0) << "a download was not answered whole (after " << millis.size() << ")";
  std::sort(millis.begin(), millis.end());
  const double p50 = millis[millis.size() / 2];
  const double p99 = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
  RecordProperty("honest_p50_ms", std::to_string(p50));
  RecordProperty("honest_p99_ms", std::to_string(p99));
  RecordProperty("readers_reopened", std::to_string(reopened.load()));
  // A download alone takes a few milliseconds; one queued behind readers that hold the pool
  // waits for their write time-outs (seconds). Under a sanitizer only a wait of that kind
  // passes a second.
  const double bound = kUnderSanitizer ? 1000.0 : 100.0;
  EXPECT_LT(p99, bound) << "p50 " << p50 << " ms, max " << millis.back() << " ms, "
                        << reopened.load() << " readers opened again";

  // The readers still open are closed once their answers found no room for the write time-out
  // (a descriptor each until then, no thread), at once: a close queued behind the answers'
  // unsent bytes never reached a client that shows no room, and the kernel kept those bytes.
  const uint64_t stalledBefore = endpoint.stalledConnections();
  auto endedByTheEndpoint = [](int fd) {
    pollfd ended{fd, POLLRDHUP, 0};
    return ::poll(&ended, 1, 0) == 1;
  };
  const auto open = static_cast<uint64_t>(
      std::count_if(readers.begin(), readers.end(), [&](int fd) { return !endedByTheEndpoint(fd); }));
  EXPECT_TRUE(eventually([&] { return std::all_of(readers.begin(), readers.end(), endedByTheEndpoint); },
                         3.0 * ContentHttpServer::kWriteTimeoutSeconds));
  EXPECT_GE(endpoint.stalledConnections() - stalledBefore, open);
  for (int fd : readers) ::close(fd);
}

// Connections that hold the endpoint's places without progress, each opened again at once when
// the endpoint closes it: a connection beyond a cap used to be closed at once, so the flood took
// every place the moment it was freed and an honest client found none (0 of 50 downloads beside
// 600 idle connections from 150 addresses, 1 of 50 beside 600 trickling ones). Then the full
// endpoint made room only among connections waiting for a head: beside 600 that pipelined GETs
// of the file and never read, or read 16 KiB every 2 s, whose answers waited for room, 0 of 50.
// A full endpoint now makes room among the connections without progress of the address that
// holds the most of them, waiting for a head or for room.
TEST_F(HostileContentEndpoint, AFullEndpointMakesRoomForAnHonestDownload) {
  constexpr int kAddresses = 150;
  const int perAddress = ContentHttpServer::Limits().connectionsPerAddress;
  const rlim_t needed =
      descriptorsForFlood(kAddresses * perAddress, ContentHttpServer::Limits().connections);
  const RaisedFileLimit files;
  if (files.limit() != RLIM_INFINITY && files.limit() < needed) {
    GTEST_SKIP() << "the hard limit on open files is " << files.limit() << ", the test needs "
                 << needed;
  }
  ASSERT_TRUE(files.raised());

  const std::string big = largestContentFile();
  std::ofstream(folder / "big.bin", std::ios::binary) << big;
  using Kind = EndpointFlood::Kind;
  for (const Kind kind : EndpointFlood::kKinds) {
    const char* const name = EndpointFlood::nameOf(kind);
    SCOPED_TRACE(name);
    const Threads before = Threads::of();
    ContentHttpServer endpoint(folder.string(), "hash");
    ASSERT_TRUE(endpoint.start("127.0.0.1", 0));
    const Threads endpointThreads = Threads::added(before, Threads::of());
    const int port = endpoint.port();
    EndpointFlood flood(port, kind, kAddresses, perAddress, "/hash/big.bin");
    ASSERT_TRUE(flood.opened());
    // The endpoint is full: connections beyond its cap have been closed.
    EXPECT_TRUE(eventually([&] { return endpoint.refusedConnections() > 0; }));

    // Honest downloads one after another from an address of their own, each timed less what
    // its thread and the endpoint's threads waited for a core meanwhile.
    constexpr int kDownloads = 50;
    const Threads path = Threads::calling() += endpointThreads;
    std::vector<double> wall;
    std::vector<double> own;  // less the waits for a core
    for (int i = 0; i < kDownloads; ++i) {
      const int64_t waitedBefore = path.runDelayNs();
      const auto asked = std::chrono::steady_clock::now();
      const std::pair<int, std::string> answer = httpGet(port, "/hash/big.bin", kHonestAddress);
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - asked;
      const double waitedMs = static_cast<double>(path.runDelayNs() - waitedBefore) / 1e6;
      if (answer.first == 200 && answer.second == big) {
        wall.push_back(took.count());
        own.push_back(std::max(0.0, took.count() - waitedMs));
      }
    }
    flood.stop();
    const int answered = static_cast<int>(wall.size());
    const double wallP99 = percentileOf(wall, 99);
    const double ownP99 = percentileOf(own, 99);
    double load = 0.0;
    std::ifstream("/proc/loadavg") >> load;
    RecordProperty(std::string(name) + "_answered", answered);
    RecordProperty(std::string(name) + "_honest_p99_ms", std::to_string(ownP99));
    std::printf(
        "[ figures  ] beside %d %s connections: %d of %d downloads answered, p99 %.2f ms "
        "(%.2f ms less the waits for a core), %lld connections opened again, load %.2f\n",
        kAddresses * perAddress, name, answered, kDownloads, wallP99, ownP99,
        static_cast<long long>(flood.reopened()), load);
    EXPECT_GE(answered, 48) << "of " << kDownloads;
  }
}

TEST_F(HostileContentEndpoint, ConnectionsBeyondTheCapOfAnAddressAreClosedAtOnce) {
  ContentHttpServer::Limits limits;
  limits.connectionsPerAddress = 2;
  ContentHttpServer endpoint(folder.string(), "hash", limits);
  ASSERT_TRUE(endpoint.start("127.0.0.1", 0));
  std::vector<int> held;
  for (int i = 0; i < 2; ++i) held.push_back(connectToLoopback(endpoint.port(), "127.0.0.2"));
  const int beyond = connectToLoopback(endpoint.port(), "127.0.0.2");
  ASSERT_GE(beyond, 0);
  // Closed at once: one let in over the cap would be closed only at its head's deadline (5 s),
  // so half of that tells the two apart and leaves a busy machine room.
  EXPECT_TRUE(closedWithin(beyond, limits.headDeadlineMs / 2));
  ::close(beyond);
  for (int fd : held) EXPECT_FALSE(closedWithin(fd, 0));
  // Another address is served; so is this one once the endpoint has seen its connections close
  // (asked until it is, a busy machine taking its time to get the gate there).
  EXPECT_EQ(httpGet(endpoint.port(), "/hash/csv/a.csv", "127.0.0.3").first, 200);
  for (int fd : held) ::close(fd);
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((status = httpGet(endpoint.port(), "/hash/csv/a.csv", "127.0.0.2").first) != 200 &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace varko::server::test
