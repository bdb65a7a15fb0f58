// TrackPush, the event-log uploader, as guest code:
//
//   @interface TrackPush : NSObject <NSURLConnectionDelegate> {
//     NSString* filePath; BOOL active; NSURLConnection* urlConnection; NSString* logPath;
//     NSString* url; UIBackgroundTaskIdentifier bgID;
//   }
//   @end
//
// One shared uploader sends the ready log files of the tracking directory one at a time: a POST
// of the file's bytes, 3 s time-out, the header "X-timestamp" with the milliseconds since 1970.
// A 200 answer deletes the file and goes on with the next one at once; any other answer or a
// failure keeps the file and waits before the next attempt: 2 s after the first failure,
// doubling up to 300 s, retried by UpdateLogUpload from the frame (sound behaviour in place of
// an immediate retry for ever). The server's certificate is validated as the system does by
// default: the uploader answers no authentication challenge itself. A background task is begun
// only for a connection that was made.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "common/ostrel/debugger.h"
#include "guest/device/guest_locals.h"
#include "guest/http/http.h"

namespace guest::http {

namespace {

using guestkit::CpuState;
using guestkit::GuestCall;
using guestkit::GuestFunction;
using guestkit::Send;
using u32 = uint32_t;

// A directory entry qualifies when this text appears anywhere in its name, not only as a suffix.
constexpr const char* kReadyLog = "ready_log";
// These two texts are registered as constant strings in AddTrackPush so Constant can return their
// addresses.
constexpr const char* kTimestampHeader = "X-timestamp";
constexpr const char* kPostMethod = "POST";
// Shown on the HUD after every upload answered 200.
constexpr const char* kSent = "Successfully sent event log";
constexpr double kUploadTimeoutSeconds = 3.0;
// See UploadRetryDelaySeconds: failures 1, 2, 3 wait 2, 4, 8 s, and the ninth failure onward waits
// 300 s.
constexpr double kFirstRetrySeconds = 2.0;
constexpr double kLongestRetrySeconds = 300.0;

const guestkit::BuiltImage& (*g_image)() = nullptr;

// The shared uploader of the runtime in use (0: none yet) and its retry state.
struct Uploader {
  uint64_t epoch = 0;
  u32 object = 0;
  int32_t failures = 0;
  std::chrono::steady_clock::time_point retryAt{};
  std::string url;
  std::string logPath;
};
Uploader g_uploader;

// When the runtime epoch changes, everything is discarded, including the object address from the
// old runtime, before the state is returned.
Uploader& Shared() {
  if (g_uploader.epoch != guestkit::RuntimeEpoch()) {
    g_uploader = Uploader{};
    g_uploader.epoch = guestkit::RuntimeEpoch();
  }
  return g_uploader;
}

// Looks up ivars by name in kTrackPush's layout from AddTrackPush.
template <typename T>
guestkit::GuestPtr<T> Ivar(CpuState* cpu, u32 self, std::string_view name) {
  return g_image().Ivar<T>(cpu, self, kTrackPush, name);
}
u32 Get(CpuState* cpu, u32 self, std::string_view name) { return Ivar<u32>(cpu, self, name).Load(cpu); }
void Set(CpuState* cpu, u32 self, std::string_view name, u32 value) {
  Ivar<u32>(cpu, self, name).Store(cpu, value);
}
// active is a one-byte ivar; any nonzero byte counts as active.
bool Active(CpuState* cpu, u32 self) { return Ivar<uint8_t>(cpu, self, "active").Load(cpu) != 0; }
void SetActive(CpuState* cpu, u32 self, bool active) {
  Ivar<uint8_t>(cpu, self, "active").Store(cpu, active ? 1 : 0);
}
u32 Constant(const char* text) { return g_image().ConstantStringAddress(text); }
u32 Class(const char* name) { return guestkit::ClassNamed(name); }

// Same conversion as in the controller: a NUL-terminated copy on the guest stack, turned into a
// string object.
u32 NewString(CpuState* cpu, std::string_view text) {
  guest::device::StackLocals locals(cpu, static_cast<u32>(text.size()) + 8);
  std::copy(text.begin(), text.end(), cpu->mem + locals.at(0));
  cpu->mem[locals.at(static_cast<u32>(text.size()))] = 0;
  return Send(cpu, Class("NSString"), "stringWithUTF8String:", locals.at(0));
}
std::string TextOf(CpuState* cpu, u32 string) {
  if (string == 0) return {};
  return guestkit::ReadStringObject(cpu->mem, guestkit::GuestPtr<const void>(string)).value_or("");
}

// ---- Methods --------------------------------------------------------------------------------

u32 Init(GuestCall& call, u32 self, u32 /*cmd*/) {
  // active starts cleared so the first InitiateLogUpload is not blocked.
  SetActive(call.cpu, self, false);
  Ivar<u32>(call.cpu, self, "bgID").Store(call.cpu, 0);  // UIBackgroundTaskInvalid
  return self;
}
// The object is stored as given and returned for chaining; setURL: works the same way.
u32 SetLogPath(GuestCall& call, u32 self, u32 /*cmd*/, u32 path) {
  Set(call.cpu, self, "logPath", path);
  return self;
}
u32 SetURL(GuestCall& call, u32 self, u32 /*cmd*/, u32 url) {
  Set(call.cpu, self, "url", url);
  return self;
}
bool IsActive(GuestCall& call, u32 self, u32 /*cmd*/) { return Active(call.cpu, self); }

void PushFile(GuestCall& call, u32 self, u32 /*cmd*/, u32 path) {
  CpuState* cpu = call.cpu;
  // filePath is stored first so PushOK can delete exactly the file that was sent.
  Set(cpu, self, "filePath", path);
  const u32 nsurl = Send(cpu, Class("NSURL"), "URLWithString:", Get(cpu, self, "url"));
  const u32 request = Send(cpu, Class("NSMutableURLRequest"), "requestWithURL:", nsurl);
  Send<void>(cpu, request, "setHTTPMethod:", Constant(kPostMethod));
  Send<void>(cpu, request, "setTimeoutInterval:", kUploadTimeoutSeconds);
  // dataWithContentsOfFile: reads the whole file into the body.
  Send<void>(cpu, request, "setHTTPBody:",
             Send(cpu, Class("NSData"), "dataWithContentsOfFile:", path));
  // system_clock counts from the Unix epoch, so the header carries milliseconds since 1970 as a
  // decimal string.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  Send<void>(cpu, request, "setValue:forHTTPHeaderField:",
             NewString(cpu, std::to_string(static_cast<unsigned long long>(millis))),
             Constant(kTimestampHeader));
  const u32 connection =
      Send(cpu, Class("NSURLConnection"), "connectionWithRequest:delegate:", request, self);
  // A refused connection leaves active false and counts no failure. UpdateLogUpload therefore
  // schedules nothing, and only the next InitiateLogUpload call tries again.
  if (connection == 0) return;
  SetActive(cpu, self, true);
  Set(cpu, self, "urlConnection", connection);
  // The task identifier goes into bgID so EndUpload can end it. No expiration handler is given
  // (0).
  const u32 application = Send(cpu, Class("UIApplication"), "sharedApplication");
  if (application != 0) {
    Ivar<u32>(cpu, self, "bgID")
        .Store(cpu, Send(cpu, application, "beginBackgroundTaskWithExpirationHandler:", 0u));
  }
}

// Ends the running upload: the connection cancelled, the background task ended.
void EndUpload(CpuState* cpu, u32 self) {
  SetActive(cpu, self, false);
  if (const u32 connection = Get(cpu, self, "urlConnection")) Send<void>(cpu, connection, "cancel");
  Set(cpu, self, "urlConnection", 0);
  const u32 task = Ivar<u32>(cpu, self, "bgID").Load(cpu);
  const u32 application = Send(cpu, Class("UIApplication"), "sharedApplication");
  // An identifier of 0 means no task was begun, so nothing is ended.
  if (task != 0 && application != 0) Send<void>(cpu, application, "endBackgroundTask:", task);
  Ivar<u32>(cpu, self, "bgID").Store(cpu, 0);
}

void PushOK(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  // The active check makes a second call do nothing. A 200 response calls pushOK, and a later
  // connectionDidFinishLoading: calling it again finds active already cleared by EndUpload.
  if (!Active(cpu, self)) return;
  ostrel::Debugger::hudPrint(kSent);
  const u32 file = Get(cpu, self, "filePath");
  const u32 manager = Send(cpu, Class("NSFileManager"), "defaultManager");
  if (file != 0) Send(cpu, manager, "removeItemAtPath:error:", file, 0u);
  Set(cpu, self, "filePath", 0);
  EndUpload(cpu, self);
  Shared().failures = 0;
  // With active now false, this starts the next ready file at once, using the url and logPath
  // stored on the object.
  InitiateLogUpload(cpu, TextOf(cpu, Get(cpu, self, "url")), TextOf(cpu, Get(cpu, self, "logPath")));
}

void PushFail(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  if (!Active(cpu, self)) return;
  Set(cpu, self, "filePath", 0);
  EndUpload(cpu, self);
  Uploader& shared = Shared();
  // The delay is then set from the new count; for example, the third consecutive failure waits 8
  // s.
  ++shared.failures;
  const double delay = UploadRetryDelaySeconds(shared.failures);
  shared.retryAt = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(delay));
  spdlog::debug("[guest] event log upload failed; next attempt in {} s", delay);
}

