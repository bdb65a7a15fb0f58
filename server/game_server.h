// GameServer: the game server's network side. It listens on loopback by default; an accepting
// thread hands each connection to one of the workers (round-robin). A worker is one thread
// with its own epoll set and its own database connection for reads. Each round it lets every
// session with input handle a bounded share of work (a few dozen frames or 1 ms; the rest
// waits in the session's reader, and its socket is not read until that is drained), commits
// the round's writes (every worker's waiting round in one transaction), and only then writes
// the answers, without blocking. A session whose answers wait past its share is not handled
// until they drain; a client that does not read is dropped once its output passes the cap or
// has not moved for the stall time-out, and one that sends half a frame, or logs in too
// slowly, or goes silent, is dropped at its time-out. Any exception out of one session ends
// that session only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/server_context.h"

struct sockaddr_in;

namespace varko::server {

class ContentHttpServer;
class SqliteStorage;

class GameServer {
 public:
  GameServer(const ServerOptions& options, const GameContent& content);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds, opens the workers' database connections and starts the threads; false (with a
  // message on standard error) when it cannot.
  bool start();
  // The stop begins: every session logged in is told (ShutdownStartedMessage), and from now on
  // new logins are refused (code 10) and new battles too (reason 10); everything else goes on
  // until stop(), the battles under way among it.
  void beginShutdown();
  // The battles under way on every worker (loaded and not settled), once each worker has told
  // its sessions of the stop; -1 until then.
  int battlesUnderWay() const;
  // After beginShutdown: waits until no battle is under way (true) or `graceMs` have passed, or
  // `interrupted` answers true (false). Between its looks it calls `interrupted` with the
  // milliseconds it may wait (the program waits for a second signal there).
  bool awaitBattles(int64_t graceMs, const std::function<bool(int waitMs)>& interrupted);
  // Stops accepting, ends every session (their writes committed; a battle under way is settled
  // as it stands) and joins the threads.
  void stop();
  int port() const { return m_port; }
  int httpPort() const;
  ServerContext& context() { return m_context; }
  // The measurements so far (each worker merges its latencies about once a second and when
  // it stops).
  std::string summary();
  // The latency figures start over from now (the turns received from now on): a measurement
  // leaves out its warm-up.
  void restartLatency();

 private:
  class Worker;
  class Committer;
  struct Round;
  void acceptLoop();
  // Hands the accepted connection to a worker, or closes it when a cap is reached.
  void admit(int fd, const sockaddr_in& peer);
  void outOfDescriptors(int error);
  // The checkpoint thread: checkpoints, keeps the write-ahead log bounded, gives memory back.
  void housekeeping(SqliteStorage& checkpointer);

  ServerContext m_context;
  int m_listen = -1;
  int m_stopPipe[2] = {-1, -1};
  int m_port = 0;
  std::thread m_acceptThread;
  std::thread m_checkpointThread;
  std::unique_ptr<Committer> m_committer;
  std::vector<std::unique_ptr<Worker>> m_workers;
  size_t m_nextWorker = 0;
  size_t m_maxConnections = 0;
  int m_spareFd = -1;  // a descriptor kept to be closed when none is left (see acceptLoop)
  std::unique_ptr<ContentHttpServer> m_http;
  bool m_started = false;
};

}  // namespace varko::server
