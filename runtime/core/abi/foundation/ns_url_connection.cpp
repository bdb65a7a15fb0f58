// URL loading that performs real requests: NSURL holds its text, NSURLRequest and
// NSMutableURLRequest keep URL, method, body, headers and time-out, and NSURLConnection runs
// the request on the transfer service (url_transfer.h). Its delegate hears, on the emulator
// thread, `connection:didReceiveResponse:` (an NSHTTPURLResponse), `connection:didReceiveData:`
// (an NSData per block), then `connectionDidFinishLoading:` or `connection:didFailWithError:`
// (an NSError), each sent only when the delegate implements it. The transfer thread queues each
// event on the connection and posts one call of the delivery thunk per event, which the frame
// loop's drain runs: the run loop of the thread that made the connection, as the guest expects.
// `cancel` stops the transfer and drops what is still queued.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/core/abi/foundation/url_loading.h"
#include "runtime/core/abi/framework_state.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/core/runtime/log.h"
#include "runtime/core/runtime/pending_calls.h"

namespace emu2 {

namespace {

using u32 = uint32_t;
// The thunk key of the delivery function (distinct from every other thunk key).
constexpr u32 kDeliveryThunkKey = 0x55524C31;  // "URL1"
// The code of every NSError that NewError makes, whatever failure text the transfer reported.
constexpr int32_t kURLErrorUnknown = -1;

// Copies the string object's text into a std::string. The result is empty when StringArgumentText
// yields nothing.
std::string TextOf(Emulator& emulator, u32 string) {
  return std::string(StringArgumentText(emulator.mem(), string).value_or(std::string_view()));
}

// ---- NSURL ----------------------------------------------------------------------------------

struct URLParts {
  // Views into the text given to Split. They are valid only as long as that text lives.
  std::string_view scheme, host, path;
};

URLParts Split(std::string_view text) {
  URLParts parts;
  // This is the first "://" anywhere in the text, even one inside a query.
  const size_t colon = text.find("://");
  if (colon == std::string_view::npos) {
    parts.path = text.substr(0, text.find_first_of("?#"));
    return parts;
  }
  parts.scheme = text.substr(0, colon);
  std::string_view rest = text.substr(colon + 3);
  // When none of "/?#" follows, the whole rest is the authority and the path stays empty.
  const size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // Anything up to the last '@' is treated as user information and dropped.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    // close - 1 is the length between the brackets. Without a ']', close is npos and substr(1,
    // npos) keeps everything after '['.
    parts.host = authority.substr(1, close == std::string_view::npos ? close : close - 1);
  } else {
    // The port is cut at the first ':'; with no ':', find gives npos and the whole authority is
    // the host.
    parts.host = authority.substr(0, authority.find(':'));
  }
  if (end != std::string_view::npos && rest[end] == '/') {
    const std::string_view tail = rest.substr(end);
    parts.path = tail.substr(0, tail.find_first_of("?#"));
  }
  return parts;
}

// A nil string gives nil. Any other text is kept exactly as given, with no check that it parses.
u32 URLWithString(Emulator& emulator, u32, u32, u32 string) {
  if (string == 0) return 0;
  return NewGuestURL(emulator, TextOf(emulator, string));
}
u32 URLWithStringRelative(Emulator& emulator, u32, u32, u32 string, u32 base) {
  if (string == 0) return 0;
  const std::string text = TextOf(emulator, string);
  if (base == 0 || text.find("://") != std::string::npos) return NewGuestURL(emulator, text);
  std::string joined = URLText(emulator, base);
  if (!text.empty() && text.front() == '/') {
    const URLParts parts = Split(joined);
    joined = std::string(parts.scheme) + "://" + std::string(parts.host);
  } else {
    // For a base with no '/', rfind's npos + 1 wraps to 0, so the base contributes nothing.
    joined = joined.substr(0, joined.rfind('/') + 1);
  }
  return NewGuestURL(emulator, joined + text);
}
// The path is prefixed as it stands, with no escaping, and a relative path stays relative.
u32 FileURLWithPath(Emulator& emulator, u32, u32, u32 path) {
  if (path == 0) return 0;
  return NewGuestURL(emulator, "file://" + TextOf(emulator, path));
}
// A nil string returns 0 without writing the URL slot. Otherwise the slot gets a new string
// object.
u32 InitURLWithString(Emulator& emulator, u32 self, u32, u32 string) {
  if (string == 0) return 0;
  StoreU32(emulator.mem(), self + kURLStringOffset,
           NewGuestString(emulator, TextOf(emulator, string)));
  return self;
}
u32 InitFileURLWithPath(Emulator& emulator, u32 self, u32, u32 path) {
  if (path == 0) return 0;
  StoreU32(emulator.mem(), self + kURLStringOffset,
           NewGuestString(emulator, "file://" + TextOf(emulator, path)));
  return self;
}
// Returns the stored string object itself; the table also uses this for description.
u32 AbsoluteString(Emulator& emulator, u32 self, u32) {
  return LoadU32(emulator.mem(), self + kURLStringOffset);
}
// One instance per URLParts member lets path, host and scheme share this body. The local text
// keeps Split's views valid while NewGuestString reads them.
template <std::string_view URLParts::*kPart>
u32 URLPart(Emulator& emulator, u32 self, u32) {
  const std::string text = URLText(emulator, self);
  return NewGuestString(emulator, Split(text).*kPart);
}

// ---- NSURLRequest, NSMutableURLRequest -------------------------------------------------------

URLLoadingState& State(Emulator& emulator) { return URLLoadingStateOf(emulator); }

// Runs f on the request's record under the loading state's mutex and passes f's result back.
// operator[] makes an empty record for an address not yet seen, so setters work on a request that
// was never initialized. The setter lambdas return a value (for example "r.method = text, 0") only
// to satisfy this.
template <typename F>
auto WithRequest(Emulator& emulator, u32 request, F&& f) {
  URLLoadingState& state = State(emulator);
  std::lock_guard lock(state.mutex);
  return f(state.requests[request]);
}

// The instance is of the receiving class, so NSMutableURLRequest gets a mutable request. The
// record is reset. A timeout that is not positive leaves the record's default.
u32 NewRequest(Emulator& emulator, u32 cls, u32 url, double timeout) {
  const u32 request = AllocInstanceOf(emulator, cls);
  if (request == 0) return 0;
  const std::string text = URLText(emulator, url);
  WithRequest(emulator, request, [&](URLRequestRecord& record) {
    record = URLRequestRecord{};
    record.url = text;
    if (timeout > 0) record.timeout_seconds = timeout;
    return 0;
  });
  return request;
}

// The cache policy arguments of these methods are ignored.
u32 RequestWithURL(Emulator& emulator, u32 self, u32, u32 url) {
  return NewRequest(emulator, self, url, 0);
}
u32 RequestWithURLPolicy(Emulator& emulator, u32 self, u32, u32 url, u32, double timeout) {
  return NewRequest(emulator, self, url, timeout);
}
// Replacing the whole record drops any method, body, headers or timeout set earlier at this
// address.
u32 InitRequestWithURL(Emulator& emulator, u32 self, u32, u32 url) {
  const std::string text = URLText(emulator, url);
  WithRequest(emulator, self, [&](URLRequestRecord& record) {
    record = URLRequestRecord{};
    record.url = text;
    return 0;
  });
  return self;
}
// Takes the state lock twice: once to reset the record, once to set a positive timeout.
u32 InitRequestWithURLPolicy(Emulator& emulator, u32 self, u32 cmd, u32 url, u32, double timeout) {
  InitRequestWithURL(emulator, self, cmd, url);
  if (timeout > 0)
    WithRequest(emulator, self, [&](URLRequestRecord& r) { return r.timeout_seconds = timeout; });
  return self;
}
void SetHTTPMethod(Emulator& emulator, u32 self, u32, u32 method) {
  const std::string text = TextOf(emulator, method);
  WithRequest(emulator, self, [&](URLRequestRecord& r) { return r.method = text, 0; });
}
// The bytes are read out of the data object before the lock is taken, then moved into the record.
void SetHTTPBody(Emulator& emulator, u32 self, u32, u32 data) {
  std::vector<uint8_t> bytes = DataBytes(emulator, data);
  WithRequest(emulator, self, [&](URLRequestRecord& r) { return r.body = std::move(bytes), 0; });
}
// Set removes every header whose name matches exactly (case matters) before appending; add only
// appends. With [("A","1"),("A","2")], setting A to 3 leaves [("A","3")], while adding A=3 gives
// three entries. A nil value under set just removes the field. An empty name is ignored.
void SetHeader(Emulator& emulator, u32 self, u32, u32 value, u32 field, bool add) {
  const std::string name = TextOf(emulator, field);
  const std::string text = TextOf(emulator, value);
  if (name.empty()) return;
  WithRequest(emulator, self, [&](URLRequestRecord& r) {
    if (!add) std::erase_if(r.headers, [&](const auto& h) { return h.first == name; });
    if (value != 0) r.headers.emplace_back(name, text);
    return 0;
  });
}
void SetValueForHeader(Emulator& emulator, u32 self, u32 cmd, u32 value, u32 field) {
  SetHeader(emulator, self, cmd, value, field, false);
}
void AddValueForHeader(Emulator& emulator, u32 self, u32 cmd, u32 value, u32 field) {
  SetHeader(emulator, self, cmd, value, field, true);
}
// Unlike the init paths, the value is stored even when it is zero or negative.
void SetTimeoutInterval(Emulator& emulator, u32 self, u32, double seconds) {
  WithRequest(emulator, self, [&](URLRequestRecord& r) { return r.timeout_seconds = seconds; });
}
void SetRequestURL(Emulator& emulator, u32 self, u32, u32 url) {
  const std::string text = URLText(emulator, url);
  WithRequest(emulator, self, [&](URLRequestRecord& r) { return r.url = text, 0; });
}
// Each call makes a new NSURL; an empty URL text gives nil.
u32 RequestURL(Emulator& emulator, u32 self, u32) {
  const std::string text = WithRequest(emulator, self, [](URLRequestRecord& r) { return r.url; });
  return text.empty() ? 0 : NewGuestURL(emulator, text);
}
u32 RequestMethod(Emulator& emulator, u32 self, u32) {
  const std::string text = WithRequest(emulator, self, [](URLRequestRecord& r) { return r.method; });
  return NewGuestString(emulator, text);
}
// An empty body gives nil, and so does a missing NSData class.
u32 RequestBody(Emulator& emulator, u32 self, u32) {
  const std::vector<uint8_t> bytes =
      WithRequest(emulator, self, [](URLRequestRecord& r) { return r.body; });
  if (bytes.empty()) return 0;
  const std::optional<u32> cls = emulator.objc_runtime().FindClassByName("NSData");
  return cls ? NewGuestData(emulator, *cls, bytes.data(), static_cast<u32>(bytes.size())) : 0;
}

// ---- NSURLConnection ------------------------------------------------------------------------

std::shared_ptr<URLConnectionRecord> FindConnection(Emulator& emulator, u32 connection) {
  // Returns a shared owner, so the record stays usable after Cancel or PrepareDelivery erase it
  // from the map.
  URLLoadingState& state = State(emulator);
  std::lock_guard lock(state.mutex);
  auto it = state.connections.find(connection);
  return it == state.connections.end() ? nullptr : it->second;
}

// Starts the connection's transfer once; its events are queued on the record and one delivery
// call is posted for each.
void StartConnection(Emulator& emulator, u32 connection) {
  // The transfer service is made lazily on the first start, under the state mutex. The started and
  // cancelled flags are checked under the record's mutex, so a second start, or a start after
  // cancel, does nothing. The request is copied out so the transfer never reads the record.
  std::shared_ptr<URLConnectionRecord> record = FindConnection(emulator, connection);
  if (record == nullptr) return;
  URLLoadingState& state = State(emulator);
  UrlTransferService* service = nullptr;
  {
    std::lock_guard lock(state.mutex);
    if (state.transfers == nullptr) state.transfers = std::make_unique<UrlTransferService>();
    service = state.transfers.get();
  }
  UrlRequest request;
  {
    std::lock_guard lock(record->mutex);
    if (record->started || record->cancelled) return;
    record->started = true;
    request.url = record->request.url;
    request.method = record->request.method;
    request.body = record->request.body;
    request.headers = record->request.headers;
    request.timeout_seconds = record->request.timeout_seconds;
  }
  const u32 thunk = emulator.thunks().AddressOf(kDeliveryThunkKey);
  // The callback runs on the transfer thread and holds only a weak pointer. Once every owner has
  // dropped the record, later events are discarded instead of keeping it alive.
  std::weak_ptr<URLConnectionRecord> weak = record;
  const uint64_t id = service->Start(std::move(request), [&emulator, weak, connection, thunk](
                                                             UrlEvent event) {
    std::shared_ptr<URLConnectionRecord> target = weak.lock();
    if (target == nullptr) return;
    {
      std::lock_guard lock(target->mutex);
      // This check shares a mutex with Cancel's clearing, so an event arriving after cancel is
      // neither queued nor posted.
      if (target->cancelled) return;
      target->events.push_back(std::move(event));
    }
    // Each posted call carries only the connection. The thunk pops the front of the queue, not a
    // particular event, so there is one call for each queued event.
    const u32 args[1] = {connection};
    PostGuestCall(emulator, thunk, args, 1, "NSURLConnection-delegate");
  });
  // The transfer id is recorded after Start returns, under the record mutex; Cancel reads it
  // there.
  std::lock_guard lock(record->mutex);
  record->transfer = id;
}

// A new connection object for the request and delegate; 0 for a request without a URL that the
// transfer service can take (an http or https URL).
u32 MakeConnection(Emulator& emulator, u32 connection, u32 request, u32 delegate) {
  // A connection of 0 also covers a failed alloc in ConnectionWithRequest. The request record is
  // copied, so later changes to the NSURLRequest do not reach this connection. A second init at
  // the same address replaces its map entry.
  if (connection == 0 || request == 0) return 0;
  URLLoadingState& state = State(emulator);
  auto record = std::make_shared<URLConnectionRecord>();
  {
    std::lock_guard lock(state.mutex);
    auto it = state.requests.find(request);
    if (it == state.requests.end()) return 0;
    const std::string_view scheme = Split(it->second.url).scheme;
    if (scheme != "http" && scheme != "https") return 0;
    record->request = it->second;
    record->delegate = delegate;
    state.connections[connection] = record;
  }
  return connection;
}

u32 ConnectionWithRequest(Emulator& emulator, u32 self, u32, u32 request, u32 delegate) {
  const u32 connection = MakeConnection(emulator, AllocInstanceOf(emulator, self), request, delegate);
  if (connection != 0) StartConnection(emulator, connection);
  return connection;
}
u32 InitWithRequest(Emulator& emulator, u32 self, u32, u32 request, u32 delegate) {
  const u32 connection = MakeConnection(emulator, self, request, delegate);
  if (connection != 0) StartConnection(emulator, connection);
  return connection;
}
// With now false, the transfer waits for start.
u32 InitWithRequestStart(Emulator& emulator, u32 self, u32, u32 request, u32 delegate, bool now) {
  const u32 connection = MakeConnection(emulator, self, request, delegate);
  if (connection != 0 && now) StartConnection(emulator, connection);
  return connection;
}
void Start(Emulator& emulator, u32 self, u32) { StartConnection(emulator, self); }

// First marks the record cancelled and clears its queue, so delivery calls already posted find
// nothing. Then it erases the map entry, and finally cancels the transfer outside both locks. A
// transfer id of 0 means no id was ever stored.
void Cancel(Emulator& emulator, u32 self, u32) {
  std::shared_ptr<URLConnectionRecord> record = FindConnection(emulator, self);
  if (record == nullptr) return;
  uint64_t transfer = 0;
  {
    std::lock_guard lock(record->mutex);
    record->cancelled = true;
    record->events.clear();
    transfer = record->transfer;
  }
  URLLoadingState& state = State(emulator);
  UrlTransferService* service = nullptr;
  {
    std::lock_guard lock(state.mutex);
    state.connections.erase(self);
    service = state.transfers.get();
  }
  if (service != nullptr && transfer != 0) service->Cancel(transfer);
}

// ---- Responses and errors -------------------------------------------------------------------

u32 NewObjectOf(Emulator& emulator, std::string_view class_name) {
  // Gives nil when the class is not registered or alloc fails.
  const std::optional<u32> cls = emulator.objc_runtime().FindClassByName(class_name);
  return cls ? AllocInstanceOf(emulator, *cls) : 0;
}

// Keys the status and URL by the response object's address; StatusCode, ResponseURL and
// ResponseDescription read them back.
u32 NewResponse(Emulator& emulator, int32_t status, const std::string& url) {
  const u32 response = NewObjectOf(emulator, "NSHTTPURLResponse");
  if (response == 0) return 0;
  URLLoadingState& state = State(emulator);
  std::lock_guard lock(state.mutex);
  state.responses[response] = URLResponseRecord{status, url};
  return response;
}

// Records the failure text and URL for LocalizedDescription and UserInfo; the code is always
// kURLErrorUnknown.
u32 NewError(Emulator& emulator, const std::string& description, const std::string& url) {
  const u32 error = NewObjectOf(emulator, "NSError");
  if (error == 0) return 0;
  URLLoadingState& state = State(emulator);
  std::lock_guard lock(state.mutex);
  state.errors[error] = URLErrorRecord{kURLErrorUnknown, description, url};
  return error;
}

// An address without an entry gives a default-constructed record.
URLResponseRecord ResponseOf(Emulator& emulator, u32 response) {
  URLLoadingState& state = State(emulator);
  std::lock_guard lock(state.mutex);
  auto it = state.responses.find(response);
  return it == state.responses.end() ? URLResponseRecord{} : it->second;
}
URLErrorRecord ErrorOf(Emulator& emulator, u32 error) {
  URLLoadingState& state = State(emulator);
  std::lock_guard lock(state.mutex);
  auto it = state.errors.find(error);
  return it == state.errors.end() ? URLErrorRecord{} : it->second;
}

int32_t StatusCode(Emulator& emulator, u32 self, u32) { return ResponseOf(emulator, self).status; }
u32 ResponseURL(Emulator& emulator, u32 self, u32) {
  return NewGuestURL(emulator, ResponseOf(emulator, self).url);
}
// -1 reports an unknown content length for every response.
int64_t ExpectedContentLength(u32, u32) { return -1; }
u32 ResponseDescription(Emulator& emulator, u32 self, u32) {
  const URLResponseRecord record = ResponseOf(emulator, self);
  return NewGuestString(emulator, "<NSHTTPURLResponse> { URL: " + record.url +
                                      " } { status code: " + std::to_string(record.status) +
                                      " }");
}
// Always a new empty dictionary; the response's headers are not exposed.
u32 AllHeaderFields(Emulator& emulator, u32, u32) {
  return NewGuestDictionary(emulator, "NSDictionary");
}

int32_t ErrorCode(Emulator& emulator, u32 self, u32) { return ErrorOf(emulator, self).code; }
// Every error reports the same domain constant.
u32 ErrorDomain(Emulator& emulator, u32, u32) {
  return ConstantString(emulator, std::string_view("NSURLErrorDomain"));
}
u32 LocalizedDescription(Emulator& emulator, u32 self, u32) {
  return NewGuestString(emulator, ErrorOf(emulator, self).description);
}
// {NSErrorFailingURLStringKey: the URL}; the key is the runtime's constant string of that text.
u32 UserInfo(Emulator& emulator, u32 self, u32) {
  const URLErrorRecord record = ErrorOf(emulator, self);
  // CollectionsMutex is held while the dictionary is made and its store filled. If no store is
  // found, the dictionary comes back empty.
  std::lock_guard lock(CollectionsMutex(emulator));
  const u32 dictionary = NewGuestDictionary(emulator, "NSDictionary");
  if (DictionaryEntries* entries = FindDictionaryStore(emulator, dictionary)) {
    (*entries)[ConstantString(emulator, std::string_view("NSErrorFailingURLStringKey"))] =
        NewGuestString(emulator, record.failing_url);
  }
  return dictionary;
}

// ---- Delivery -------------------------------------------------------------------------------

// The delegate message of one event, made ready for sending: receiver, selector, the connection
// and the object argument (0 for the finishing message). No host object outlives this call, so
// the send that follows may halt.
struct Delivery {
  // The message's receiver: the connection's delegate, or 0 when the connection had none.
  u32 delegate = 0;
  // The interned selector, set only when the delegate has a guest implementation for it.
  u32 selector = 0;
  // The response, data or error object, made before the delegate is checked.
  u32 object = 0;
  // True only when a delegate, a guest implementation and an interned selector were all found.
  bool send = false;
};

// Pops one event under the record lock and builds its argument object. After a finishing or
// failing event, it erases the connection so later posted calls and cancel find nothing. The local
// shared owner keeps the record alive until return. An event the delegate cannot handle is still
// consumed.
Delivery PrepareDelivery(Emulator& emulator, u32 connection) {
  Delivery delivery;
  std::shared_ptr<URLConnectionRecord> record = FindConnection(emulator, connection);
  if (record == nullptr) return delivery;
  UrlEvent event;
  {
    std::lock_guard lock(record->mutex);
    // The queue can be empty after Cancel cleared it; a posted call then delivers nothing.
    if (record->cancelled || record->events.empty()) return delivery;
    event = std::move(record->events.front());
    record->events.pop_front();
    delivery.delegate = record->delegate;
  }
  std::string_view selector;
  switch (event.kind) {
    case UrlEvent::Kind::kResponse:
      selector = "connection:didReceiveResponse:";
      delivery.object = NewResponse(emulator, event.status, event.url);
      break;
    case UrlEvent::Kind::kData: {
      selector = "connection:didReceiveData:";
      const std::optional<u32> cls = emulator.objc_runtime().FindClassByName("NSData");
      delivery.object = cls ? NewGuestData(emulator, *cls, event.bytes.data(),
                                           static_cast<u32>(event.bytes.size()))
                            : 0;
      break;
    }
    case UrlEvent::Kind::kFinished:
      selector = "connectionDidFinishLoading:";
      break;
    case UrlEvent::Kind::kFailed:
      selector = "connection:didFailWithError:";
      delivery.object = NewError(emulator, event.error, event.url);
      break;
  }
  // Once the record leaves the map and this owner is gone, the transfer callback's weak lock
  // fails, so nothing more is queued.
  if (event.kind == UrlEvent::Kind::kFinished || event.kind == UrlEvent::Kind::kFailed) {
    URLLoadingState& state = State(emulator);
    std::lock_guard lock(state.mutex);
    state.connections.erase(connection);
  }
  // Only a guest implementation counts; a selector answered only by a host handler is not sent.
  if (delivery.delegate == 0 || !emulator.objc_runtime().FindGuestImp(delivery.delegate, selector))
    return delivery;
  delivery.selector = InternSelector(emulator, selector.data(), selector.size());
  delivery.send = delivery.selector != 0;
  return delivery;
}

// The delivery thunk: one queued event of the connection to its delegate.
void DeliverConnectionEvent(ImportCall& call, u32 connection) {
  // Preparation ends before the send, so no lock or shared owner is held across ObjcMsgSend. The
  // send passes delegate, selector, connection and object.
  const Delivery delivery = PrepareDelivery(call.emulator(), connection);
  if (!delivery.send) return;
  ObjcMsgSend(armv7re::Pack(delivery.delegate, delivery.selector),
              armv7re::Pack(connection, delivery.object), call.cpu);
}

// alloc is shared, and description returns the same string object as absoluteString.
constexpr HostMethodRow kURLMethods[] = {
    {"NSURL", kClass, "URLWithString:", HostMethod<&URLWithString>},
    {"NSURL", kClass, "URLWithString:relativeToURL:", HostMethod<&URLWithStringRelative>},
    {"NSURL", kClass, "fileURLWithPath:", HostMethod<&FileURLWithPath>},
    {"NSURL", kClass, "alloc", HostMethod<&AllocInstance>},
    {"NSURL", kInst, "initWithString:", HostMethod<&InitURLWithString>},
    {"NSURL", kInst, "initFileURLWithPath:", HostMethod<&InitFileURLWithPath>},
    {"NSURL", kInst, "absoluteString", HostMethod<&AbsoluteString>},
    {"NSURL", kInst, "description", HostMethod<&AbsoluteString>},
    {"NSURL", kInst, "path", HostMethod<&URLPart<&URLParts::path>>},
    {"NSURL", kInst, "host", HostMethod<&URLPart<&URLParts::host>>},
    {"NSURL", kInst, "scheme", HostMethod<&URLPart<&URLParts::scheme>>},
};

// These rows are registered for both NSURLRequest and NSMutableURLRequest, so the immutable class
// also answers the setters.
constexpr MethodEntry kRequestClassSelectors[] = {
    {"alloc", HostMethod<&AllocInstance>},
    {"requestWithURL:", HostMethod<&RequestWithURL>},
    {"requestWithURL:cachePolicy:timeoutInterval:", HostMethod<&RequestWithURLPolicy>},
};
constexpr MethodEntry kRequestInstanceSelectors[] = {
    {"initWithURL:", HostMethod<&InitRequestWithURL>},
    {"initWithURL:cachePolicy:timeoutInterval:", HostMethod<&InitRequestWithURLPolicy>},
    {"setHTTPMethod:", HostMethod<&SetHTTPMethod>},
    {"setHTTPBody:", HostMethod<&SetHTTPBody>},
    {"setValue:forHTTPHeaderField:", HostMethod<&SetValueForHeader>},
    {"addValue:forHTTPHeaderField:", HostMethod<&AddValueForHeader>},
    {"setTimeoutInterval:", HostMethod<&SetTimeoutInterval>},
    {"setURL:", HostMethod<&SetRequestURL>},
    {"URL", HostMethod<&RequestURL>},
    {"HTTPMethod", HostMethod<&RequestMethod>},
    {"HTTPBody", HostMethod<&RequestBody>},
};

constexpr HostMethodRow kConnectionMethods[] = {
    {"NSURLConnection", kClass, "alloc", HostMethod<&AllocInstance>},
    {"NSURLConnection", kClass,
     "connectionWithRequest:delegate:", HostMethod<&ConnectionWithRequest>},
    {"NSURLConnection", kInst, "initWithRequest:delegate:", HostMethod<&InitWithRequest>},
    {"NSURLConnection", kInst,
     "initWithRequest:delegate:startImmediately:", HostMethod<&InitWithRequestStart>},
    {"NSURLConnection", kInst, "start", HostMethod<&Start>},
    {"NSURLConnection", kInst, "cancel", HostMethod<&Cancel>},
    {"NSHTTPURLResponse", kInst, "statusCode", HostMethod<&StatusCode>},
    {"NSHTTPURLResponse", kInst, "URL", HostMethod<&ResponseURL>},
    {"NSHTTPURLResponse", kInst, "expectedContentLength", HostMethod<&ExpectedContentLength>},
    {"NSHTTPURLResponse", kInst, "allHeaderFields", HostMethod<&AllHeaderFields>},
    {"NSHTTPURLResponse", kInst, "description", HostMethod<&ResponseDescription>},
    {"NSError", kInst, "code", HostMethod<&ErrorCode>},
    {"NSError", kInst, "domain", HostMethod<&ErrorDomain>},
    {"NSError", kInst, "localizedDescription", HostMethod<&LocalizedDescription>},
    {"NSError", kInst, "description", HostMethod<&LocalizedDescription>},
    {"NSError", kInst, "userInfo", HostMethod<&UserInfo>},
};

}  // namespace

