#include "common/ostrel/track.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "common/platform/platform.h"

namespace ostrel {

namespace {

// Room for two records of the largest size (64 fields of 2,047 bytes) and a little more.
constexpr size_t kBufferCapacity = 262402;

constexpr const char* kFile = "common/ostrel/track.cpp";

std::recursive_mutex& trackMutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

// Warnings raised while the lock is held are sent after it is released: a warning is itself
// logged as an event, and must not land in the middle of the record being built.
std::vector<std::string>& pendingWarnings() {
  static std::vector<std::string>* w = new std::vector<std::string>;
  return *w;
}

thread_local int t_lockDepth = 0;

// Holds the lock; the outermost holder of this thread sends the warnings raised meanwhile
// once it has released the lock.
class Locked {
 public:
  Locked() : lock_(trackMutex()) { ++t_lockDepth; }
  ~Locked() {
    std::vector<std::string> warnings;
    if (--t_lockDepth == 0) warnings.swap(pendingWarnings());
    lock_.unlock();
    for (const std::string& w : warnings) Debugger::warning(w.c_str());
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};

void warnLater(std::string message) { pendingWarnings().push_back(std::move(message)); }

TrackServices& defaultServices() {
  static TrackServices* s = new TrackServices;
  return *s;
}
TrackServices* g_services = nullptr;  // guarded by the lock
TrackServices& services() { return g_services ? *g_services : defaultServices(); }

// Length of `text` cut to at most kMaxFieldSize - 1 bytes without splitting a UTF-8 sequence.
size_t fieldLength(const String& text, bool* truncated) {
  size_t len = static_cast<size_t>(text.getByteLength());
  *truncated = len >= static_cast<size_t>(Track::kMaxFieldSize);
  if (!*truncated) return len;
  const char* p = text.c_str();
  len = Track::kMaxFieldSize - 1;
  while (len > 0 && (static_cast<unsigned char>(p[len]) & 0xC0) == 0x80) --len;
  return len;
}

String truncatedField(const String& text, const char* what) {
  bool truncated = false;
  size_t len = fieldLength(text, &truncated);
  if (!truncated) return text;
  warnLater("Track: " + std::string(what) + " of " + std::to_string(text.getByteLength()) +
            " bytes cut to " + std::to_string(len));
  return String(text.c_str(), static_cast<int32_t>(len));
}

// Connects the Debugger's warnings and errors to the log while an instance exists.
class DebuggerHook : public DebuggerTracking {
 public:
  bool hasSession() override { return Track::hasSession(); }
  void event(const String& type) override;
};

DebuggerHook& debuggerHook() {
  static DebuggerHook* h = new DebuggerHook;
  return *h;
}

class TrackImpl;

// An engine context destroyed with a session open shuts Track down.
struct ShutdownTrack {
  void operator()(TrackImpl* /*impl*/) const { Track::shutdown(); }
};

class TrackImpl {
 public:
  static constexpr int32_t MAX_FIELDS = Track::kMaxFields;
  // The current engine context's instance.
  static ContextSlot<TrackImpl, EngineService::kTrack, ShutdownTrack> instance;

  explicit TrackImpl(const String& logPath) : m_logPath(logPath.c_str()) {
    m_logBuffer.reserve(kBufferCapacity);
  }
  ~TrackImpl() { closeFile(); }

  std::map<String, String> globalParams;
  String appKey, appVersion, uploadUrl;
  bool sessionStarted = false;
  DebuggerTracking* previousTracking = nullptr;

  const std::string& logPath() const { return m_logPath; }

  // Opens the current log ("a" to append, "w" to start it empty) in place of the open one.
  void openLog(const char* mode) {
    closeFile();
    if (!m_logPath.empty()) {
      // The folder itself is made first (a sandbox's documents folder, which the device always
      // has, may not exist yet on the host); never the folders above it, so that a path that
      // is not the host's leaves nothing behind.
      std::error_code error;
      std::filesystem::create_directory(m_logPath, error);
      m_logFile = std::fopen(currentPath().c_str(), mode);
    }
    if (m_logFile) {
      // Unbuffered: records are batched here already, and a failed write then leaves the file
      // holding exactly what was written.
      std::setvbuf(m_logFile, nullptr, _IONBF, 0);
      m_openFailureReported = false;
    } else if (!m_openFailureReported) {
      m_openFailureReported = true;
      warnLater("Track: cannot write the log in \"" + m_logPath + "\"; events are dropped");
    }
  }

