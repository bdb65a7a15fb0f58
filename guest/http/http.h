// The guest layer's HTTP services, as guest code on the emulated URL loading:
//
// - HTTPClientController (http_client_controller.cpp): one request with NSURLConnection, as the
//   device services run it: a download into a temporary file moved into place at the end, or a
//   POST or GET whose body is kept in memory; its status is polled. GuestHTTPClient is the
//   engine's HTTPClient (common/platform/http_client.h) over one controller at a time.
// - TrackPush (track_push.cpp): the event-log upload, one ready log file at a time to the
//   tracking URL, deleted once the service answers 200; LogUploadServices is the engine's
//   TrackServices that starts it.
//
// Engine code reaches these from the game's thread, inside a guest call (the application
// controller's display-link tick): GameThreadScope records that call's CpuState, from which the
// services send their messages. Outside one (another thread, or no guest call) a request fails
// at once and an upload is not started.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ostrel/track.h"
#include "common/platform/http_client.h"
#include "guest/engine/game_thread.h"
#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"

namespace guest::http {

inline constexpr const char* kHTTPClientController = "HTTPClientController";
inline constexpr const char* kTrackPush = "TrackPush";

// Adds HTTPClientController and TrackPush to the image; `image` answers the built image.
void AddHTTPClasses(guestkit::ImageBuilder& builder, const guestkit::BuiltImage& (*image)());

// The CpuState of the guest call that runs engine code on this thread (the guest layer's one
// game-thread marker), null outside one.
using guest::engine::GameThreadCpu;
using guest::engine::GameThreadScope;

// The engine's HTTP client over HTTPClientController. Local paths are the engine's host paths;
// they must lie in the sandbox (`sandboxRoot`), whose files the guest names "/sandbox/...". A
// path outside it fails the request at once.
class GuestHTTPClient : public ostrel::HTTPClient {
 public:
  explicit GuestHTTPClient(std::filesystem::path sandboxRoot);
  // Stops (cancels) a running request.
  ~GuestHTTPClient() override;

  void downloadFile(const std::string& url, const std::string& file) override;
  void post(const std::string& url, const std::vector<uint8_t>& body,
            ostrel::HTTPClientListener* listener) override;
  // GET with the body kept in memory for the listener's getFinished.
  void get(const std::string& url, ostrel::HTTPClientListener* listener);
  int32_t getStatus() override;
  void reset() override;

  // The controller of the current request (0: none), for tests.
  uint32_t controller() const { return m_controller; }

 private:
  uint32_t newController(guestkit::CpuState* cpu);
  std::filesystem::path m_sandboxRoot;
  uint32_t m_controller = 0;
  int32_t m_status = IDLE;  // the status when there is no controller
};

// The guest path of a host path inside the sandbox ("/sandbox/<relative>"), "" outside it.
std::string GuestPathOf(const std::filesystem::path& sandboxRoot, const std::string& hostPath);

// TrackServices whose upload is TrackPush's (the clock and device answers stay the defaults).
// The engine's log directory is a host path in the sandbox (`sandboxRoot`).
class LogUploadServices : public ostrel::TrackServices {
 public:
  explicit LogUploadServices(std::filesystem::path sandboxRoot)
      : m_sandboxRoot(std::move(sandboxRoot)) {}
  void initiateLogUpload(const ostrel::String& url, const ostrel::String& logDirectory) override;

 private:
  std::filesystem::path m_sandboxRoot;
};

// Starts sending the first ready log file of `logDirectory` (a guest path) to `url`, unless an
// upload runs or the last one failed less than the back-off delay ago. Nothing off the game's
// thread (cpu null).
void InitiateLogUpload(guestkit::CpuState* cpu, const std::string& url,
                       const std::string& logDirectory);
// Once per frame: retries a failed upload once its back-off delay has passed.
void UpdateLogUpload(guestkit::CpuState* cpu);
// The back-off after the n-th failure in a row (n >= 1): 2 s doubling, at most 300 s.
double UploadRetryDelaySeconds(int32_t failures);
// The shared uploader's state, for tests: uploading, failures in a row.
bool LogUploadActive();
int32_t LogUploadFailures();
// Forgets the shared uploader (tests, between runtimes).
void ResetLogUpload();

}  // namespace guest::http
