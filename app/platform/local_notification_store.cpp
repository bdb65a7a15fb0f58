/*
 * Reads and writes the notification centre's JSON file. ParseNotificationStore builds a
 * NotificationStoreState field by field through readInteger, readText and readToken, skipping
 * whatever fails a check instead of failing the whole text. SerializeNotificationStore writes the
 * state back, with the device token as lowercase hexadecimal from hexOf. LoadNotificationStore
 * caps the file's size before parsing. SaveNotificationStore writes the text to a ".tmp" file
 * beside the target with writeAll, syncs it, then renames it over the target.
 */
#include "app/platform/local_notification_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace ostrel {

namespace {

using nlohmann::json;

// The only version accepted: it is passed to readInteger as both bounds, so a file of any other
// version reads as the empty state.
constexpr int64_t kVersion = 1;
// Files larger than this are not read: the bounded state never comes near it.
constexpr std::uintmax_t kMaxFileBytes = 4u << 20;

// An integer of the text (no fraction), within [low, high].
bool readInteger(const json& object, const char* key, int64_t low, int64_t high, int64_t* out) {
  auto it = object.find(key);
  if (it == object.end()) return false;
  // Unsigned JSON numbers are checked against high before the cast, so 18446744073709551615 is
  // refused instead of wrapping to a negative int64_t.
  if (it->is_number_unsigned()) {
    const uint64_t value = it->get<uint64_t>();
    if (value > static_cast<uint64_t>(high)) return false;
    *out = static_cast<int64_t>(value);
  } else if (it->is_number_integer()) {
    *out = it->get<int64_t>();
  } else {
    // Fractions, strings, booleans and null are refused, so "fireAt": 1.5 or "id": "3" drops the
    // entry.
    return false;
  }
  return *out >= low && *out <= high;
}

// A text of the object (missing: `fallback`); false for another kind or a text too long.
bool readText(const json& object, const char* key, const std::string& fallback,
              std::string* out) {
  auto it = object.find(key);
  // A missing key succeeds with the fallback; a key present with another type fails.
  if (it == object.end()) {
    *out = fallback;
    return true;
  }
  if (!it->is_string()) return false;
  const std::string& text = it->get_ref<const std::string&>();
  // The limit counts bytes, not characters.
  if (text.size() > NotificationStoreState::kMaxTextBytes) return false;
  *out = text;
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Any fault (missing, not a string, a length other than 64 digits, a non-hexadecimal digit) gives
// an empty token, so the state holds either no token or exactly kDeviceTokenBytes bytes.
std::vector<uint8_t> readToken(const json& object) {
  auto it = object.find("deviceToken");
  if (it == object.end() || !it->is_string()) return {};
  const std::string& hex = it->get_ref<const std::string&>();
  if (hex.size() != 2 * NotificationStoreState::kDeviceTokenBytes) return {};
  std::vector<uint8_t> token;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return {};
    // Example: "a3" gives 10 * 16 + 3 = 163.
    token.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return token;
}

std::string hexOf(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : bytes) {
    // The high nibble comes first: 163 gives "a3", which readToken reads back.
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 15]);
  }
  return hex;
}

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write is retried. A short write continues from `done`. A return of 0 counts
    // as failure so the loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