  // Appends one record whose own fields are "type", `type`, then `pairs` (keys and values
  // alternating); writes the pending bytes when they exceed the flush threshold.
  void writeEvent(const String& type, std::initializer_list<const String*> pairs) {
    // A directory that could not be opened is tried again, so the log resumes once it can.
    if (!m_logFile) openLog("a");
    if (!m_logFile) return;
    const size_t fieldCount = pairs.size() + 2 + 2 * globalParams.size() + 2;
    if (fieldCount > static_cast<size_t>(MAX_FIELDS)) {
      // The count is one byte of the record and readers stop at 64: the record cannot be
      // written. It is dropped rather than ending the process, since every later record (the
      // Debugger's warnings among them) would fail the same way. The warning is itself an
      // event that does not fit, so it is given once until a record fits again.
      if (!m_tooManyFieldsReported) {
        m_tooManyFieldsReported = true;
        warnLater("Track: \"" + std::string(type.c_str()) + "\" needs " +
                  std::to_string(fieldCount) + " fields (at most " + std::to_string(MAX_FIELDS) +
                  "); records are dropped");
      }
      return;
    }
    m_tooManyFieldsReported = false;
    const int32_t totalFields = static_cast<int32_t>(fieldCount);

    std::string record;
    record.push_back(static_cast<char>(totalFields));
    int32_t truncated = 0;
    auto field = [&record, &truncated](const String& text) {
      bool cut = false;
      size_t len = fieldLength(text, &cut);
      if (cut) ++truncated;
      record.push_back(static_cast<char>(len >> 8));
      record.push_back(static_cast<char>(len & 0xFF));
      record.append(text.c_str(), len);
    };
    field(String("ts"));
    field(String::format("%llu", static_cast<unsigned long long>(services().currentTimeMillis())));
    for (const auto& [key, value] : globalParams) {
      field(key);
      field(value);
    }
    field(typeKey());
    field(type);
    for (const String* f : pairs) field(*f);
    if (truncated > 0) {
      warnLater("Track: " + std::to_string(truncated) + " field(s) of \"" + type.c_str() +
                "\" cut to " + std::to_string(Track::kMaxFieldSize - 1) + " bytes");
    }

    if (m_logBuffer.size() + record.size() > kBufferCapacity) {
      // Only when the file has refused the earlier records.
      if (!m_bufferFullReported) {
        m_bufferFullReported = true;
        warnLater("Track: the log is not being written; events are dropped");
      }
      return;
    }
    m_logBuffer.insert(m_logBuffer.end(), record.begin(), record.end());
    if (m_logBuffer.size() > static_cast<size_t>(Track::kFlushThreshold)) flush(false);
  }

  // Writes the pending bytes, scrambled by their file offsets, then rotates the file when it
  // is over the rotation size, or not empty and `forceRotation` is set.
  void flush(bool forceRotation) {
    if (!m_logFile) return;
    long length = fileLength();
    if (length < 0) return;
    if (!m_logBuffer.empty()) {
      std::vector<uint8_t> scrambled(m_logBuffer.size());
      for (size_t i = 0; i < m_logBuffer.size(); ++i) {
        scrambled[i] =
            m_logBuffer[i] ^ Track::kScramblePattern[(static_cast<size_t>(length) + i) % 8];
      }
      size_t written = std::fwrite(scrambled.data(), 1, scrambled.size(), m_logFile);
      bool flushed = std::fflush(m_logFile) == 0;
      if (written == scrambled.size() && flushed) {
        m_logBuffer.clear();
        m_bufferFullReported = false;
      } else {
        // What did not reach the file stays pending; the next write scrambles it for the
        // offsets it then lands at.
        long now = fileLength();
        size_t landed = now > length ? static_cast<size_t>(now - length) : 0;
        if (landed > m_logBuffer.size()) landed = m_logBuffer.size();
        m_logBuffer.erase(m_logBuffer.begin(), m_logBuffer.begin() + static_cast<long>(landed));
        if (!m_writeFailureReported) {
          m_writeFailureReported = true;
          warnLater("Track: writing \"" + currentPath() + "\" failed");
        }
        return;
      }
      m_writeFailureReported = false;
      length = fileLength();
    }
    if (length > Track::kRotateSize || (length > 0 && forceRotation)) rotate();
  }

