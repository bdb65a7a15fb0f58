// Track: the engine's usage-event log.
//
// Any part of the client writes a named event with key/value fields; each event becomes one
// record, with the time of writing and the session-wide global parameters, appended to the
// scrambled log file "<dir>/log_current.sce". A file that grows past 32,768 bytes, and every
// file at a session change or an explicit flush, is renamed to the first free
// "<dir>/ready_logNN.sce" (00 to 63), which an uploader of the device services sends on.
//
// Record layout, before scrambling: one byte N (the number of fields, at most 64), then N
// fields, each a 16-bit big-endian length L and L bytes of text. The fields come in key/value
// pairs: "ts" and the time in decimal milliseconds since 1970, every global parameter in key
// order, then "type" and the event name, then the event's own pairs.
// Scrambling: the byte at file offset p is XORed with kScramblePattern[p % 8].
//
// A record is at most 64 fields: one that would need more (too many global parameters) is
// dropped with one warning, which is not repeated until a record fits again.
//
// All members are static and share one re-entrant lock, so events may come from any thread.
// While an instance exists the Debugger's warnings and errors are logged as events
// ("Debugger.Warning.<message>", "Debugger.Error.<message>").
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"

namespace ostrel {

// The device answers of the session-start event.
struct TrackDeviceInfo {
  String networkInterfacesJson;  // "nics"
  String hostName;               // "host"
  String hardwareModel;          // "device"
  String systemVersion;          // "osver"
  String sharedDeviceId;         // "oudid"
  String uniqueDeviceId;         // "udid" (empty when the platform no longer offers one)
};

// What the event log needs of the device services. The defaults: the platform's wall clock, the
// host name as the only device answer, and no upload. The "launched before" mark is kept in the
// platform's key-value store (Platform::keyValueStore).
class TrackServices {
 public:
  virtual ~TrackServices() = default;
  // Milliseconds since 1970-01-01 UTC.
  virtual uint64_t currentTimeMillis();
  virtual TrackDeviceInfo deviceInfo();
  // Starts sending the first ready file of the directory to the URL, unless an upload is
  // running.
  virtual void initiateLogUpload(const String& url, const String& logDirectory);
};

class Track {
 public:
  static constexpr int32_t kMaxFields = 64;
  // A field is at most kMaxFieldSize - 1 bytes; longer texts are cut (at a character border).
  static constexpr int32_t kMaxFieldSize = 2048;
  // A current file above this size is rotated at the next write.
  static constexpr int32_t kRotateSize = 32768;
  static constexpr int32_t kReadyFileCount = 64;
  // Pending bytes above this size are written to the file.
  static constexpr int32_t kFlushThreshold = 256;
  static constexpr uint8_t kScramblePattern[8] = {0x5A, 0xC3, 0x1F, 0x96, 0x3B, 0xE7, 0x48, 0xD2};
  // The key-value store's key that marks a device on which the application was launched before.
  static constexpr const char* kLaunchedBeforeKey = "ostrel.application.launched.before";

  Track() = delete;

  // Installs the platform answers (not owned; nullptr: the defaults) and returns the previous
  // ones (nullptr for the defaults).
  static TrackServices* setServices(TrackServices* services);

  // Creates the instance (a second init is a fatal assertion), opens the current log for
  // appending, writes "session.applicationLaunch" (and "session.applicationFirstLaunch" on the
  // first launch of the device), and flushes. `logPath` is a host folder, made when it is
  // missing (not the folders above it); one that cannot be made or written drops the events
  // with one warning.
  static void init(const String& uploadUrl, const String& appKey, const String& appVersion,
                   const String& logPath);
  // Writes "session.sessionStart" with the device answers, rotates the log and starts the
  // upload. Nothing without an instance or when a session is open.
  static void startSession();
  // Writes "session.sessionEnd" and rotates the log when a session is open.
  static void endSession();
  // Ends an open session, writes what is pending, closes the file and destroys the instance.
  static void shutdown();

  // One record of type `type` with its key/value pairs. Fatal without an instance; dropped with a
  // warning when it would need more than kMaxFields fields.
  static void event(const String& type);
  static void event(const String& type, const String& k1, const String& v1);
  static void event(const String& type, const String& k1, const String& v1, const String& k2,
                    const String& v2);
  static void event(const String& type, const String& k1, const String& v1, const String& k2,
                    const String& v2, const String& k3, const String& v3);
  static void event(const String& type, const String& k1, const String& v1, const String& k2,
                    const String& v2, const String& k3, const String& v3, const String& k4,
                    const String& v4, const String& k5, const String& v5, const String& k6,
                    const String& v6);
  static void event(const String& type, const String& k1, const String& v1, const String& k2,
                    const String& v2, const String& k3, const String& v3, const String& k4,
                    const String& v4, const String& k5, const String& v5, const String& k6,
                    const String& v6, const String& k7, const String& v7);

  // Sets or replaces a parameter written with every later record. Fatal without an instance.
  static void setGlobalParam(const String& key, const String& value);

  // Writes the pending records and rotates the current file when it is not empty.
  static void flush();

  // True while the instance exists.
  static bool hasSession();
};

}  // namespace ostrel
