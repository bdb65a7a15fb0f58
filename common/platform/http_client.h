// HTTPClient: one asynchronous HTTP request at a time, as the device services give it: a file
// download (through a temporary file, moved into place once the whole body is in), or a POST or
// GET whose answer is kept in memory and handed to the client's listener. Callers never block:
// they start a request and read its status later (every frame). Clients come from the platform
// (Platform::createHTTPClient).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

// Hears the answer bodies of a client's finished POST and GET requests, on the game's thread.
class HTTPClientListener {
 public:
  virtual ~HTTPClientListener() = default;
  virtual void postFinished(const uint8_t* bytes, int32_t length) = 0;
  virtual void getFinished(const uint8_t* bytes, int32_t length) = 0;
};

class HTTPClient {
 public:
  // Status values.
  static constexpr int32_t IDLE = 0;      // no request, or it was stopped
  static constexpr int32_t ACTIVE = 1;    // a request is running
  static constexpr int32_t FINISHED = 2;  // the whole answer arrived (a download is in place)
  static constexpr int32_t FAILED = 3;    // the request failed; a download's target is untouched

  // Something that makes clients (the platform's, or a test's).
  using Factory = std::function<std::unique_ptr<HTTPClient>()>;

  // Stops a running request.
  virtual ~HTTPClient() = default;
  // Starts downloading `url` into the local file `file`, stopping any earlier request.
  virtual void downloadFile(const std::string& url, const std::string& file) = 0;
  // Starts a POST of `body` to `url`, stopping any earlier request; a finished answer goes to
  // `listener` (not owned; null: nobody), which must outlive the request or its stop.
  virtual void post(const std::string& /*url*/, const std::vector<uint8_t>& /*body*/,
                    HTTPClientListener* /*listener*/) {}
  // The status of the last request (see above).
  virtual int32_t getStatus() = 0;
  // Stops the request; the status is IDLE afterwards.
  virtual void reset() = 0;
};

// The client of a platform without a transport: each request fails as soon as it starts, so
// nothing is mistaken for downloaded or sent.
class UnavailableHTTPClient : public HTTPClient {
 public:
  void downloadFile(const std::string&, const std::string&) override { m_status = FAILED; }
  void post(const std::string&, const std::vector<uint8_t>&, HTTPClientListener*) override {
    m_status = FAILED;
  }
  int32_t getStatus() override { return m_status; }
  void reset() override { m_status = IDLE; }

 private:
  int32_t m_status = IDLE;
};

}  // namespace ostrel
