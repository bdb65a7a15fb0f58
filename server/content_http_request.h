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

  // 0 for a head to answer; else the status it is refused with (its connection then closes):
  // - 400: it does not parse (a request line not of three parts, another version than HTTP/1.0
  //   and 1.1, a target neither a path nor an "http" URI with a host and no user, a field
  //   without a name or a colon, a line folded onto the one before, a control character); its
  //   framing is faulty (a Content-Length that is not a number, or two that differ; a
  //   Transfer-Encoding whose last coding is not chunked, one in an HTTP/1.0 request, or one
  //   beside a Content-Length); its host is faulty (none in an HTTP/1.1 request, several, or
  //   one that is not a host and an optional port);
  // - 414: a target longer than kMaxTargetBytes;
  // - 421: a target that is a URI of another scheme than "http" (this endpoint serves none).
  int error = 0;
  // Views into the parsed bytes.
  std::string_view method;
  std::string_view target;  // as the request line gave it
  // The path and query the target names: the target itself when it is a path (origin form),
  // or what follows the authority of an "http" URI (absolute form; "/" when nothing does).
  // The authority is not matched against the endpoint's own address: any well-formed one is
  // taken as naming this endpoint.
  std::string_view path;
  bool http10 = false;
  bool closeAsked = false;      // "Connection: close"
  bool keepAliveAsked = false;  // "Connection: keep-alive" (an HTTP/1.0 client's way to keep it)
  bool hasBody = false;         // a Content-Length other than 0, or a (chunked) Transfer-Encoding
  int rangeFields = 0;          // how many "Range" fields it has
  std::string_view range;       // the last one's value
  // An "If-Range" field: the part is asked for only if the file still has the validator it
  // gives. The endpoint gives none (no ETag, no Last-Modified), so none matches.
  bool ifRange = false;

  // Whether the answer is the part of the file `range` asks for: a GET (a range means nothing
  // to another method) with one Range field and no If-Range; else the whole file.
  bool asksForPart() const { return method == "GET" && rangeFields == 1 && !ifRange; }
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
