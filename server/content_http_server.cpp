#include "server/content_http_server.h"
#include "server/server_log.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "common/ostrel/file_system.h"

namespace varko::server {

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

// An open file, closed with its last owner.
struct OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd;
};

// Opens <folder>/<name> for reading, one component at a time, none of them followed when it is
// a symbolic link; -1 when a component is missing or a link, or the file is not a regular one.
int openInside(const std::string& folder, const std::string& name, off_t* size) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t begin = 0;
  while (dir >= 0) {
    const size_t slash = name.find('/', begin);
    const std::string part = name.substr(begin, slash == std::string::npos ? slash : slash - begin);
    const bool last = slash == std::string::npos;
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? 0 : O_DIRECTORY);
    const int next = part.empty() ? -1 : ::openat(dir, part.c_str(), flags);
    ::close(dir);
    if (next < 0 || !last) {
      dir = next;
      begin = slash + 1;
      continue;
    }
    struct stat status {};
    if (::fstat(next, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(next);
      return -1;
    }
    *size = status.st_size;
    return next;
  }
  return -1;
}

}  // namespace

ContentHttpServer::ContentHttpServer(std::string folder, std::string masterHash)
    : m_folder(std::move(folder)), m_masterHash(std::move(masterHash)) {}

ContentHttpServer::~ContentHttpServer() { stop(); }

bool ContentHttpServer::start(const std::string& host, int port) {
  m_stopping = false;
  m_server = std::make_unique<httplib::Server>();
  m_server->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  m_server->set_read_timeout(kReadTimeoutSeconds, 0);
  m_server->set_write_timeout(kWriteTimeoutSeconds, 0);
  m_server->set_keep_alive_timeout(kKeepAliveSeconds);
  m_server->set_keep_alive_max_count(kKeepAliveRequests);
  m_server->set_payload_max_length(0);  // requests have no body
  m_server->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    serve(request, response);
  });
  m_port = port == 0 ? m_server->bind_to_any_port(host) : port;
  if (m_port <= 0 || (port != 0 && !m_server->bind_to_port(host, port))) {
    serverLog("the content endpoint cannot listen on %s:%d", host.c_str(), port);
    m_server.reset();
    m_port = 0;
    return false;
  }
  m_thread = std::thread([server = m_server.get()] { server->listen_after_bind(); });
  return true;
}

void ContentHttpServer::stop() {
  m_stopping = true;
  if (m_server) m_server->stop();
  if (m_thread.joinable()) m_thread.join();
  m_server.reset();
}

void ContentHttpServer::serve(const httplib::Request& request,
                              httplib::Response& response) const {
  response.status = 404;
  // The name as the request gave it: percent escapes are not taken (none of the content's
  // names needs one), so that every name is checked as it will be opened.
  if (request.target.find('%') != std::string::npos || request.path.empty()) return;
  std::string name = request.path.substr(1);
  // The client's form: the content's master hash, then the file's name.
  const std::string versioned = m_masterHash + "/";
  if (!m_masterHash.empty() && name.compare(0, versioned.size(), versioned) == 0) {
    name.erase(0, versioned.size());
  }
  if (name.empty() || name.find('\0') != std::string::npos ||
      !ostrel::FileSystem::isSafeRelativeName(name.c_str())) {
    return;
  }
  off_t size = 0;
  const int fd = openInside(m_folder, name, &size);
  if (fd < 0) return;
  auto file = std::make_shared<OpenFile>(fd);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerDeadlineSeconds);
  response.status = 200;
  const std::atomic<bool>* stopping = &m_stopping;
  response.set_content_provider(
      static_cast<size_t>(size), "application/octet-stream",
      [file, deadline, stopping](size_t offset, size_t length, httplib::DataSink& sink) {
        if (*stopping || std::chrono::steady_clock::now() > deadline) return false;
        std::vector<char> buffer(std::min(length, kChunkBytes));
        const ssize_t got =
            ::pread(file->fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got <= 0) return false;  // the file shrank or cannot be read: the answer ends
        return sink.write(buffer.data(), static_cast<size_t>(got));
      });
}

}  // namespace varko::server
