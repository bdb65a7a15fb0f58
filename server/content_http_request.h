// The requests the content endpoint answers, read from the bytes its gate collected: a whole
// request head (the request line and its header fields, each ended by CRLF, then an empty
// line) parsed into what the endpoint acts on, and the part of a file a "Range" field asks for.
// Nothing here reads a body: a request that announces one is answered and its connection
// closed, so that its body is never taken for the next request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varko::server {

struct HttpRequestHead {
  // A request target longer than this is refused with 414.
  static constexpr size_t kMaxTargetBytes = 8192;

  // 0 for a head to answer; else the status it is refused with: 400 (it does not parse: a
  // request line not of three parts or of another version than HTTP/1.0 and 1.1, a field
  // without a name or a colon, a line folded onto the one before, a control character) or 414
  // (a target longer than kMaxTargetBytes).
  int error = 0;
  // Views into the parsed bytes.
  std::string_view method;
  std::string_view target;
  bool http10 = false;
  bool closeAsked = false;      // "Connection: close"
  bool keepAliveAsked = false;  // "Connection: keep-alive" (an HTTP/1.0 client's way to keep it)
  bool hasBody = false;         // a Content-Length other than "0", or a Transfer-Encoding
  int rangeFields = 0;          // how many "Range" fields it has
  std::string_view range;       // the last one's value
};

// Parses `head`, which ends with its empty line.
HttpRequestHead parseRequestHead(std::string_view head);

// The part of a file of `size` bytes that a "Range" field's value asks for.
struct ByteRange {
  enum class Kind {
    kWhole,          // another unit than bytes, or several ranges: the whole file (200)
    kPart,           // [first, first + length), cut to the file's end (206)
    kUnsatisfiable,  // starts at or past the end, or does not parse (416)
  };
  Kind kind = Kind::kWhole;
  uint64_t first = 0;
  uint64_t length = 0;
};
ByteRange byteRangeOf(std::string_view value, uint64_t size);

}  // namespace varko::server
