// game-server-load: scripted clients on loopback against a game-server it starts, sending
// turns with commands, and the server's figures.
//
//   game-server-load [--server PATH] [--clients N[,N...]] [--seconds S] [--workers W]
//                    [--rate R] [--max-p99-ms B]
//
// For each client count: a fresh database, the server started on an ephemeral port (turns may
// run at any speed, so that clients need not wait for real time), N clients that each log in
// as a new account and then send turns of one second of game time (60 sub-ticks, a command
// every fifth turn) for S seconds, 20 turns and then an avatar-stream request whose answer
// they wait for (the server answers only after it committed the turns before it); the turns
// start once every client has logged in. Without a
// rate each client sends its 20 turns at once, as fast as the server answers: the server is
// saturated, which measures its turns per second, and a turn's latency is mostly its wait in
// the queue of every client's turns (the turns in flight over the turns per second). With
// --rate R each client sends R turns a second, one write each, at a phase of its own within
// the period (drawn at random: clients that all sent at once would make a burst every
// period), which measures the latency of a server that keeps up. Printed per run: turns per
// second, the server's arrival-to-commit 50th and 99th percentiles (from when the kernel
// received a turn's bytes), its CPU time per turn, the turns per second per busy core, the
// clients' login times, those of the new players that log in during the run (one every
// quarter of a second), the clients' own round trip of the request that ends a window (its
// answer leaves once the window's turns are committed), the CPU the tool itself took, and the
// time each of the server's threads (and the tool's, summed) ran and waited for a core over the
// measured seconds, with the load average. The server's latency figures cover the measured
// seconds only (the tool starts them over with SIGUSR1 once the logins and a second of turns are
// done). The server runs in a session of its own, and ends with the tool. With --max-p99-ms B
// the tool exits with 1 when a run's arrival-to-commit p99 is above B milliseconds, or a client
// failed (counted by the step that failed) or went out of sync (the bar tools/test and CI
// check).
//
// The clients do not simulate: every client of a run starts from the same starting village
// with the same passed time, so the turns (and their checksums) are computed once, by one
// game per passed time, and shared.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_array_list.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_files.h"
#include "logic/data/logic_resources.h"
#include "logic/message/home_messages.h"
#include "logic/message/social_messages.h"
#include "server/content_folder.h"
#include "server/load/scripted_client.h"

using namespace ostrel;
using varko::server::findContentFolder;
using varko::server::ReceivedMessage;
using varko::server::ScriptedClient;

namespace {

constexpr int32_t kGoldMine = 500000002;
constexpr int32_t kElixirPump = 500000003;
constexpr int kWindow = 20;

// The turns of a home that starts with a given passed time, made once and shared.
class TurnBook {
 public:
  explicit TurnBook(std::unique_ptr<ScriptedClient> game) : m_game(std::move(game)) {}
  // The clear body of turn i (0-based).
  std::vector<uint8_t> turn(size_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    while (m_turns.size() <= index) {
      const size_t n = m_turns.size();
      if (n % 5 == 4) {
        m_game->addCommand(new LogicCollectResourcesCommand(n % 10 == 9 ? kGoldMine : kElixirPump));
      }
      m_game->advance(60);
      m_turns.push_back(m_game->encodeTurn());
    }
    return m_turns[index];
  }

