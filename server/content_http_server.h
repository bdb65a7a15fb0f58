// ContentHttpServer: the game server's HTTP endpoint for content updates. A client whose data
// is older than the server's is refused at login with the server's fingerprint and this
// endpoint's URL (no trailing "/"), and downloads the changed files from it as the client
// names them, "<URL>/<master hash>/<name>": "GET /<master hash>/<name>" answers the file
// <content folder>/<name> of the server's content when the name is a safe relative name (no
// "..", not absolute, no "%" in the request) reached through no symbolic link, else 404;
// another hash than the server's finds nothing. "GET /<name>" answers the same file.
//
// The endpoint reads and answers its requests itself, on sockets it manages with epoll, so
// that no thread ever waits for a client. A gate thread accepts the connections and reads their
// request heads (what came with the connection at once); it holds a connection (a descriptor,
// no thread) until its head is whole, and closes it when the head is not whole by its deadline
// (counted from the connection's start, or for a kept-alive connection from the next request's
// first byte, which must come within the keep-alive time). A connection beyond the cap of its
// address is closed at once. One beyond the cap in all takes the place of a connection the gate
// holds without progress, waiting for a whole head or for room for its answer: of the address
// that holds the most such connections, the one without progress for the longest (closed, reset
// when its answer is under way); while every connection is with the pool, new ones wait in the
// listening queue. A whole head goes to a pool of threads, which parses it
// (content_http_request.h) and makes its answer: the status line and headers in memory, and a
// range of a file as the body, which the thread sends as far as the socket takes it without
// waiting (a socket holds at most 128 KiB of it unsent; no delay on small segments, and the head
// joins the body's first segment); what is left goes back to the gate, which waits for room (a
// descriptor, no thread) and hands the connection to the pool again when there is some. An
// answer that finds no room for the write time-out, or is not out by its deadline, resets its
// connection. The next pipelined head is answered only once the answer before it has gone out;
// a kept-alive connection serves a bounded number of requests; a head that is refused (400,
// 414, 421; 431 past kMaxHeadBytes), a method other than GET and HEAD (405) and a request with
// a body end their connection with their answer. One range of a file asked by a GET without
// If-Range is answered as that part (206, cut to the file's end), one that starts past the end
// with 416, several with the whole file. Stopping ends the answers under way.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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
  // A request head longer than this, its blank line included, is refused with 431 and closes its
  // connection.
  static constexpr size_t kMaxHeadBytes = 16 * 1024;
  // Connections the kernel completes and queues before the gate accepts them: a burst up to
  // twice the cap on open connections waits in the queue instead of having its connection
  // requests dropped and tried again a second later.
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
  // Connections closed by the gate: beyond a cap, making room for a new one beyond the cap in
  // all, or their head not whole in time.
  uint64_t refusedConnections() const { return m_refused.load(); }
  // Connections open now (let in and not closed yet).
  int openConnections() const;
  // Connections closed because their answer found no room for the write time-out or was not out
  // by its deadline (clients that do not read).
  uint64_t stalledConnections() const { return m_stalled.load(); }

 private:
  struct OpenFile;
  struct Reply;
  struct Connection;
  using ConnectionPtr = std::unique_ptr<Connection>;
  using Watched = std::map<int, ConnectionPtr>;
  enum class Sent { kAll, kNoRoom, kFailed };
  enum class Admission { kAdmitted, kAddressFull, kFull };

  // The answer to a GET or HEAD of `path`: the file it names, all of it or, when
  // `asksForPart`, the part `range` asks for.
  Reply serve(std::string_view path, bool asksForPart, std::string_view range) const;
  // The gate thread: accepts, reads heads, closes what passes its deadline.
  void gate();
  void accept(int64_t nowUs);
  // Whether a new connection could be let in: the endpoint is not full, or it holds a
  // connection to make room from.
  bool mayAccept();
  // Watches the listening socket for new connections, or stops watching it while none may be
  // let in.
  void listenFor(bool connections);
  // Counts a new connection from `address` in, unless it is beyond a cap.
  Admission admit(const std::string& address);
  // Closes a connection the gate holds (waiting for a whole head, or for room for its answer,
  // both without progress): of the address that holds the most of them, the one without progress
  // for the longest; false when the gate holds none.
  bool makeRoom();
  // Reads what waits; true when the connection stays in the gate.
  bool readHead(Connection& connection, int64_t nowUs);
  // What the gate does with a connection once it read from it, or found room for its answer:
  // hands it to the pool when it has a head to answer (or one too long to refuse) or an answer to
  // send, else (its client closed, or it failed) closes it.
  void pass(ConnectionPtr connection);
  // Into the gate's epoll set: waiting for its head's bytes, or for room for its answer.
  void watch(ConnectionPtr connection);
  // Out of the gate's epoll set and its lists.
  ConnectionPtr unwatch(Watched::iterator watched);
  // What the gate does with a connection it holds or is handed back: answer its whole head,
  // wait for room for its answer, or wait for its head.
  void route(ConnectionPtr connection);
  void dispatch(ConnectionPtr connection);
  // A thread of the pool: answers the connections dispatched to it, until the pool stops.
  void answerDispatched();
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
  // The two halves of close: the socket closed (reset when `abort`), and the connection's place
  // released from the counts.
  static void closeSocket(int fd, bool abort);
  void release(const Connection& connection);

  std::string m_folder;
  std::string m_masterHash;
  Limits m_limits;
  std::atomic<bool> m_stopping{false};
  std::atomic<uint64_t> m_refused{0};
  std::atomic<uint64_t> m_stalled{0};
  std::thread m_thread;
  int m_port = 0;
  int m_listen = -1;
  int m_epoll = -1;
  int m_wake = -1;  // eventfd: connections handed back, a place freed, or the stop
  // The gate no longer accepts: full, every connection with the pool (set by the gate, read by
  // whoever closes a connection).
  std::atomic<bool> m_acceptPaused{false};
  // The gate thread's own: the connections it holds, by descriptor, and the same by address,
  // then by since when they are without progress (then descriptor), where a new connection
  // that needs room finds the one to close.
  Watched m_watched;
  std::map<std::string, std::set<std::pair<int64_t, int>>> m_still;
  // The pool: its threads, and the connections with a whole head or room for their answer that
  // wait for one of them.
  std::vector<std::thread> m_answerers;
  std::mutex m_dispatchMutex;
  std::condition_variable m_dispatched;
  std::deque<ConnectionPtr> m_dispatchQueue;
  bool m_poolDone = false;
  // Connections handed back by the pool, for the gate (closed at once once it has stopped).
  std::mutex m_backMutex;
  std::vector<ConnectionPtr> m_back;
  bool m_gateDone = false;
  // The connections open, in all and per address (the gate counts them in, whoever closes
  // them counts them out).
  mutable std::mutex m_capsMutex;
  int m_open = 0;
  std::map<std::string, int> m_perAddress;
};

}  // namespace varko::server
