// A plain HTTP/1.0 client for the server tests: one GET on a loopback port, read to the end.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace varko::server::test {

// A TCP connection to 127.0.0.1:port whose reads give up after 10 s (-1 when none), from the
// loopback address `from` (null: the system's choice), with a receive buffer of
// `receiveBuffer` bytes when given (set before the connection, so that the window the peer
// sees is that small: a client that does not read soon shows no room).
inline int connectToLoopback(int port, const char* from = nullptr, int receiveBuffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receiveBuffer > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  if (from != nullptr) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &source.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return fd;
}

// Reads the connection to its end (or to the socket's read time-out) into `all`, which keeps
// its capacity.
inline void readToEnd(int fd, std::string& all) {
  all.clear();
  char buffer[16384];
  ssize_t got = 0;
  while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
    all.append(buffer, static_cast<size_t>(got));
  }
}

// Reads the connection to its end (or to the socket's read time-out): what came.
inline std::string readToEnd(int fd) {
  std::string all;
  readToEnd(fd, all);
  return all;
}

// The status code of the answer that `answer` begins with (0 when it begins with none).
inline int statusOf(const std::string& answer) {
  int status = 0;
  std::sscanf(answer.c_str(), "HTTP/1.%*d %d", &status);
  return status;
}

// An answer read to the connection's end: its bytes, head and body.
struct HttpAnswer {
  std::string bytes;
  // The status code (0 when the bytes begin with none).
  int status() const { return statusOf(bytes); }
  // What follows the head ("" when the head never ended).
  std::string_view body() const {
    const size_t at = bytes.find("\r\n\r\n");
    return at == std::string::npos ? std::string_view() : std::string_view(bytes).substr(at + 4);
  }
};

// "GET <path>" on 127.0.0.1:port (from `from`, see above), read into `answer`, whose buffer is
// kept from one call to the next: a caller that times many downloads allocates once, instead
// of growing a new buffer through the allocator's page faults each time (empty when nothing
// answered).
inline void httpGet(int port, const std::string& path, const char* from, HttpAnswer& answer) {
  answer.bytes.clear();
  const int fd = connectToLoopback(port, from);
  if (fd < 0) return;
  const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
      static_cast<ssize_t>(request.size())) {
    readToEnd(fd, answer.bytes);
  }
  ::close(fd);
}

// The same: the status code and the body (0 when nothing answered).
inline std::pair<int, std::string> httpGet(int port, const std::string& path,
                                           const char* from = nullptr) {
  HttpAnswer answer;
  httpGet(port, path, from, answer);
  return {answer.status(), std::string(answer.body())};
}

}  // namespace varko::server::test
