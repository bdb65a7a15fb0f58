/*
 * Connects the game to the social network's session, graph requests and dialogs.
 * FacebookController owns the session made by the network, keeps its access token and expiration
 * in the key-value store, and remembers the id of each graph request it sends so that
 * requestLoaded can pass the answer to the matching handler. The handlers parse the JSON through
 * the FacebookGraph readers, which keep a record in place even when its fields are missing, and
 * report to the listener and to tracking. FacebookConnection is the game's entry point: login
 * reuses a valid session or authorizes, and update lets the session deliver its pending calls.
 */
#include "common/ostrel/device/facebook_connection.h"

#include "common/ostrel/device.h"
#include "common/ostrel/device/native_dialog.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/track.h"
#include "common/platform/key_value_store.h"
#include "common/platform/platform.h"

namespace ostrel {

namespace {

// Fields asked for the own user; kFriendFields serves both the friend list and single users, so
// last name, email and birthday are read for the own user only.
constexpr const char* kWhoamiFields =
    "id,name,picture,first_name,last_name,gender,email,birthday,installed";
constexpr const char* kFriendFields = "id,name,picture,first_name,gender,installed";

// Tracking vocabulary.
constexpr const char* kUserInfoEvent = "social.facebook.userinfo";
constexpr const char* kPlayingFriendsEvent = "social.facebook.playingfriends";
constexpr const char* kReceivedAppRequestEvent = "social.facebook.receivedapprequest";
constexpr const char* kSentAppRequestEvent = "social.facebook.sentapprequest";

String textOf(const std::string& text) {
  return String(text.c_str(), static_cast<int32_t>(text.size()));
}

std::unique_ptr<LogicJSONNode, void (*)(LogicJSONNode*)> parseAnswer(const String& json) {
  // The deleter runs destruct before delete; a null parse result is held as null, and the callers
  // check for it.
  return {LogicJSONParser::parse(json), [](LogicJSONNode* node) {
            if (node != nullptr) node->destruct();
            delete node;
          }};
}

// The fields of one record that were missing or of another type, for one warning.
class FieldReport {
 public:
  explicit FieldReport(const char* what) : m_what(what) {}
  // Emits a single warning per report when it goes out of scope, so one report should cover one
  // record, for example: friend skips "id" (missing), "gender" (not a text).
  ~FieldReport() {
    if (!m_problems.isEmpty()) {
      Debugger::warning(
          String::format("Facebook graph answer: %s skips %s", m_what, m_problems.c_str()));
    }
  }
  FieldReport(const FieldReport&) = delete;
  FieldReport& operator=(const FieldReport&) = delete;

  // The text of `key`; empty when it is missing or not a text.
  String text(const LogicJSONObject* object, const char* key) {
    // A null object yields an empty text and adds nothing to the report.
    if (object == nullptr) return String();
    const LogicJSONNode* node = object->get(String(key));
    if (node == nullptr) {
      add(key, "missing");
      return String();
    }
    if (node->getType() != LogicJSONNode::kTypeString) {
      add(key, "not a text");
      return String();
    }
    // A string node without a value also reads as empty, without a word.
    const String* value = static_cast<const LogicJSONString*>(node)->getStringValue();
    return value != nullptr ? *value : String();
  }

  // True/false of `key` (a number counts as its truth); false when of another type, and
  // false without a word when missing (the network leaves the flag out when it is false).
  bool flag(const LogicJSONObject* object, const char* key) {
    // A null object reads as false, like a missing key.
    const LogicJSONNode* node = object != nullptr ? object->get(String(key)) : nullptr;
    if (node == nullptr) return false;
    if (node->getType() == LogicJSONNode::kTypeBoolean) {
      return static_cast<const LogicJSONBoolean*>(node)->isTrue();
    }
    if (node->getType() == LogicJSONNode::kTypeNumber) {
      // Any nonzero integer counts as true: 1 and -1 are true, 0 is false.
      return static_cast<const LogicJSONNumber*>(node)->getIntValue() != 0;
    }
    add(key, "not a boolean");
    return false;
  }

 private:
  void add(const char* key, const char* problem) {
    // Joins the problems with ", " so the warning lists them all on one line.
    if (!m_problems.isEmpty()) m_problems += ", ";
    m_problems += String::format("\"%s\" (%s)", key, problem);
  }