NotificationStoreState ParseNotificationStore(std::string_view text) {
  NotificationStoreState state;
  // No exceptions: a text that is not JSON is a discarded value. Deep nesting is refused by
  // the depth check of the callback.
  constexpr int kMaxDepth = 8;
  json root = json::parse(
      text.begin(), text.end(),
      [](int depth, json::parse_event_t, json&) { return depth <= kMaxDepth; },
      /*allow_exceptions=*/false);
  if (root.is_discarded() || !root.is_object()) return state;
  int64_t version = 0;
  if (!readInteger(root, "version", kVersion, kVersion, &version)) return state;

  int64_t number = 0;
  // A missing or out-of-range badge leaves 0 and keeps the rest of the file.
  if (readInteger(root, "badge", 0, std::numeric_limits<int32_t>::max(), &number))
    state.badgeNumber = static_cast<int32_t>(number);
  state.deviceToken = readToken(root);
  uint64_t nextId = 1;
  if (readInteger(root, "nextId", 1, std::numeric_limits<int64_t>::max(), &number))
    nextId = static_cast<uint64_t>(number);

  auto list = root.find("notifications");
  if (list != root.end() && list->is_array()) {
    std::set<uint64_t> ids;
    for (const json& entry : *list) {
      // Only kept entries count toward the cap. Skipped ones do not.
      if (state.notifications.size() >= NotificationStoreState::kMaxNotifications) break;
      if (!entry.is_object()) continue;
      StoredNotification n;
      int64_t id = 0;
      int64_t fireAt = 0;
      int64_t badge = 1;
      // The bound INT64_MAX - 1 keeps n.id + 1 within the range readInteger accepts for "nextId"
      // on the next load.
      if (!readInteger(entry, "id", 1, std::numeric_limits<int64_t>::max() - 1, &id)) continue;
      if (!readInteger(entry, "fireAt", 0, std::numeric_limits<int64_t>::max(), &fireAt))
        continue;
      // An absent badge means 1. A badge that is present but not an integer in range drops the
      // entry.
      if (entry.contains("badge") &&
          !readInteger(entry, "badge", 0, std::numeric_limits<int32_t>::max(), &badge))
        continue;
      // "text" is required. "sound", "action" and "kind" default to empty.
      if (!entry.contains("text") || !readText(entry, "text", "", &n.text)) continue;
      if (!readText(entry, "sound", "", &n.soundName)) continue;
      if (!readText(entry, "action", "", &n.action)) continue;
      if (!readText(entry, "kind", "", &n.kind)) continue;
      n.id = static_cast<uint64_t>(id);
      // The id is claimed only after every field has passed, so a malformed earlier entry does not
      // block a later valid one with the same id.
      if (!ids.insert(n.id).second) continue;  // a second entry of one name is left out
      n.fireAtMillis = fireAt;
      n.badgeNumber = static_cast<int32_t>(badge);
      nextId = std::max(nextId, n.id + 1);
      state.notifications.push_back(std::move(n));
    }
  }
  state.nextId = nextId;
  return state;
}

std::string SerializeNotificationStore(const NotificationStoreState& state) {
  json root = json::object();
  root["version"] = kVersion;
  root["nextId"] = state.nextId;
  root["badge"] = state.badgeNumber;
  if (!state.deviceToken.empty()) root["deviceToken"] = hexOf(state.deviceToken);
  json list = json::array();
  for (const StoredNotification& n : state.notifications) {
    json entry = {{"id", n.id},
                  {"fireAt", n.fireAtMillis},
                  {"text", n.text},
                  {"sound", n.soundName},
                  {"action", n.action},
                  {"badge", n.badgeNumber}};
    // An empty kind is left out, and the parser reads a missing "kind" as empty.
    if (!n.kind.empty()) entry["kind"] = n.kind;
    list.push_back(std::move(entry));
  }
  root["notifications"] = std::move(list);
  // Texts that are not UTF-8 are written with replacement characters rather than refused.
  return root.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

NotificationStoreState LoadNotificationStore(const std::filesystem::path& file,
                                             std::string* error) {
  // Cleared first, so a missing file and a successful read both leave "".
  if (error != nullptr) error->clear();
  std::error_code ec;
  // When exists itself fails it also returns false, which gives the empty state and an empty
  // error.
  if (!std::filesystem::exists(file, ec)) return {};
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxFileBytes) {
    if (error != nullptr) *error = ec ? ec.message() : "the file is too large";
    return {};
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // The copy goes through the stream's buffer, so `in` keeps only the state of the open; a file
  // that could not be opened is reported here.
  if (!in.good() && !in.eof()) {
    if (error != nullptr) *error = "the file cannot be read";
    return {};
  }
  return ParseNotificationStore(text.str());
}

bool SaveNotificationStore(const std::filesystem::path& file, const NotificationStoreState& state,
                           std::string* error) {
  auto fail = [error](const std::string& what) {
    // strerror reads errno at the moment of the call, so fail must run right after the failing
    // call.
    if (error != nullptr) *error = what + ": " + std::strerror(errno);
    return false;
  };
  std::error_code ec;
  // An error here is not checked; the open below reports a directory that could not be made.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path temporary = file.string() + ".tmp";
  // O_TRUNC discards a ".tmp" left by an earlier interrupted save. 0600 limits the file to its
  // owner.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot create " + temporary.string());
  // fsync before the rename, so the name never points at data still only in the page cache.
  const bool written = writeAll(fd, SerializeNotificationStore(state)) && ::fsync(fd) == 0;
  // close may overwrite errno, so the write or fsync cause is saved and restored for the message.
  const int savedErrno = errno;
  if (::close(fd) != 0 || !written) {
    // Here the write succeeded and only close failed, so errno is close's.
    if (written) return fail("cannot close " + temporary.string());
    errno = savedErrno;
    ::unlink(temporary.c_str());
    return fail("cannot write " + temporary.string());
  }
  // The temporary file sits in the same directory as the target, so rename replaces the target in
  // one step.
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    // fail runs before unlink so the message carries rename's errno.
    const bool failed = fail("cannot replace " + file.string());
    ::unlink(temporary.c_str());
    return failed;
  }
  return true;
}

}  // namespace ostrel
