// The runtime platform's link opener over stand-ins for xdg-open on PATH: a link is opened only
// when the opener takes it; an opener that is missing or answers that nothing opens the link
// gives false (so the player is told), and one that runs on (a browser in its place) has taken
// it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/platform/runtime_platform.h"
#include "tests/support/temp_dir.h"

namespace ostrel {
namespace {

class OpenerPath {
 public:
  explicit OpenerPath(const std::string& folder) {
    const char* path = std::getenv("PATH");
    if (path != nullptr) saved_ = path;
    had_ = path != nullptr;
    setenv("PATH", folder.c_str(), 1);
  }
  ~OpenerPath() {
    if (had_)
      setenv("PATH", saved_.c_str(), 1);
    else
      unsetenv("PATH");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST(RuntimeOpenURLTest, TheOpenersAnswerDecides) {
  test_support::TempDir sandbox;
  test_support::TempDir bin;
  RuntimePlatform platform(sandbox.path(), sandbox.path(), nullptr);
  const std::string url = "https://127.0.0.1/help";
  EXPECT_FALSE(platform.openURL(url)) << "headless: nothing is opened";
  platform.setOpensURLs(true);
  OpenerPath path(bin.str());
  EXPECT_FALSE(platform.openURL(url)) << "no opener on the machine";
  struct Case {
    const char* name;
    const char* body;
    bool opened;
  } cases[] = {
      {"takes it", "exit 0", true},
      {"nothing opens it", "exit 3", false},
      {"runs on", "exec /bin/sleep 5", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string opener = bin.str("xdg-open");
    {
      std::ofstream script(opener, std::ios::trunc);
      script << "#!/bin/sh\n" << c.body << "\n";
    }
    chmod(opener.c_str(), 0755);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform.openURL(url), c.opened);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  }
  EXPECT_FALSE(platform.openURL("-n")) << "an option is never handed on";
}

}  // namespace
}  // namespace ostrel
