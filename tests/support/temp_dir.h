// A temporary directory for a test, removed with everything in it. The one implementation for
// the runtime's and the engine's tests (the engine's tests call it ScopedTempDir).
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// A fresh directory under the system's temporary directory, removed with the object. Throws
// std::runtime_error when none can be made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The directory, or a path below it, as text.
  std::string str(const std::string& relative = "") const {
    return relative.empty() ? path_.string() : (path_ / relative).string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support

namespace ostrel::test {
using ScopedTempDir = ::test_support::TempDir;
}  // namespace ostrel::test
