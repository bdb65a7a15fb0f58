// ContentHttpServer: the game server's small HTTP endpoint for content updates. A client whose
// data is older than the server's is refused at login with the server's fingerprint and this
// endpoint's URL (no trailing "/"), and downloads the changed files from it as the client
// names them, "<URL>/<master hash>/<name>": "GET /<master hash>/<name>" answers the file
// <content folder>/<name> of the server's content when the name is a safe relative name (no
// "..", not absolute), else 404; another hash than the server's finds nothing. "GET /<name>"
// answers the same file. One request per connection, served in turn by one thread, each
// bounded by a short time-out.
#pragma once

#include <string>
#include <thread>

namespace varko::server {

class ContentHttpServer {
 public:
  ContentHttpServer(std::string folder, std::string masterHash)
      : m_folder(std::move(folder)), m_masterHash(std::move(masterHash)) {}
  ~ContentHttpServer() { stop(); }
  ContentHttpServer(const ContentHttpServer&) = delete;
  ContentHttpServer& operator=(const ContentHttpServer&) = delete;

  bool start(const std::string& host, int port);
  void stop();
  int port() const { return m_port; }

 private:
  void run();
  void serve(int fd);

  std::string m_folder;
  std::string m_masterHash;
  int m_listen = -1;
  int m_stopPipe[2] = {-1, -1};
  int m_port = 0;
  std::thread m_thread;
};

}  // namespace varko::server
