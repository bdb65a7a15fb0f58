// UrlTransferService: real HTTP and HTTPS requests on one transfer thread (libcurl's multi
// interface), for the emulated URL loading (ns_url_connection.cpp).
//
// A request is started with a sink; the transfer thread calls the sink with the request's
// events in order: one response (the final status code after redirects, sent before the first
// body bytes or, for an empty body, before the end), zero or more data blocks, then exactly one
// of finished and failed. Cancel stops a request: once it returns, the sink is never called
// again for it. Nothing here blocks the caller: sinks run on the transfer thread and are
// expected to queue what they get and return.
//
// Transfers follow redirects (at most 10, HTTP and HTTPS only), validate TLS certificates and
// host names as libcurl does by default, and end with a failure after the request's time-out
// (when it sets one) or after 60 seconds without a byte.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace emu2 {

struct UrlRequest {
  std::string url;
  std::string method = "GET";
  std::vector<uint8_t> body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Seconds for the whole transfer; 0 or less: no overall limit (the idle limit still holds).
  double timeout_seconds = 0;
};

struct UrlEvent {
  enum class Kind { kResponse, kData, kFinished, kFailed };
  Kind kind = Kind::kFailed;
  int32_t status = 0;          // kResponse: the HTTP status code
  std::string url;             // kResponse: the final URL; kFailed: the request's URL
  std::vector<uint8_t> bytes;  // kData
  std::string error;           // kFailed: libcurl's description
};

class UrlTransferService {
 public:
  using Sink = std::function<void(UrlEvent)>;

  UrlTransferService();
  // Cancels every transfer and joins the thread.
  ~UrlTransferService();
  UrlTransferService(const UrlTransferService&) = delete;
  UrlTransferService& operator=(const UrlTransferService&) = delete;

  // Starts a request (the thread starts with the first one); answers its id, never 0.
  uint64_t Start(UrlRequest request, Sink sink);
  // Stops the request; its sink is not called after this returns. Unknown ids are ignored.
  // Must not be called from a sink.
  void Cancel(uint64_t id);
  // Requests started and not yet ended or cancelled (for tests).
  size_t ActiveCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace emu2
