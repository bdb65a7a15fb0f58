// The game server's session on arbitrary client frames after a login: each input is a new
// account on an in-memory database, logged in with the starting village, then a sequence of
// frames (u16 type, u16 body length, body; in clear, enciphered here as a client would) that
// the session decodes and acts on: turns re-run against the stored home, attacks, visits, the
// lists, and the alliance messages: the account leads an alliance made for each input (with a
// second member, a troop request and a join request in its stream), so that chat, roles,
// kicks, settings, donations and answers to requests reach their checks. The session's answers are the server's; a dropped session is a normal outcome. A
// crash, a sanitizer report, a leak or a fatal engine error escaping the session is a fault.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/rc4_cipher.h"
#include "common/ostrel/string.h"
#include "logic/message/frame_codec.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/login_messages.h"
#include "logic/message/alliance_stream.h"
#include "server/session.h"
#include "server/sqlite_storage.h"
#include "tests/support/project_paths.h"

using namespace ostrel;
using namespace varko::server;

namespace {

class MemoryHost : public SessionHost {
 public:
  MemoryHost() : m_storage(SqliteStorage::open(":memory:")) {}
  GameStorage& storage() override { return *m_storage; }
  StorageBatch& batch() override { return m_batch; }
  void afterCommit(std::function<void(bool)> action) override { m_after.push_back(action); }
  void turnAccepted(int64_t) override {}
  void commit() {
    const bool committed = m_storage->apply(m_batch);
    m_batch.clear();
    for (auto& action : m_after) action(committed);
    m_after.clear();
  }

 private:
  std::unique_ptr<SqliteStorage> m_storage;
  StorageBatch m_batch;
  std::vector<std::function<void(bool)>> m_after;
};

ServerContext& context() {
  static std::unique_ptr<GameContent> content =
      GameContent::load(test_support::projectSourceDir() + "/content");
  static ServerContext shared;
  static bool ready = [] {
    shared.content = content.get();
    // Every input makes a new account from the same (empty) address.
    shared.options.newAccountsPerAddress = 0;
    installSessionFatalHandler();
    return true;
  }();
  (void)ready;
  return shared;
}

// Account 1 (the input's new account) leads "Seeded"; account 2 is a member who asked for
// troops (entry 1); account 3 asked to join (entry 2).
void seedAlliance(AllianceDirectory& directory) {
  directory.clear();
  std::unique_lock<std::mutex> lock = directory.lock();
  Alliance* alliance = directory.create("Seeded", "made for the input", 0, Alliance::kTypeOpen);
  directory.addMember(*alliance, AllianceMember{1, Alliance::kRoleLeader, "leader", 1, 10});
  directory.addMember(*alliance, AllianceMember{2, Alliance::kRoleMember, "member", 1, 5});
  int32_t dropped = 0;
  auto* request = new DonateStreamEntry();
  request->setSenderAvatarId(new LogicLong(0, 2));
  request->setRequestValues(1, 0, 10);
  alliance->addEntry(StreamEntryPtr(request), 0, &dropped);
  auto* join = new JoinRequestAllianceStreamEntry();
  join->setSenderAvatarId(new LogicLong(0, 3));
  join->setSecondId(new LogicLong(0, 3));
  join->setState(1);
  alliance->addEntry(StreamEntryPtr(join), 0, &dropped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ServerContext& shared = context();
  seedAlliance(shared.alliances);
  MemoryHost host;
  {
    Session session(shared, host);
    RC4Cipher cipher(LogicVanticMessageFactory::kRc4Key, LogicVanticMessageFactory::kRc4Nonce);
    std::vector<uint8_t> bytes;
    LoginMessage login;
    login.setAccountId(new LogicLong(0, 0));
    login.setClientMajorVersion(1);
    appendMessageFrame(login, &cipher, &bytes);
    for (size_t at = 0; at + 4 <= size;) {
      const int32_t type = (data[at] << 8) | data[at + 1];
      size_t length = static_cast<size_t>((data[at + 2] << 8) | data[at + 3]);
      at += 4;
      if (length > size - at) length = size - at;
      appendFrame(type, 0, data + at, static_cast<int32_t>(length), &cipher, &bytes);
      at += length;
    }
    const SessionClock now = SessionClock::now();
    session.receive(bytes.data(), bytes.size(), now);
    host.commit();
    session.poll(now);
    session.close(now);
    host.commit();
  }
  return 0;
}