 private:
  std::mutex m_mutex;
  std::unique_ptr<ScriptedClient> m_game;
  std::vector<std::vector<uint8_t>> m_turns;
};

struct Run {
  int port = 0;
  double rate = 0;  // turns a second per client; 0: as fast as answered
  std::mutex loginsMutex;
  std::vector<double> loginMillis;
  // The clients' own measure, while the server's figures are taken: from sending the request
  // that ends a window to its answer (sent once the window's turns are committed).
  std::atomic<bool> measuring{false};
  std::mutex acksMutex;
  std::vector<double> ackMillis;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> turnsSent{0};
  std::atomic<int> loggedIn{0};  // or failed to
  std::atomic<bool> go{false};   // every client has logged in: turns start
  std::atomic<int64_t> outOfSync{0};
  std::atomic<int> failed{0};
  // What failed, by step: the connection, the login, a send, an answer awaited 10 s.
  std::atomic<int> failedConnect{0};
  std::atomic<int> failedLogin{0};
  std::atomic<int> failedSend{0};
  std::atomic<int> failedAnswer{0};
  std::mutex booksMutex;
  std::map<int32_t, std::unique_ptr<TurnBook>> books;  // by passed time
};

void client(Run* run, double phase, int firstWindow) {
  ScriptedClient client;
  const auto loginStart = std::chrono::steady_clock::now();
  const bool connected = client.connect(run->port);
  if (!connected || !client.login()) {
    ++(connected ? run->failedLogin : run->failedConnect);
    ++run->failed;
    ++run->loggedIn;
    return;
  }
  {
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - loginStart;
    std::lock_guard<std::mutex> lock(run->loginsMutex);
    run->loginMillis.push_back(took.count());
  }
  ++run->loggedIn;
  // The turns start together, once every client has logged in: the figures are those of the
  // turns, not of the logins.
  while (!run->go.load() && !run->stop.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  TurnBook* book = nullptr;
  {
    std::lock_guard<std::mutex> lock(run->booksMutex);
    auto& slot = run->books[client.passedTime()];
    if (!slot) {
      // This client's game becomes the book of its passed time; it logs in afresh to play.
      auto game = std::make_unique<ScriptedClient>();
      game->adoptGameOf(client);
      slot = std::make_unique<TurnBook>(std::move(game));
    }
    book = slot.get();
  }
  size_t next = 0;
  const auto period = std::chrono::microseconds(
      run->rate > 0 ? static_cast<int64_t>(1e6 / run->rate) : 0);
  // Each client keeps its own phase within the period: clients that all sent at the same
  // moment would make a burst every period, and the turns' wait in it would be the figure.
  auto due = std::chrono::steady_clock::now() +
             std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * phase);
  // Once the run is over the server is stopped under the clients: what fails then is no
  // failure.
  auto fail = [run](std::atomic<int>& step) {
    if (run->stop.load()) return;
    ++run->failed;
    ++step;
  };
  // The first window is shorter by a part of its own (paced, all the clients' windows would
  // otherwise end together, and the requests that end them with them).
  int window = run->rate > 0 ? firstWindow : kWindow;
  while (!run->stop.load()) {
    for (int i = 0; i < window; ++i) {
      if (run->rate > 0) {
        std::this_thread::sleep_until(due);
        due += period;
      }
      if (run->stop.load()) return;
      if (!client.sendFrame(EndClientTurnMessage::kMessageType, 0, book->turn(next++))) {
        fail(run->failedSend);
        return;
      }
      ++run->turnsSent;
    }
    window = kWindow;
    const auto asked = std::chrono::steady_clock::now();
    const bool measured = run->measuring.load();
    if (!client.send(new AskForAddableFriendsMessage())) {
      fail(run->failedSend);
      return;
    }
    for (;;) {
      ReceivedMessage answer = client.receive(10000);
      if (!answer) {
        fail(run->failedAnswer);
        return;
      }
      if (answer->getMessageType() == OutOfSyncMessage::kMessageType) ++run->outOfSync;
      if (answer->getMessageType() == AddableFriendsMessage::kMessageType) break;
    }
    if (measured && run->measuring.load()) {
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - asked;
      std::lock_guard<std::mutex> lock(run->acksMutex);
      run->ackMillis.push_back(took.count());
    }
  }
}

// utime + stime of the process, in seconds.
double cpuSeconds(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return 0;
  char text[2048];
  const size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[n] = '\0';
  const char* after = std::strrchr(text, ')');
  if (after == nullptr) return 0;
  std::istringstream fields(after + 2);
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The load average of the last minute.
double loadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

// Per thread name, the time a process's threads ran and the time they were ready to run and
// waited for a core, in nanoseconds (the kernel's schedstat of each thread: its first two
// fields); the threads of one name (the tool's clients) summed.
struct ThreadTimes {
  int64_t ranNs = 0;
  int64_t waitedNs = 0;
  int threads = 0;
};
std::map<std::string, ThreadTimes> threadTimes(pid_t pid) {
  std::map<std::string, ThreadTimes> times;
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::string name;
    std::ifstream comm(task.path() / "comm");
    std::getline(comm, name);
    std::ifstream schedstat(task.path() / "schedstat");
    int64_t ran = 0;
    int64_t waited = 0;
    if (!(schedstat >> ran >> waited)) continue;
    ThreadTimes& t = times[name];
    t.ranNs += ran;
    t.waitedNs += waited;
    ++t.threads;
  }
  return times;
}

// What ran and what waited for a core between the two samples, per thread name, in
// milliseconds: "worker-0 412/35 ms" (threads that ran less than a millisecond left out).
std::string timesBetween(const std::map<std::string, ThreadTimes>& before,
                         const std::map<std::string, ThreadTimes>& after) {
  std::string text;
  for (const auto& [name, t] : after) {
    auto found = before.find(name);
    const ThreadTimes start = found != before.end() ? found->second : ThreadTimes{};
    const int64_t ran = t.ranNs - start.ranNs;
    if (ran < 1000000) continue;
    char item[128];
    std::snprintf(item, sizeof item, "%s%s%s %.0f/%.0f ms", text.empty() ? "" : ", ",
                  name.c_str(), t.threads > 1 ? (" x" + std::to_string(t.threads)).c_str() : "",
                  static_cast<double>(ran) / 1e6,
                  static_cast<double>(t.waitedNs - start.waitedNs) / 1e6);
    text += item;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string serverPath =
      (std::filesystem::path(argv[0]).parent_path() / "game-server").string();
  std::vector<int> counts = {100};
  int seconds = 60;
  int workers = 1;
  double rate = 0;
  double maxP99Ms = 0;  // 0: no bar
  bool overBar = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--server") {
      serverPath = argv[i + 1];
    } else if (arg == "--clients") {
      counts.clear();
      std::stringstream list(argv[i + 1]);
      std::string item;
      while (std::getline(list, item, ',')) counts.push_back(std::atoi(item.c_str()));
    } else if (arg == "--seconds") {
      seconds = std::atoi(argv[i + 1]);
    } else if (arg == "--workers") {
      workers = std::atoi(argv[i + 1]);
    } else if (arg == "--rate") {
      rate = std::atof(argv[i + 1]);
    } else if (arg == "--max-p99-ms") {
      maxP99Ms = std::atof(argv[i + 1]);
    } else {
      std::fprintf(stderr, "usage: game-server-load [--server PATH] [--clients N[,N...]] "
                           "[--seconds S] [--workers W] [--rate R] [--max-p99-ms B]\n");
      return 2;
    }
  }
  // The clients' games need the data set the server uses.
  const std::string content = findContentFolder();
  auto* list = LogicResources::createResourceList();
  LogicDataFiles files;
  if (!files.readAll(content, *list)) return 1;
  LogicDataTables::init();
  files.loadAll(*list);

