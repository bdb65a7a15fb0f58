/*
 * Answers the engine's directory roots, the temporary directory and file tests by asking the
 * installed platform, and checks and joins relative content names. The two roots are cached in one
 * process-wide record under a mutex and tagged with the platform generation they were built for,
 * so getPath rebuilds them lazily after another platform is installed. isSafeRelativeName and
 * joinPath work on strings alone and touch no platform state.
 */
#include "common/ostrel/file_system.h"

#include <cstring>
#include <mutex>
#include <string>

#include "common/platform/platform.h"

namespace ostrel {

namespace {

// The cached roots, valid for one platform installation.
struct Roots {
  std::mutex mutex;
  // Generation the cached roots belong to; any platform generation other than 0 forces a rebuild
  // on the first call.
  uint32_t generation = 0;
  bool resourceBuilt = false;
  bool updatedBuilt = false;
  String resource;
  String updated;
};

Roots& roots() {
  static Roots* instance = new Roots();  // lives until exit; no destruction order issue
  return *instance;
}

}  // namespace

String FileSystem::getPath(int32_t kind) {
  // Unknown kinds answer empty before the lock is taken.
  if (kind != kResourceRoot && kind != kUpdatedRoot) return String();
  Roots& r = roots();
  std::lock_guard lock(r.mutex);
  const uint32_t generation = platformGeneration();
  // Both roots are dropped together under the same lock, so a caller never gets one root built for
  // the old platform and one for the new.
  if (generation != r.generation) {
    r.generation = generation;
    r.resourceBuilt = false;
    r.updatedBuilt = false;
    r.resource = String();
    r.updated = String();
  }
  Platform& p = platform();
  if (kind == kResourceRoot) {
    if (!r.resourceBuilt) {
      // Marked built even when the platform answers an empty content root, so that answer is kept
      // until the next generation.
      r.resourceBuilt = true;
      r.resource = String(p.contentRoot().c_str());
    }
    return r.resource;
  }
  if (!r.updatedBuilt) {
    const std::string documents = p.documentsDirectory();
    // Built is set only once the documents directory is known, so the directory is created once
    // per platform and an empty answer is asked again next time.
    if (!documents.empty()) {
      r.updated = String((documents + "/updated").c_str());
      r.updatedBuilt = true;
      p.createDirectories(r.updated.c_str());
    }
  }
  return r.updated;
}

String FileSystem::getTemporaryPath() { return String(platform().temporaryDirectory().c_str()); }

bool FileSystem::fileExists(const String& path) { return fileExists(path.c_str()); }

bool FileSystem::fileExists(const char* path) {
  return path != nullptr && platform().fileExists(path);
}

void FileSystem::createDirectory(const String& path) { platform().createDirectories(path.c_str()); }

bool FileSystem::isSafeRelativeName(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == '/') return false;
  if (std::strchr(name, '\\') != nullptr) return false;
  const char* part = name;
  while (true) {
    const char* end = std::strchr(part, '/');
    const size_t length = end != nullptr ? static_cast<size_t>(end - part) : std::strlen(part);
    // Only a component of exactly two dots is rejected: "a/../b" fails at its second component,
    // while "..a", "." and the empty component of "a//b" pass.
    if (length == 2 && part[0] == '.' && part[1] == '.') return false;
    if (end == nullptr) return true;
    part = end + 1;
  }
}

void joinPath(String& out, const String& dir, const String& name) {
  const char* d = dir.c_str();
  const int32_t dirBytes = dir.getByteLength();
  // Example: dir "res" with "x.png" gives "res/x.png", and dir "res/" gives the same; dir "res/"
  // with "/x" gives "res//x", since either slash alone selects plain concatenation.
  const bool dirEndsWithSlash = dirBytes > 0 && d[dirBytes - 1] == '/';
  const bool nameStartsWithSlash = name.c_str()[0] == '/';
  if (dirEndsWithSlash || nameStartsWithSlash) {
    out = dir + name;
  } else {
    out = dir + "/" + name;
  }
}

}  // namespace ostrel