// Gives nil when the NSURL class is missing or alloc fails. Otherwise it stores a new string
// object in the URL slot.
uint32_t NewGuestURL(Emulator& emulator, std::string_view text) {
  const std::optional<u32> cls = emulator.objc_runtime().FindClassByName("NSURL");
  if (!cls) return 0;
  const u32 url = AllocInstanceOf(emulator, *cls);
  if (url == 0) return 0;
  StoreU32(emulator.mem(), url + kURLStringOffset, NewGuestString(emulator, text));
  return url;
}

// A nil URL gives empty text.
std::string URLText(Emulator& emulator, uint32_t url) {
  if (url == 0) return {};
  return TextOf(emulator, LoadU32(emulator.mem(), url + kURLStringOffset));
}

// Members are destroyed after this body runs, so resetting transfers here ends every transfer
// thread before the connection records are destroyed. Open file handles are closed here.
URLLoadingState::~URLLoadingState() {
  // Every transfer ends (and its sink goes quiet) before the records and files go.
  transfers.reset();
  for (auto& [address, handle] : file_handles) {
    if (handle.file != nullptr) std::fclose(handle.file);
  }
}

// The loading state is the url_loading member of the emulator's framework state.
URLLoadingState& URLLoadingStateOf(Emulator& emulator) { return StateOf(emulator).url_loading; }

