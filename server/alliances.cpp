/*
 * Keeps per-account mail queues for online sessions, alliance records with a bounded activity
 * stream, and a directory that maps ids to alliances and accounts to their alliance. A session
 * attaches a box with a wake callback, senders post encoded messages into it, and the session
 * takes the whole queue at once; the session id on each call keeps a stale session from touching a
 * newer one's box. An alliance encodes to a format number followed by its fields, and decoding
 * re-applies the text and stream bounds. The directory loads every stored record at start-up, and
 * `save` writes changed alliances into a storage batch, turning an alliance with no members into a
 * removal row.
 */
#include "server/alliances.h"
#include "server/server_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/string.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/pelagon_message.h"
#include "logic/wire/wire_fields.h"

namespace varko::server {

using namespace ostrel;

// The message is encoded first, then exactly its encoding length is copied; the body stays empty
// when there is no stream or the length is zero or less.
Mail mailOf(PelagonMessage& message) {
  message.encode();
  const int32_t length = message.getEncodingLength();
  const ByteStream* stream = message.getByteStream();
  Mail mail;
  mail.type = message.getMessageType();
  mail.version = message.getMessageVersion();
  if (stream != nullptr && length > 0) {
    mail.body.assign(stream->getByteArray(), stream->getByteArray() + length);
  }
  return mail;
}

// --- Mailbox ---------------------------------------------------------------------------------

void Mailbox::attach(int64_t account, uint64_t session, std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Box& box = m_boxes[account];
  box.session = session;
  box.wake = std::move(wake);
  // Re-attaching drops any mail queued for the earlier session, and the new session id makes that
  // session's later `detach` and `take` match nothing.
  box.mail.clear();
}

void Mailbox::detach(int64_t account, uint64_t session) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_boxes.find(account);
  // The session check stops a stale session's detach from erasing the box of a newer attach for
  // the same account.
  if (found != m_boxes.end() && found->second.session == session) m_boxes.erase(found);
}

bool Mailbox::post(int64_t account, const Mail& mail) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_boxes.find(account);
  if (found == m_boxes.end()) return false;
  Box& box = found->second;
  // An offline account and a full box both answer false, so the sender learns the mail was not
  // queued.
  if (box.mail.size() >= kMaxQueued) return false;
  const bool first = box.mail.empty();
  box.mail.push_back(mail);
  // Wakes only on the change from empty to non-empty, since later posts are collected by the same
  // `take`. The callback runs while `m_mutex` is held, so it must not call back into this Mailbox.
  if (first && box.wake) box.wake();
  return true;
}

std::vector<Mail> Mailbox::take(int64_t account, uint64_t session) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<Mail> mail;
  auto found = m_boxes.find(account);
  // The swap leaves the box empty, so the next post wakes the session again.
  if (found != m_boxes.end() && found->second.session == session) mail.swap(found->second.mail);
  return mail;
}

std::vector<int64_t> Mailbox::onlineAccounts() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<int64_t> accounts;
  accounts.reserve(m_boxes.size());
  for (const auto& [account, box] : m_boxes) accounts.push_back(account);
  return accounts;
}

// --- Alliance --------------------------------------------------------------------------------

void StreamEntryRelease::operator()(StreamEntry* entry) const {
  if (entry == nullptr) return;
  entry->destruct();
  delete entry;
}

namespace {

constexpr int32_t kRecordFormat = 1;

}  // namespace

AllianceMember* Alliance::member(int64_t account) {
  for (AllianceMember& m : members) {
    if (m.account == account) return &m;
  }
  return nullptr;
}

