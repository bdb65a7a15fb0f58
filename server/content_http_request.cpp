#include "server/content_http_request.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace varko::server {

namespace {

// Field names, units and connection options compare without regard to ASCII case.
bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A method or a field name: one or more of the characters a token may have.
bool isToken(std::string_view text) {
  static constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kSymbols.find(c) != std::string_view::npos;
  });
}

bool isControl(char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The characters a URI gives no other meaning: unreserved, and the sub-delimiters.
bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelimiter(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// What is between the brackets of an IP literal: an IPv6 address, or "v", a version in hex, ".",
// and the address in that version's form.
bool isIpLiteral(std::string_view inside) {
  if (!inside.empty() && (inside.front() == 'v' || inside.front() == 'V')) {
    const size_t dot = inside.find('.');
    if (dot == std::string_view::npos || dot < 2 || dot + 1 == inside.size()) return false;
    const std::string_view version = inside.substr(1, dot - 1);
    const std::string_view address = inside.substr(dot + 1);
    return std::all_of(version.begin(), version.end(), isHex) &&
           std::all_of(address.begin(), address.end(),
                       [](char c) { return isUnreserved(c) || isSubDelimiter(c) || c == ':'; });
  }
  char text[INET6_ADDRSTRLEN] = "";
  if (inside.size() >= sizeof text) return false;
  std::memcpy(text, inside.data(), inside.size());
  in6_addr address{};
  return ::inet_pton(AF_INET6, text, &address) == 1;
}

// A host and an optional port ("host", "host:80", "[::1]:80"): the value of a Host field, or the
// authority of an "http" URI, which has no user. The host is an IP literal in brackets, or a name
// of unreserved characters, sub-delimiters and percent escapes (an IPv4 address is one); it may
// be empty only where `emptyHost` allows it (a Host field may be, an "http" URI's may not).
bool isHostAndPort(std::string_view text, bool emptyHost) {
  std::string_view host = text;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos || !isIpLiteral(text.substr(1, close - 1))) return false;
    host = text.substr(0, close + 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    port = rest.empty() ? rest : rest.substr(1);
  } else {
    const size_t colon = text.find(':');
    host = text.substr(0, colon);
    port = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    for (size_t i = 0; i < host.size(); ++i) {
      if (host[i] == '%') {
        if (i + 2 >= host.size() || !isHex(host[i + 1]) || !isHex(host[i + 2])) return false;
        i += 2;
      } else if (!isUnreserved(host[i]) && !isSubDelimiter(host[i])) {
        return false;
      }
    }
  }
  return (emptyHost || !host.empty()) && std::all_of(port.begin(), port.end(), isDigit);
}

// The elements of a comma-separated field value, each trimmed, to `each` until it returns false;
// false then.
template <typename Each>
bool forEachElement(std::string_view value, Each each) {
  for (;;) {
    const size_t comma = value.find(',');
    if (!each(trimmed(value.substr(0, comma)))) return false;
    if (comma == std::string_view::npos) return true;
    value.remove_prefix(comma + 1);
  }
}

// Decimal digits as a number, saturated at the largest (a range's end past any file is the
// file's end); false when `text` is empty or holds anything else.
bool parseCount(std::string_view text, uint64_t* value) {
  if (text.empty()) return false;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<uint64_t>(c - '0');
    result = result > (kMax - digit) / 10 ? kMax : result * 10 + digit;
  }
  *value = result;
  return true;
}

}  // namespace

