// HTTPClientController, as guest code:
//
//   @interface HTTPClientController : NSObject <NSURLConnectionDelegate> {
//     int requestType; NSURLConnection* urlConnection; NSString* targetFilename;
//     NSString* tempFilename; NSFileHandle* tempHandle; HTTPClient* httpClient; int status;
//     NSMutableData* receivedData;
//   }
//   @end
//
// Status: 0 idle or stopped, 1 active, 2 finished (a download is in place), 3 failed. Request
// types: 0 download, 1 POST, 2 GET. Sound behaviour kept here over the reference's: a download
// goes to a temporary file of its own (the target's name, the controller and a serial number),
// so two downloads never share one; an answer whose status is not 2xx, a write that did not
// complete, or a move that fails is a failure (3) and leaves the target as it was; a connection
// the system refuses is a failure at once; a stopped controller cancels its connection and
// ignores any late call. The host-side mirror of the status and the listener are the
// instance's host state.
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "guest/device/guest_locals.h"
#include "guest/http/http.h"
#include "runtime/guestkit/instance_state.h"

namespace guest::http {

namespace {

using guestkit::CpuState;
using guestkit::GuestCall;
using guestkit::GuestFunction;
using guestkit::Send;
using u32 = uint32_t;

// Values stored in the requestType ivar. DidReceiveData and DidFinishLoading branch on them: a
// download streams into the temporary file, while POST and GET collect the body in receivedData.
constexpr int32_t kDownload = 0;
constexpr int32_t kPost = 1;
constexpr int32_t kGet = 2;
// The largest body a POST takes from the engine.
constexpr size_t kMaxPostBody = 4u << 20;

constexpr const char* kLogStarted = "connection started";
constexpr const char* kLogData = "connection:didReceiveData";
constexpr const char* kLogFinished = "connectionDidFinishLoading";
// Ends each temporary download name. For example, target "/sandbox/Documents/pack.zip", controller
// 4096 and serial 3 give "<tmp>/pack.zip.4096.3.downloading".
constexpr const char* kDownloadingSuffix = ".downloading";
// Registered by AddHTTPClasses as a constant string, so Constant can return its address for
// setHTTPMethod:.
constexpr const char* kPostMethod = "POST";

// Set by AddHTTPClasses. newController checks it for null, but every other helper calls it
// directly, so registration must come first.
const guestkit::BuiltImage& (*g_image)() = nullptr;
// Shared by every controller. fetch_add(1) + 1 makes the first download's serial 1, so two
// downloads started by the same controller address for the same target still get different names.
std::atomic<uint32_t> g_tempSerial{0};

// Host-side state for one controller address. status mirrors the status ivar so getStatus can
// answer without a CPU. stopped, set by reset, makes every delegate method return at once.
// httpStatus and bytesWritten start over at each response.
struct ControllerHost {
  int32_t status = 0;
  int32_t httpStatus = 0;
  uint64_t bytesWritten = 0;
  ostrel::HTTPClientListener* listener = nullptr;
  bool stopped = false;
  std::string url;
};
// newController assigns a fresh ControllerHost after alloc/init, so no earlier state for that
// address carries over.
ControllerHost& Host(u32 controller) { return guestkit::InstanceState<ControllerHost>(controller); }

// Looks up the ivar by name in kHTTPClientController's layout, so names must match those given to
// Ivar(...) in AddHTTPClasses.
template <typename T>
guestkit::GuestPtr<T> Ivar(CpuState* cpu, u32 self, std::string_view name) {
  return g_image().Ivar<T>(cpu, self, kHTTPClientController, name);
}
// Get and Set move 32-bit values, which here are always guest object pointers or 0.
u32 Get(CpuState* cpu, u32 self, std::string_view name) { return Ivar<u32>(cpu, self, name).Load(cpu); }
void Set(CpuState* cpu, u32 self, std::string_view name, u32 value) {
  Ivar<u32>(cpu, self, name).Store(cpu, value);
}
// Writes the guest ivar and the host mirror together. Guest code reading status and the engine
// calling getStatus then see the same value.
void SetStatus(CpuState* cpu, u32 self, int32_t status) {
  Ivar<int32_t>(cpu, self, "status").Store(cpu, status);
  Host(self).status = status;
}
// Only finds texts passed to AddConstantString.
u32 Constant(const char* text) { return g_image().ConstantStringAddress(text); }
u32 Class(const char* name) { return guestkit::ClassNamed(name); }

// Calls a C-library import by name (unbound: 0).
template <typename... Args>
u32 Import(CpuState* cpu, const char* name, const Args&... args) {
  return guest::device::CallImport(cpu, guestkit::FindImport(name), args...);
}

// A new string object for host text, made as compiled code makes one from C bytes.
u32 NewString(CpuState* cpu, std::string_view text) {
  // Reserves the text plus 8 bytes on the guest stack and adds a NUL, because
  // stringWithUTF8String: reads a C string. Text with an embedded NUL ends there. The buffer is
  // only needed until the call returns.
  guest::device::StackLocals locals(cpu, static_cast<u32>(text.size()) + 8);
  std::memcpy(cpu->mem + locals.at(0), text.data(), text.size());
  cpu->mem[locals.at(static_cast<u32>(text.size()))] = 0;
  return Send(cpu, Class("NSString"), "stringWithUTF8String:", locals.at(0));
}

// Gives an empty string both for a null object and for one ReadStringObject cannot read.
std::string TextOf(CpuState* cpu, u32 string) {
  if (string == 0) return {};
  return guestkit::ReadStringObject(cpu->mem, guestkit::GuestPtr<const void>(string)).value_or("");
}

u32 FileManager(CpuState* cpu) { return Send(cpu, Class("NSFileManager"), "defaultManager"); }

// The controller's diagnostics, at debug level: they come from the transfer's calls at any
// moment of the frame, and the game's own lines must stay whole.
void Log(const std::string& text) { spdlog::debug("[guest] {}", text); }

// Closes and forgets the temporary file's handle; removes the file when asked.
void DropTemporary(CpuState* cpu, u32 self, bool remove) {
  // The handle is cleared after closing, so a later DropTemporary (from reset or dealloc) does not
  // close it again.
  if (const u32 handle = Get(cpu, self, "tempHandle")) {
    Send<void>(cpu, handle, "closeFile");
    Set(cpu, self, "tempHandle", 0);
  }
  // tempFilename itself is left set even when the file is kept, because DidFinishLoading reads it
  // after closing the handle. The removal's error is not asked for (0).
  const u32 temp = Get(cpu, self, "tempFilename");
  if (remove && temp != 0) Send(cpu, FileManager(cpu), "removeItemAtPath:error:", temp, 0u);
}

// ---- Methods --------------------------------------------------------------------------------

u32 Init(u32 self, u32 /*cmd*/) { return self; }

// Closes the handle but leaves any temporary file on disk, then frees the host state for this
// address.
void Dealloc(GuestCall& call, u32 self, u32 /*cmd*/) {
  DropTemporary(call.cpu, self, false);
  guestkit::ReleaseInstanceState(self);
}

// Status becomes 1 before the connection is made, so the refusal path below can overwrite it with
// 3. receivedData gets a fresh empty buffer, so bytes from an earlier request never carry over.
void StartInMemory(GuestCall& call, u32 self, u32 request, int32_t type) {
  CpuState* cpu = call.cpu;
  SetStatus(cpu, self, 1);
  Ivar<int32_t>(cpu, self, "requestType").Store(cpu, type);
  const u32 connection =
      Send(cpu, Class("NSURLConnection"), "connectionWithRequest:delegate:", request, self);
  if (connection == 0) {
    SetStatus(cpu, self, 3);  // nothing will ever answer
    return;
  }
  // Kept so that a stop can cancel it.
  Set(cpu, self, "urlConnection", connection);
  Set(cpu, self, "receivedData", Send(cpu, Class("NSMutableData"), "data"));
}
void Post(GuestCall& call, u32 self, u32 /*cmd*/, u32 request) {
  StartInMemory(call, self, request, kPost);
}
void GetRequest(GuestCall& call, u32 self, u32 /*cmd*/, u32 request) {
  StartInMemory(call, self, request, kGet);
}

// find_last_of gives npos when there is no '/', and npos + 1 wraps to 0, so a bare name is kept
// whole; "/sandbox/Documents/pack.zip" becomes "pack.zip". The temporary directory comes through
// the C import, and is empty text if that import is unbound.
void DownloadTo(GuestCall& call, u32 self, u32 /*cmd*/, u32 request, u32 target) {
  CpuState* cpu = call.cpu;
  SetStatus(cpu, self, 1);
  Ivar<int32_t>(cpu, self, "requestType").Store(cpu, kDownload);
  std::string name = TextOf(cpu, target);
  name = name.substr(name.find_last_of('/') + 1);
  const std::string tempDir = TextOf(cpu, Import(cpu, "NSTemporaryDirectory"));
  const std::string temp = tempDir + "/" + name + "." + std::to_string(self) + "." +
                           std::to_string(g_tempSerial.fetch_add(1) + 1) + kDownloadingSuffix;
  // The path string is stored before any file work so that DropTemporary and DidFinishLoading can
  // find it.
  const u32 tempPath = NewString(cpu, temp);
  Set(cpu, self, "tempFilename", tempPath);
  Set(cpu, self, "targetFilename", target);
  const u32 manager = FileManager(cpu);
  // Makes sure the directory exists, deletes any leftover file of the same name, then creates an
  // empty file, because fileHandleForWritingAtPath: returns nil for a path that does not exist.
  Send(cpu, manager, "createDirectoryAtPath:withIntermediateDirectories:attributes:error:",
       NewString(cpu, tempDir), true, 0u, 0u);
  Send(cpu, manager, "removeItemAtPath:error:", tempPath, 0u);
  Send(cpu, manager, "createFileAtPath:contents:attributes:", tempPath, 0u, 0u);
  const u32 handle = Send(cpu, Class("NSFileHandle"), "fileHandleForWritingAtPath:", tempPath);
  // No handle means nothing can be written, so the download fails before any connection exists.
  if (handle == 0) {
    SetStatus(cpu, self, 3);
    return;
  }
  Set(cpu, self, "tempHandle", handle);
  const u32 connection =
      Send(cpu, Class("NSURLConnection"), "connectionWithRequest:delegate:", request, self);
  // The empty temporary file is removed when the system refuses the connection.
  if (connection == 0) {
    DropTemporary(cpu, self, true);
    SetStatus(cpu, self, 3);
    return;
  }
  Set(cpu, self, "urlConnection", connection);
  Log(kLogStarted);
}

void DidReceiveResponse(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*connection*/, u32 response) {
  CpuState* cpu = call.cpu;
  if (Host(self).stopped) return;
  Log(std::string("connection:didReceiveResponse:") + TextOf(cpu, Send(cpu, response, "description")));
  // Kept for DidFinishLoading's 2xx test; the value from the last response is the one used.
  Host(self).httpStatus = Send<int32_t>(cpu, response, "statusCode");
  // Only the body after the last response counts.
  if (const u32 data = Get(cpu, self, "receivedData")) Send<void>(cpu, data, "setLength:", 0u);
  // bytesWritten counts only bytes written since this response and is compared with the file
  // offset at the end.
  Host(self).bytesWritten = 0;
}

void DidReceiveData(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*connection*/, u32 data) {
  CpuState* cpu = call.cpu;
  if (Host(self).stopped) return;
  Log(kLogData);
  // writeData:'s outcome is not checked here. The byte count added below is what DidFinishLoading
  // compares with the file's offset to detect a short write.
  if (Ivar<int32_t>(cpu, self, "requestType").Load(cpu) == kDownload) {
    if (const u32 handle = Get(cpu, self, "tempHandle")) {
      Send<void>(cpu, handle, "writeData:", data);
      Host(self).bytesWritten += Send(cpu, data, "length");
    }
  } else if (const u32 received = Get(cpu, self, "receivedData")) {
    Send<void>(cpu, received, "appendData:", data);
  }
}

// urlConnection is cleared first, so a later reset does not cancel a finished connection. accepted
// is the 2xx test: 204 passes, 304 and 404 do not.
void DidFinishLoading(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*connection*/) {
  CpuState* cpu = call.cpu;
  ControllerHost& host = Host(self);
  if (host.stopped) return;
  Log(kLogFinished);
  Set(cpu, self, "urlConnection", 0);
  const bool accepted = host.httpStatus >= 200 && host.httpStatus < 300;
  const int32_t type = Ivar<int32_t>(cpu, self, "requestType").Load(cpu);
  if (type == kDownload) {
    const u32 handle = Get(cpu, self, "tempHandle");
    // Every byte received must be in the file.
    const bool complete =
        handle != 0 && Send<uint64_t>(cpu, handle, "offsetInFile") == host.bytesWritten;
    // The handle is closed before the move, so the file is complete on disk when it takes the
    // target's name.
    DropTemporary(cpu, self, false);
    const u32 manager = FileManager(cpu);
    const u32 temp = Get(cpu, self, "tempFilename");
    const u32 target = Get(cpu, self, "targetFilename");
    bool placed = false;
    if (accepted && complete && Send<bool>(cpu, manager, "fileExistsAtPath:", temp)) {
      // The old target is deleted first because moveItemAtPath:toPath:error: does not overwrite an
      // existing file. If the move then fails, the old target is already gone.
      Send(cpu, manager, "removeItemAtPath:error:", target, 0u);
      placed = Send<bool>(cpu, manager, "moveItemAtPath:toPath:error:", temp, target, 0u);
    }
    // Any unplaced download removes its temporary file. The log line quotes the HTTP status even
    // when the write or the move was what failed.
    if (!placed) {
      Send(cpu, manager, "removeItemAtPath:error:", temp, 0u);
      Log("download of " + host.url + " failed (HTTP status " + std::to_string(host.httpStatus) +
          ")");
    }
    SetStatus(cpu, self, placed ? 2 : 3);
    return;
  }
  if (!accepted) {
    Log("request to " + host.url + " answered HTTP status " + std::to_string(host.httpStatus));
    SetStatus(cpu, self, 3);
    return;
  }
  // Status becomes 2 before the listener is called, so a listener that polls getStatus already
  // sees the result.
  SetStatus(cpu, self, 2);
  const u32 data = Get(cpu, self, "receivedData");
  if (host.listener != nullptr) {
    // The guest bytes pointer becomes a host pointer into cpu->mem. Without data, the listener
    // gets a null pointer and length 0. Each listener call matches its request type, so only one
    // of them fires.
    const u32 bytes = data != 0 ? Send(cpu, data, "bytes") : 0u;
    const int32_t length = data != 0 ? Send<int32_t>(cpu, data, "length") : 0;
    const uint8_t* begin = bytes != 0 ? cpu->mem + bytes : nullptr;
    if (type == kPost) host.listener->postFinished(begin, length);
    if (type == kGet) host.listener->getFinished(begin, length);
  }
}

// Clears the connection and buffer so reset and the accessors see nothing running. For a download,
// the partial temporary file is closed and deleted.
void DidFail(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*connection*/, u32 error) {
  CpuState* cpu = call.cpu;
  if (Host(self).stopped) return;
  Set(cpu, self, "urlConnection", 0);
  Set(cpu, self, "receivedData", 0);
  if (Ivar<int32_t>(cpu, self, "requestType").Load(cpu) == kDownload) DropTemporary(cpu, self, true);
  Log(std::string("Connection failed! Error - ") + TextOf(cpu, Send(cpu, error, "localizedDescription")) +
      " " + Host(self).url);
  SetStatus(cpu, self, 3);
}

// Reads the guest ivar, not the host mirror.
int32_t Status(GuestCall& call, u32 self, u32 /*cmd*/) {
  return Ivar<int32_t>(call.cpu, self, "status").Load(call.cpu);
}
// Goes through SetStatus so the host mirror follows a status that guest code sets.
void SetStatusMethod(GuestCall& call, u32 self, u32 /*cmd*/, int32_t status) {
  SetStatus(call.cpu, self, status);
}
u32 HttpClient(GuestCall& call, u32 self, u32 /*cmd*/) { return Get(call.cpu, self, "httpClient"); }
void SetHttpClient(GuestCall& call, u32 self, u32 /*cmd*/, u32 client) {
  Set(call.cpu, self, "httpClient", client);
}
u32 ReceivedData(GuestCall& call, u32 self, u32 /*cmd*/) {
  return Get(call.cpu, self, "receivedData");
}
void SetReceivedData(GuestCall& call, u32 self, u32 /*cmd*/, u32 data) {
  Set(call.cpu, self, "receivedData", data);
}

}  // namespace

// Defined in track_push.cpp; AddHTTPClasses registers that class with the same image getter.
void AddTrackPush(guestkit::ImageBuilder& b, const guestkit::BuiltImage& (*image)());

// Ivars sit at offsets 4 to 32 in 4-byte steps, leaving offset 0 for the object header; 36 is the
// last offset plus 4. The delegate selectors must be spelled exactly as NSURLConnection sends
// them.
void AddHTTPClasses(guestkit::ImageBuilder& b, const guestkit::BuiltImage& (*image)()) {
  g_image = image;
  b.AddClass(kHTTPClientController, guestkit::ClassRef::Import("NSObject"))
      .Ivar("requestType", 4)
      .Ivar("urlConnection", 8)
      .Ivar("targetFilename", 12)
      .Ivar("tempFilename", 16)
      .Ivar("tempHandle", 20)
      .Ivar("httpClient", 24)
      .Ivar("status", 28)
      .Ivar("receivedData", 32)
      .InstanceSize(36)
      .InstanceMethod("init", GuestFunction<&Init>)
      .InstanceMethod("dealloc", GuestFunction<&Dealloc>)
      .InstanceMethod("post:", GuestFunction<&Post>)
      .InstanceMethod("get:", GuestFunction<&GetRequest>)
      .InstanceMethod("download:to:", GuestFunction<&DownloadTo>)
      .InstanceMethod("connection:didReceiveResponse:", GuestFunction<&DidReceiveResponse>)
      .InstanceMethod("connection:didReceiveData:", GuestFunction<&DidReceiveData>)
      .InstanceMethod("connectionDidFinishLoading:", GuestFunction<&DidFinishLoading>)
      .InstanceMethod("connection:didFailWithError:", GuestFunction<&DidFail>)
      .InstanceMethod("status", GuestFunction<&Status>)
      .InstanceMethod("setStatus:", GuestFunction<&SetStatusMethod>)
      .InstanceMethod("httpClient", GuestFunction<&HttpClient>)
      .InstanceMethod("setHttpClient:", GuestFunction<&SetHttpClient>)
      .InstanceMethod("receivedData", GuestFunction<&ReceivedData>)
      .InstanceMethod("setReceivedData:", GuestFunction<&SetReceivedData>);
  b.AddConstantString(kPostMethod);
  AddTrackPush(b, image);
}

// ---- The engine's client --------------------------------------------------------------------

std::string GuestPathOf(const std::filesystem::path& sandboxRoot, const std::string& hostPath) {
  if (hostPath.empty()) return {};
  // Both paths are normalised lexically, with no symlinks resolved. For example, root "/data/app"
  // with "/data/app/Documents/x.bin" gives "/sandbox/Documents/x.bin", while "/data/other" gives
  // "../other" and is rejected as empty.
  const std::filesystem::path root = sandboxRoot.lexically_normal();
  const std::filesystem::path relative =
      std::filesystem::path(hostPath).lexically_normal().lexically_relative(root);
  if (relative.empty() || *relative.begin() == ".." || relative.is_absolute()) return {};
  return "/sandbox/" + relative.generic_string();
}

GuestHTTPClient::GuestHTTPClient(std::filesystem::path sandboxRoot)
    : m_sandboxRoot(std::move(sandboxRoot)) {}

// Destroying the client stops its request the same way a new request does.
GuestHTTPClient::~GuestHTTPClient() { reset(); }

// Returns 0 when the class was never registered or alloc/init gave nil; the callers then report
// FAILED.
u32 GuestHTTPClient::newController(CpuState* cpu) {
  const u32 cls = g_image != nullptr ? g_image().ClassAddress(kHTTPClientController) : 0;
  if (cls == 0) return 0;
  const u32 controller = Send(cpu, Send(cpu, cls, "alloc"), "init");
  if (controller != 0) Host(controller) = ControllerHost{};
  return controller;
}

void GuestHTTPClient::downloadFile(const std::string& url, const std::string& file) {
  // Each request begins with reset, so a client drives at most one controller. m_status holds
  // FAILED only while no controller exists, and getStatus falls back to it.
  reset();
  CpuState* cpu = GameThreadCpu();
  const std::string target = GuestPathOf(m_sandboxRoot, file);
  if (cpu == nullptr || target.empty()) {
    spdlog::warn("[guest] download of {} into {} cannot start{}", url, file,
                 cpu == nullptr ? " off the game's thread" : ": outside the sandbox");
    m_status = FAILED;
    return;
  }
  m_controller = newController(cpu);
  if (m_controller == 0) {
    m_status = FAILED;
    return;
  }
  Host(m_controller).url = url;
  const u32 nsurl = Send(cpu, Class("NSURL"), "URLWithString:", NewString(cpu, url));
  const u32 request = Send(cpu, Class("NSMutableURLRequest"), "requestWithURL:", nsurl);
  Send<void>(cpu, m_controller, "download:to:", request, NewString(cpu, target));
}

void GuestHTTPClient::post(const std::string& url, const std::vector<uint8_t>& body,
                           ostrel::HTTPClientListener* listener) {
  reset();
  CpuState* cpu = GameThreadCpu();
  // 4u << 20 is 4 194 304 bytes; a larger body fails without creating a controller.
  if (cpu == nullptr || body.size() > kMaxPostBody) {
    spdlog::warn("[guest] POST to {} cannot start", url);
    m_status = FAILED;
    return;
  }
  m_controller = newController(cpu);
  if (m_controller == 0) {
    m_status = FAILED;
    return;
  }
  Host(m_controller).url = url;
  Host(m_controller).listener = listener;
  // The body is copied into guest heap memory, because dataWithBytes:length: copies its bytes into
  // the new NSData and the buffer can then be freed. An empty body gives buffer 0 and length 0.
  const u32 buffer = body.empty() ? 0u : Import(cpu, "malloc", static_cast<u32>(body.size()));
  if (buffer != 0) std::memcpy(cpu->mem + buffer, body.data(), body.size());
  const u32 data = Send(cpu, Class("NSData"), "dataWithBytes:length:", buffer,
                        buffer != 0 ? static_cast<u32>(body.size()) : 0u);
  if (buffer != 0) Import(cpu, "free", buffer);
  const u32 nsurl = Send(cpu, Class("NSURL"), "URLWithString:", NewString(cpu, url));
  const u32 request = Send(cpu, Class("NSMutableURLRequest"), "requestWithURL:", nsurl);
  Send<void>(cpu, request, "setHTTPMethod:", Constant(kPostMethod));
  Send<void>(cpu, request, "setHTTPBody:", data);
  Send<void>(cpu, m_controller, "post:", request);
}

void GuestHTTPClient::get(const std::string& url, ostrel::HTTPClientListener* listener) {
  reset();
  CpuState* cpu = GameThreadCpu();
  // The controller is created inside the condition, so a missing CPU and a failed creation end the
  // same way.
  if (cpu == nullptr || (m_controller = newController(cpu)) == 0) {
    m_status = FAILED;
    return;
  }
  Host(m_controller).url = url;
  Host(m_controller).listener = listener;
  const u32 nsurl = Send(cpu, Class("NSURL"), "URLWithString:", NewString(cpu, url));
  Send<void>(cpu, m_controller, "get:",
             Send(cpu, Class("NSMutableURLRequest"), "requestWithURL:", nsurl));
}

// While a controller exists, its host mirror answers, which works off the game's thread too.
// Otherwise m_status answers: IDLE after reset, or FAILED when a request could not start.
int32_t GuestHTTPClient::getStatus() {
  return m_controller != 0 ? Host(m_controller).status : m_status;
}

// stopped is set before anything else, so any delegate call arriving later returns at once. The
// listener is cleared so it is never called after reset.
void GuestHTTPClient::reset() {
  m_status = IDLE;
  const u32 controller = std::exchange(m_controller, 0);
  if (controller == 0) return;
  ControllerHost& host = Host(controller);
  host.stopped = true;
  host.status = IDLE;
  host.listener = nullptr;
  CpuState* cpu = GameThreadCpu();
  // Off the game's thread the connection runs on, and its late calls are ignored.
  if (cpu == nullptr) return;
  // The guest ivar is set to IDLE too, so guest code reading status agrees with the host mirror.
  Ivar<int32_t>(cpu, controller, "status").Store(cpu, IDLE);
  if (const u32 connection = Get(cpu, controller, "urlConnection")) {
    Send<void>(cpu, connection, "cancel");
    Set(cpu, controller, "urlConnection", 0);
  }
  // A download's unfinished temporary file is closed and deleted.
  if (Ivar<int32_t>(cpu, controller, "requestType").Load(cpu) == kDownload)
    DropTemporary(cpu, controller, true);
  // The client's reference is released, then the host state for this address is freed.
  Send<void>(cpu, controller, "release");
  guestkit::ReleaseInstanceState(controller);
}

}  // namespace guest::http
