// HTTPClient: one asynchronous file download, as the device services give it. The engine's
// content downloader only starts a download, reads its status and resets the client after a
// failure. Clients come from the platform (Platform::createHTTPClient).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ostrel {

class HTTPClient {
 public:
  // Status values. Any other value (0 among them) means the client is not transferring.
  static constexpr int32_t IDLE = 0;
  static constexpr int32_t ACTIVE = 1;
  static constexpr int32_t FAILED = 3;

  // Something that makes clients (the platform's, or a test's).
  using Factory = std::function<std::unique_ptr<HTTPClient>()>;

  virtual ~HTTPClient() = default;
  // Starts downloading `url` into the local file `file`, releasing any earlier transfer. Not
  // called while the status is ACTIVE.
  virtual void downloadFile(const std::string& url, const std::string& file) = 0;
  // IDLE without a transfer, ACTIVE while transferring, FAILED when the transfer failed.
  virtual int32_t getStatus() = 0;
  // Releases the transfer; the status is IDLE afterwards.
  virtual void reset() = 0;
};

// The client of a platform without a transport: each download fails as soon as it starts, so
// nothing is mistaken for downloaded.
class UnavailableHTTPClient : public HTTPClient {
 public:
  void downloadFile(const std::string&, const std::string&) override { m_status = FAILED; }
  int32_t getStatus() override { return m_status; }
  void reset() override { m_status = IDLE; }

 private:
  int32_t m_status = IDLE;
};

}  // namespace ostrel
