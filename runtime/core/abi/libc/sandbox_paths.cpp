/*
 * Maps guest paths onto host paths under two roots: paths starting with "/sandbox" and relative
 * paths go under the sandbox root, and other absolute paths go under the resource root. Before
 * joining, each path is checked for NUL bytes and for ".." elements that climb above its root. A
 * refused path is logged and comes back as an empty path, which the existence check treats as
 * absent.
 */
#include "runtime/core/abi/libc/sandbox_paths.h"

#include <string>
#include <system_error>

#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/log.h"

namespace emu2 {

namespace {

constexpr std::string_view kSandboxPrefix = "/sandbox";

// Used only when stripping leading separators; StaysBelowRoot splits on '/' alone.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string_view DropLeadingSeparators(std::string_view s) {
  while (!s.empty() && IsSeparator(s.front())) s.remove_prefix(1);
  return s;
}

// Whether the "/"-separated elements of `rest` stay at or below the folder they start in.
bool StaysBelowRoot(std::string_view rest) {
  // Example: "a/../.." goes to depth 1, then 0, then -1 and is refused, while "a/./b/.." ends at
  // depth 1. Empty elements from "//" and "." elements leave the depth unchanged.
  long depth = 0;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view element = rest.substr(0, slash);
    if (element == "..") {
      if (--depth < 0) return false;
    } else if (!element.empty() && element != ".") {
      ++depth;
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

// root / rest; an empty root stands for `fallback` (a relative folder, or the current
// directory when that is empty too).
std::filesystem::path Under(const std::filesystem::path& root, std::string_view fallback,
                            std::string_view rest) {
  // Example: with an empty sandbox root, "Documents/x" maps to the relative path
  // "sandbox/Documents/x".
  const std::filesystem::path base = root.empty() ? std::filesystem::path(fallback) : root;
  if (rest.empty()) return base.empty() ? std::filesystem::path(".") : base;
  if (base.empty()) return std::filesystem::path(std::string(rest));
  return base / std::filesystem::path(std::string(rest));
}

std::filesystem::path Refuse(std::string_view guest_path, const char* why) {
  spdlog::error("[emu2] guest path refused ({}): \"{}\"", why, guest_path);
  return {};
}

}  // namespace

SandboxRoots RootsOf(const Emulator& emulator) {
  return SandboxRoots{emulator.sandbox_root(), emulator.resource_root()};
}

std::filesystem::path HostPathForGuestPath(const SandboxRoots& roots, std::string_view guest_path) {
  if (guest_path.empty()) return {};
  // The log line shows the path only up to its first NUL.
  if (guest_path.find('\0') != std::string_view::npos)
    return Refuse(guest_path.substr(0, guest_path.find('\0')), "holds a NUL byte");
  // This is a plain byte prefix test, so "/sandboxfoo" maps to "foo" under the sandbox root.
  if (guest_path.starts_with(kSandboxPrefix)) {
    const std::string_view rest = DropLeadingSeparators(guest_path.substr(kSandboxPrefix.size()));
    if (!StaysBelowRoot(rest)) return Refuse(guest_path, "leaves the sandbox");
    return Under(roots.sandbox_root, "sandbox", rest);
  }
  // front() is safe because the empty path was handled above.
  if (guest_path.front() == '/') {
    const std::string_view rest = DropLeadingSeparators(guest_path);
    if (!StaysBelowRoot(rest)) return Refuse(guest_path, "leaves the content folder");
    return Under(roots.resource_root, "", rest);
  }
  if (!StaysBelowRoot(guest_path)) return Refuse(guest_path, "leaves the sandbox");
  return Under(roots.sandbox_root, "sandbox", guest_path);
}

bool GuestPathIsWritable(std::string_view guest_path) {
  if (guest_path.empty()) return false;
  // Other absolute paths, which map under the resource root, answer false.
  return guest_path.starts_with(kSandboxPrefix) || guest_path.front() != '/';
}

std::filesystem::path HostPathForGuestPath(const SandboxRoots& roots, const char* bytes,
                                           size_t length) {
  if (bytes == nullptr || length == 0) return {};
  return HostPathForGuestPath(roots, std::string_view(bytes, length));
}

bool GuestPathExists(const SandboxRoots& roots, std::string_view guest_path) {
  const std::filesystem::path host = HostPathForGuestPath(roots, guest_path);
  if (host.empty()) return false;
  std::error_code ec;
  // The error_code overload does not throw; a status that cannot be read counts as not existing.
  const std::filesystem::file_status status = std::filesystem::status(host, ec);
  return std::filesystem::status_known(status) &&
         status.type() != std::filesystem::file_type::not_found;
}

bool GuestPathExists(const SandboxRoots& roots, const char* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return false;
  return GuestPathExists(roots, std::string_view(bytes, length));
}

}  // namespace emu2