int32_t Alliance::score() const {
  int64_t total = 0;
  for (const AllianceMember& m : members) total += m.score;
  // Sums in 64 bits and clamps, so two members at 2,000,000,000 each give INT32_MAX instead of
  // wrapping.
  return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

StreamEntry* Alliance::entry(int32_t entryId) {
  for (AllianceStreamItem& item : stream) {
    if (item.entry->getId() == entryId) return item.entry.get();
  }
  return nullptr;
}

// Measures an entry by encoding it into a scratch stream and reading the offset reached.
size_t Alliance::entryBytes(const StreamEntry& entry) {
  ByteStream out;
  entry.encode(out);
  return static_cast<size_t>(out.getOffset());
}

size_t Alliance::streamBytes() const {
  size_t total = 0;
  for (const AllianceStreamItem& item : stream) total += item.bytes;
  return total;
}

void Alliance::boundStream(std::vector<int32_t>* dropped) {
  size_t bytes = streamBytes();
  // The newest entry stays whatever its size (each is bounded by its texts' bounds).
  while (stream.size() > 1 && (stream.size() > kMaxStreamEntries || bytes > kMaxStreamBytes)) {
    bytes -= stream.front().bytes;
    if (dropped != nullptr) dropped->push_back(stream.front().entry->getId());
    stream.pop_front();
  }
}

StreamEntry* Alliance::addEntry(StreamEntryPtr entry, int64_t now, std::vector<int32_t>* dropped) {
  entry->setId(nextEntryId++);
  // Keeps the next id positive.
  if (nextEntryId <= 0) nextEntryId = 1;
  const size_t bytes = entryBytes(*entry);
  stream.push_back(AllianceStreamItem{std::move(entry), now, bytes});
  // The pointer is taken before bounding, and bounding never removes the newest entry, so it stays
  // valid.
  StreamEntry* added = stream.back().entry.get();
  boundStream(dropped);
  return added;
}

void Alliance::removeEntry(int32_t entryId) {
  stream.erase(std::remove_if(stream.begin(), stream.end(),
                              [entryId](const AllianceStreamItem& item) {
                                return item.entry->getId() == entryId;
                              }),
               stream.end());
}

template <class F>
void AllianceStreamItem::fields(F& f) {
  // The cached byte size is not written; `decode` recomputes it from each entry.
  f(typeOf(entry, kStreamEntryTypes));
  f(createdAt);
  f(formOf(entry));
}

template <class F>
void Alliance::fields(F& f) {
  f(name);
  f(description);
  f(badge);
  f(type);
  f(nextEntryId);
  f(members, ListBound{4, NegativeCount::kMalformed});
  f(stream, ListBound{4, NegativeCount::kMalformed});
}

Bytes Alliance::encode() const {
  ByteStream out;
  // The format number comes first, and `decode` rejects any record that starts with another value.
  out.writeInt(kRecordFormat);
  writeFields(*this, out);
  const uint8_t* data = out.getByteArray();
  return Bytes(data, data + out.getOffset());
}

std::unique_ptr<Alliance> Alliance::decode(const AllianceRecord& record) {
  ByteStream stream;
  // One extra byte means an empty record still gets a real allocation to hand to the stream.
  auto* copy = new uint8_t[record.record.size() + 1];
  if (!record.record.empty()) std::memcpy(copy, record.record.data(), record.record.size());
  stream.setByteArray(copy, static_cast<int32_t>(record.record.size()));
  auto alliance = std::make_unique<Alliance>();
  alliance->id = record.id;
  alliance->version = record.version;
  // A wrong format and a read error both answer null, which `load` reports and skips.
  if (stream.readInt() != kRecordFormat) return nullptr;
  readFields(*alliance, stream);
  if (stream.hasReadError()) return nullptr;
  // A record stored before the texts and the stream had their bounds is held to them: its
  // texts cut as a message's are, its stream to the newest entries within both bounds.
  boundText(alliance->name, kNameText);
  boundText(alliance->description, kLineText);
  for (AllianceMember& member : alliance->members) boundText(member.name, kNameText);
  for (AllianceStreamItem& item : alliance->stream) item.bytes = entryBytes(*item.entry);
  alliance->boundStream(nullptr);
  return alliance;
}

// --- AllianceDirectory -----------------------------------------------------------------------

void AllianceDirectory::load(GameStorage& storage) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_alliances.clear();
  m_memberOf.clear();
  m_nextId = 1;
  for (const AllianceRecord& record : storage.listAlliances()) {
    // Counts every listed id, removed ones included, so no id is ever reused: ids 3 and 7 give a
    // next id of 8 even when 7 is removed.
    m_nextId = std::max(m_nextId, record.id + 1);
    if (record.record.empty()) continue;  // removed
    std::unique_ptr<Alliance> alliance;
    try {
      alliance = Alliance::decode(record);
    } catch (const std::exception&) {
      alliance.reset();
    }
    if (!alliance) {
      serverLog("alliance %lld: its record does not decode; skipped",
                static_cast<long long>(record.id));
      continue;
    }
    // If two records list the same account, the one loaded later wins the mapping.
    for (const AllianceMember& m : alliance->members) m_memberOf[m.account] = alliance->id;
    m_alliances[alliance->id] = std::move(alliance);
  }
}

