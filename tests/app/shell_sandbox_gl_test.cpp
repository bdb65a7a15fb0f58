// The shell's game run and the sandbox: the files the game keeps on the device land in the
// application's data folder, where the guest's own file functions find them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/ostrel/track_test_support.h"
#include "tests/support/app_session.h"

namespace shell_sandbox_test {
namespace {

namespace fs = std::filesystem;

using test_support::appArgs;
using test_support::ChildProcess;

std::string ReadLog(const fs::path& path) {
  std::ifstream log(path);
  return {std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
}

std::vector<std::string> RecordTypes(const fs::path& file) {
  std::vector<std::string> types;
  for (const ostrel::test::TrackRecord& r : ostrel::test::readTrackLog(file.string()))
    types.push_back(ostrel::test::recordType(r));
  return types;
}

// Every start writes the usage-event log in the sandbox's documents folder ("/sandbox/Documents"
// to the guest), made on the first start: the launch records in the first ready file, the
// session's start once logged in, and no warning that the log cannot be written.
TEST(ShellHeadless, TheUsageEventLogIsWrittenInTheSandboxsDocumentsFolder) {
  if (!test_support::builtProgramsExist()) GTEST_SKIP() << "no game server or shell built";
  const fs::path dir = test_support::makeTempDirectory("varko_track");
  ASSERT_FALSE(dir.empty());
  std::unique_ptr<ChildProcess> server;
  const std::string port = test_support::startGameServer(&server, dir / "db.sqlite",
                                                         dir / "server.txt");
  ASSERT_FALSE(port.empty()) << ReadLog(dir / "server.txt");
  const fs::path sandbox = dir / "sandbox";
  ChildProcess shell(appArgs(port, 0, {}, {"--frames", "home+60"}), dir / "log.txt",
                     test_support::appSandbox(sandbox));
  ASSERT_TRUE(shell.wait(240)) << ReadLog(dir / "log.txt");
  const std::string log = ReadLog(dir / "log.txt");
  EXPECT_EQ(log.find("Track: "), std::string::npos) << log;
  ASSERT_NE(log.find("[flow] mode 1 in force"), std::string::npos) << "not logged in\n" << log;

  const fs::path documents = sandbox / "Documents";
  ASSERT_TRUE(fs::is_directory(documents)) << "nothing in " << sandbox;
  EXPECT_EQ(RecordTypes(documents / "ready_log00.sce"),
            (std::vector<std::string>{"session.applicationLaunch",
                                      "session.applicationFirstLaunch"}));
  EXPECT_EQ(RecordTypes(documents / "ready_log01.sce"),
            (std::vector<std::string>{"session.sessionStart"}));
  EXPECT_TRUE(fs::exists(documents / "log_current.sce"));
  server->stop();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace shell_sandbox_test
