// ContentHttpServer: the game server's HTTP endpoint for content updates. A client whose data
// is older than the server's is refused at login with the server's fingerprint and this
// endpoint's URL (no trailing "/"), and downloads the changed files from it as the client
// names them, "<URL>/<master hash>/<name>": "GET /<master hash>/<name>" answers the file
// <content folder>/<name> of the server's content when the name is a safe relative name (no
// "..", not absolute, no "%" in the request) reached through no symbolic link, else 404;
// another hash than the server's finds nothing. "GET /<name>" answers the same file.
//
// It is served by cpp-httplib with a pool of threads, so that a slow or silent connection
// holds one thread for its time-outs while the others serve: reads and writes time out, a
// kept-alive connection serves a bounded number of requests and closes when idle, and a whole
// answer has a deadline. Stopping ends the answers under way at their next chunk and waits for
// idle connections at most their time-out.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace varko::server {

class ContentHttpServer {
 public:
  static constexpr int kThreads = 8;
  static constexpr int kReadTimeoutSeconds = 2;
  static constexpr int kWriteTimeoutSeconds = 5;
  static constexpr int kKeepAliveSeconds = 1;  // idle between the requests of a connection
  static constexpr int kKeepAliveRequests = 100;
  // The most time one answer may take to go out, however its client reads.
  static constexpr int kAnswerDeadlineSeconds = 120;

  ContentHttpServer(std::string folder, std::string masterHash);
  ~ContentHttpServer();
  ContentHttpServer(const ContentHttpServer&) = delete;
  ContentHttpServer& operator=(const ContentHttpServer&) = delete;

  // Listens on host:port (0: an ephemeral port); false, with a message, when it cannot.
  bool start(const std::string& host, int port);
  // Stops listening and ends the connections; returns once the threads are done.
  void stop();
  int port() const { return m_port; }

 private:
  void serve(const httplib::Request& request, httplib::Response& response) const;

  std::string m_folder;
  std::string m_masterHash;
  std::unique_ptr<httplib::Server> m_server;
  std::atomic<bool> m_stopping{false};
  std::thread m_thread;
  int m_port = 0;
};

}  // namespace varko::server
