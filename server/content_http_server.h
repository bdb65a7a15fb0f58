// ContentHttpServer: the game server's HTTP endpoint for content updates. A client whose data
// is older than the server's is refused at login with the server's fingerprint and this
// endpoint's URL (no trailing "/"), and downloads the changed files from it as the client
// names them, "<URL>/<master hash>/<name>": "GET /<master hash>/<name>" answers the file
// <content folder>/<name> of the server's content when the name is a safe relative name (no
// "..", not absolute, no "%" in the request) reached through no symbolic link, else 404;
// another hash than the server's finds nothing. "GET /<name>" answers the same file.
//
// Requests are answered with cpp-httplib's request handling on a pool of threads, but the
// connections are accepted and their request heads read by a gate thread of this class, and
// their answers sent without waiting, so that no thread ever waits for a client. The library's own reading restarts
// its time-out at every byte, so a client that sent a header byte a second held a thread for
// ever, and a few such clients held the whole pool; the library's own writing waits for room,
// so clients that asked for files (pipelined, the answers piling up) and never read held a
// thread each for the whole write time-out. The gate holds a connection (a descriptor, no
// thread) until its head is whole, and closes it when the head is not whole by its deadline
// (counted from the connection's start, or for a kept-alive connection from the next request's
// first byte, which must come within the keep-alive time), when the head grows past its cap, or
// when the connection is beyond the caps (in all, and per address). A thread of the pool then
// makes the answer to the head already read: the library writes its status line and headers
// into memory, and the body is a range of the file, which the thread sends as far as the socket
// takes it without waiting; what is left goes back to the gate, which waits for room (a
// descriptor, no thread) and hands the connection to the pool again when there is some. An
// answer that finds no room for the write time-out, or is not out by its deadline, closes its
// connection. The next pipelined head is answered only once the answer before it has gone out;
// a kept-alive connection serves a bounded number of requests; a head the library cannot parse
// (400, 414) is answered with "Connection: close" and its connection closed at once. Stopping
// ends the answers under way.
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
  // How long an answer may find no room in its socket before its connection closes.
  static constexpr int kWriteTimeoutSeconds = 5;
  static constexpr int kKeepAliveSeconds = 1;  // idle between the requests of a connection
  static constexpr int kKeepAliveRequests = 100;
  // The most time one answer may take to go out, however its client reads.
  static constexpr int kAnswerDeadlineSeconds = 120;
  // A request head longer than this closes its connection.
  static constexpr size_t kMaxHeadBytes = 16 * 1024;
  // Connections the kernel completes and queues before the gate accepts them: a burst up to
  // twice the cap on open connections waits in the queue instead of having its connection
  // requests dropped and tried again a second later (the library listens with 5).
  static constexpr int kListenBacklog = 1024;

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
  // Connections closed because their answer found no room for the write time-out or was not out
  // by its deadline (clients that do not read).
  uint64_t stalledConnections() const { return m_stalled.load(); }

 private:
  class Server;
  struct OpenFile;
  struct Answer;
  struct Connection;
  using ConnectionPtr = std::unique_ptr<Connection>;
  enum class Sent { kAll, kNoRoom, kFailed };

  void serve(const httplib::Request& request, httplib::Response& response) const;
  // The answer the calling thread of the pool is making (null elsewhere): serve and the error
  // handler, which the library calls on that thread, fill it in.
  static Answer*& currentAnswer();
  // The gate thread: accepts, reads heads, closes what passes its deadline.
  void gate();
  void accept(int64_t nowUs);
  // Reads what waits; true when the connection stays in the gate.
  bool readHead(Connection& connection, int64_t nowUs);
  // Into the gate's epoll set: waiting for its head's bytes, or for room for its answer.
  void watch(ConnectionPtr connection);
  // What the gate does with a connection it holds or is handed back: answer its whole head,
  // wait for room for its answer, or wait for its head.
  void route(ConnectionPtr connection);
  void dispatch(ConnectionPtr connection);
  // On a thread of the pool: sends what the socket takes of the answer under way, then answers
  // the heads read one after another while each answer goes out whole; hands the connection
  // back to the gate (for room, or for its next head) or closes it.
  void answer(ConnectionPtr connection);
  // Makes the answer to the connection's first head (its status line and headers, and the
  // file range it sends).
  void prepare(Connection& connection);
  // Sends what the socket takes of the answer, without waiting.
  Sent send(Connection& connection);
  void handBack(ConnectionPtr connection);
  // Closes the connection; `abort`: at once, what its client has not taken of the answer
  // dropped (a client that does not read would otherwise keep the kernel holding the answer's
  // unsent bytes, and the close behind them, for minutes).
  void close(ConnectionPtr connection, bool abort = false);

  std::string m_folder;
  std::string m_masterHash;
  Limits m_limits;
  std::unique_ptr<Server> m_server;
  std::unique_ptr<httplib::ThreadPool> m_pool;
  std::atomic<bool> m_stopping{false};
  std::atomic<uint64_t> m_refused{0};
  std::atomic<uint64_t> m_stalled{0};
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
