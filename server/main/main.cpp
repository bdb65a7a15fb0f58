// game-server: the project's own game server.
//
//   game-server [--host ADDRESS] [--port N] [--db FILE] [--content DIR] [--workers N]
//               [--http-port N] [--turn-speed F] [--turn-margin S] [--test-store FILE]
//               [--max-connections N] [--max-connections-per-address N]
//               [--new-accounts-per-address N] [--new-account-window S]
//               [--log-file FILE] [--log-max-mb N] [--sync normal|full] [--wal-limit-mb N]
//               [--shutdown-grace S]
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
// SIGTERM stops it: every player logged in is told (ShutdownStartedMessage), new logins and
// new battles are refused, and the battles under way have up to --shutdown-grace seconds (210
// by default, a battle's longest; 0: none; at most 3600) to end; it stops as soon as none is
// under way, or at once at a second SIGINT or SIGTERM. Then every session ends, its writes
// committed (a battle still under way is settled as it stands), and the measurements are
// printed ("[server] turns ..."); SIGUSR1 starts the latency figures over.
//
// Connections: at most --max-connections at once (0, the default: the open-file limit, raised
// to its hard limit, less a reserve) and --max-connections-per-address from one address (64;
// 0: no cap of its own). New accounts: --new-accounts-per-address in each window of
// --new-account-window seconds (10 an hour; 0: no limit). The log goes to standard error, or
// to FILE with --log-file, which is kept under --log-max-mb (16) by renaming it with ".1"
// before its extension ("game-server.1.log", one rotated file). The engine's warnings go to
// the same log, counted per session; the server writes no "debug.log". --sync full syncs every
// commit to the disk (normal, the default, syncs at the checkpoints: a killed server loses
// nothing it acknowledged, a power cut may lose the last rounds); the write-ahead log is kept
// under --wal-limit-mb (64).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "server/content_folder.h"
#include "server/game_server.h"
#include "server/server_context.h"
#include "server/server_log.h"
#include "server/session_battle.h"
#include "server/test_store.h"

namespace {

// The longest grace the battles under way may be given at the stop (a battle past its own time
// is settled by the server anyway).
constexpr int kMaxShutdownGraceSeconds = 3600;

int usage() {
  std::fprintf(stderr,
               "usage: game-server [--host ADDRESS] [--port N] [--db FILE] [--content DIR] "
               "[--workers N] [--http-port N] [--turn-speed F] [--turn-margin S] "
               "[--test-store FILE] "
               "[--max-connections N] [--max-connections-per-address N] "
               "[--new-accounts-per-address N] [--new-account-window S] [--log-file FILE] "
               "[--log-max-mb N] [--sync normal|full] [--wal-limit-mb N] "
               "[--shutdown-grace S]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  varko::server::ServerOptions options;
  options.contentDir = varko::server::findContentFolder();
  std::string testStoreFile;
  std::string logFile;
  int logMaxMegabytes = 16;
  int walLimitMegabytes = 64;
  int shutdownGraceSeconds = varko::server::SessionBattle::kAttackEstimateSeconds;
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
    } else if (arg == "--max-connections") {
      options.maxConnections = std::atoi(value);
    } else if (arg == "--max-connections-per-address") {
      options.maxConnectionsPerAddress = std::atoi(value);
    } else if (arg == "--new-accounts-per-address") {
      options.newAccountsPerAddress = std::atoi(value);
    } else if (arg == "--new-account-window") {
      options.newAccountWindowSeconds = std::atoi(value);
    } else if (arg == "--log-file") {
      logFile = value;
    } else if (arg == "--log-max-mb") {
      logMaxMegabytes = std::atoi(value);
    } else if (arg == "--sync") {
      if (std::strcmp(value, "full") != 0 && std::strcmp(value, "normal") != 0) return usage();
      options.fullSync = std::strcmp(value, "full") == 0;
    } else if (arg == "--wal-limit-mb") {
      walLimitMegabytes = std::atoi(value);
    } else if (arg == "--shutdown-grace") {
      shutdownGraceSeconds = std::atoi(value);
    } else {
      return usage();
    }
  }
  if (options.port < 0 || options.port > 65535 || options.workers < 1 || options.workers > 64 ||
      options.turnSpeed <= 0 || options.maxConnections < 0 ||
      options.maxConnectionsPerAddress < 0 || options.newAccountsPerAddress < 0 ||
      options.newAccountWindowSeconds < 1 || logMaxMegabytes < 1 || walLimitMegabytes < 1 ||
      shutdownGraceSeconds < 0 || shutdownGraceSeconds > kMaxShutdownGraceSeconds) {
    return usage();
  }
  options.walLimitBytes = static_cast<size_t>(walLimitMegabytes) << 20;
  if (!logFile.empty() &&
      !varko::server::openServerLogFile(logFile, static_cast<size_t>(logMaxMegabytes) << 20)) {
    return 1;
  }
  // The engine's warnings (a refused command warns) go to the server's log, counted per
  // session, before anything runs the game; the engine writes no "debug.log" of its own (no
  // log folder is named).
  varko::server::installServerWarningHandler();

  std::unique_ptr<varko::server::GameContent> content =
      varko::server::GameContent::load(options.contentDir);
  if (!content) return 1;

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGPIPE);
  sigaddset(&signals, SIGUSR1);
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
    // The log file has the start and the end too.
    if (!logFile.empty()) {
      varko::server::serverLog("listening on %s:%d", options.host.c_str(), server.port());
    }
    if (server.httpPort() >= 0) {
      std::printf("[server] content on http://%s:%d/\n", options.host.c_str(), server.httpPort());
    }
    std::fflush(stdout);
    int signal = 0;
    do {
      sigwait(&signals, &signal);
      // SIGUSR1: the latency figures start over (the load tool's measured seconds).
      if (signal == SIGUSR1) server.restartLatency();
    } while (signal == SIGPIPE || signal == SIGUSR1);
    // The players are told and the battles under way may end; a second SIGINT or SIGTERM
    // stops at once.
    server.beginShutdown();
    server.awaitBattles(int64_t{shutdownGraceSeconds} * 1000, [&](int waitMs) {
      const timespec wait{waitMs / 1000, static_cast<long>(waitMs % 1000) * 1000000};
      const int next = sigtimedwait(&signals, nullptr, &wait);
      if (next == SIGUSR1) server.restartLatency();
      return next == SIGINT || next == SIGTERM;
    });
    server.stop();
    std::printf("[server] %s\n", server.summary().c_str());
    if (!logFile.empty()) varko::server::serverLog("stopped: %s", server.summary().c_str());
    std::fflush(stdout);
    status = 0;
  }
  return status;
}
