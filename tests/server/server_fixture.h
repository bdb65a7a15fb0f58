// The server tests' fixture: the project's content loaded once per test program, a game server
// on 127.0.0.1 (ephemeral port) over a fresh database in a temporary folder, scripted clients,
// and a second storage connection that reads what the server committed.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_game_mode.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/message/home_messages.h"
#include "server/game_server.h"
#include "server/load/scripted_client.h"
#include "server/server_context.h"
#include "server/session.h"
#include "server/sqlite_storage.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_state.h"
#include "tests/support/project_paths.h"

namespace varko::server::test {

// The content folder of the source tree, loaded once (the data tables are process-wide); null
// when it could not be loaded.
inline const GameContent* loadedProjectContent() {
  static std::unique_ptr<GameContent> content =
      GameContent::load(test_support::projectSourceDir() + "/content");
  return content.get();
}
inline const GameContent& projectContent() { return *loadedProjectContent(); }

// Threads whose waits for a core a latency test takes out of what it times. On a busy machine
// a thread that is ready to run waits for a core (a second at times at a load of 100 on 8
// cores, while a thread that only sleeps and wakes saw a few tens of milliseconds of it); the
// kernel counts that wait for each thread (the second field of its schedstat, nanoseconds), and
// a round trip less the waits of the threads on its path is what the code itself took.
class Threads {
 public:
  Threads() = default;
  // Every thread of process `pid` (0: this process) now.
  static Threads of(pid_t pid = 0) {
    const std::string tasks =
        pid > 0 ? "/proc/" + std::to_string(pid) + "/task" : std::string("/proc/self/task");
    Threads threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      threads.m_schedstats.push_back((task.path() / "schedstat").string());
    }
    std::sort(threads.m_schedstats.begin(), threads.m_schedstats.end());
    return threads;
  }
  // The calling thread.
  static Threads calling() {
    Threads threads;
    threads.m_schedstats.push_back("/proc/self/task/" + std::to_string(::gettid()) + "/schedstat");
    return threads;
  }
  // Those of `after` that `before` has not (the threads something started meanwhile).
  static Threads added(const Threads& before, const Threads& after) {
    Threads threads;
    std::set_difference(after.m_schedstats.begin(), after.m_schedstats.end(),
                        before.m_schedstats.begin(), before.m_schedstats.end(),
                        std::back_inserter(threads.m_schedstats));
    return threads;
  }
  Threads& operator+=(const Threads& other) {
    m_schedstats.insert(m_schedstats.end(), other.m_schedstats.begin(), other.m_schedstats.end());
    return *this;
  }
  // Their waits for a core so far, summed (a thread that has ended counts nothing).
  int64_t runDelayNs() const {
    int64_t total = 0;
    for (const std::string& path : m_schedstats) {
      std::ifstream in(path);
      int64_t running = 0;
      int64_t waiting = 0;
      if (in >> running >> waiting) total += waiting;
    }
    return total;
  }
  size_t size() const { return m_schedstats.size(); }

