// game-server: the project's own game server.
//
//   game-server [--host ADDRESS] [--port N] [--db FILE] [--content DIR] [--workers N]
//               [--http-port N] [--turn-speed F] [--turn-margin S] [--test-store FILE]
//
// Listens on 127.0.0.1 (port 9339 by default; 0 picks a free one) and prints
// "[server] listening on <address>:<port>" once it accepts connections. The database file is
// made when missing ("game-server.sqlite" by default); DIR is the content folder with csv/ and
// level/ ($VARKO_CONTENT, else the first "content" folder with both one or two levels above the
// program: the source tree's for build/server/game-server). --http-port serves the content for
// updates (-1, the default: off). --turn-speed and --turn-margin bound a turn's sub-tick: at most F
// times the real time since the session's game was loaded, plus S seconds (1 and 5 by
// default). --test-store takes purchases of the project's local test store whose receipts are
// signed with the key in FILE (made when missing; the application signs with the same file's
// key, given with its --test-store-key); without it every purchase is refused. SIGINT or
// SIGTERM stops it: every session ends, its writes committed, and the
// measurements are printed ("[server] turns ...").
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/ostrel/debugger.h"
#include "server/content_folder.h"
#include "server/game_server.h"
#include "server/server_context.h"
#include "server/test_store.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: game-server [--host ADDRESS] [--port N] [--db FILE] [--content DIR] "
               "[--workers N] [--http-port N] [--turn-speed F] [--turn-margin S] "
               "[--test-store FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  varko::server::ServerOptions options;
  options.contentDir = varko::server::findContentFolder();
  std::string testStoreFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (arg == "--host") {
      options.host = value;
    } else if (arg == "--port") {
      options.port = std::atoi(value);
    } else if (arg == "--db") {
      options.database = value;
    } else if (arg == "--content") {
      options.contentDir = value;
    } else if (arg == "--workers") {
      options.workers = std::atoi(value);
    } else if (arg == "--http-port") {
      options.httpPort = std::atoi(value);
    } else if (arg == "--turn-speed") {
      options.turnSpeed = std::atof(value);
    } else if (arg == "--turn-margin") {
      options.turnMarginSeconds = std::atoi(value);
    } else if (arg == "--test-store") {
      std::string error;
      testStoreFile = value;
      options.testStoreKey = varko::server::loadOrMakeTestStoreKey(value, &error);
      if (options.testStoreKey.empty()) {
        std::fprintf(stderr, "[server] %s\n", error.c_str());
        return 1;
      }
    } else {
      return usage();
    }
  }
  if (options.port < 0 || options.port > 65535 || options.workers < 1 || options.workers > 64 ||
      options.turnSpeed <= 0) {
    return usage();
  }
  // The engine's log file goes beside the database.
  const std::string database = options.database;
  const size_t slash = database.rfind('/');
  ostrel::Debugger::setLogDirectory(slash == std::string::npos ? "" : database.substr(0, slash));

  std::unique_ptr<varko::server::GameContent> content =
      varko::server::GameContent::load(options.contentDir);
  if (!content) return 1;

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the threads started below inherit it

  if (!options.testStoreKey.empty()) {
    std::printf("[server] the test store takes receipts signed with the key in %s\n",
                testStoreFile.c_str());
  }
  int status = 0;
  {
    varko::server::GameServer server(options, *content);
    if (!server.start()) return 1;
    std::printf("[server] listening on %s:%d\n", options.host.c_str(), server.port());
    if (server.httpPort() >= 0) {
      std::printf("[server] content on http://%s:%d/\n", options.host.c_str(), server.httpPort());
    }
    std::fflush(stdout);
    int signal = 0;
    do {
      sigwait(&signals, &signal);
    } while (signal == SIGPIPE);
    server.stop();
    std::printf("[server] %s\n", server.summary().c_str());
    std::fflush(stdout);
    status = 0;
  }
  return status;
}