void DidReceiveResponse(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*connection*/, u32 response) {
  CpuState* cpu = call.cpu;
  // A response that is not an NSHTTPURLResponse decides nothing here; the outcome is left to
  // connectionDidFinishLoading: or connection:didFailWithError:.
  if (!Send<bool>(cpu, response, "isKindOfClass:", Class("NSHTTPURLResponse"))) return;
  // Only exactly 200 succeeds; 201 or 204 counts as a failure and keeps the file.
  if (Send<int32_t>(cpu, response, "statusCode") == 200) {
    Send<void>(cpu, self, "pushOK");
  } else {
    Send<void>(cpu, self, "pushFail");
  }
}
// Reaches pushOK with active still set only when no HTTP response decided the upload first.
void DidFinishLoading(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*connection*/) {
  Send<void>(call.cpu, self, "pushOK");
}
void DidFail(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*connection*/, u32 /*error*/) {
  Send<void>(call.cpu, self, "pushFail");
}
// Answers NO, so the connection does not use the credential storage.
bool ShouldUseCredentialStorage(u32 /*self*/, u32 /*cmd*/, u32 /*connection*/) { return false; }

}  // namespace

void AddTrackPush(guestkit::ImageBuilder& b, const guestkit::BuiltImage& (*image)()) {
  g_image = image;
  // active is a one-byte ivar at offset 8, followed by the 4-byte ivars; the instance size of 28
  // is bgID's offset 24 plus 4.
  b.AddClass(kTrackPush, guestkit::ClassRef::Import("NSObject"))
      .Ivar("filePath", 4)
      .Ivar("active", 8, 1)
      .Ivar("urlConnection", 12)
      .Ivar("logPath", 16)
      .Ivar("url", 20)
      .Ivar("bgID", 24)
      .InstanceSize(28)
      .InstanceMethod("init", GuestFunction<&Init>)
      .InstanceMethod("setLogPath:", GuestFunction<&SetLogPath>)
      .InstanceMethod("setURL:", GuestFunction<&SetURL>)
      .InstanceMethod("isActive", GuestFunction<&IsActive>)
      .InstanceMethod("pushFile:", GuestFunction<&PushFile>)
      .InstanceMethod("pushOK", GuestFunction<&PushOK>)
      .InstanceMethod("pushFail", GuestFunction<&PushFail>)
      .InstanceMethod("connection:didReceiveResponse:", GuestFunction<&DidReceiveResponse>)
      .InstanceMethod("connectionDidFinishLoading:", GuestFunction<&DidFinishLoading>)
      .InstanceMethod("connection:didFailWithError:", GuestFunction<&DidFail>)
      .InstanceMethod("connectionShouldUseCredentialStorage:",
                      GuestFunction<&ShouldUseCredentialStorage>);
  for (const char* text : {kTimestampHeader, kPostMethod}) b.AddConstantString(text);
}