 private:
  std::vector<std::string> m_schedstats;  // /proc/<pid>/task/<tid>/schedstat
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(loadedProjectContent(), nullptr); }
  void TearDown() override { stopServer(); }

  // Starts the server (options adjusted by the test first); unless the test set them, turns
  // may run far ahead of real time, so that scripted clients need not wait for it.
  void startServer() {
    options.port = 0;
    options.database = dir.str("game.sqlite");
    if (!optionsSet) {
      options.turnSpeed = 1000.0;
      options.turnMarginSeconds = 24 * 3600;
    }
    server = std::make_unique<GameServer>(options, projectContent());
    const Threads before = Threads::of();
    ASSERT_TRUE(server->start());
    serverThreads = Threads::added(before, Threads::of());
  }
  void stopServer() {
    if (server) server->stop();
    server.reset();
  }
  std::unique_ptr<ScriptedClient> connect() {
    auto client = std::make_unique<ScriptedClient>();
    EXPECT_TRUE(client->connect(server->port()));
    return client;
  }
  // `count` new players for TurnPlayers; it stops at the first one it cannot make (the caller
  // checks the count).
  std::vector<std::shared_ptr<ScriptedClient>> newPlayers(size_t count) {
    std::vector<std::shared_ptr<ScriptedClient>> players;
    while (players.size() < count) {
      std::shared_ptr<ScriptedClient> player = newPlayer();
      if (!player) break;
      players.push_back(std::move(player));
    }
    return players;
  }
  std::unique_ptr<ScriptedClient> newPlayer() {
    std::unique_ptr<ScriptedClient> client = connect();
    EXPECT_TRUE(client->login());
    return client;
  }
  // A new player, logged out again: its account id and pass token.
  std::pair<int64_t, std::string> newAccount() {
    std::unique_ptr<ScriptedClient> client = newPlayer();
    return {client->accountId(), client->passToken()};
  }
  // The server stopped and started again on a fresh database.
  void restartOnAFreshDatabase() {
    stopServer();
    reader.reset();
    for (const char* file : {"game.sqlite", "game.sqlite-wal", "game.sqlite-shm"}) {
      std::filesystem::remove(dir.str(file));
    }
    startServer();
  }
  // Reads what the server committed, through a connection of its own.
  SqliteStorage& stored() {
    if (!reader) reader = SqliteStorage::open(options.database);
    return *reader;
  }

  // Tests play many players from 127.0.0.1: no caps per address unless a test sets them.
  static ServerOptions testOptions() {
    ServerOptions defaults;
    defaults.maxConnectionsPerAddress = 0;
    defaults.newAccountsPerAddress = 0;
    return defaults;
  }

  test_support::TempDir dir;
  ServerOptions options = testOptions();
  bool optionsSet = false;
  std::unique_ptr<GameServer> server;
  Threads serverThreads;  // the ones the server started
  std::unique_ptr<SqliteStorage> reader;
};

