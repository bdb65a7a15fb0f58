#include "server/content_http_request.h"

#include <algorithm>
#include <limits>

#include <strings.h>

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
      for (std::string_view rest = value; !rest.empty();) {
        const size_t comma = rest.find(',');
        const std::string_view option = trimmed(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (sameWord(option, "close")) parsed.closeAsked = true;
        if (sameWord(option, "keep-alive")) parsed.keepAliveAsked = true;
      }
    } else if (sameWord(name, "Content-Length")) {
      if (value != "0") parsed.hasBody = true;
    } else if (sameWord(name, "Transfer-Encoding")) {
      parsed.hasBody = true;
    } else if (sameWord(name, "Range")) {
      ++parsed.rangeFields;
      parsed.range = value;
    }
  }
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
