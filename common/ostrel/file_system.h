// FileSystem: the engine's directory roots and two file tests, answered by the platform.
//
// Roots: kind 0 is the content root (the shipped content, read-only), kind 1 the updated-assets
// root, "<documents>/updated", where content updates are written (created on first use). Each
// is built once and kept until another platform is installed. While the platform does not know
// its documents directory the updated-assets root is empty, and the next call asks again.
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"

namespace ostrel {

class FileSystem {
 public:
  static constexpr int32_t kResourceRoot = 0;
  static constexpr int32_t kUpdatedRoot = 1;

  FileSystem() = delete;

  // kind 0: content root, kind 1: updated-assets root, other kinds: empty.
  static String getPath(int32_t kind);
  static String getResourceRoot() { return getPath(kResourceRoot); }
  static String getUpdatedRoot() { return getPath(kUpdatedRoot); }
  static String getTemporaryPath();

  static bool fileExists(const String& path);
  static bool fileExists(const char* path);
  // Creates the directory with its missing parents; the result is not reported.
  static void createDirectory(const String& path);

  // True when a relative content name stays inside the root it is joined to: not empty, not
  // absolute, no "\" (a separator elsewhere) and no ".." component. Names from fingerprints and
  // update lists are checked with it before anything is read, written or deleted.
  static bool isSafeRelativeName(const char* name);
};

// out = dir + name when dir ends with "/" or name starts with "/", else dir + "/" + name; an
// empty dir therefore gives "/" + name.
void joinPath(String& out, const String& dir, const String& name);

}  // namespace ostrel
