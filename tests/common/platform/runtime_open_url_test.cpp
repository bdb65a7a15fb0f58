// The runtime platform's link opener over stand-ins for xdg-open on PATH: a link is opened only
// when the opener takes it; an opener that is missing gives false at once, one that answers
// that nothing opens the link gives it back from a later frame's question (so the player is
// told then), however late it answers, and one that runs on (a browser it waits for) is no
// answer: the link is never given back while it runs, nor when it ends well. openURL never
// waits for the opener.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/runtime_platform.h"
#include "common/ostrel/device.h"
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

// An opener script on the stand-in PATH.
void writeOpener(const test_support::TempDir& bin, const std::string& body) {
  const std::string opener = bin.str("xdg-open");
  {
    std::ofstream script(opener, std::ios::trunc);
    script << "#!/bin/sh\n" << body << "\n";
  }
  chmod(opener.c_str(), 0755);
}

// Asks for the links given back, as the game does every frame, for `seconds`; with
// `untilOne`, until one has come instead (at most 10 s: a busy machine may be slow to run the
// opener to its end), and half a second more to see that no other follows.
std::vector<std::string> unopenedWithin(RuntimePlatform& platform, double seconds,
                                        bool untilOne = false) {
  std::vector<std::string> all;
  auto end = std::chrono::steady_clock::now() +
             std::chrono::duration<double>(untilOne ? 10.0 : seconds);
  bool more = untilOne;
  while (std::chrono::steady_clock::now() < end) {
    for (std::string& url : platform.takeUnopenedURLs()) all.push_back(std::move(url));
    if (more && !all.empty()) {
      more = false;
      end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return all;
}

TEST(RuntimeOpenURLTest, TheOpenersAnswerDecidesAndIsNeverWaitedFor) {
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
    bool givenBack;
  } cases[] = {
      {"takes it", "exit 0", false},
      {"nothing opens it", "exit 3", true},
      {"answers late that nothing opens it", "/bin/sleep 1; exit 4", true},
      {"runs on", "exec /bin/sleep 3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeOpener(bin, c.body);
    // The frame that follows the link goes on at once, whatever the opener does (waiting for
    // its answer took 1 s to 1.5 s here; the bound leaves room for a busy machine's spawn).
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform.openURL(url));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
    EXPECT_EQ(unopenedWithin(platform, 2.0, c.givenBack),
              c.givenBack ? std::vector<std::string>{url} : std::vector<std::string>{});
  }
  EXPECT_FALSE(platform.openURL("-n")) << "an option is never handed on";
}

// Two links at once: an opener that answers after 3 s (past the moment a quick opener has
// answered) that nothing opens its link, and one that hands its link to a browser and waits
// for it, running on until the browser is closed, then ends well. The first is given back
// however late it comes; the second never, neither while it runs nor when it ends.
TEST(RuntimeOpenURLTest, ALateFailureIsGivenBackAndALinkABrowserHoldsNever) {
  test_support::TempDir sandbox;
  test_support::TempDir bin;
  RuntimePlatform platform(sandbox.path(), sandbox.path(), nullptr);
  platform.setOpensURLs(true);
  OpenerPath path(bin.str());
  const std::string failing = "mailto:help@127.0.0.1";
  const std::string browsed = "https://127.0.0.1/help";
  const std::string pidFile = bin.str("browser.pid");
  const std::string closed = bin.str("browser.closed");
  writeOpener(bin, "case \"$1\" in\n"
                   "  mailto:*) /bin/sleep 3; exit 3 ;;\n"
                   "  *) echo $$ > \"" + pidFile + ".tmp\"; /bin/mv \"" + pidFile + ".tmp\" \"" +
                       pidFile + "\"\n"
                   "     while [ ! -e \"" + closed + "\" ]; do /bin/sleep 0.05; done; exit 0 ;;\n"
                   "esac");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(platform.openURL(failing));
  ASSERT_TRUE(platform.openURL(browsed));

  // Asked as the game asks every frame, until `done` holds or `seconds` have passed (generous:
  // a busy machine may take long to run the openers); the links given back meanwhile.
  std::vector<std::string> givenBack;
  auto askUntil = [&](double seconds, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      for (std::string& url : platform.takeUnopenedURLs()) givenBack.push_back(std::move(url));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  };
  ASSERT_TRUE(askUntil(60.0, [&] { return !givenBack.empty(); }))
      << "the failure after 3 s was never given back";
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(givenBack, std::vector<std::string>{failing});

  // The browser's opener is running all this while; once the browser is closed it ends well
  // and is reaped: its link was never given back.
  int browser = 0;
  ASSERT_TRUE(askUntil(60.0, [&] {
    std::ifstream in(pidFile);
    return static_cast<bool>(in >> browser);
  }));
  EXPECT_EQ(kill(browser, 0), 0) << "still running";
  { std::ofstream(closed).put('\n'); }
  EXPECT_TRUE(askUntil(60.0, [&] { return kill(browser, 0) != 0 && errno == ESRCH; }))
      << "the opener ended and was reaped";
  EXPECT_EQ(givenBack, std::vector<std::string>{failing}) << "the browser's link never";
}

// The player hears of a link the opener gave back from the game's frame update, in the alert
// of the runtime's dialog service, on the thread that runs the update.
TEST(RuntimeOpenURLTest, ALinkGivenBackLaterIsToldFromTheNextUpdate) {
  test_support::TempDir sandbox;
  test_support::TempDir bin;
  RuntimePlatform platform(sandbox.path(), sandbox.path(), nullptr);
  std::vector<std::string> alerts;
  std::vector<std::thread::id> threads;
  RuntimePlatform::GuestServices services;
  services.dialog = [&](const DialogRequest& request, DialogAnswer) {
    alerts.push_back(request.message);
    threads.push_back(std::this_thread::get_id());
  };
  platform.setGuestServices(std::move(services));
  Device::setTextLookup([](const char* id) -> String {
    return std::string(id) == "TID_LINK_NOT_OPENED" ? String("Not opened: <url>") : String(id);
  });
  platform.setOpensURLs(true);
  const ScopedPlatform installed(&platform);
  OpenerPath path(bin.str());
  writeOpener(bin, "/bin/sleep 0.3; exit 3");
  EXPECT_TRUE(Device::openURL("https://127.0.0.1/rate"));
  EXPECT_TRUE(alerts.empty()) << "nothing is told before the opener answers";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (alerts.empty() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    Device::update();  // the game's frame
  }
  Device::update();
  Device::setTextLookup(nullptr);
  ASSERT_EQ(alerts.size(), 1u) << "told once";
  EXPECT_EQ(alerts[0], "Not opened: https://127.0.0.1/rate");
  EXPECT_EQ(threads[0], std::this_thread::get_id());
}

}  // namespace
}  // namespace ostrel
