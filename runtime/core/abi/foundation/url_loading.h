// The URL-loading family's shared pieces: the data objects that carry bytes, and the state of
// URLs, requests, connections, responses, errors and file handles in the frameworks' state tree.
//
// Data objects (NSData, NSMutableData) are plain objects whose words hold
//   +4 capacity, +8 pointer to the bytes (guest heap, 0 when empty), +12 length,
// so `bytes` and `length` answer straight from guest memory. URL objects (NSURL) hold their
// absolute string object at +8. Requests, connections, responses, errors and file handles keep
// their host records here, keyed by the object's guest address.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/core/abi/foundation/url_transfer.h"
#include "runtime/core/runtime/cpu_state.h"

namespace emu2 {

class Emulator;
class ObjcRuntime;

constexpr uint32_t kDataCapacityOffset = 4;
constexpr uint32_t kDataBytesOffset = 8;
constexpr uint32_t kDataLengthOffset = 12;
constexpr uint32_t kURLStringOffset = 8;
// The largest data object made from a file or grown by appending.
constexpr uint32_t kMaxDataLength = 64u << 20;

// A new data object of class `cls` (a class object) holding bytes[0..n); 0 when the heap is full
// or n is above kMaxDataLength.
uint32_t NewGuestData(Emulator& emulator, uint32_t cls, const void* bytes, uint32_t n);
// The bytes of a data object (empty for nil or a foreign object without bytes).
std::vector<uint8_t> DataBytes(Emulator& emulator, uint32_t data);
// Appends to a data object; false when it cannot grow.
bool AppendDataBytes(Emulator& emulator, uint32_t data, const void* bytes, uint32_t n);

// A new URL object of class "NSURL" for the text; 0 when the heap is full.
uint32_t NewGuestURL(Emulator& emulator, std::string_view text);
// The absolute text of a URL object ("" for nil).
std::string URLText(Emulator& emulator, uint32_t url);

struct URLRequestRecord {
  std::string url;
  std::string method = "GET";
  std::vector<uint8_t> body;
  std::vector<std::pair<std::string, std::string>> headers;
  double timeout_seconds = 60.0;
};

// One connection: its delegate, its transfer and the events the transfer thread queued for the
// emulator thread. Shared with the transfer's sink.
struct URLConnectionRecord {
  std::mutex mutex;  // guards the fields below
  uint32_t delegate = 0;
  URLRequestRecord request;
  uint64_t transfer = 0;  // 0 until started
  bool started = false;
  bool cancelled = false;
  std::deque<UrlEvent> events;
};

struct URLResponseRecord {
  int32_t status = 0;
  std::string url;
};

struct URLErrorRecord {
  int32_t code = 0;
  std::string description;
  std::string failing_url;
};

struct FileHandleRecord {
  std::FILE* file = nullptr;
  bool failed = false;  // a write did not complete
};

struct URLLoadingState {
  std::mutex mutex;  // guards the maps and `transfers`' creation
  std::unordered_map<uint32_t, URLRequestRecord> requests;
  std::unordered_map<uint32_t, std::shared_ptr<URLConnectionRecord>> connections;
  std::unordered_map<uint32_t, URLResponseRecord> responses;
  std::unordered_map<uint32_t, URLErrorRecord> errors;
  std::unordered_map<uint32_t, FileHandleRecord> file_handles;
  // Made with the first connection; destroyed with the Emulator's state (cancelling every
  // transfer before the pending-call queue goes).
  std::unique_ptr<UrlTransferService> transfers;

  ~URLLoadingState();
};

URLLoadingState& URLLoadingStateOf(Emulator& emulator);

// NSData and NSMutableData with bytes (ns_data.cpp).
void RegisterNSDataHandlers(ObjcRuntime& runtime);
// NSURL, NSURLRequest, NSMutableURLRequest, NSURLConnection, NSHTTPURLResponse, NSError on the
// transfer service (ns_url_connection.cpp).
void RegisterURLConnectionHandlers(ObjcRuntime& runtime);
// The thunk through which the transfer thread's events reach the emulator thread: a guest
// function, queued once per event, that sends the connection's delegate its next message.
void InstallURLConnectionDeliveryThunk(Emulator& emulator);
// The thunk's address in `emulator` (0 before the set-up) and its host function, for drains
// that run their own function table (tests).
uint32_t URLConnectionDeliveryThunk(Emulator& emulator);
armv7re::HostFunction URLConnectionDeliveryFunction();

// The reference system's inert answers for the URL-loading and data classes (every request and
// connection nil, data without bytes, one shared URL): registered over the real handlers by
// tests that want that path.
void RegisterInertURLLoadingAndDataHandlers(ObjcRuntime& runtime);

}  // namespace emu2
