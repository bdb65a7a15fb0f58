// HTTPClient: the engine's view of one asynchronous file download. The device services provide
// the transfer; the content downloader only starts a download, reads its status and resets the
// client after a failure.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/ostrel/string.h"

namespace ostrel {

class HTTPClient {
 public:
  // Status values. Any other value (0 among them) means the client is not transferring.
  static constexpr int32_t IDLE = 0;
  static constexpr int32_t ACTIVE = 1;
  static constexpr int32_t FAILED = 3;

  virtual ~HTTPClient() = default;
  // Starts downloading `url` into the local file `file`, releasing any earlier transfer. Not
  // called while the status is ACTIVE.
  virtual void downloadFile(const String& url, const String& file) = 0;
  // IDLE without a transfer, ACTIVE while transferring, FAILED when the transfer failed.
  virtual int32_t getStatus() = 0;
  // Releases the transfer; the status is IDLE afterwards.
  virtual void reset() = 0;

  // Makes the clients of the device services. Installed at start-up; until then, and after
  // setFactory({}), create() gives a client that has no transport: each of its downloads
  // fails at once, so nothing is mistaken for downloaded.
  using Factory = std::function<std::unique_ptr<HTTPClient>()>;
  static Factory setFactory(Factory factory);
  static std::unique_ptr<HTTPClient> create();
};

}  // namespace ostrel