void AllianceDirectory::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_alliances.clear();
  m_memberOf.clear();
  m_nextId = 1;
}

Alliance* AllianceDirectory::find(int64_t id) {
  auto found = m_alliances.find(id);
  return found == m_alliances.end() ? nullptr : found->second.get();
}

Alliance* AllianceDirectory::allianceOf(int64_t account) {
  auto found = m_memberOf.find(account);
  return found == m_memberOf.end() ? nullptr : find(found->second);
}

Alliance* AllianceDirectory::create(const std::string& name, const std::string& description,
                                    int32_t badge, int32_t type) {
  auto alliance = std::make_unique<Alliance>();
  alliance->id = m_nextId++;
  alliance->name = name;
  alliance->description = description;
  alliance->badge = badge;
  alliance->type = type;
  Alliance* made = alliance.get();
  m_alliances[made->id] = std::move(alliance);
  return made;
}

void AllianceDirectory::addMember(Alliance& alliance, const AllianceMember& member) {
  alliance.members.push_back(member);
  m_memberOf[member.account] = alliance.id;
}

void AllianceDirectory::removeMember(Alliance& alliance, int64_t account) {
  auto& members = alliance.members;
  members.erase(std::remove_if(members.begin(), members.end(),
                               [account](const AllianceMember& m) { return m.account == account; }),
                members.end());
  auto found = m_memberOf.find(account);
  // The mapping is removed only when it points at this alliance, so an account already mapped to
  // another alliance keeps that mapping.
  if (found != m_memberOf.end() && found->second == alliance.id) m_memberOf.erase(found);
}

std::vector<Alliance*> AllianceDirectory::all() {
  std::vector<Alliance*> alliances;
  alliances.reserve(m_alliances.size());
  for (auto& [id, alliance] : m_alliances) alliances.push_back(alliance.get());
  // Sorted by id so callers see a stable order whatever the map's own order is.
  std::sort(alliances.begin(), alliances.end(),
            [](const Alliance* a, const Alliance* b) { return a->id < b->id; });
  return alliances;
}

void AllianceDirectory::save(Alliance& alliance, StorageBatch& batch) {
  // The version rises on every save, removals included, so a removal row outranks any older
  // version.
  ++alliance.version;
  // One record per alliance and round: the newest replaces one the round holds already.
  AllianceRecord* record = nullptr;
  for (AllianceRecord& held : batch.alliances) {
    // The last matching record is reused, so repeated saves within one round replace a single row.
    if (held.id == alliance.id) record = &held;
  }
  if (record == nullptr) record = &batch.alliances.emplace_back();
  record->id = alliance.id;
  record->version = alliance.version;
  if (alliance.members.empty()) {
    // An empty record marks the alliance gone (kept as a row, so that an older version that
    // another worker commits later cannot bring it back).
    record->removed = true;
    record->record.clear();
    // This destroys the Alliance, so the caller's reference must not be used after a save that
    // empties it.
    m_alliances.erase(alliance.id);  // alliance is gone from here on
    return;
  }
  record->removed = false;
  // A surviving alliance gets its full encoding, which also clears a removal mark set earlier in
  // the same round.
  record->record = alliance.encode();
}

}  // namespace varko::server
