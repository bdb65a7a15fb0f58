/*
 * Implements the host's roots, file operations, clocks, memory release and factories over the C++
 * standard library and POSIX. defaults picks the content, documents and temporary roots from
 * environment variables and the executable's location. The constructor only makes sure a temporary
 * root is set, and the other members are thin wrappers with fixed answers on failure.
 */
#include "common/platform/host_platform.h"

#include <malloc.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace ostrel {

namespace {

std::string environment(const char* name) {
  // An unset variable and an empty one both give "", so callers treat them alike.
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

HostRoots HostRoots::defaults() {
  namespace fs = std::filesystem;
  HostRoots roots;
  std::error_code ec;
  if (std::string content = environment("VARKO_CONTENT"); !content.empty()) {
    roots.content = content;
  } else {
    // This reads /proc, so it works on Linux only; on failure the content root stays empty.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
      // The build's compiled content (it has sc/) before a content folder without it, as the
      // runtime chooses its own content folder.
      for (const char* marker : {"sc", ""}) {
        for (const char* up : {"..", "../.."}) {
          const fs::path candidate = (exe.parent_path() / up / "content").lexically_normal();
          if (roots.content.empty() && fs::is_directory(candidate / marker, ec))
            roots.content = candidate.string();
        }
      }
    }
  }
  if (std::string sandbox = environment("VARKO_SANDBOX"); !sandbox.empty()) {
    roots.documents = sandbox;
  } else if (std::string data = environment("XDG_DATA_HOME"); !data.empty() && data[0] == '/') {
    roots.documents = (fs::path(data) / "varkorealm" / "sandbox").string();
  } else if (std::string home = environment("HOME"); !home.empty()) {
    roots.documents = (fs::path(home) / ".local" / "share" / "varkorealm" / "sandbox").string();
  }
  roots.temporary = fs::temp_directory_path(ec).string();
  if (ec || roots.temporary.empty()) roots.temporary = "/tmp";
  return roots;
}

HostPlatform::HostPlatform(HostRoots roots, DeviceAnswers device)
    : m_roots(std::move(roots)), m_device(std::move(device)) {
  // This also covers roots handed in directly, not only defaults.
  if (m_roots.temporary.empty()) m_roots.temporary = "/tmp";
}

bool HostPlatform::fileExists(const char* path) {
  struct stat status;
  // A null or empty path gives false without calling stat; stat follows links and accepts
  // directories.
  return path != nullptr && path[0] != '\0' && ::stat(path, &status) == 0;
}

bool HostPlatform::createDirectories(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // Success is judged by is_directory afterwards, so a directory that already exists counts, and a
  // file at the path fails.
  return std::filesystem::is_directory(path, ec);
}

int32_t HostPlatform::removeFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return ENOENT;
  // Returns 0 on success, otherwise errno, or -1 when remove failed without setting errno.
  return std::remove(path) == 0 ? 0 : (errno != 0 ? errno : -1);
}

void HostPlatform::releaseFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

int64_t HostPlatform::currentTimeMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::unique_ptr<HTTPClient> HostPlatform::createHTTPClient() {
  // A factory that answers null also falls back to the failing client.
  if (m_httpClients) {
    if (std::unique_ptr<HTTPClient> client = m_httpClients()) return client;
  }
  return std::make_unique<UnavailableHTTPClient>();
}

std::unique_ptr<TextInputEditor> HostPlatform::createTextInput() {
  return std::make_unique<PlainTextInputEditor>();
}

double HostPlatform::mediaTimeSeconds() {
  using namespace std::chrono;
  // The steady clock only goes forward but has no fixed epoch, so only differences between
  // readings mean anything.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace ostrel