void InstallURLConnectionDeliveryThunk(Emulator& emulator) {
  // A thunk address of 0 leaves the delivery function unregistered.
  const u32 thunk = emulator.thunks().Allocate(kDeliveryThunkKey);
  if (thunk != 0) armv7re::RegisterGuestFunction(thunk, HostImport<&DeliverConnectionEvent>);
}

uint32_t URLConnectionDeliveryThunk(Emulator& emulator) {
  return emulator.thunks().AddressOf(kDeliveryThunkKey);
}

armv7re::HostFunction URLConnectionDeliveryFunction() {
  return HostImport<&DeliverConnectionEvent>;
}

// The thunk is installed before the method tables, so StartConnection can look up its address. The
// request rows are expanded into a local vector, one set per request class, and registered while
// the vector lives.
void RegisterURLConnectionHandlers(ObjcRuntime& runtime) {
  InstallURLConnectionDeliveryThunk(runtime.emulator());
  RegisterHostMethods(runtime, kURLMethods);
  std::vector<HostMethodRow> rows;
  for (const std::string_view cls : {"NSURLRequest", "NSMutableURLRequest"}) {
    for (const MethodEntry& entry : kRequestClassSelectors) rows.emplace_back(cls, kClass, entry);
    for (const MethodEntry& entry : kRequestInstanceSelectors) rows.emplace_back(cls, kInst, entry);
  }
  RegisterHostMethods(runtime, rows);
  RegisterHostMethods(runtime, kConnectionMethods);
}

}  // namespace emu2
