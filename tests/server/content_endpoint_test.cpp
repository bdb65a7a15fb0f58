// The game server's content endpoint on its own (over a folder made by the test, on loopback):
// connections that send nothing do not delay another client's download, a file larger than one
// chunk comes whole (pipelined answers to a client that reads late too, a range in part), a name
// that reaches its file through a symbolic link, or names a folder, finds nothing, a head that
// does not parse or brings a body ends its connection with its answer, a range is cut to its
// file and one past its end refused, and the endpoint listens with a backlog for a burst of
// connections.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/content_http_server.h"
#include "tests/server/http_get.h"
#include "tests/server/server_fixture.h"
#include "tests/support/temp_dir.h"

namespace varko::server::test {
namespace {

namespace fs = std::filesystem;

// An answer read off a kept-alive connection: its status, its head, its body.
struct Answer {
  int status = 0;
  std::string head;
  std::string body;
};

// The next answer on the connection, its body as long as its Content-Length says (none after a
// HEAD request); `pending` keeps the bytes read past it. Status 0 when the connection ended or
// went quiet for the socket's read time-out first.
Answer readAnswer(int fd, std::string& pending, bool head = false) {
  Answer answer;
  auto readMore = [&] {
    char buffer[16384];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    pending.append(buffer, static_cast<size_t>(got));
    return true;
  };
  size_t end = 0;
  while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
    if (!readMore()) return answer;
  }
  answer.head = pending.substr(0, end + 4);
  pending.erase(0, end + 4);
  size_t length = 0;
  const size_t field = answer.head.find("Content-Length: ");
  if (field != std::string::npos && !head) {
    length = std::strtoul(answer.head.c_str() + field + 16, nullptr, 10);
  }
  while (pending.size() < length) {
    if (!readMore()) return answer;
  }
  answer.body = pending.substr(0, length);
  pending.erase(0, length);
  answer.status = statusOf(answer.head);
  return answer;
}

// The backlog of the TCP socket listening on 127.0.0.1:port as the kernel reports it (through
// the socket diagnostics, as ss shows it), or -1 when it finds none.
int listenBacklog(int port) {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return -1;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = 1u << 10;  // TCP_LISTEN
  int backlog = -1;
  if (::send(fd, &message, sizeof message, 0) == static_cast<ssize_t>(sizeof message)) {
    alignas(nlmsghdr) char buffer[32768];
    bool done = false;
    while (!done) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      // The netlink macros' walk (NLMSG_OK, NLMSG_NEXT), written out: they compare the
      // header's unsigned length with a signed count, which clang's sign check refuses.
      size_t left = static_cast<size_t>(got);
      for (auto* header = reinterpret_cast<nlmsghdr*>(buffer);
           left >= sizeof(nlmsghdr) && header->nlmsg_len >= sizeof(nlmsghdr) &&
           header->nlmsg_len <= left;
           left -= std::min<size_t>(left, NLMSG_ALIGN(header->nlmsg_len)),
                header = reinterpret_cast<nlmsghdr*>(reinterpret_cast<char*>(header) +
                                                     NLMSG_ALIGN(header->nlmsg_len))) {
        if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
          done = true;
          break;
        }
        const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        // A listening socket's write queue is its backlog (its read queue what waits in it).
        if (ntohs(socket->id.idiag_sport) == port &&
            socket->id.idiag_src[0] == htonl(INADDR_LOOPBACK)) {
          backlog = static_cast<int>(socket->idiag_wqueue);
        }
      }
    }
  }
  ::close(fd);
  return backlog;
}

class ContentEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder / "csv");
    std::ofstream(folder / "csv" / "a.csv", std::ios::binary) << "A,1\n";
  }
  test_support::TempDir dir;
  const fs::path folder = dir.path() / "content";
};

// Each silent connection used to hold the one serving thread for its whole time-out.
TEST_F(ContentEndpointTest, SilentConnectionsDoNotDelayAnotherDownload) {
  ContentHttpServer endpoint(folder.string(), "hash");
  ASSERT_TRUE(endpoint.start("127.0.0.1", 0));
  std::vector<int> silent;
  for (int i = 0; i < 3; ++i) {
    silent.push_back(connectToLoopback(endpoint.port()));
    ASSERT_GE(silent.back(), 0);
  }
  // One of them sends half a request line and stops.
  ASSERT_EQ(::send(silent[0], "GET /csv/a", 10, MSG_NOSIGNAL), 10);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(httpGet(endpoint.port(), "/hash/csv/a.csv"), std::make_pair(200, std::string("A,1\n")));
  // Less than one silent connection's 2 s read time-out (three of them took 6 s before),
  // with room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  for (int fd : silent) ::close(fd);
}

