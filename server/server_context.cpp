/*
 * Loads the shared game content and keeps the state that every worker's sessions share: who is
 * online, which homes are locked for an attack, the connection and new-account caps, and the turn
 * latency histogram. GameContent::load reads the data tables, proves the starting village loads as
 * a home, then reads the optional fingerprint, and answers null at the first failure before the
 * fingerprint. A PlayerRegistry entry holds a session key and an attack lock and is erased only
 * once both are clear, so claimOnline and lockHome exclude each other. Each class guards its own
 * state with its own mutex.
 */
#include "server/server_context.h"
#include "server/server_log.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "common/ostrel/file_system.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/logic_string_table.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data_files.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resources.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/home/logic_client_home.h"
#include "logic/command/logic_game_mode.h"

namespace varko::server {

namespace {

// Whether the starting village loads as a home: a new player's game is made from it at its first
// use, after the login has been answered, so a village that does not load is found at the start.
bool loadsAsHome(const std::string& json, const ostrel::LogicJSONObject& village) {
  auto* home = new ostrel::LogicClientHome();
  home->setHomeJSON(new ostrel::String(json.c_str(), static_cast<int32_t>(json.size())));
  ostrel::LogicGameMode game;
  // The load owns what it was handed, refused or not.
  return game.loadHomeState(home, ostrel::LogicClientAvatar::getDefaultAvatar(), 0, &village);
}

// Reads the whole file as raw bytes; false only when it cannot be opened, so an empty file gives
// true and an empty string.
bool readFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

// Each early return below destroys the partly built content, and its destructor tears down the
// data tables only when init has run.
std::unique_ptr<GameContent> GameContent::load(const std::string& folder) {
  std::unique_ptr<GameContent> content(new GameContent());
  content->m_folder = folder;
  content->m_list = ostrel::LogicResources::createResourceList();
  content->m_files = std::make_unique<ostrel::LogicDataFiles>();
  if (!content->m_files->readAll(folder, *content->m_list)) {
    serverLog("the data set of %s does not read", folder.c_str());
    return nullptr;
  }
  // Reached only after readAll succeeded, so a data set that does not read leaves the tables
  // uninitialized for the destructor's check.
  ostrel::LogicDataTables::init();
  content->m_files->loadAll(*content->m_list);
  if (!readFile(folder + "/" + kStartingHome, &content->m_startingHome)) {
    serverLog("%s/%s is missing", folder.c_str(), kStartingHome);
    return nullptr;
  }
  content->m_startingVillage.reset(
      ostrel::LogicJSONParser::parseObject(ostrel::String(content->m_startingHome.c_str())));
  // A parse failure leaves a null village, refused here like a village that does not load.
  if (!content->m_startingVillage ||
      !loadsAsHome(content->m_startingHome, *content->m_startingVillage)) {
    serverLog("%s/%s does not load as a home", folder.c_str(), kStartingHome);
    return nullptr;
  }
  // The fingerprint is optional: without the file, or when it does not parse, the master hash
  // stays empty and the version 0; a missing "sha" or "version" leaves just that one at its
  // default.
  if (readFile(folder + "/fingerprint.json", &content->m_fingerprint)) {
    std::unique_ptr<ostrel::LogicJSONObject> root(
        ostrel::LogicJSONParser::parseObject(ostrel::String(content->m_fingerprint.c_str())));
    if (root) {
      if (ostrel::LogicJSONString* sha = root->getJSONString(ostrel::String("sha"))) {
        if (sha->getStringValue()) content->m_masterHash = sha->getStringValue()->c_str();
      }
      if (ostrel::LogicJSONNumber* version = root->getJSONNumber(ostrel::String("version"))) {
        content->m_contentVersion = version->getIntValue();
      }
    }
  }
  return content;
}

// The village parsed from the tables goes first, then the tables, the string table, the files and
// last the resource list they were read into.
GameContent::~GameContent() {
  m_startingVillage.reset();
  if (ostrel::LogicDataTables::isInitialized()) ostrel::LogicDataTables::destruct();
  ostrel::LogicStringTable::destroyInstance();
  m_files.reset();
  if (m_list) ostrel::LogicResources::destroyResourceList(m_list);
}

std::string GameContent::npcLevelJson(const std::string& levelFile) const {
  // An unsafe name is answered empty before the lock and is never cached.
  if (!ostrel::FileSystem::isSafeRelativeName(levelFile.c_str())) return std::string();
  std::lock_guard<std::mutex> lock(m_levelsMutex);
  auto found = m_levels.find(levelFile);
  if (found != m_levels.end()) return found->second;
  std::string json;
  if (!readFile(m_folder + "/" + levelFile, &json)) json.clear();
  // A missing file is cached as empty too, so later asks do not touch the disk; nothing is ever
  // evicted, so a file added later is not seen.
  m_levels.emplace(levelFile, json);
  return json;
}

bool PlayerRegistry::claimOnline(int64_t account, uint64_t session) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The same session claiming again succeeds; another session's claim marks the holder to leave
  // and fails until the holder calls releaseOnline.
  Entry& entry = m_entries[account];
  if (entry.session != 0 && entry.session != session) {
    entry.leaveRequested = true;
    return false;
  }
  // A home under attack refuses the login without asking anyone to leave; the claim can succeed
  // once unlockHome clears the lock.
  if (entry.locked) return false;
  entry.session = session;
  entry.leaveRequested = false;
  return true;
}

void PlayerRegistry::releaseOnline(int64_t account, uint64_t session) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_entries.find(account);
  // A session already replaced by another releases nothing, so it cannot sign out its successor.
  if (found == m_entries.end() || found->second.session != session) return;
  found->second.session = 0;
  found->second.leaveRequested = false;
  // A locked entry is kept so the attack's lock outlives the logout.
  if (!found->second.locked) m_entries.erase(found);
}