HttpRequestHead parseRequestHead(std::string_view head) {
  HttpRequestHead parsed;
  auto refuse = [&parsed](int status) {
    parsed.error = status;
    return parsed;
  };
  size_t lineEnd = head.find("\r\n");
  if (lineEnd == std::string_view::npos) return refuse(400);
  const std::string_view line = head.substr(0, lineEnd);
  const size_t firstSpace = line.find(' ');
  const size_t secondSpace =
      firstSpace == std::string_view::npos ? firstSpace : line.find(' ', firstSpace + 1);
  if (secondSpace == std::string_view::npos) return refuse(400);
  parsed.method = line.substr(0, firstSpace);
  parsed.target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  const std::string_view version = line.substr(secondSpace + 1);
  if (!isToken(parsed.method)) return refuse(400);
  if (parsed.target.size() > HttpRequestHead::kMaxTargetBytes) return refuse(414);
  if (parsed.target.empty() || std::any_of(parsed.target.begin(), parsed.target.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
      })) {
    return refuse(400);
  }
  if (version == "HTTP/1.0") {
    parsed.http10 = true;
  } else if (version != "HTTP/1.1") {
    return refuse(400);
  }
  if (parsed.target.front() == '/') {
    parsed.path = parsed.target;  // the origin form
  } else {
    // The absolute form: "http://" authority [path] ["?" query]. A scheme starts with a letter,
    // then letters, digits, "+", "-" and "."; a target that has none is no form a GET may use.
    const size_t colon = parsed.target.find(':');
    const std::string_view scheme = parsed.target.substr(0, colon);
    if (colon == std::string_view::npos || scheme.empty() || !isAlpha(scheme.front()) ||
        !std::all_of(scheme.begin(), scheme.end(), [](char c) {
          return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
        })) {
      return refuse(400);
    }
    if (!sameWord(scheme, "http")) return refuse(421);
    std::string_view rest = parsed.target.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return refuse(400);
    rest.remove_prefix(2);
    const size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    // An "http" URI has a host and no user ("user@host" is refused, not taken for the host).
    if (!isHostAndPort(rest.substr(0, authorityEnd), false)) return refuse(400);
    rest.remove_prefix(authorityEnd);
    parsed.path = rest.empty() || rest.front() != '/' ? std::string_view("/") : rest;
  }

  int hostFields = 0;
  std::string_view contentLength;  // the first one's digits, without leading zeros
  bool hasContentLength = false;
  bool hasTransferEncoding = false;
  bool chunkedLast = false;  // the last Transfer-Encoding's last coding is chunked
  for (size_t at = lineEnd + 2;; at = lineEnd + 2) {
    lineEnd = head.find("\r\n", at);
    if (lineEnd == std::string_view::npos) return refuse(400);
    if (lineEnd == at) break;  // the empty line that ends the head
    const std::string_view field = head.substr(at, lineEnd - at);
    const size_t colon = field.find(':');
    // No space before the colon, no line folded onto the one before (it starts with a space).
    if (colon == std::string_view::npos || !isToken(field.substr(0, colon))) return refuse(400);
    const std::string_view name = field.substr(0, colon);
    const std::string_view value = trimmed(field.substr(colon + 1));
    if (std::any_of(value.begin(), value.end(), isControl)) return refuse(400);
    if (sameWord(name, "Connection")) {
      forEachElement(value, [&parsed](std::string_view option) {
        if (sameWord(option, "close")) parsed.closeAsked = true;
        if (sameWord(option, "keep-alive")) parsed.keepAliveAsked = true;
        return true;
      });
    } else if (sameWord(name, "Host")) {
      if (++hostFields > 1 || !isHostAndPort(value, true)) return refuse(400);
    } else if (sameWord(name, "Content-Length")) {
      // Digits only; the same number repeated (in one field's list or in several fields) is
      // that number, two different ones leave the body's end unknown.
      const bool sound = forEachElement(value, [&](std::string_view length) {
        if (length.empty() || !std::all_of(length.begin(), length.end(), isDigit)) return false;
        length.remove_prefix(std::min(length.find_first_not_of('0'), length.size()));
        if (hasContentLength && length != contentLength) return false;
        hasContentLength = true;
        contentLength = length;
        return true;
      });
      if (!sound) return refuse(400);
    } else if (sameWord(name, "Transfer-Encoding")) {
      hasTransferEncoding = true;
      chunkedLast = false;
      forEachElement(value, [&chunkedLast](std::string_view coding) {
        if (!coding.empty()) chunkedLast = sameWord(coding, "chunked");  // empty ones skipped
        return true;
      });
    } else if (sameWord(name, "Range")) {
      ++parsed.rangeFields;
      parsed.range = value;
    } else if (sameWord(name, "If-Range")) {
      parsed.ifRange = true;
    }
  }
  // Where the body ends must be known: by its chunks (the last coding chunked, never in an
  // HTTP/1.0 request, which cannot have them) or by one length. Both at once is how requests are
  // smuggled past another reader that takes the other one: refused too.
  if (hasTransferEncoding && (!chunkedLast || parsed.http10 || hasContentLength)) {
    return refuse(400);
  }
  // An HTTP/1.1 request names its host (so that one address can serve several).
  if (!parsed.http10 && hostFields == 0) return refuse(400);
  parsed.hasBody = hasTransferEncoding || !contentLength.empty();
  return parsed;
}

ByteRange byteRangeOf(std::string_view value, uint64_t size) {
  ByteRange range;
  const size_t equals = value.find('=');
  // A unit the endpoint does not know, or several ranges: the whole file.
  if (equals == std::string_view::npos || !sameWord(trimmed(value.substr(0, equals)), "bytes")) {
    return range;
  }
  const std::string_view bounds = trimmed(value.substr(equals + 1));
  if (bounds.find(',') != std::string_view::npos) return range;
  range.kind = ByteRange::Kind::kUnsatisfiable;
  const size_t dash = bounds.find('-');
  if (dash == std::string_view::npos) return range;
  const std::string_view firstText = bounds.substr(0, dash);
  const std::string_view lastText = bounds.substr(dash + 1);
  uint64_t first = 0;
  uint64_t last = 0;
  if (firstText.empty()) {
    // "-n": the file's last n bytes, all of it when it is shorter.
    uint64_t suffix = 0;
    if (!parseCount(lastText, &suffix) || suffix == 0 || size == 0) return range;
    suffix = std::min(suffix, size);
    first = size - suffix;
    last = size - 1;
  } else {
    if (!parseCount(firstText, &first)) return range;
    if (lastText.empty()) {
      last = std::numeric_limits<uint64_t>::max();  // "n-": to the end
    } else if (!parseCount(lastText, &last) || last < first) {
      return range;
    }
    // A range that starts past the end has none of the file's bytes; one that runs past it
    // ends with the file.
    if (first >= size) return range;
    last = std::min(last, size - 1);
  }
  range.kind = ByteRange::Kind::kPart;
  range.first = first;
  range.length = last - first + 1;
  return range;
}

}  // namespace varko::server
