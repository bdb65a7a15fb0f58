// Where a guest path lives on the host.
//
// The guest was written for a phone's file system: it opens its content files by absolute
// paths and keeps its own files under "/sandbox/..." names. Two host roots serve them:
//   - "/sandbox" followed by anything: the sandbox root (the application's documents
//     directory), after the prefix and every "/" or "\" that follows it are dropped, so
//     "/sandbox", "/sandbox/" and "/sandbox//x" name the root and root/"x";
//   - any other absolute path: the resource root (the shipped content), after its leading
//     "/" and "\" bytes are dropped;
//   - a relative path: the sandbox root.
// An empty root stands for the relative folder "sandbox" (sandbox root) or for the current
// directory (resource root). An empty guest path maps to the empty host path.
//
// Only the sandbox is the guest's to change: the content folder is read-only to it, as an
// application bundle is (GuestPathIsWritable).
//
// Guest paths are untrusted. A path whose "." and ".." elements, taken in order, would climb
// above its root, or one that holds a NUL byte, is refused: the answer is the empty host path
// (on which every host file operation fails) and one error line is logged. Nothing else is
// resolved: the mapped path keeps the guest's elements as written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace emu2 {

class Emulator;

// The two host roots guest paths are mapped into.
struct SandboxRoots {
  std::filesystem::path sandbox_root;   // "/sandbox/..." and relative paths
  std::filesystem::path resource_root;  // every other absolute path
};

// The roots of an Emulator (its sandbox root and resource root).
SandboxRoots RootsOf(const Emulator& emulator);

// The host path of the guest path held in bytes[0..length); empty for an empty or refused path.
std::filesystem::path HostPathForGuestPath(const SandboxRoots& roots, const char* bytes,
                                           size_t length);
std::filesystem::path HostPathForGuestPath(const SandboxRoots& roots, std::string_view guest_path);

// Whether the guest may create, change or remove what the path names: true for the paths that
// map into the sandbox root ("/sandbox..." and relative paths), false for the empty path and
// for every other absolute path (the content folder).
bool GuestPathIsWritable(std::string_view guest_path);

// Whether the mapped path exists on the host: its status is known and is not "not found".
// False for an empty or refused path.
bool GuestPathExists(const SandboxRoots& roots, const char* bytes, size_t length);
bool GuestPathExists(const SandboxRoots& roots, std::string_view guest_path);

}  // namespace emu2
