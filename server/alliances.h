// What the game server's sessions share about alliances and about each other:
//
// - Mailbox: messages for a player online in another session (on any worker). A session that
//   holds an account attaches to it with a wake-up of its worker; a post queues the encoded
//   message and wakes that worker, which frames it with the receiver's cipher. Nothing is
//   queued for an account that is not online (what must reach it later is in the database).
// - AllianceDirectory: every alliance with its members and its stream (chat lines, troop
//   requests, join requests; the newest 100), loaded from the database at start and kept in
//   memory behind one mutex, so that members on different workers, and several changes in one
//   round, always see the latest state. Each change bumps the alliance's version and goes into
//   the changing worker's batch; the database keeps the newest version whatever the order in
//   which workers commit.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/game_storage.h"

namespace ostrel {
class PelagonMessage;
class StreamEntry;
}  // namespace ostrel

namespace varko::server {

struct Mail {
  int32_t type = 0;
  int32_t version = 0;
  Bytes body;
};
// The message encoded (the message stays the caller's).
Mail mailOf(ostrel::PelagonMessage& message);

class Mailbox {
 public:
  // The account is online in the session of that key; wake is called (from any thread) when
  // mail arrives for it.
  void attach(int64_t account, uint64_t session, std::function<void()> wake);
  // Forgets the account when that session still holds it; its unread mail is dropped.
  void detach(int64_t account, uint64_t session);
  // Queues the mail when the account is online; false when it is not.
  bool post(int64_t account, const Mail& mail);
  std::vector<Mail> take(int64_t account, uint64_t session);
  std::vector<int64_t> onlineAccounts();

  // Mail waiting for one account beyond this is dropped (a receiver that does not take it).
  static constexpr size_t kMaxQueued = 1000;

 private:
  struct Box {
    uint64_t session = 0;
    std::function<void()> wake;
    std::vector<Mail> mail;
  };
  std::mutex m_mutex;
  std::unordered_map<int64_t, Box> m_boxes;
};

struct StreamEntryRelease {
  void operator()(ostrel::StreamEntry* entry) const;
};
using StreamEntryPtr = std::unique_ptr<ostrel::StreamEntry, StreamEntryRelease>;

struct AllianceMember {
  int64_t account = 0;
  int32_t role = 1;  // 1 member, 2 leader, 3 admin
  std::string name;
  int32_t expLevel = 1;
  int32_t score = 0;

  // Its form in the alliance record (see logic/wire/wire_fields.h).
  template <class F>
  void fields(F& f) {
    f(account);
    f(role);
    f(name);
    f(expLevel);
    f(score);
  }
};

struct AllianceStreamItem {
  StreamEntryPtr entry;
  int64_t createdAt = 0;  // unix seconds
  size_t bytes = 0;       // the entry's form, measured when it was added or loaded

  // Its form in the alliance record: the entry's type, the creation time, the entry's form
  // (defined with the record's form).
  template <class F>
  void fields(F& f);
};

struct Alliance {
  static constexpr int32_t kTypeOpen = 1;
  static constexpr int32_t kTypeInviteOnly = 2;
  static constexpr int32_t kTypeClosed = 3;
  static constexpr int32_t kRoleMember = 1;
  static constexpr int32_t kRoleLeader = 2;
  static constexpr int32_t kRoleAdmin = 3;
  static constexpr int32_t kMaxMembers = 50;
  static constexpr size_t kMaxStreamEntries = 100;
  // The stream's entries in bytes of their form, at most: what a member gets at login and at
  // joining. 100 chat lines of 128 four-byte characters from 15-character names take about
  // 61 KB, so an honest stream keeps its 100 entries; it holds for records stored before the
  // texts had their bounds as well.
  static constexpr size_t kMaxStreamBytes = 64 * 1024;

  int64_t id = 0;
  std::string name;
  std::string description;
  int32_t badge = 0;  // the badge row's global id, 0 for none
  int32_t type = kTypeOpen;
  std::vector<AllianceMember> members;  // in joining order
  std::deque<AllianceStreamItem> stream;  // oldest first
  int32_t nextEntryId = 1;
  int64_t version = 0;

  AllianceMember* member(int64_t account);
  int32_t score() const;
  bool isFull() const { return members.size() >= static_cast<size_t>(kMaxMembers); }
  // The stream entry of that id, or null.
  ostrel::StreamEntry* entry(int32_t entryId);
  // Adds an entry (its id given here); the oldest go while the stream is past either bound,
  // their ids added to dropped.
  ostrel::StreamEntry* addEntry(StreamEntryPtr entry, int64_t now, std::vector<int32_t>* dropped);
  // Drops the oldest entries while the stream is past either bound (never the newest), their
  // ids added to dropped when it is given.
  void boundStream(std::vector<int32_t>* dropped);
  size_t streamBytes() const;
  static size_t entryBytes(const ostrel::StreamEntry& entry);
  void removeEntry(int32_t entryId);

  // The stored record: a format number, then the fields below (the stream last: each entry's
  // type, its creation time and its own form).
  Bytes encode() const;
  // Null when the record does not decode.
  static std::unique_ptr<Alliance> decode(const AllianceRecord& record);
  // The record's fields in their order (defined with the record's form).
  template <class F>
  void fields(F& f);
};

class AllianceDirectory {
 public:
  // Replaces what is held with the stored alliances (a record that does not decode is skipped
  // with a message).
  void load(GameStorage& storage);
  void clear();

  // Every other call below is made with the lock held.
  std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(m_mutex); }
  Alliance* find(int64_t id);
  Alliance* allianceOf(int64_t account);
  Alliance* create(const std::string& name, const std::string& description, int32_t badge,
                   int32_t type);
  void addMember(Alliance& alliance, const AllianceMember& member);
  void removeMember(Alliance& alliance, int64_t account);
  // The alliances in id order.
  std::vector<Alliance*> all();
  // Bumps the version and writes the alliance (or its removal, when it has no members left,
  // after which the alliance is gone) into the batch.
  void save(Alliance& alliance, StorageBatch& batch);

 private:
  std::mutex m_mutex;
  std::unordered_map<int64_t, std::unique_ptr<Alliance>> m_alliances;
  std::unordered_map<int64_t, int64_t> m_memberOf;  // account -> alliance id
  int64_t m_nextId = 1;
};

}  // namespace varko::server