double UploadRetryDelaySeconds(int32_t failures) {
  double delay = kFirstRetrySeconds;
  // Doubles failures − 1 times, stopping once the delay reaches 300, so very large counts cannot
  // loop long. For 9 failures, eight doublings give 512, capped to 300; failures of 1 or less give
  // 2.
  for (int32_t i = 1; i < failures && delay < kLongestRetrySeconds; ++i) delay *= 2;
  return std::min(delay, kLongestRetrySeconds);
}

void InitiateLogUpload(CpuState* cpu, const std::string& url, const std::string& logDirectory) {
  if (cpu == nullptr || logDirectory.empty() || g_image == nullptr) return;
  Uploader& shared = Shared();
  // url and logPath are stored before any early return, so a later retry from UpdateLogUpload uses
  // the latest ones.
  shared.url = url;
  shared.logPath = logDirectory;
  if (shared.object != 0 && Active(cpu, shared.object)) return;  // one upload at a time
  // During the back-off, engine calls are ignored as well, not only retries.
  if (shared.failures > 0 && std::chrono::steady_clock::now() < shared.retryAt) return;
  const u32 directory = NewString(cpu, logDirectory);
  const u32 manager = Send(cpu, Class("NSFileManager"), "defaultManager");
  // The listing's error is not asked for; an unreadable directory simply ends the attempt.
  const u32 entries = Send(cpu, manager, "contentsOfDirectoryAtPath:error:", directory, 0u);
  if (entries == 0) return;
  const u32 count = Send(cpu, entries, "count");
  std::string chosen;
  // Takes the first qualifying name in the order the listing returns.
  for (u32 i = 0; i < count && chosen.empty(); ++i) {
    const std::string name = TextOf(cpu, Send(cpu, entries, "objectAtIndex:", i));
    if (name.find(kReadyLog) != std::string::npos) chosen = name;
  }
  if (chosen.empty()) return;
  // The object is created on first need within a runtime epoch and reused for every later file.
  if (shared.object == 0) {
    const u32 cls = g_image().ClassAddress(kTrackPush);
    shared.object = Send(cpu, Send(cpu, cls, "alloc"), "init");
    if (shared.object == 0) return;
  }
  Send(cpu, shared.object, "setLogPath:", directory);
  Send(cpu, shared.object, "setURL:", NewString(cpu, url));
  // The full path is directory + "/" + name; pushFile: reads the body from it.
  Send<void>(cpu, shared.object, "pushFile:", NewString(cpu, logDirectory + "/" + chosen));
}

