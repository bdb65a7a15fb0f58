#include "server/content_http_server.h"
#include "server/server_log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/ostrel/file_system.h"

namespace varko::server {

namespace {

constexpr int kRequestTimeoutMs = 2000;
constexpr size_t kMaxRequestBytes = 8192;

void writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, kRequestTimeoutMs) <= 0) return;
    const ssize_t sent = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return;
    done += static_cast<size_t>(sent);
  }
}

}  // namespace

bool ContentHttpServer::start(const std::string& host, int port) {
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof address;
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
      ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(m_listen, 16) != 0 ||
      ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
    serverLog("the content endpoint cannot listen on %s:%d", host.c_str(), port);
    return false;
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { run(); });
  return true;
}

void ContentHttpServer::stop() {
  if (m_thread.joinable()) {
    (void)!::write(m_stopPipe[1], "x", 1);
    m_thread.join();
  }
  for (int* fd : {&m_listen, &m_stopPipe[0], &m_stopPipe[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void ContentHttpServer::run() {
  for (;;) {
    pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    serve(fd);
    ::close(fd);
  }
}

void ContentHttpServer::serve(int fd) {
  std::string request;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return;
    char buffer[1024];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<size_t>(got));
  }
  // "GET /<name> HTTP/1.x"
  std::string name;
  if (request.compare(0, 5, "GET /") == 0) {
    const size_t end = request.find(' ', 5);
    if (end != std::string::npos) name = request.substr(5, end - 5);
  }
  // The client's form: the content's master hash, then the file's name.
  const std::string versioned = m_masterHash + "/";
  if (!m_masterHash.empty() && name.compare(0, versioned.size(), versioned) == 0) {
    name.erase(0, versioned.size());
  }
  std::string body;
  bool found = false;
  if (!name.empty() && ostrel::FileSystem::isSafeRelativeName(name.c_str()) &&
      name.find('%') == std::string::npos &&
      std::filesystem::is_regular_file(m_folder + "/" + name)) {
    std::ifstream in(m_folder + "/" + name, std::ios::binary);
    if (in) {
      body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      found = static_cast<bool>(in) || in.eof();
    }
  }
  std::string head = found ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.0 404 Not Found\r\n";
  if (!found) body.clear();
  head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  writeAll(fd, head + body);
}

}  // namespace varko::server