  for (int count : counts) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("game-server-load-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string database = (folder / "game.sqlite").string();
    const std::string workerText = std::to_string(workers);
    int out[2];
    if (pipe(out) != 0) return 1;
    const pid_t tool = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      // The server runs in a session of its own, as a service does: where the kernel
      // schedules sessions as groups (autogroup), it then shares the cores as one group beside
      // the tool's clients and whatever else runs in the tool's session, instead of as one
      // thread among all of theirs (at load 60 to 90 from busy loops in the same session, one
      // worker got a tenth of a core for the half a core that 400 clients' turns take, and the
      // turns piled up in its sockets: a p99 of 0.5 to 1 s, which says nothing of the server).
      // It ends with the tool.
      setsid();
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != tool) _exit(1);
      dup2(out[1], 1);
      close(out[0]);
      execl(serverPath.c_str(), "game-server", "--port", "0", "--db", database.c_str(),
            "--content", content.c_str(), "--workers", workerText.c_str(), "--turn-speed",
            "1000000", "--turn-margin", "86400", "--max-connections-per-address", "0",
            "--new-accounts-per-address", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    Run run;
    run.rate = rate;
    char line[512];
    while (std::fgets(line, sizeof line, lines) != nullptr) {
      if (std::sscanf(line, "[server] listening on 127.0.0.1:%d", &run.port) == 1) break;
    }
    if (run.port == 0) {
      std::fprintf(stderr, "game-server-load: the server did not start\n");
      return 1;
    }
    std::vector<std::thread> threads;
    std::mt19937 phases(static_cast<uint32_t>(count));
    std::uniform_real_distribution<double> phase(0.0, 1.0);
    std::uniform_int_distribution<int> firstWindow(1, kWindow);
    for (int i = 0; i < count; ++i) {
      const double at = phase(phases);
      threads.emplace_back(client, &run, at, firstWindow(phases));
    }
    // Measure after the logins, and a second of turns.
    const auto loginsEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (run.loggedIn.load() < count && std::chrono::steady_clock::now() < loginsEnd) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.go = true;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int64_t turns0 = run.turnsSent.load();
    const double cpu0 = cpuSeconds(pid);
    const double toolCpu0 = cpuSeconds(getpid());
    const std::map<std::string, ThreadTimes> serverTimes0 = threadTimes(pid);
    const std::map<std::string, ThreadTimes> toolTimes0 = threadTimes(getpid());
    run.measuring = true;
    kill(pid, SIGUSR1);  // the server's latency figures: the measured seconds only
    const auto start = std::chrono::steady_clock::now();
    // Meanwhile a new player logs in every quarter of a second: the logins under the load.
    std::vector<double> lateLogins;
    int lateFailed = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
      const auto began = std::chrono::steady_clock::now();
      ScriptedClient late;
      if (late.connect(run.port) && late.login()) {
        lateLogins.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                .count());
      } else {
        ++lateFailed;
      }
      late.disconnect();
      std::this_thread::sleep_until(began + std::chrono::milliseconds(250));
    }
    std::sort(lateLogins.begin(), lateLogins.end());
    const int64_t turns1 = run.turnsSent.load();
    const double cpu1 = cpuSeconds(pid);
    const double toolCpu1 = cpuSeconds(getpid());
    const std::string serverThreads = timesBetween(serverTimes0, threadTimes(pid));
    const std::string toolThreads = timesBetween(toolTimes0, threadTimes(getpid()));
    run.measuring = false;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The server stops before the clients leave: its figures are those of the turns, not of a
    // thousand sessions closing at once at the end.
    run.stop = true;
    kill(pid, SIGTERM);
    std::string summary;
    while (std::fgets(line, sizeof line, lines) != nullptr) {
      if (std::strncmp(line, "[server] turns", 14) == 0) summary = line;
    }
    std::fclose(lines);
    int status = 0;
    waitpid(pid, &status, 0);
    for (std::thread& thread : threads) thread.join();
    std::filesystem::remove_all(folder);

    const double turns = static_cast<double>(turns1 - turns0);
    const double cpu = cpu1 - cpu0;
    std::vector<double>& logins = run.loginMillis;
    std::sort(logins.begin(), logins.end());
    const double loginP50 = logins.empty() ? 0.0 : logins[logins.size() / 2];
    const double loginMax = logins.empty() ? 0.0 : logins.back();
    std::vector<double> acks;
    {
      std::lock_guard<std::mutex> lock(run.acksMutex);
      acks = run.ackMillis;
    }
    std::sort(acks.begin(), acks.end());
    auto percentile = [](const std::vector<double>& sorted, double fraction) {
      if (sorted.empty()) return 0.0;
      return sorted[std::min(sorted.size() - 1,
                             static_cast<size_t>(fraction * static_cast<double>(sorted.size())))];
    };
    char pace[64] = "saturating";
    if (rate > 0) std::snprintf(pace, sizeof pace, "%g turns/s each", rate);
    std::printf("clients %d, %d s, %s: %.0f turns/s, server CPU %.1f us/turn (%.2f cores busy, "
                "%.0f turns/s per core), out of sync %lld, failed clients %d, login p50 %.0f ms "
                "max %.0f ms; under the load %zu logins, p50 %.0f ms max %.0f ms, %d failed\n"
                "  clients: window acknowledged p50 %.3f ms p99 %.3f ms (%zu), the tool's CPU "
                "%.2f cores\n"
                "  threads, ran/waited for a core over the measured seconds: server %s; tool %s; "
                "load %.1f\n"
                "  %s",
                count, seconds, pace,
                turns / wall, turns > 0 ? cpu * 1e6 / turns : 0.0, cpu / wall,
                cpu > 0 ? turns / cpu : 0.0, static_cast<long long>(run.outOfSync.load()),
                run.failed.load(), loginP50, loginMax, lateLogins.size(),
                lateLogins.empty() ? 0.0 : lateLogins[lateLogins.size() / 2],
                lateLogins.empty() ? 0.0 : lateLogins.back(), lateFailed, percentile(acks, 0.5),
                percentile(acks, 0.99), acks.size(), (toolCpu1 - toolCpu0) / wall,
                serverThreads.c_str(), toolThreads.c_str(), loadAverage(), summary.c_str());
    std::fflush(stdout);
    if (maxP99Ms > 0) {
      double p99 = -1;
      const size_t at = summary.find(" p99 ");
      if (at != std::string::npos) p99 = std::atof(summary.c_str() + at + 5);
      if (p99 < 0 || p99 > maxP99Ms || run.failed.load() != 0 || run.outOfSync.load() != 0) {
        std::fprintf(stderr,
                     "game-server-load: %d clients, %d workers: p99 %.3f ms (bar %.1f ms), %d "
                     "failed clients (connect %d, login %d, send %d, answer %d), %lld out of "
                     "sync\n",
                     count, workers, p99, maxP99Ms, run.failed.load(), run.failedConnect.load(),
                     run.failedLogin.load(), run.failedSend.load(), run.failedAnswer.load(),
                     static_cast<long long>(run.outOfSync.load()));
        overBar = true;
      }
    }
  }
  LogicDataTables::destruct();
  LogicResources::destroyResourceList(list);
  return overBar ? 1 : 0;
}
