// The content refusal: a client whose content fingerprint differs from the server's content
// folder is refused at login with code 7, the server's fingerprint and its content endpoint's
// URL, and the endpoint serves the server's (newer) files where the client asks for them,
// "<URL>/<master hash>/<name>"; a matching client logs in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/message/login_messages.h"
#include "tests/server/http_get.h"
#include "tests/server/server_fixture.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"

namespace varko::server::test {
namespace {

namespace fs = std::filesystem;
using namespace ostrel;

constexpr const char* kServerHash = "5f1d0c3e2a9b8c7d6e5f4a3b2c1d0e9f8a7b6c5d";

ReceivedMessage logInWithHash(ScriptedClient& client, const char* masterHash) {
  auto* login = new LoginMessage();
  login->setAccountId(new LogicLong(0, 0));
  login->setClientMajorVersion(1);
  login->setMasterHash(new String(masterHash));
  EXPECT_TRUE(client.send(login));
  ReceivedMessage answer = client.receive();
  while (answer && answer->getMessageType() != LoginFailedMessage::kMessageType &&
         answer->getMessageType() != LoginOkMessage::kMessageType) {
    answer = client.receive();
  }
  return answer;
}

TEST(ServerContentRefusal, OlderClientIsSentToTheEndpointServingTheNewerContent) {
  ASSERT_NE(loadedProjectContent(), nullptr);
  test_support::TempDir dir;
  // The server's content: the project's, one table changed, and its fingerprint.
  const fs::path content = dir.path() / "content";
  const fs::path source = fs::path(test_support::projectSourceDir()) / "content";
  fs::create_directories(content);
  fs::copy(source / "csv", content / "csv", fs::copy_options::recursive);
  fs::copy(source / "level", content / "level", fs::copy_options::recursive);
  const std::string changed = ostrel::test::readFile(content / "csv/billing_packages.csv") + "\n";
  std::ofstream(content / "csv/billing_packages.csv", std::ios::binary) << changed;
  const std::string fingerprint = std::string("{\"sha\": \"") + kServerHash +
                                  "\", \"version\": \"1.0.1\", \"files\": [{\"file\": "
                                  "\"csv/billing_packages.csv\", \"sha\": \"0\"}]}";
  std::ofstream(content / "fingerprint.json", std::ios::binary) << fingerprint;

  ServerProcess server(dir.str("game.sqlite"), content.string(), true);
  ASSERT_GT(server.port(), 0);
  ASSERT_GT(server.httpPort(), 0);

  ScriptedClient older;
  ASSERT_TRUE(older.connect(server.port()));
  ReceivedMessage refused = logInWithHash(older, "0123456789abcdef0123456789abcdef01234567");
  ASSERT_TRUE(refused);
  ASSERT_EQ(refused->getMessageType(), LoginFailedMessage::kMessageType);
  auto& failed = static_cast<LoginFailedMessage&>(*refused);
  EXPECT_EQ(failed.getErrorCode(), LoginFailedMessage::kContentOutOfDate);
  ASSERT_NE(failed.getResourceFingerprintData(), nullptr);
  EXPECT_EQ(std::string(failed.getResourceFingerprintData()->c_str()), fingerprint);
  ASSERT_NE(failed.getContentUrl(), nullptr);
  const std::string url = failed.getContentUrl()->c_str();
  EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(server.httpPort()));

  // Where the client downloads a changed file: the URL, the server's master hash, the name.
  const std::string versioned = std::string("/") + kServerHash + "/csv/billing_packages.csv";
  EXPECT_EQ(httpGet(server.httpPort(), versioned), std::make_pair(200, changed));
  struct Case {
    const char* name;
    std::string path;
  };
  const Case missing[] = {
      {"another version", "/0123456789abcdef0123456789abcdef01234567/csv/billing_packages.csv"},
      {"outside the folder", std::string("/") + kServerHash + "/../game.sqlite"},
      {"absolute", std::string("/") + kServerHash + "//etc/hostname"},
      {"no such file", std::string("/") + kServerHash + "/csv/none.csv"},
  };
  for (const Case& c : missing) {
    EXPECT_EQ(httpGet(server.httpPort(), c.path).first, 404) << c.name;
  }

  // A client with the server's content logs in.
  ScriptedClient current;
  ASSERT_TRUE(current.connect(server.port()));
  ReceivedMessage ok = logInWithHash(current, kServerHash);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->getMessageType(), LoginOkMessage::kMessageType);
}

// A new player's home game is made from the starting village after the login is answered, so a
// content folder whose starting village does not load (one the engine refuses, one that is no
// JSON object) is refused when the server starts, with its reason, instead of at every new
// player's first turn.
TEST(ServerContentRefusal, AStartingVillageThatDoesNotLoadStopsTheServerAtItsStart) {
  const fs::path source = fs::path(test_support::projectSourceDir()) / "content";
  for (const char* village : {"{}", "[1]", "x"}) {
    SCOPED_TRACE(village);
    test_support::TempDir dir;
    const fs::path content = dir.path() / "content";
    fs::create_directories(content / "level");
    fs::create_directory_symlink(source / "csv", content / "csv");
    std::ofstream(content / "level/starting_home.json", std::ios::binary) << village;
    // A server that starts all the same is killed after a while (the test fails).
    test_support::ChildProcess server(
        {test_support::projectBuildDir() + "/server/game-server", "--port", "0", "--db",
         dir.str("game.sqlite"), "--content", content.string()},
        dir.path() / "server.log");
    server.wait(20);
    const std::string output = ostrel::test::readFile(dir.path() / "server.log");
    ASSERT_TRUE(server.exitCode()) << output;
    EXPECT_EQ(*server.exitCode(), 1) << output;
    EXPECT_NE(output.find("level/starting_home.json does not load as a home"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("listening"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace varko::server::test
