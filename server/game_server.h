// GameServer: the game server's network side. It listens on loopback by default; an accepting
// thread hands each connection to one of the workers (round-robin). A worker is one thread
// with its own epoll set and its own database connection; it reads what its connections send
// (a bounded amount per connection and round, so a flood from one does not starve the
// others), runs their sessions, commits the round's writes in one transaction, and only then
// writes the answers, without blocking: a client that does not read is dropped once its
// output passes the cap or stops moving, and one that sends half a frame, or logs in too
// slowly, or goes silent, is dropped at its time-out.
#pragma once

#include <atomic>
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
  // Stops accepting, ends every session (their writes committed) and joins the threads.
  void stop();
  int port() const { return m_port; }
  int httpPort() const;
  ServerContext& context() { return m_context; }
  // The measurements so far (the workers' latencies are merged at each round's end).
  std::string summary();

 private:
  class Worker;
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
  std::vector<std::unique_ptr<Worker>> m_workers;
  size_t m_nextWorker = 0;
  size_t m_maxConnections = 0;
  int m_spareFd = -1;  // a descriptor kept to be closed when none is left (see acceptLoop)
  std::unique_ptr<ContentHttpServer> m_http;
  bool m_started = false;
};

}  // namespace varko::server