  void closeFile() {
    if (m_logFile) std::fclose(m_logFile);
    m_logFile = nullptr;
  }

 private:
  std::string currentPath() const { return m_logPath + "/log_current.sce"; }
  std::string readyPath(int32_t n) const {
    char name[32];
    std::snprintf(name, sizeof name, "/ready_log%02d.sce", n);
    return m_logPath + name;
  }

  long fileLength() {
    if (std::fseek(m_logFile, 0, SEEK_END) != 0) return -1;
    return std::ftell(m_logFile);
  }

  // Renames the current file to the first free ready name (number 63, replaced, when all are
  // taken) and starts a new current file. A rename that fails leaves the current file as it
  // is, still open for appending, so nothing written is lost; the next write tries again.
  void rotate() {
    int32_t n = 0;
    while (n < Track::kReadyFileCount && platform().fileExists(readyPath(n).c_str())) ++n;
    bool full = n == Track::kReadyFileCount;
    if (full) n = Track::kReadyFileCount - 1;
    std::string target = readyPath(n);
    if (std::rename(currentPath().c_str(), target.c_str()) != 0) {
      if (!m_rotateFailureReported) {
        m_rotateFailureReported = true;
        warnLater("Track: cannot rename the log to \"" + target + "\"; it grows until it can");
      }
      return;
    }
    m_rotateFailureReported = false;
    Debugger::doLog("Rotated logs\n");
    openLog("w");
    if (full) writeEvent(rotationFullType(), {});
    services().initiateLogUpload(uploadUrl, String(m_logPath.c_str()));
  }

  static const String& rotationFullType() {
    static const String* s = new String("ostrel.track.rotationfull");
    return *s;
  }
  static const String& typeKey() {
    static const String* s = new String("type");
    return *s;
  }