bool PlayerRegistry::isLeaveRequested(int64_t account, uint64_t session) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_entries.find(account);
  return found != m_entries.end() && found->second.session == session &&
         found->second.leaveRequested;
}

bool PlayerRegistry::lockHome(int64_t account) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Entry& entry = m_entries[account];
  if (entry.session != 0 || entry.locked) return false;
  entry.locked = true;
  return true;
}

void PlayerRegistry::unlockHome(int64_t account) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_entries.find(account);
  if (found == m_entries.end()) return;
  found->second.locked = false;
  // The entry is dropped only when no session holds it, mirroring releaseOnline.
  if (found->second.session == 0) m_entries.erase(found);
}

bool PlayerRegistry::isLocked(int64_t account) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_entries.find(account);
  return found != m_entries.end() && found->second.locked;
}

bool PlayerRegistry::isOnline(int64_t account) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_entries.find(account);
  return found != m_entries.end() && found->second.session != 0;
}

ConnectionCounter::Admission ConnectionCounter::admit(const std::string& address, size_t total,
                                                      size_t perAddress) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The total cap is checked first, so kServerFull is answered when both caps are reached.
  if (m_held >= total) return Admission::kServerFull;
  size_t& fromAddress = m_perAddress[address];
  if (perAddress > 0 && fromAddress >= perAddress) return Admission::kAddressFull;
  ++fromAddress;
  ++m_held;
  return Admission::kAdmitted;
}

void ConnectionCounter::release(const std::string& address) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_perAddress.find(address);
  // A release of an address with no admission counted leaves m_held unchanged.
  if (found == m_perAddress.end() || found->second == 0) return;
  if (--found->second == 0) m_perAddress.erase(found);
  --m_held;
}

size_t ConnectionCounter::held() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_held;
}

bool AccountLimiter::allow(const std::string& address, int64_t nowSeconds, int limit,
                           int windowSeconds) {
  // A limit of zero or below lets every account through without counting it.
  if (limit <= 0) return true;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The windows that are over are forgotten now and then, so that a flood from many addresses
  // leaves no lasting table behind.
  if (m_windows.size() >= 4096) {
    for (auto it = m_windows.begin(); it != m_windows.end();) {
      it = nowSeconds - it->second.start >= windowSeconds ? m_windows.erase(it) : std::next(it);
    }
  }
  Window& window = m_windows[address];
  // With a 3600 s window started at 1000 and 10 counted of a limit of 10, a call at 4599 is
  // refused and one at 4600 starts a new window and counts 1.
  if (window.count == 0 || nowSeconds - window.start >= windowSeconds) {
    window = Window{nowSeconds, 0};
  }
  if (window.count >= limit) return false;
  ++window.count;
  return true;
}

void LatencyHistogram::add(int64_t microseconds) {
  // 25 µs falls in bucket 2; 1 s and beyond all fall in bucket kBuckets, the vector's extra last
  // slot.
  size_t bucket = microseconds < 0 ? 0 : static_cast<size_t>(microseconds / kBucketUs);
  if (bucket > kBuckets) bucket = kBuckets;
  ++m_counts[bucket];
  ++m_total;
}

void LatencyHistogram::merge(const LatencyHistogram& other) {
  for (size_t i = 0; i < m_counts.size(); ++i) m_counts[i] += other.m_counts[i];
  m_total += other.m_total;
}

int64_t LatencyHistogram::percentileUs(double fraction) const {
  if (m_total == 0) return 0;
  // With 10 samples and fraction 0.5, wanted is 5 and the answer is the upper bound of the bucket
  // holding the sixth sample; seen == m_total catches fractions of 1 or more.
  const auto wanted = static_cast<int64_t>(fraction * static_cast<double>(m_total));
  int64_t seen = 0;
  for (size_t i = 0; i < m_counts.size(); ++i) {
    seen += m_counts[i];
    if (seen > wanted || seen == m_total) return static_cast<int64_t>(i + 1) * kBucketUs;
  }
  return static_cast<int64_t>(m_counts.size()) * kBucketUs;
}

}  // namespace varko::server
