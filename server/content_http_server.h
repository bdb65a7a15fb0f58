// ContentHttpServer: the game server's HTTP endpoint for content updates. A client whose data
// is older than the server's is refused at login with the server's fingerprint and this
// endpoint's URL (no trailing "/"), and downloads the changed files from it as the client
// names them, "<URL>/<master hash>/<name>": "GET /<master hash>/<name>" answers the file
// <content folder>/<name> of the server's content when the name is a safe relative name (no
// "..", not absolute, no "%" in the request) reached through no symbolic link, else 404;
// another hash than the server's finds nothing. "GET /<name>" answers the same file.
//
// Requests are answered by cpp-httplib's request handling on a pool of threads, but the
// connections are accepted and their request heads read by a gate thread of this class: the
// library's own reading restarts its time-out at every byte, so a client that sent a header
// byte a second held a thread for ever, and a few such clients held the whole pool. The gate
// holds a connection (a descriptor, no thread) until its head is whole, and closes it when the
// head is not whole by its deadline (counted from the connection's start, or for a kept-alive
// connection from the next request's first byte, which must come within the keep-alive time),
// when the head grows past its cap, or when the connection is beyond the caps (in all, and per
// address). A thread of the pool then answers the head already read (it never waits for a
// client's bytes) and hands a connection kept alive back to the gate: writes time out, a
// kept-alive connection serves a bounded number of requests, and a whole answer has a
// deadline. Stopping ends the answers under way at their next chunk.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class ThreadPool;
struct Request;
struct Response;
}  // namespace httplib

namespace varko::server {

class ContentHttpServer {
 public:
  static constexpr int kThreads = 8;
  static constexpr int kWriteTimeoutSeconds = 5;
  static constexpr int kKeepAliveSeconds = 1;  // idle between the requests of a connection
  static constexpr int kKeepAliveRequests = 100;
  // The most time one answer may take to go out, however its client reads.
  static constexpr int kAnswerDeadlineSeconds = 120;
  // A request head longer than this closes its connection.
  static constexpr size_t kMaxHeadBytes = 16 * 1024;

  struct Limits {
    // How long a request's head may take to come whole (see above).
    int headDeadlineMs = 5000;
    // Connections open at once from one address (0: no cap) and in all.
    int connectionsPerAddress = 4;
    int connections = 512;
  };

  ContentHttpServer(std::string folder, std::string masterHash, Limits limits);
  ContentHttpServer(std::string folder, std::string masterHash)
      : ContentHttpServer(std::move(folder), std::move(masterHash), Limits()) {}
  ~ContentHttpServer();
  ContentHttpServer(const ContentHttpServer&) = delete;
  ContentHttpServer& operator=(const ContentHttpServer&) = delete;

  // Listens on host:port (0: an ephemeral port); false, with a message, when it cannot.
  bool start(const std::string& host, int port);
  // Stops listening and ends the connections; returns once the threads are done.
  void stop();
  int port() const { return m_port; }
  // Connections closed by the gate: beyond a cap, or their head not whole in time or too long.
  uint64_t refusedConnections() const { return m_refused.load(); }

 private:
  class Server;
  struct Connection;
  using ConnectionPtr = std::unique_ptr<Connection>;

  void serve(const httplib::Request& request, httplib::Response& response) const;
  // The gate thread: accepts, reads heads, closes what passes its deadline.
  void gate();
  void accept(int64_t nowUs);
  // Reads what waits; true when the connection stays in the gate.
  bool readHead(Connection& connection, int64_t nowUs);
  void watch(ConnectionPtr connection);
  void dispatch(ConnectionPtr connection);
  // On a thread of the pool: answers the head read, then hands the connection back or closes it.
  void answer(ConnectionPtr connection);
  void handBack(ConnectionPtr connection);
  void close(ConnectionPtr connection);

  std::string m_folder;
  std::string m_masterHash;
  Limits m_limits;
  std::unique_ptr<Server> m_server;
  std::unique_ptr<httplib::ThreadPool> m_pool;
  std::atomic<bool> m_stopping{false};
  std::atomic<uint64_t> m_refused{0};
  std::thread m_thread;
  int m_port = 0;
  int m_listen = -1;
  int m_epoll = -1;
  int m_wake = -1;  // eventfd: connections handed back, or the stop
  // The gate thread's own: the connections whose heads it reads, by descriptor.
  std::map<int, ConnectionPtr> m_watched;
  // Connections handed back by the pool, for the gate (closed at once once it has stopped).
  std::mutex m_backMutex;
  std::vector<ConnectionPtr> m_back;
  bool m_gateDone = false;
  // The connections open, in all and per address (the gate counts them in, whoever closes
  // them counts them out).
  std::mutex m_capsMutex;
  int m_open = 0;
  std::map<std::string, int> m_perAddress;
};

}  // namespace varko::server