// Polls `done` every millisecond until it holds (true) or `seconds` have passed (false): how
// the tests wait for where the server's threads stand, rather than sleeping and hoping.
inline bool eventually(const std::function<bool()>& done, double seconds = 10.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A program's command line for execv, made whole before a fork (the child allocates nothing).
class ProgramCommand {
 public:
  explicit ProgramCommand(std::vector<std::string> args) : m_args(std::move(args)) {
    for (std::string& arg : m_args) m_argv.push_back(arg.data());
    m_argv.push_back(nullptr);
  }
  ProgramCommand(const ProgramCommand&) = delete;
  ProgramCommand& operator=(const ProgramCommand&) = delete;
  // In the child after a fork: runs the program in its place (ends with 127 when it cannot).
  [[noreturn]] void exec() const {
    ::execv(m_argv[0], m_argv.data());
    ::_exit(127);
  }

 private:
  std::vector<std::string> m_args;
  std::vector<char*> m_argv;  // into m_args, then null
};

// The game-server program's command line: the build's program on the database and the content
// folder, on an ephemeral loopback port, turns allowed `turnSpeed` times ahead of real time with a
// day's margin, then `extra`.
inline ProgramCommand gameServerCommand(const std::string& database, const std::string& content,
                                        const std::string& turnSpeed,
                                        const std::vector<std::string>& extra) {
  std::vector<std::string> args = {test_support::projectBuildDir() + "/server/game-server",
                                   "--port",
                                   "0",
                                   "--db",
                                   database,
                                   "--content",
                                   content,
                                   "--turn-speed",
                                   turnSpeed,
                                   "--turn-margin",
                                   "86400"};
  args.insert(args.end(), extra.begin(), extra.end());
  return ProgramCommand(std::move(args));
}

// The game-server program on the database, on an ephemeral loopback port, turns allowed far
// ahead of real time (a day's margin, at a thousand times real time, as ServerTest's server);
// `content` is the content folder (the source tree's by default) and `http` starts the content
// endpoint on an ephemeral port. The server settles a battle its client leaves unfinished once
// the battle's time and the margin have passed at that speed: after about 86 s, longer than any
// test's battle takes on a loaded machine under a sanitizer (at 100,000 times it was 0.9 s).
class ServerProcess {
 public:
  // `extra`: more of the program's options.
  explicit ServerProcess(const std::string& database, const std::string& content = "",
                         bool http = false, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> options = {"--http-port",
                                        http ? "0" : "-1",
                                        "--max-connections-per-address",
                                        "0",
                                        "--new-accounts-per-address",
                                        "0"};
    options.insert(options.end(), extra.begin(), extra.end());
    const ProgramCommand command = gameServerCommand(
        database, content.empty() ? test_support::projectSourceDir() + "/content" : content, "1000",
        options);
    int out[2];
    if (::pipe(out) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      command.exec();
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[256];
    while (std::fgets(line, sizeof line, lines) != nullptr) {
      int port = 0;
      if (std::sscanf(line, "[server] listening on 127.0.0.1:%d", &port) == 1) {
        m_port = port;
        if (!http) break;
      } else if (std::sscanf(line, "[server] content on http://127.0.0.1:%d/", &port) == 1) {
        m_httpPort = port;
        break;
      }
    }
    m_out = lines;
  }
  ~ServerProcess() {
    kill(SIGTERM);
    if (m_out) std::fclose(m_out);
  }
  int port() const { return m_port; }
  int httpPort() const { return m_httpPort; }
  void kill(int signal) {
    if (m_pid <= 0) return;
    ::kill(m_pid, signal);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
  }
  // Sends the signal and does not wait.
  void signal(int signal) {
    if (m_pid > 0) ::kill(m_pid, signal);
  }
  // Stops the program (SIGSTOP) and waits (up to 10 s) until every thread of it has stopped, so
  // that what the test sends afterwards waits in the kernel until the program is continued
  // (SIGCONT); false when it did not stop.
  bool pause() {
    if (m_pid <= 0) return false;
    ::kill(m_pid, SIGSTOP);
    return eventually([&] { return test_support::allThreadsStopped(m_pid); });
  }
  // Waits up to `seconds` for the program to end by itself; true when it has (it is reaped).
  bool ended(double seconds) {
    if (m_pid <= 0) return true;
    const bool gone = eventually(
        [&] {
          int status = 0;
          return ::waitpid(m_pid, &status, WNOHANG) == m_pid;
        },
        seconds);
    if (gone) m_pid = -1;
    return gone;
  }

 private:
  pid_t m_pid = -1;
  int m_port = 0;
  int m_httpPort = -1;
  FILE* m_out = nullptr;
};

// The stored avatar block of an account as an avatar.
inline std::unique_ptr<ostrel::LogicClientAvatar> storedAvatar(SqliteStorage& storage,
                                                               int64_t id) {
  std::optional<PlayerRecord> player = storage.loadPlayer(id);
  if (!player) return nullptr;
  ostrel::ByteStream in;
  auto* copy = new uint8_t[player->avatar.size()];
  std::copy(player->avatar.begin(), player->avatar.end(), copy);
  in.setByteArray(copy, static_cast<int32_t>(player->avatar.size()));
  auto avatar = std::make_unique<ostrel::LogicClientAvatar>();
  avatar->decode(in);
  return avatar;
}

// Game object ids of the starting village's buildings, in its load order.
inline constexpr int32_t kTownHall = 500000000;
inline constexpr int32_t kGoldMine = 500000002;
inline constexpr int32_t kElixirPump = 500000003;
inline constexpr int32_t kBarracks = 500000007;
// Rows of the data set.
inline constexpr int32_t kBrawler = 4000000;
inline constexpr int32_t kMossyFord = 17000001;

inline const ostrel::LogicCharacterData* brawler() {
  return static_cast<const ostrel::LogicCharacterData*>(
      ostrel::LogicDataTables::getDataById(kBrawler));
}

// Gives a stored account an army (what training would do), through the avatar block.
inline void giveArmy(SqliteStorage& storage, int64_t id, int32_t count) {
  std::unique_ptr<ostrel::LogicClientAvatar> avatar = storedAvatar(storage, id);
  ASSERT_TRUE(avatar);
  avatar->setUnitCount(brawler(), count);
  ostrel::ByteStream out;
  avatar->encode(out);
  StorageBatch batch;
  batch.avatars.emplace_back(id, Bytes(out.getByteArray(), out.getByteArray() + out.getOffset()));
  ASSERT_TRUE(storage.apply(batch));
}

// A direct attack (source 1) on the target's home.
inline ostrel::AttackHomeMessage* directAttackOn(int64_t target) {
  auto* attack = new ostrel::AttackHomeMessage();
  attack->setHomeId(new ostrel::LogicLong(0, static_cast<int32_t>(target)));
  attack->setAttackSource(1);
  return attack;
}

// Sends the attack (taken) and reads its answer: 0 when the battle came and is loaded into the
// client, the refusal's reason, or -1 when neither came.
inline int32_t attackOutcome(ScriptedClient& client, ostrel::PelagonMessage* attack) {
  if (!client.send(attack)) return -1;
  while (ReceivedMessage answer = client.receive()) {
    const int32_t type = answer->getMessageType();
    if (type == ostrel::AttackHomeFailedMessage::kMessageType) {
      return static_cast<ostrel::AttackHomeFailedMessage&>(*answer).getReason();
    }
    if (type == ostrel::EnemyHomeDataMessage::kMessageType ||
        type == ostrel::NpcDataMessage::kMessageType) {
      return client.loadFrom(*answer) ? 0 : -1;
    }
  }
  return -1;
}

// A matched attack that must come to `target` (the way a client attacks a chosen home): a
// search, then the next opponent while another home is offered, at most `searches` in all. 0
// when the target's battle came and is loaded into the client, the refusal's reason, or -1.
inline int32_t matchedAttackOn(ScriptedClient& client, int64_t target, int searches = 8) {
  for (int n = 0; n < searches; ++n) {
    if (!client.send(new ostrel::AttackMatchedHomeMessage())) return -1;
    ReceivedMessage answer;
    while ((answer = client.receive())) {
      const int32_t type = answer->getMessageType();
      if (type == ostrel::AttackHomeFailedMessage::kMessageType) {
        return static_cast<ostrel::AttackHomeFailedMessage&>(*answer).getReason();
      }
      if (type == ostrel::EnemyHomeDataMessage::kMessageType) break;
    }
    if (!answer) return -1;
    auto& enemy = static_cast<ostrel::EnemyHomeDataMessage&>(*answer);
    const ostrel::LogicLong* id = enemy.getHome() ? enemy.getHome()->getHomeId() : nullptr;
    if (!client.loadFrom(*answer)) return -1;
    if (id != nullptr && id->getHigherInt() == 0 && id->getLowerInt() == target) return 0;
  }
  return -1;
}

// Places the troops one a second round the map's edge and plays turns of a second until the
// battle is over, or for `seconds` at most (the battle then still under way); every turn must
// be taken (no out-of-sync).
inline void fight(ScriptedClient& attacker, int32_t troops, int32_t seconds = 400) {
  for (int32_t second = 0; second < seconds; ++second) {
    if (second < troops) {
      attacker.addCommand(new ostrel::LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256,
                                                                (10 + second) * 512 + 256));
    }
    attacker.advance(60);
    ASSERT_TRUE(attacker.sendTurn());
    if (attacker.game()->getRemainingAttackSeconds() == 0) break;
  }
  ASSERT_TRUE(attacker.sync());
  ReceivedMessage pending = attacker.receive(100);
  ASSERT_FALSE(pending) << "unexpected message " << pending->getMessageType();
}

// Takes a stored account past newbie protection (what upgrading the town hall would do): the
// town hall one level above the protected ones, in the village and in the avatar block. Only
// for accounts that attack players or are attacked: a new player is protected.
inline void outgrowNewbieProtection(SqliteStorage& storage, int64_t id) {
  std::optional<PlayerRecord> player = storage.loadPlayer(id);
  ASSERT_TRUE(player);
  std::unique_ptr<ostrel::LogicClientAvatar> avatar = storedAvatar(storage, id);
  ASSERT_TRUE(avatar);
  const int32_t level = ostrel::LogicDataTables::getGlobals()->getNewbieProtectionLevel() + 1;
  avatar->setTownHallLevel(level);
  const std::string townHall = "{\"data\":1000000,\"lvl\":";
  const size_t at = player->homeJson.find(townHall);
  ASSERT_NE(at, std::string::npos) << player->homeJson;
  const size_t value = at + townHall.size();
  player->homeJson.replace(value, player->homeJson.find(',', value) - value,
                           std::to_string(level));
  ostrel::ByteStream out;
  avatar->encode(out);
  player->avatar.assign(out.getByteArray(), out.getByteArray() + out.getOffset());
  ASSERT_FALSE(avatar->isInNewbieProtection());
  StorageBatch batch;
  batch.players.push_back(*player);
  ASSERT_TRUE(storage.apply(batch));
}

// An honest player on its own thread beside hostile clients: every few milliseconds it plays a
// turn and waits until the server acknowledged it, and keeps the time each took less the time
// its own thread and the server's threads (`server`: the game server's, which handle and
// commit the turn) waited for a core meanwhile (Threads). The hostile tests bound its 99th
// percentile.
class HonestPlayer {
 public:
  HonestPlayer(std::unique_ptr<ScriptedClient> client, Threads server)
      : m_client(std::move(client)), m_server(std::move(server)) {
    m_thread = std::thread([this] { run(); });
  }
  ~HonestPlayer() { stop(); }
  HonestPlayer(const HonestPlayer&) = delete;
  HonestPlayer& operator=(const HonestPlayer&) = delete;

  // Stops the player and answers its turns' 99th-percentile round trip in milliseconds (a
  // turn that was not acknowledged within the time-out counts as the time-out).
  double stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    return p99();
  }
  // The 99th percentile of the turns so far, while it plays.
  double p99() const {
    std::vector<double> sorted;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      sorted = m_millis;
    }
    if (sorted.empty()) return 0.0;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
  }
  // The turns played so far; after stop(), whether one went unacknowledged.
  size_t turns() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_millis.size();
  }
  // While it plays: waits (up to 10 s) until it has played `count` turns.
  bool waitForTurns(size_t count) {
    return eventually([&] { return m_played.load() >= count || m_failedNow.load(); }) &&
           m_played.load() >= count;
  }
  bool failed() const { return m_failed; }

 private:
  void run() {
    constexpr int kTimeoutMs = 10000;
    Threads path = Threads::calling();
    path += m_server;
    while (!m_stop) {
      const int64_t waitedBefore = path.runDelayNs();
      const auto start = std::chrono::steady_clock::now();
      m_client->advance(6);
      const bool acknowledged = m_client->sendTurn() && m_client->sync(kTimeoutMs);
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      const double waitedMs = static_cast<double>(path.runDelayNs() - waitedBefore) / 1e6;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_millis.push_back(acknowledged ? std::max(0.0, took.count() - waitedMs) : kTimeoutMs);
      }
      if (!acknowledged) {
        m_failed = true;
        m_failedNow = true;
        return;
      }
      ++m_played;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::unique_ptr<ScriptedClient> m_client;
  Threads m_server;
  mutable std::mutex m_mutex;
  std::vector<double> m_millis;  // written by the player's thread
  std::atomic<bool> m_stop{false};
  std::atomic<size_t> m_played{0};
  std::atomic<bool> m_failedNow{false};
  bool m_failed = false;
  std::thread m_thread;
};

