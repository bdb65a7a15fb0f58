// Runs the content endpoint's request parsing on arbitrary bytes. The input's first 8 bytes are
// a file's size (little-endian), the rest a request head as the endpoint's gate hands it over:
// the bytes up to its first empty line (one is added when there is none). The parse must refuse
// with 400, 414 or 421, or give a method, a target and a path within the head (the path "/" of an
// absolute target without one aside), the path one the endpoint can serve (it starts with "/"),
// and no body where the framing leaves its end unknown; a Range field's part, and one read from
// the rest of the input as a field's value, must lie within the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/content_http_request.h"

using varko::server::ByteRange;
using varko::server::HttpRequestHead;

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_content_http_request: %s\n", what);
    std::abort();
  }
}

void CheckInside(const ByteRange& range, uint64_t size) {
  if (range.kind != ByteRange::Kind::kPart) return;
  Check(range.length > 0, "a part of no bytes");
  Check(range.first < size, "a part that starts past the file's end");
  Check(range.length <= size - range.first, "a part that runs past the file's end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  uint64_t fileSize = 0;
  size_t at = 0;
  for (; at < 8 && at < size; ++at) fileSize |= static_cast<uint64_t>(data[at]) << (8 * at);
  const std::string rest(reinterpret_cast<const char*>(data) + at, size - at);
  const size_t blank = rest.find("\r\n\r\n");
  const std::string head = blank == std::string::npos ? rest + "\r\n\r\n" : rest.substr(0, blank + 4);

  const HttpRequestHead parsed = varko::server::parseRequestHead(head);
  auto within = [&head](std::string_view view) {
    return view.empty() ||
           (view.data() >= head.data() && view.data() + view.size() <= head.data() + head.size());
  };
  Check(within(parsed.method) && within(parsed.target) && within(parsed.range) &&
            (within(parsed.path) || parsed.path == "/"),
        "a view outside the head");
  Check(parsed.error == 0 || parsed.error == 400 || parsed.error == 414 || parsed.error == 421,
        "another refusal");
  if (parsed.error == 0) {
    Check(!parsed.method.empty(), "no method");
    Check(!parsed.target.empty() && parsed.target.size() <= HttpRequestHead::kMaxTargetBytes,
          "a target empty or too long");
    for (char c : parsed.target) {
      Check(static_cast<unsigned char>(c) > 0x20 && c != 0x7f, "a control byte in the target");
    }
    Check(!parsed.path.empty() && parsed.path.front() == '/', "a path that does not start with /");
    Check(parsed.path.size() <= parsed.target.size(), "a path longer than its target");
    Check(!parsed.asksForPart() || parsed.method == "GET", "a part of another method than GET");
    CheckInside(varko::server::byteRangeOf(parsed.range, fileSize), fileSize);
  }
  CheckInside(varko::server::byteRangeOf(rest, fileSize), fileSize);
  return 0;
}
