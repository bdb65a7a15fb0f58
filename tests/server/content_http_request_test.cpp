// The content endpoint's request heads as the parser reads them: what it refuses and with which
// status (framing that leaves a body's end unknown, a missing, repeated or malformed host, a
// target in no form a GET may use), the path it serves for a target in the origin or the absolute
// form, whether the request brings a body (its connection then ends), and whether the answer is
// a part of the file.
#include <gtest/gtest.h>

#include <string>

#include "server/content_http_request.h"

namespace varko::server {
namespace {

// One row of the table: a request head and what the parser must make of it.
struct HeadCase {
  const char* name;
  std::string head;  // without the blank line that ends it
  int error;         // 0: answered
  const char* path;  // when answered
  // Expected hasBody. A Content-Length of 0 brings none, while any other length or a chunked
  // coding brings one. A length too large for 64 bits still counts as a body rather than a
  // refusal.
  bool hasBody;
  // Expected asksForPart(). In this table it is true only for a GET with a single Range field and
  // no If-Range.
  bool part;
};

// A GET's request line and its fields (the test adds the blank line that ends a head).
std::string head11(const std::string& target, const std::string& fields = "Host: x\r\n") {
  // The default fields are a lone Host, so a case without a host must pass "" itself. Every field
  // passed must end in CRLF. For example, head11("*") gives "GET * HTTP/1.1\r\nHost: x\r\n".
  return "GET " + target + " HTTP/1.1\r\n" + fields;
}

// Each case's head is parsed once. Its status is compared first, and path, body and part are
// compared only when the status is 0. 400 means malformed, 414 a target over the limit, and 421 an
// absolute URI whose scheme is not http.
TEST(ContentHttpRequest, HeadsAreAnsweredOrRefusedAsTheProtocolSays) {
  const std::string file = "/hash/csv/a.csv";
  // In the too-long case the target is "/" followed by kMaxTargetBytes letters, so it is one byte
  // past the limit. An absolute URI with no path serves "/", even when its query holds a slash.
  const HeadCase cases[] = {
      // The request line.
      {"a path", head11(file), 0, "/hash/csv/a.csv", false, false},
      {"a path and a query", head11(file + "?v=1"), 0, "/hash/csv/a.csv?v=1", false, false},
      {"HTTP/1.0 without a host", "GET " + file + " HTTP/1.0\r\n", 0, "/hash/csv/a.csv", false,
       false},
      {"another version", "GET " + file + " HTTP/2.0\r\nHost: x\r\n", 400, "", false, false},
      {"two spaces", "GET  " + file + " HTTP/1.1\r\nHost: x\r\n", 400, "", false, false},
      {"a control byte in a field", head11(file, "Host: x\r\nX: a\x01z\r\n"), 400, "", false,
       false},
      {"a field without a colon", head11(file, "Host: x\r\nNoColon\r\n"), 400, "", false, false},
      {"a space before the colon", head11(file, "Host : x\r\n"), 400, "", false, false},
      {"a folded line", head11(file, "Host: x\r\n folded\r\n"), 400, "", false, false},
      {"a target too long", head11("/" + std::string(HttpRequestHead::kMaxTargetBytes, 'a')), 414,
       "", false, false},
      // The absolute form: its path is served, its authority only has to be well-formed.
      {"an absolute URI", head11("http://127.0.0.1:8080" + file), 0, "/hash/csv/a.csv", false,
       false},
      {"an absolute URI in capitals, another host",
       head11("HTTP://Example.COM" + file + "?v=1", "Host: 127.0.0.1\r\n"), 0,
       "/hash/csv/a.csv?v=1", false, false},
      {"an absolute URI of an IPv6 host", head11("http://[::1]:80" + file), 0, "/hash/csv/a.csv",
       false, false},
      {"an absolute URI without a path", head11("http://host:80"), 0, "/", false, false},
      {"an absolute URI with a query and no path", head11("http://host?x=/a"), 0, "/", false,
       false},
      {"an absolute URI with a user", head11("http://user@host" + file), 400, "", false, false},
      {"an absolute URI without a host", head11("http://" + file), 400, "", false, false},
      {"an absolute URI without an authority", head11("http:" + file), 400, "", false, false},
      {"an absolute URI with a port not a number", head11("http://host:8o" + file), 400, "", false,
       false},
      {"a URI of another scheme", head11("https://host" + file), 421, "", false, false},
      {"neither a path nor a URI", head11("hash/csv/a.csv"), 400, "", false, false},
      {"the asterisk", head11("*"), 400, "", false, false},
      // The host.
      {"HTTP/1.1 without a host", head11(file, ""), 400, "", false, false},
      {"two hosts", head11(file, "Host: a\r\nHost: a\r\n"), 400, "", false, false},
      {"a host with a space", head11(file, "Host: a b\r\n"), 400, "", false, false},
      {"a host with a user", head11(file, "Host: u@a\r\n"), 400, "", false, false},
      {"a host with a port not a number", head11(file, "Host: a:b\r\n"), 400, "", false, false},
      {"a host with a broken escape", head11(file, "Host: a%4\r\n"), 400, "", false, false},
      {"an IPv6 host unclosed", head11(file, "Host: [::1\r\n"), 400, "", false, false},
      {"an IPv6 host not an address", head11(file, "Host: [::g]\r\n"), 400, "", false, false},
      {"an empty host", head11(file, "Host: \r\n"), 0, "/hash/csv/a.csv", false, false},
      {"a host with an escape and a port", head11(file, "host: a%41.b_c:8080\r\n"), 0,
       "/hash/csv/a.csv", false, false},
      {"an IPv6 host and a port", head11(file, "Host: [0:0::1]:80\r\n"), 0, "/hash/csv/a.csv",
       false, false},
      {"an IP literal of a future version", head11(file, "Host: [v1.fe:x]\r\n"), 0,
       "/hash/csv/a.csv", false, false},
      // The framing of a body.
      {"a length of 0", head11(file, "Host: x\r\nContent-Length: 0\r\n"), 0, "/hash/csv/a.csv",
       false, false},
      {"a length", head11(file, "Host: x\r\nContent-Length: 5\r\n"), 0, "/hash/csv/a.csv", true,
       false},
      {"one length twice", head11(file, "Host: x\r\nContent-Length: 5\r\nContent-Length: 005\r\n"),
       0, "/hash/csv/a.csv", true, false},
      {"one length twice in a list", head11(file, "Host: x\r\nContent-Length: 5, 5\r\n"), 0,
       "/hash/csv/a.csv", true, false},
      {"a length past 64 bits",
       head11(file, "Host: x\r\nContent-Length: 99999999999999999999999\r\n"), 0, "/hash/csv/a.csv",
       true, false},
      {"two lengths", head11(file, "Host: x\r\nContent-Length: 5\r\nContent-Length: 6\r\n"), 400,
       "", false, false},
      {"two lengths past 64 bits",
       head11(file,
              "Host: x\r\nContent-Length: 99999999999999999999998, 99999999999999999999999\r\n"),
       400, "", false, false},
      {"a length of -1", head11(file, "Host: x\r\nContent-Length: -1\r\n"), 400, "", false, false},
      {"a length not a number", head11(file, "Host: x\r\nContent-Length: abc\r\n"), 400, "", false,
       false},
      {"an empty length", head11(file, "Host: x\r\nContent-Length: \r\n"), 400, "", false, false},
      {"a length with a sign", head11(file, "Host: x\r\nContent-Length: +5\r\n"), 400, "", false,
       false},
      {"chunks", head11(file, "Host: x\r\nTransfer-Encoding: chunked\r\n"), 0, "/hash/csv/a.csv",
       true, false},
      {"chunks last",
       head11(file, "Host: x\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: Chunked,\r\n"), 0,
       "/hash/csv/a.csv", true, false},
      {"a coding without chunks", head11(file, "Host: x\r\nTransfer-Encoding: gzip\r\n"), 400, "",
       false, false},
      {"chunks not last", head11(file, "Host: x\r\nTransfer-Encoding: chunked, gzip\r\n"), 400, "",
       false, false},
      {"an empty coding", head11(file, "Host: x\r\nTransfer-Encoding: \r\n"), 400, "", false,
       false},
      {"chunks and a length",
       head11(file, "Host: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n"), 400, "",
       false, false},
      {"chunks in HTTP/1.0", "GET " + file + " HTTP/1.0\r\nTransfer-Encoding: chunked\r\n", 400, "",
       false, false},
      // A part of the file: one range of a GET that no If-Range makes conditional.
      {"a range", head11(file, "Host: x\r\nRange: bytes=0-9\r\n"), 0, "/hash/csv/a.csv", false,
       true},
      {"a range of a HEAD", "HEAD " + file + " HTTP/1.1\r\nHost: x\r\nRange: bytes=0-9\r\n", 0,
       "/hash/csv/a.csv", false, false},
      {"two range fields", head11(file, "Host: x\r\nRange: bytes=0-9\r\nRange: bytes=0-9\r\n"), 0,
       "/hash/csv/a.csv", false, false},
      {"a range on a validator never given",
       head11(file, "Host: x\r\nRange: bytes=0-9\r\nIf-Range: \"v1\"\r\n"), 0, "/hash/csv/a.csv",
       false, false},
      {"a range on a date",
       head11(file, "Host: x\r\nIf-Range: Tue, 15 Nov 1994 08:12:31 GMT\r\nRange: bytes=0-9\r\n"),
       0, "/hash/csv/a.csv", false, false},
  };
  // SCOPED_TRACE puts the case's name on any failure reported inside this iteration, so a failing
  // row can be found by name.
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty line that ends a head is added here. For head11(file) the parsed bytes end "Host:
    // x\r\n\r\n".
    const std::string bytes = c.head + "\r\n";
    const HttpRequestHead head = parseRequestHead(bytes);
    EXPECT_EQ(head.error, c.error);
    // For a refused head only the status is compared. The empty path and false flags in refused
    // rows are never read.
    if (c.error != 0) continue;
    EXPECT_EQ(head.path, c.path);
    EXPECT_EQ(head.hasBody, c.hasBody);
    // asksForPart() is computed from the parsed head rather than stored as a plain field. That is
    // why two Range fields, a HEAD, or any If-Range (a validator or a date) each give false here.
    EXPECT_EQ(head.asksForPart(), c.part);
  }
}

}  // namespace
}  // namespace varko::server