  std::string m_logPath;
  FILE* m_logFile = nullptr;
  std::vector<uint8_t> m_logBuffer;
  bool m_openFailureReported = false;
  bool m_rotateFailureReported = false;
  bool m_writeFailureReported = false;
  bool m_bufferFullReported = false;
  bool m_tooManyFieldsReported = false;
};

ContextSlot<TrackImpl, EngineService::kTrack, ShutdownTrack> TrackImpl::instance;

void DebuggerHook::event(const String& type) {
  Locked lock;
  // The instance may have gone since hasSession answered.
  if (!TrackImpl::instance) return;
  TrackImpl::instance->writeEvent(type, {});
  // An error ends the process next: its record goes to the file now.
  if (type.startsWith("Debugger.Error.")) TrackImpl::instance->flush(false);
}

void writeEvent(const String& type, std::initializer_list<const String*> pairs) {
  Locked lock;
  OSTREL_ASSERT(TrackImpl::instance, "Track::event", kFile);
  TrackImpl::instance->writeEvent(type, pairs);
}

}  // namespace

// --- Default platform answers ---------------------------------------------------------------

uint64_t TrackServices::currentTimeMillis() {
  return static_cast<uint64_t>(platform().currentTimeMillis());
}

TrackDeviceInfo TrackServices::deviceInfo() {
  TrackDeviceInfo info;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) info.hostName = host;
  return info;
}

void TrackServices::initiateLogUpload(const String&, const String&) {}

// --- Track ----------------------------------------------------------------------------------

TrackServices* Track::setServices(TrackServices* services) {
  Locked lock;
  return std::exchange(g_services, services);
}

void Track::init(const String& uploadUrl, const String& appKey, const String& appVersion,
                 const String& logPath) {
  {
    Locked lock;
    OSTREL_ASSERT(!TrackImpl::instance && "Already has a session", "Track::init", kFile);
    auto* impl = new TrackImpl(logPath);
    impl->uploadUrl = uploadUrl;
    impl->appKey = appKey;
    impl->appVersion = appVersion;
    impl->openLog("a");
    TrackImpl::instance = impl;
    impl->previousTracking = Debugger::setTracking(&debuggerHook());
  }
  static const String* kLaunch = new String("session.applicationLaunch");
  static const String* kFirstLaunch = new String("session.applicationFirstLaunch");
  event(*kLaunch);
  bool first = false;
  {
    Locked lock;
    KeyValueStore& store = platform().keyValueStore();
    if (!store.has(kLaunchedBeforeKey)) {
      if (!store.save(kLaunchedBeforeKey, "true"))
        warnLater(std::string("Track: cannot store \"") + kLaunchedBeforeKey + "\"");
      first = true;
    }
  }
  if (first) event(*kFirstLaunch);
  flush();
}

void Track::startSession() {
  String url, dir;
  TrackServices* uploader = nullptr;
  {
    Locked lock;
    TrackImpl* impl = TrackImpl::instance;
    if (!impl || impl->sessionStarted) return;
    impl->sessionStarted = true;
    TrackDeviceInfo d = services().deviceInfo();
    const String appk("appk"), appv("appv"), nics("nics"), host("host"), device("device"),
        osver("osver"), oudid("oudid"), udid("udid");
    impl->writeEvent("session.sessionStart", {&appk, &impl->appKey, &appv, &impl->appVersion, &nics,
                                              &d.networkInterfacesJson, &host, &d.hostName, &device,
                                              &d.hardwareModel, &osver, &d.systemVersion, &oudid,
                                              &d.sharedDeviceId, &udid, &d.uniqueDeviceId});
    impl->flush(true);
    url = impl->uploadUrl;
    dir = impl->logPath().c_str();
    uploader = &services();
  }
  uploader->initiateLogUpload(url, dir);
}

void Track::endSession() {
  Locked lock;
  TrackImpl* impl = TrackImpl::instance;
  if (!impl || !impl->sessionStarted) return;
  impl->writeEvent("session.sessionEnd", {});
  impl->flush(true);
  impl->sessionStarted = false;
}

void Track::shutdown() {
  Locked lock;
  OSTREL_ASSERT(TrackImpl::instance, "Track::shutdown", kFile);
  // Takes the lock again: it is re-entrant.
  endSession();
  TrackImpl* impl = TrackImpl::instance;
  impl->flush(false);
  impl->closeFile();
  Debugger::setTracking(impl->previousTracking);
  TrackImpl::instance = nullptr;
  delete impl;
}

void Track::event(const String& type) { writeEvent(type, {}); }

void Track::event(const String& type, const String& k1, const String& v1) {
  writeEvent(type, {&k1, &v1});
}

void Track::event(const String& type, const String& k1, const String& v1, const String& k2,
                  const String& v2) {
  writeEvent(type, {&k1, &v1, &k2, &v2});
}

void Track::event(const String& type, const String& k1, const String& v1, const String& k2,
                  const String& v2, const String& k3, const String& v3) {
  writeEvent(type, {&k1, &v1, &k2, &v2, &k3, &v3});
}

void Track::event(const String& type, const String& k1, const String& v1, const String& k2,
                  const String& v2, const String& k3, const String& v3, const String& k4,
                  const String& v4, const String& k5, const String& v5, const String& k6,
                  const String& v6) {
  writeEvent(type, {&k1, &v1, &k2, &v2, &k3, &v3, &k4, &v4, &k5, &v5, &k6, &v6});
}

void Track::event(const String& type, const String& k1, const String& v1, const String& k2,
                  const String& v2, const String& k3, const String& v3, const String& k4,
                  const String& v4, const String& k5, const String& v5, const String& k6,
                  const String& v6, const String& k7, const String& v7) {
  writeEvent(type, {&k1, &v1, &k2, &v2, &k3, &v3, &k4, &v4, &k5, &v5, &k6, &v6, &k7, &v7});
}

void Track::setGlobalParam(const String& key, const String& value) {
  Locked lock;
  OSTREL_ASSERT(TrackImpl::instance, "Track::setGlobalParam", kFile);
  // Cut once here, so that every record does not cut (and report) it again.
  TrackImpl::instance->globalParams[truncatedField(key, "global parameter key")] =
      truncatedField(value, "global parameter value");
}

void Track::flush() {
  Locked lock;
  if (TrackImpl::instance) TrackImpl::instance->flush(true);
}

bool Track::hasSession() {
  // Without the lock: the instance is read through the engine context's counted read, and the
  // answer may be out of date once returned in any case. The game asks at every full tick (the
  // game server's workers from every session's game at once), and behind the one lock they
  // waited for each other, and for any event being written.
  return TrackImpl::instance != nullptr;
}

}  // namespace ostrel