// Does something only after a failure, and only once retryAt has passed. Successful uploads chain
// themselves from PushOK. If no ready file remains, failures stays above 0 and the check repeats
// every frame.
void UpdateLogUpload(CpuState* cpu) {
  if (cpu == nullptr) return;
  Uploader& shared = Shared();
  if (shared.failures == 0 || shared.object == 0) return;
  if (std::chrono::steady_clock::now() < shared.retryAt) return;
  InitiateLogUpload(cpu, shared.url, shared.logPath);
}

// Off the game's thread there is no CPU to read the ivar, so this answers false.
bool LogUploadActive() {
  CpuState* cpu = GameThreadCpu();
  Uploader& shared = Shared();
  return cpu != nullptr && shared.object != 0 && Active(cpu, shared.object);
}
int32_t LogUploadFailures() { return Shared().failures; }
// Also resets epoch to 0, so the next Shared call stamps the current epoch on the fresh state.
void ResetLogUpload() { g_uploader = Uploader{}; }

// The host directory is mapped to its guest path; one outside the sandbox starts nothing. Without
// a game-thread CPU, InitiateLogUpload returns at once.
void LogUploadServices::initiateLogUpload(const ostrel::String& url,
                                          const ostrel::String& logDirectory) {
  const std::string directory = GuestPathOf(m_sandboxRoot, logDirectory.c_str());
  if (directory.empty()) return;
  InitiateLogUpload(GameThreadCpu(), url.c_str(), directory);
}

}  // namespace guest::http
