// The game server's content endpoint on its own (over a folder made by the test, on loopback):
// connections that send nothing do not delay another client's download, a file larger than one
// chunk comes whole, and a name that reaches its file through a symbolic link, or names a
// folder, finds nothing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "server/content_http_server.h"
#include "tests/server/http_get.h"
#include "tests/support/temp_dir.h"

namespace varko::server::test {
namespace {

namespace fs = std::filesystem;

class ContentEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder / "csv");
    std::ofstream(folder / "csv" / "a.csv", std::ios::binary) << "A,1\n";
  }
  test_support::TempDir dir;
  const fs::path folder = dir.path() / "content";
};

// Each silent connection used to hold the one serving thread for its whole time-out.
TEST_F(ContentEndpointTest, SilentConnectionsDoNotDelayAnotherDownload) {
  ContentHttpServer endpoint(folder.string(), "hash");
  ASSERT_TRUE(endpoint.start("127.0.0.1", 0));
  std::vector<int> silent;
  for (int i = 0; i < 3; ++i) {
    silent.push_back(connectToLoopback(endpoint.port()));
    ASSERT_GE(silent.back(), 0);
  }
  // One of them sends half a request line and stops.
  ASSERT_EQ(::send(silent[0], "GET /csv/a", 10, MSG_NOSIGNAL), 10);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(httpGet(endpoint.port(), "/hash/csv/a.csv"), std::make_pair(200, std::string("A,1\n")));
  // Less than one silent connection's 2 s read time-out (three of them took 6 s before),
  // with room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  for (int fd : silent) ::close(fd);
}

TEST_F(ContentEndpointTest, FilesComeWholeAndNamesThroughLinksOrOfFoldersFindNothing) {
  std::string big(300 * 1000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  std::ofstream(folder / "big.bin", std::ios::binary) << big;
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "secret.txt", std::ios::binary) << "secret";
  fs::create_symlink(outside / "secret.txt", folder / "csv" / "link.csv");
  fs::create_directory_symlink(outside, folder / "linked");
  ContentHttpServer endpoint(folder.string(), "hash");
  ASSERT_TRUE(endpoint.start("127.0.0.1", 0));
  EXPECT_EQ(httpGet(endpoint.port(), "/hash/csv/a.csv").first, 200);
  EXPECT_EQ(httpGet(endpoint.port(), "/csv/a.csv").first, 200) << "the name alone";
  EXPECT_EQ(httpGet(endpoint.port(), "/hash/big.bin"), std::make_pair(200, big));
  struct Case {
    const char* name;
    const char* path;
  };
  const Case missing[] = {
      {"a link to a file", "/hash/csv/link.csv"},
      {"a file in a linked folder", "/hash/linked/secret.txt"},
      {"a folder", "/hash/csv"},
      {"an escaped name", "/hash/csv/%61.csv"},
      {"an escaped way out", "/hash/%2e%2e/outside/secret.txt"},
  };
  for (const Case& c : missing) {
    const std::pair<int, std::string> answer = httpGet(endpoint.port(), c.path);
    EXPECT_EQ(answer.first, 404) << c.name;
    EXPECT_EQ(answer.second.find("secret"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace varko::server::test