// Players that each send turns of 60 sub-ticks on a thread of their own, a sync every tenth
// (and `pause` after each turn), until stop(): a steady stream of commits.
class TurnPlayers {
 public:
  TurnPlayers(std::vector<std::shared_ptr<ScriptedClient>> players,
              std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    for (std::shared_ptr<ScriptedClient>& player : players) {
      m_threads.emplace_back([this, player, pause] {
        for (int n = 1; !m_stop.load(); ++n) {
          player->advance(60);
          if (!player->sendTurn() || (n % 10 == 0 && !player->sync(10000))) return;
          ++m_turns;
          if (pause.count() > 0) std::this_thread::sleep_for(pause);
        }
        player->sync(10000);
      });
    }
  }
  ~TurnPlayers() { stop(); }
  TurnPlayers(const TurnPlayers&) = delete;
  TurnPlayers& operator=(const TurnPlayers&) = delete;

  // The turns sent so far.
  int turns() const { return m_turns.load(); }
  // Ends every player's turns (each syncs its last ones first).
  void stop() {
    m_stop = true;
    for (std::thread& thread : m_threads) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_turns{0};
  std::vector<std::thread> m_threads;
};

// Whether this program runs under a sanitizer (gcc defines the macros; clang answers
// __has_feature).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool kUnderSanitizer =
    __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
inline constexpr bool kUnderSanitizer = false;
#endif

// The bound on an honest player's turn p99 beside a hostile client: 50 ms (5 s under a
// sanitizer), or six times the machine's present latency when a busy machine makes that
// larger: the larger of the p99 the same kind of player measures alone just before and the p99
// of a ControlPlayer measured at the same time (a busy machine's latency changes from one
// second to the next). Each p99 is of turns less their threads' waits for a core (HonestPlayer):
// the work a stall makes a worker do is counted, its waits for a core on a busy machine are
// not. In the optimised build a stall the hostile client causes (seconds, before the round's
// bounds) exceeds it; under a sanitizer, where the memory checks are the point, only a stall
// of many seconds does.
inline double honestP99BoundMs(double aloneP99Ms) {
  constexpr double kQuiet = kUnderSanitizer ? 5000.0 : 50.0;
  return std::max(kQuiet, 6.0 * aloneP99Ms);
}

// An honest player on a game server of its own (a fresh database in a folder of its own), from
// its making until stop(): the machine's latency while a test's honest player plays beside a
// hostile client on the test's server, which this server does not serve.
class ControlPlayer {
 public:
  ControlPlayer() {
    ServerOptions options;
    options.port = 0;
    options.database = m_dir.str("control.sqlite");
    options.turnSpeed = 1000.0;
    options.turnMarginSeconds = 24 * 3600;
    m_server = std::make_unique<GameServer>(options, projectContent());
    const Threads before = Threads::of();
    if (!m_server->start()) return;
    const Threads serverThreads = Threads::added(before, Threads::of());
    auto client = std::make_unique<ScriptedClient>();
    if (!client->connect(m_server->port()) || !client->login()) return;
    m_player = std::make_unique<HonestPlayer>(std::move(client), serverThreads);
  }
  ~ControlPlayer() {
    stop();
    m_server->stop();
  }
  ControlPlayer(const ControlPlayer&) = delete;
  ControlPlayer& operator=(const ControlPlayer&) = delete;

  // Its p99 so far (0 when it could not play), while it plays.
  double p99() const { return m_player != nullptr ? m_player->p99() : 0.0; }
  // The same, and it stops.
  double stop() {
    if (m_player == nullptr) return 0.0;
    return m_player->stop();
  }

 private:
  test_support::TempDir m_dir;
  std::unique_ptr<GameServer> m_server;
  std::unique_ptr<HonestPlayer> m_player;
};

// The p99 of an honest player alone for `millis` (the machine's present latency), on the server
// whose threads are `server`.
template <typename MakePlayer>
double honestP99Alone(MakePlayer makePlayer, const Threads& server, int millis = 1000) {
  HonestPlayer alone(makePlayer(), server);
  std::this_thread::sleep_for(std::chrono::milliseconds(millis));
  return alone.stop();
}

}  // namespace varko::server::test