TEST_F(ContentEndpointTest, FilesComeWholeAndNamesThroughLinksOrOfFoldersFindNothing) {
  std::string big(300 * 1000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  std::ofstream(folder / "big.bin", std::ios::binary) << big;
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "secret.txt", std::ios::binary) << "secret";
  fs::create_symlink(outside / "secret.txt", folder / "csv" / "link.csv");
  fs::create_directory_symlink(outside, folder / "linked");
  ContentHttpServer endpoint(folder.string(), "hash");
  ASSERT_TRUE(endpoint.start("127.0.0.1", 0));
  EXPECT_EQ(httpGet(endpoint.port(), "/hash/csv/a.csv").first, 200);
  EXPECT_EQ(httpGet(endpoint.port(), "/csv/a.csv").first, 200) << "the name alone";
  EXPECT_EQ(httpGet(endpoint.port(), "/hash/big.bin"), std::make_pair(200, big));
  struct Case {
    const char* name;
    const char* path;
  };
  const Case missing[] = {
      {"a link to a file", "/hash/csv/link.csv"},
      {"a file in a linked folder", "/hash/linked/secret.txt"},
      {"a folder", "/hash/csv"},
      {"an escaped name", "/hash/csv/%61.csv"},
      {"an escaped way out", "/hash/%2e%2e/outside/secret.txt"},
  };
  for (const Case& c : missing) {
    const std::pair<int, std::string> answer = httpGet(endpoint.port(), c.path);
    EXPECT_EQ(answer.first, 404) << c.name;
    EXPECT_EQ(answer.second.find("secret"), std::string::npos) << c.name;
  }

  // Pipelined requests on a kept-alive connection from a client with a small receive buffer
  // that reads only once they are all asked: the answers wait for room, and come whole and in
  // order; one range comes as a part of its file (206), a HEAD request's answer without a body.
  const int fd = connectToLoopback(endpoint.port(), nullptr, 4096);
  ASSERT_GE(fd, 0);
  const std::string host = " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  // 6 MB of answers, more than the sockets' buffers hold.
  constexpr int kCopies = 20;
  std::string requests = "GET /hash/csv/a.csv" + host + "\r\n" + "GET /hash/big.bin" + host +
                         "Range: bytes=1000-1009\r\n\r\n";
  for (int i = 0; i < kCopies; ++i) requests += "GET /hash/big.bin" + host + "\r\n";
  requests += "HEAD /hash/big.bin" + host + "Connection: close\r\n\r\n";
  ASSERT_EQ(::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(requests.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the answers find no room
  std::string pending;
  Answer csv = readAnswer(fd, pending);
  EXPECT_EQ(csv.status, 200);
  EXPECT_EQ(csv.body, "A,1\n");
  Answer part = readAnswer(fd, pending);
  EXPECT_EQ(part.status, 206) << part.head;
  EXPECT_EQ(part.body, big.substr(1000, 10));
  int whole = 0;
  for (int i = 0; i < kCopies; ++i) {
    Answer copy = readAnswer(fd, pending);
    if (copy.status == 200 && copy.body == big) ++whole;
  }
  EXPECT_EQ(whole, kCopies);
  Answer head = readAnswer(fd, pending, true);
  EXPECT_EQ(head.status, 200);
  EXPECT_NE(head.head.find("Content-Length: 300000"), std::string::npos) << head.head;
  EXPECT_EQ(readToEnd(fd), pending.empty() ? "" : pending) << "a body after a HEAD answer";
  ::close(fd);
}

// The answer's head went with send and its body with sendfile, two writes on a socket that
// delays a small segment while one before it is unacknowledged: the body of every file after
// the first on a kept-alive connection waited for the client's delayed acknowledgement of the
// head, about 40 ms a file (200 small files took 9 s).
TEST_F(ContentEndpointTest, SmallFilesOnAKeptAliveConnectionDoNotWaitForAcknowledgements) {
  constexpr int kFiles = 50;
  for (int i = 0; i < kFiles; ++i) {
    std::ofstream(folder / "csv" / ("f" + std::to_string(i) + ".csv"), std::ios::binary)
        << "Name,Value\n" << i << "," << i * 3 << "\n";
  }
  ContentHttpServer endpoint(folder.string(), "hash");
  ASSERT_TRUE(endpoint.start("127.0.0.1", 0));
  const int fd = connectToLoopback(endpoint.port());
  ASSERT_GE(fd, 0);
  std::string pending;
  int whole = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFiles; ++i) {
    const std::string request =
        "GET /hash/csv/f" + std::to_string(i) + ".csv HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    const Answer answer = readAnswer(fd, pending);
    if (answer.status == 200 &&
        answer.body == "Name,Value\n" + std::to_string(i) + "," + std::to_string(i * 3) + "\n") {
      ++whole;
    }
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  ::close(fd);
  EXPECT_EQ(whole, kFiles);
  std::printf(
      "[ figures  ] %d small files over one kept-alive connection: %.1f ms, %.2f ms a file\n",
      kFiles, took.count(), took.count() / kFiles);
  RecordProperty("kept_alive_ms_per_file", std::to_string(took.count() / kFiles));
  // A wide bound: half the delayed acknowledgement that each file waited for.
  EXPECT_LT(took.count(), kFiles * 20.0);
}

// sendfile has no MSG_NOSIGNAL: a write of an answer to a client that had closed its side and
// then reset the connection raised SIGPIPE, which ended the process that ran the endpoint (this
// one, or a benchmark's).
TEST_F(ContentEndpointTest, AClientThatLeavesDuringItsAnswerLeavesTheProcessRunning) {
  // Larger than the most the kernel holds of a socket's writes (the last of net.ipv4.tcp_wmem),
  // so that the answer is still going out when the client leaves.
  size_t buffered = 4 << 20;
  std::ifstream wmem("/proc/sys/net/ipv4/tcp_wmem");
  if (size_t low = 0, initial = 0, most = 0; wmem >> low >> initial >> most) buffered = most;
  std::ofstream(folder / "big.bin", std::ios::binary) << std::string(2 * buffered, 'b');
  ContentHttpServer endpoint(folder.string(), "hash");
  ASSERT_TRUE(endpoint.start("127.0.0.1", 0));
  const int fd = connectToLoopback(endpoint.port(), nullptr, 4096);
  ASSERT_GE(fd, 0);
  const std::string request = "GET /hash/big.bin HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  ::shutdown(fd, SHUT_WR);  // the client's side closed: the endpoint's end waits to close
  // The answer has begun and waits for room; a read makes some, so the endpoint writes again.
  ASSERT_TRUE(eventually([fd] {
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
  }));
  char some[4096];
  ASSERT_GT(::recv(fd, some, sizeof some, 0), 0);
  ::close(fd);  // the answer's bytes unread: a reset
  // The endpoint writes to the reset connection, finds it broken and closes it.
  EXPECT_TRUE(eventually([&endpoint] { return endpoint.openConnections() == 0; }));
  EXPECT_EQ(httpGet(endpoint.port(), "/hash/csv/a.csv"), std::make_pair(200, std::string("A,1\n")));
}

// A head that did not parse was answered and its connection kept alive (it ended only at the
// keep-alive time, a second later), and the request after it was answered: what follows bytes
// that do not parse as a request is not trusted to be one. Nor is the body of a request (the
// endpoint reads none): a body that was itself a request was answered as one. Heads whose body
// has no known end (two lengths, a length not a number, a coding without chunks), whose host is
// missing, repeated or malformed, or that are longer than the cap were served (200).
TEST_F(ContentEndpointTest, AHeadThatDoesNotParseOrBringsABodyIsAnsweredAndEndsItsConnection) {
  ContentHttpServer endpoint(folder.string(), "hash");
  ASSERT_TRUE(endpoint.start("127.0.0.1", 0));
  // The request sent after each head, in the same write.
  const std::string next = "GET /hash/csv/a.csv HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string itsLength = "Content-Length: " + std::to_string(next.size()) + "\r\n";
  const std::string get = "GET /hash/csv/a.csv HTTP/1.1\r\nHost: x\r\n";
  // A head of the cap and 3 KiB more.
  const std::string tooLong =
      get + "X-Pad: " + std::string(ContentHttpServer::kMaxHeadBytes + 3072, 'p') + "\r\n\r\n";
  struct Case {
    const char* name;
    std::string head;
    int status;
  };
  const Case cases[] = {
      {"no request line", "NOT A REQUEST\r\n\r\n", 400},
      {"a target too long", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
      {"a field without a colon", "GET /hash/csv/a.csv HTTP/1.1\r\nHost x\r\n\r\n", 400},
      {"a field folded onto the line before",
       "GET /hash/csv/a.csv HTTP/1.1\r\nHost: x\r\n y\r\n\r\n", 400},
      {"another method, the request its body",
       "POST /hash/csv/a.csv HTTP/1.1\r\nHost: x\r\n" + itsLength + "\r\n", 405},
      {"a GET with the request as its body", get + itsLength + "\r\n", 200},
      {"a chunked body", get + "Transfer-Encoding: chunked\r\n\r\n", 200},
      {"two different lengths", get + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
      {"a length of -1", get + "Content-Length: -1\r\n\r\n", 400},
      {"a length not a number", get + "Content-Length: abc\r\n\r\n", 400},
      {"a coding without chunks", get + "Transfer-Encoding: gzip\r\n\r\n", 400},
      {"HTTP/1.1 without a host", "GET /hash/csv/a.csv HTTP/1.1\r\n\r\n", 400},
      {"two hosts", get + "Host: x\r\n\r\n", 400},
      {"a host with a space", "GET /hash/csv/a.csv HTTP/1.1\r\nHost: a b\r\n\r\n", 400},
      {"a URI of another scheme", "GET https://x/hash/csv/a.csv HTTP/1.1\r\nHost: x\r\n\r\n", 421},
      {"a head longer than the cap", tooLong, 431},
  };
  for (const Case& c : cases) {
    const int fd = connectToLoopback(endpoint.port());
    ASSERT_GE(fd, 0) << c.name;
    const std::string bytes = c.head + next;
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    const std::string all = readToEnd(fd);
    ::close(fd);
    EXPECT_EQ(statusOf(all), c.status) << c.name;
    EXPECT_NE(all.find("Connection: close"), std::string::npos) << c.name << ": " << all;
    EXPECT_EQ(all.find("HTTP/1.1", 1), std::string::npos) << c.name << ": a second answer: " << all;
  }
}

// Heads the endpoint served otherwise than the protocol says: a target in the absolute form
// found nothing (404), a range on a HEAD was answered as a part (206), and so was a range on an
// If-Range validator the endpoint never gave (its file may have changed since: the whole file).
// A head as long as the cap is served.
TEST_F(ContentEndpointTest, AbsoluteTargetsRangesOfAHeadAndIfRangeAreAnsweredAsTheProtocolSays) {
  std::string file(1000, '\0');
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7 % 251);
  std::ofstream(folder / "file.bin", std::ios::binary) << file;
  ContentHttpServer endpoint(folder.string(), "hash");
  ASSERT_TRUE(endpoint.start("127.0.0.1", 0));
  const std::string authority = "127.0.0.1:" + std::to_string(endpoint.port());
  const std::string fields = "Host: " + authority + "\r\nConnection: close\r\n";
  // A GET whose head, its blank line included, is exactly the cap.
  const std::string line = "GET /hash/file.bin HTTP/1.1\r\n" + fields + "X-Pad: ";
  const std::string ofTheCap =
      line + std::string(ContentHttpServer::kMaxHeadBytes - line.size() - 4, 'p') + "\r\n\r\n";
  ASSERT_EQ(ofTheCap.size(), ContentHttpServer::kMaxHeadBytes);
  struct Case {
    const char* name;
    std::string head;
    int status;
    bool body;  // the whole file as the body (else none: a HEAD)
  };
  const Case cases[] = {
      {"an absolute target",
       "GET http://" + authority + "/hash/file.bin HTTP/1.1\r\n" + fields + "\r\n", 200, true},
      {"an absolute target of another host, HTTP/1.0",
       "GET http://content.example:80/hash/file.bin?v=2 HTTP/1.0\r\n\r\n", 200, true},
      {"a range of a HEAD",
       "HEAD /hash/file.bin HTTP/1.1\r\n" + fields + "Range: bytes=10-19\r\n\r\n", 200, false},
      {"a range on an ETag never given",
       "GET /hash/file.bin HTTP/1.1\r\n" + fields + "Range: bytes=10-19\r\nIf-Range: \"x\"\r\n\r\n",
       200, true},
      {"a range on a date never given",
       "GET /hash/file.bin HTTP/1.1\r\n" + fields +
           "If-Range: Tue, 15 Nov 1994 08:12:31 GMT\r\nRange: bytes=10-19\r\n\r\n",
       200, true},
      {"a head of the cap", ofTheCap, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = connectToLoopback(endpoint.port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, c.head.data(), c.head.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.head.size()));
    const std::string all = readToEnd(fd);
    ::close(fd);
    const size_t end = all.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << all;
    const std::string head = all.substr(0, end + 2);
    EXPECT_EQ(statusOf(all), c.status) << head;
    EXPECT_NE(head.find("\r\nContent-Length: 1000\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("Content-Range"), std::string::npos) << head;
    EXPECT_EQ(all.substr(end + 4), c.body ? file : "");
  }
}

// A range that ran past the end of its file was answered with a Content-Range and a length
// the file does not have (the client waited for bytes that never came), and one that began
// past the end with a 206 and no bytes at all.
TEST_F(ContentEndpointTest, ARangeIsCutToItsFileAndOnePastItsEndIsRefused) {
  std::string file(1000, '\0');
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7 % 251);
  std::ofstream(folder / "file.bin", std::ios::binary) << file;
  ContentHttpServer endpoint(folder.string(), "hash");
  ASSERT_TRUE(endpoint.start("127.0.0.1", 0));
  struct Case {
    const char* range;
    int status;
    const char* contentRange;  // "" for none
    size_t first;              // the body: the file's bytes [first, first + length)
    size_t length;
  };
  const Case cases[] = {
      {"bytes=10-19", 206, "bytes 10-19/1000", 10, 10},
      {"bytes=990-2000", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=0-99999999999999999999999", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=995-", 206, "bytes 995-999/1000", 995, 5},
      {"bytes=-10", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=-2000", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=2000-2010", 416, "bytes */1000", 0, 0},
      {"bytes=1000-", 416, "bytes */1000", 0, 0},
      {"bytes=-0", 416, "bytes */1000", 0, 0},
      {"bytes=20-10", 416, "bytes */1000", 0, 0},
      {"bytes=0-1,5-6", 200, "", 0, 1000},
      {"items=0-1", 200, "", 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const int fd = connectToLoopback(endpoint.port());
    ASSERT_GE(fd, 0);
    const std::string request = std::string("GET /hash/file.bin HTTP/1.1\r\nHost: x\r\nRange: ") +
                                c.range + "\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    const std::string all = readToEnd(fd);
    ::close(fd);
    const size_t end = all.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << all;
    const std::string head = all.substr(0, end + 2);
    auto field = [&head](const std::string& name) {
      const size_t at = head.find("\r\n" + name + ": ");
      if (at == std::string::npos) return std::string();
      const size_t from = at + name.size() + 4;
      return head.substr(from, head.find("\r\n", from) - from);
    };
    EXPECT_EQ(statusOf(all), c.status) << head;
    EXPECT_EQ(field("Content-Range"), c.contentRange) << head;
    // The length said is the length sent: the whole answer has come once the connection ends.
    EXPECT_EQ(field("Content-Length"), std::to_string(c.length)) << head;
    EXPECT_EQ(all.substr(end + 4), file.substr(c.first, c.length));
  }
}

// The library listened with a backlog of 5: a burst of connections beyond it had their
// connection requests dropped, each tried again by its client a second later.
TEST_F(ContentEndpointTest, ListensWithABacklogForABurstOfConnections) {
  ContentHttpServer endpoint(folder.string(), "hash");
  ASSERT_TRUE(endpoint.start("127.0.0.1", 0));
  // The kernel holds a backlog to its own cap (net.core.somaxconn).
  int cap = ContentHttpServer::kListenBacklog;
  std::ifstream somaxconn("/proc/sys/net/core/somaxconn");
  if (int value = 0; somaxconn >> value) cap = std::min(cap, value);
  EXPECT_EQ(listenBacklog(endpoint.port()), cap);
  EXPECT_GE(cap, 128) << "net.core.somaxconn caps every backlog on this machine";
}

}  // namespace
}  // namespace varko::server::test