  const char* m_what;
  String m_problems;
};

// The object under `key`, or null when it is missing or of another type.
const LogicJSONObject* objectAt(const LogicJSONObject* object, const char* key) {
  if (object == nullptr) return nullptr;
  const LogicJSONNode* node = object->get(String(key));
  return node != nullptr && node->getType() == LogicJSONNode::kTypeObject
             ? static_cast<const LogicJSONObject*>(node)
             : nullptr;
}

// The "data" array of an answer object, or null (with a warning naming the answer).
const LogicJSONArray* dataArray(const LogicJSONNode* root, const char* what) {
  const LogicJSONNode* data = nullptr;
  // A null root (nothing parsed) and a root that is not an object both end in the warning below.
  if (root != nullptr && root->getType() == LogicJSONNode::kTypeObject) {
    data = static_cast<const LogicJSONObject*>(root)->get(String("data"));
  }
  if (data == nullptr || data->getType() != LogicJSONNode::kTypeArray) {
    Debugger::warning(String::format("Facebook graph answer: %s without a \"data\" array", what));
    return nullptr;
  }
  return static_cast<const LogicJSONArray*>(data);
}

// Reads the six fields shared by users and friends; onWhoami reads last name, email and birthday
// on its own, through the same report.
FacebookFriendInfo readUserFields(const LogicJSONObject* user, FieldReport& report) {
  FacebookFriendInfo info;
  info.id = report.text(user, "id");
  info.name = report.text(user, "name");
  info.firstName = report.text(user, "first_name");
  info.picture = report.text(user, "picture");
  info.gender = report.text(user, "gender");
  info.installed = report.flag(user, "installed");
  return info;
}

// -1 marks a byte that is not a hex digit; percentUnescape then keeps the '%' as it is.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing above
// U+10FFFF.
bool isValidUtf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    size_t extra = 0;
    uint32_t code = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code = lead & 0x1Fu;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code = lead & 0x0Fu;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      code = lead & 0x07u;
      minimum = 0x10000;
    } else {
      return false;
    }
    // The bytes that follow must all exist: a lead needing two more bytes at index 0 of a 2-byte
    // string gives 0 + 2 >= 2 and fails.
    if (i + extra >= bytes.size()) return false;  // cut short
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Catches overlong forms (C0 80 decodes to 0, below 0x80), surrogates (ED A0 80 gives 0xD800)
    // and values above the range (F4 90 80 80 gives 0x110000, and F5 to F7 leads pass the mask but
    // fail here).
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Empty parts are kept: "a&&b" gives "a", "", "b"; an empty text gives one empty part, and "a="
// gives "a" and "".
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace

// ---- Graph answers ----------------------------------------------------------------------------

FacebookFriendInfo FacebookGraph::readUser(const LogicJSONObject& user) {
  FieldReport report("user");
  return readUserFields(&user, report);
}

bool FacebookGraph::readFriends(const String& json, std::vector<FacebookFriendInfo>* friends) {
  // Cleared first, so a false result leaves the list empty.
  friends->clear();
  auto root = parseAnswer(json);
  const LogicJSONArray* data = dataArray(root.get(), "friend list");
  if (data == nullptr) return false;
  for (int32_t i = 0; i < data->size(); ++i) {
    const LogicJSONObject* element = data->getJSONObject(i);
    // A non-object entry still gets an empty record, so the list keeps the answer's positions.
    if (element == nullptr) {
      Debugger::warning(String::format("Facebook graph answer: friend %d is not an object", i));
      friends->emplace_back();
      continue;
    }
    // A fresh report per friend, so each warning names the problems of one friend only.
    FieldReport report("friend");
    friends->push_back(readUserFields(element, report));
  }
  return true;
}

bool FacebookGraph::readAppRequests(const String& json, std::vector<AppRequest>* requests) {
  requests->clear();
  auto root = parseAnswer(json);
  const LogicJSONArray* data = dataArray(root.get(), "app requests");
  if (data == nullptr) return false;
  for (int32_t i = 0; i < data->size(); ++i) {
    const LogicJSONObject* element = data->getJSONObject(i);
    AppRequest request;
    if (element == nullptr) {
      Debugger::warning(
          String::format("Facebook graph answer: app request %d is not an object", i));
      requests->push_back(request);
      continue;
    }
    FieldReport report("app request");
    const LogicJSONNode* id = element->get(String("id"));
    // Only a text id counts; onAppRequests deletes a request on the network only when this is set.
    request.hasId = id != nullptr && id->getType() == LogicJSONNode::kTypeString;
    request.id = report.text(element, "id");
    const LogicJSONObject* from = objectAt(element, "from");
    if (from == nullptr) {
      // Asking for "from" as a text records it as missing or as not a text; the sender id stays
      // empty.
      report.text(element, "from");  // names it missing or of another kind
    } else {
      request.senderId = report.text(from, "id");
    }
    request.data = report.text(element, "data");
    requests->push_back(request);
  }
  return true;
}

bool FacebookGraph::percentUnescape(const String& text, String* out) {
  const char* p = text.c_str();
  const int32_t n = text.getByteLength();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // A '%' needs two more bytes: "%41" becomes 'A', while a trailing "%4" or a "%zz" is kept
    // literally; '+' is not turned into a space.
    if (p[i] == '%' && i + 2 < n) {
      const int high = hexValue(p[i + 1]);
      const int low = hexValue(p[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(p[i]);
  }
  // Bytes that are not well-formed UTF-8 after decoding make the call fail and leave out
  // untouched.
  if (!isValidUtf8(bytes)) return false;
  *out = textOf(bytes);
  return true;
}

bool FacebookGraph::readDialogURL(const String& url, DialogResult* result) {
  *result = DialogResult();
  const std::string text(url.c_str(), static_cast<size_t>(url.getByteLength()));
  // The host: after "scheme://", up to the path, the query or the fragment.
  const size_t scheme = text.find("://");
  if (scheme == std::string::npos) return false;
  const size_t hostStart = scheme + 3;
  const size_t hostEnd = text.find_first_of("/?#", hostStart);
  const std::string host = text.substr(
      hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  if (host != "success") return false;
  const size_t queryStart = text.find('?', hostStart);
  if (queryStart != std::string::npos) {
    const size_t fragment = text.find('#', queryStart);
    const std::string query =
        text.substr(queryStart + 1,
                    fragment == std::string::npos ? std::string::npos : fragment - queryStart - 1);
    for (const std::string& part : split(query, '&')) {
      const std::vector<std::string> pieces = split(part, '=');
      // A part must hold exactly one '=': "a" and "a=b=c" are skipped, while "a=" gives an empty
      // value.
      if (pieces.size() != 2) continue;
      String key;
      String value;
      if (!percentUnescape(textOf(pieces[0]), &key) ||
          !percentUnescape(textOf(pieces[1]), &value)) {
        Debugger::warning("Facebook dialog URL: a query part is not UTF-8 once unescaped");
        continue;
      }
      // If "request" appears twice, the last value wins.
      if (key == "request") {
        result->requestId = value;
        result->hasRequestId = true;
      } else if (key.startsWith(String("to"))) {
        result->recipients.push_back(value);
      }
    }
  }
  // Also true with no query at all; dialogCompleted then finds no request id and stops.
  return true;
}

// ---- FacebookController -----------------------------------------------------------------------

FacebookController::FacebookController(const char* appId, SocialNetwork& network,
                                       KeyValueStore& store)
    : m_store(store), m_session(network.createSession(appId != nullptr ? appId : "", *this)) {
  // The token is restored only when an expiration is stored with it.
  if (m_store.has(kAccessTokenKey) && m_store.has(kExpirationDateKey)) {
    m_session->setAccessToken(m_store.load(kAccessTokenKey).value_or(""));
    const std::string stored = m_store.load(kExpirationDateKey).value_or("");
    // Text that is not a number parses to 0, so the session reads as expired; "inf" parses to
    // infinity and is set to 0 below.
    double seconds = std::strtod(stored.c_str(), nullptr);
    // The store is a file on the device: a value that is no finite number reads as expired.
    if (!std::isfinite(seconds)) seconds = 0.0;
    m_session->setExpirationDate(seconds);
  }
}

FacebookController::~FacebookController() = default;

void FacebookController::requestWhoami() {
  // The stored id routes the answer in requestLoaded; a second call before the first answer
  // replaces the id, so the first answer then matches nothing.
  m_whoamiRequest = m_session->graphRequest("me", {{"fields", kWhoamiFields}}, "GET");
}

void FacebookController::requestFriends() {
  m_friendsRequest = m_session->graphRequest("me/friends", {{"fields", kFriendFields}}, "GET");
}

void FacebookController::requestUser(const String& userId) {
  m_userRequest = m_session->graphRequest(userId.c_str(), {{"fields", kFriendFields}}, "GET");
}

void FacebookController::checkAppRequests() {
  m_checkAppRequest = m_session->graphRequest("me/apprequests", {}, "GET");
}

void FacebookController::deleteAppRequest(const String& requestId) {
  // The id is not kept, so the answer to the deletion reaches no handler.
  m_session->graphRequest(requestId.c_str(), {}, "DELETE");
}

void FacebookController::afterLogin() {
  requestWhoami();
  checkAppRequests();
}

void FacebookController::appRequest(const String& message, const String& title, const String& data,
                                    const String& to) {
  SocialParameters parameters;
  // Empty arguments are left out of the dialog parameters.
  if (!message.isEmpty()) parameters.emplace_back("message", message.c_str());
  if (!title.isEmpty()) parameters.emplace_back("title", title.c_str());
  if (!data.isEmpty()) parameters.emplace_back("data", data.c_str());
  if (!to.isEmpty()) parameters.emplace_back("to", to.c_str());
  m_session->openDialog("apprequests", parameters);
}

void FacebookController::storeSession() {
  m_store.save(kAccessTokenKey, m_session->accessToken());
  // "%f" writes six decimals, which the constructor reads back with strtod.
  m_store.save(kExpirationDateKey, String::format("%f", m_session->expirationDate()).c_str());
}

void FacebookController::sessionLoggedIn() {
  storeSession();
  afterLogin();
}

void FacebookController::sessionLoggedOut() {
  // The listener is told before the keys go; removing both keeps the next constructor from
  // restoring a logged-out session.
  if (m_pListener != nullptr) m_pListener->onLoggedOut();
  m_store.remove(kAccessTokenKey);
  m_store.remove(kExpirationDateKey);
}

// Unlike logging out, an invalidated session keeps the stored token and expiration.
void FacebookController::sessionInvalidated() {
  if (m_pListener != nullptr) m_pListener->onLoggedOut();
}

void FacebookController::sessionTokenExtended() { storeSession(); }

void FacebookController::requestLoaded(uint64_t request, const std::string& json) {
  // Handled slots are reset to 0, so an id of 0 would match an empty slot; the guard stops that.
  if (request == 0) return;
  const String text = textOf(json);
  if (request == m_whoamiRequest) {
    // Each slot is cleared before its handler runs, so the handler may send a new request of the
    // same kind.
    m_whoamiRequest = 0;
    onWhoami(text);
  } else if (request == m_friendsRequest) {
    m_friendsRequest = 0;
    onFriends(text);
  } else if (request == m_userRequest) {
    m_userRequest = 0;
    onUser(text);
  } else if (request == m_checkAppRequest) {
    m_checkAppRequest = 0;
    onAppRequests(text);
  }
}

// The matching slot keeps its id, so a later answer under that id would still be passed on.
void FacebookController::requestFailed(uint64_t request, const std::string& error) {
  Debugger::doLog("request:%llu didFailWithError:%s\n", static_cast<unsigned long long>(request),
                  error.c_str());
}

void FacebookController::onWhoami(const String& json) {
  auto root = parseAnswer(json);
  if (root == nullptr || root->getType() != LogicJSONNode::kTypeObject) {
    Debugger::warning("Facebook graph answer: the own user is not an object");
    return;
  }
  const auto* user = static_cast<const LogicJSONObject*>(root.get());
  FieldReport report("own user");
  const FacebookFriendInfo info = readUserFields(user, report);
  if (m_pListener != nullptr) {
    // The listener hears of the login only here, once the own user has been read.
    m_pListener->onLoggedIn(info, textOf(m_session->accessToken()));
  }
  if (Track::hasSession()) {
    // The extra fields share the report, so their problems join the single own-user warning sent
    // when the function returns.
    Track::event(kUserInfoEvent, "fbid", info.id, "fn", info.firstName, "ln",
                 report.text(user, "last_name"), "gender", info.gender, "eml",
                 report.text(user, "email"), "bday", report.text(user, "birthday"));
  }
  // Runs after every successful own-user answer.
  m_session->extendAccessTokenIfNeeded();
}

void FacebookController::onFriends(const String& json) {
  std::vector<FacebookFriendInfo> friends;
  if (!FacebookGraph::readFriends(json, &friends)) return;
  if (m_pListener != nullptr) {
    m_pListener->onFriendsReceived(static_cast<int32_t>(friends.size()), friends.data());
  }
  // The ids of friends who have the game installed, for example "1, 2"; the event is sent even
  // when the text is empty.
  String ids;
  for (const FacebookFriendInfo& info : friends) {
    if (!info.installed) continue;
    if (!ids.isEmpty()) ids += ", ";
    ids += info.id;
  }
  if (Track::hasSession()) Track::event(kPlayingFriendsEvent, "ids", ids);
}

void FacebookController::onUser(const String& json) {
  auto root = parseAnswer(json);
  if (root == nullptr || root->getType() != LogicJSONNode::kTypeObject) {
    Debugger::warning("Facebook graph answer: the user is not an object");
    return;
  }
  const FacebookFriendInfo info =
      FacebookGraph::readUser(*static_cast<const LogicJSONObject*>(root.get()));
  if (m_pListener != nullptr) m_pListener->onUserInfo(info);
}

void FacebookController::onAppRequests(const String& json) {
  std::vector<FacebookGraph::AppRequest> requests;
  if (!FacebookGraph::readAppRequests(json, &requests)) return;
  for (const FacebookGraph::AppRequest& request : requests) {
    // The listener and tracking hear of every entry, even one read as empty, but only an entry
    // with a text id is deleted.
    if (request.hasId) deleteAppRequest(request.id);
    if (m_pListener != nullptr) {
      m_pListener->onAppRequestReceived(request.id, request.senderId, request.data);
    }
    if (Track::hasSession()) {
      Track::event(kReceivedAppRequestEvent, "req", request.id, "from", request.senderId, "data",
                   request.data);
    }
  }
}

void FacebookController::dialogCompleted(const std::string& url) {
  FacebookGraph::DialogResult result;
  if (!FacebookGraph::readDialogURL(textOf(url), &result)) return;
  // Both a request id and at least one recipient are needed; otherwise nothing is reported.
  if (!result.hasRequestId || result.recipients.empty()) return;
  for (const String& recipient : result.recipients) {
    // One key per recipient: request 123 sent to 456 gives "123_456".
    const String requestKey = result.requestId + "_" + recipient;
    if (m_pListener != nullptr) m_pListener->onAppRequestSent(requestKey, recipient);
    if (Track::hasSession()) {
      Track::event(kSentAppRequestEvent, "req", requestKey, "to", recipient);
    }
  }
}

// ---- FacebookConnection -----------------------------------------------------------------------

FacebookConnection::FacebookConnection(const char* appId)
    : FacebookConnection(appId, platform().socialNetwork(), platform().keyValueStore()) {}

// Whether the network is served is read once, when the connection is built.
FacebookConnection::FacebookConnection(const char* appId, SocialNetwork& network,
                                       KeyValueStore& store)
    : m_pController(std::make_unique<FacebookController>(appId, network, store)),
      m_served(network.isServed()) {}

bool FacebookConnection::isSessionValid() { return m_pController->session().isSessionValid(); }

void FacebookConnection::login() {
  // A valid session skips authorization and only fetches the own user and the app requests again.
  if (m_pController->session().isSessionValid()) {
    m_pController->afterLogin();
    return;
  }
  // The alert does not stop the authorization attempt that follows.
  if (!m_served) {
    NativeDialog::show(nullptr, Device::getText("TID_SOCIAL_NETWORK_NOT_SERVED_TITLE"),
                       Device::getText("TID_SOCIAL_NETWORK_NOT_SERVED"),
                       Device::getText("TID_BUTTON_OKAY"));
  }
  m_pController->session().authorize({"email", "user_birthday", "publish_actions"});
}

bool FacebookConnection::handleOpenURL(const char* url) {
  return m_pController->session().handleOpenURL(url != nullptr ? url : "");
}

void FacebookConnection::requestFriends() {
  // The friend list goes only to the listener, so one must be set first.
  Debugger::doAssert(m_pController->getListener() != nullptr, "fbc.m_pListener");
  m_pController->requestFriends();
}

// The session's calls, such as requestLoaded, run inside this call.
void FacebookConnection::update() { m_pController->session().dispatchPending(); }

}  // namespace ostrel
