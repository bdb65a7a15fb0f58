// Texts a hostile client sends beside honest players: lines made only of UTF-8 continuation
// bytes (each counted as no character by a cut that counts the bytes starting a character) in
// alliance chat, global chat, an alliance's description, a join request; an alliance
// stored before the texts had their bounds, its stream far past the output cap; and the rates
// of chat kept by the account across its logins. What reaches the others and what is stored
// stays well-formed and within its bounds, every member of the attacked alliance still logs
// in, plays and leaves, and the honest player's turns stay fast.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/ostrel/utf8_text.h"
#include "logic/message/social_messages.h"
#include "server/alliances.h"
#include "server/request_rates.h"
#include "tests/server/alliance_fixture.h"

namespace varko::server::test {
namespace {

// Bytes that start no character: a cut that counts character starts counts none of them.
String* continuationBytes(size_t count) { return new String(std::string(count, '\x80').c_str()); }

// The text is well-formed UTF-8 of at most maxChars characters and 4 bytes a character.
::testing::AssertionResult boundedText(const String* text, size_t maxChars) {
  if (text == nullptr) return ::testing::AssertionSuccess();
  const std::string_view bytes(text->c_str(), static_cast<size_t>(text->getByteLength()));
  if (!isWellFormedUtf8(bytes)) return ::testing::AssertionFailure() << "malformed UTF-8";
  if (utf8Characters(bytes) > maxChars || bytes.size() > 4 * maxChars) {
    return ::testing::AssertionFailure()
           << utf8Characters(bytes) << " characters in " << bytes.size() << " bytes, above "
           << maxChars;
  }
  return ::testing::AssertionSuccess();
}

// A received message's body as it came over the wire, in bytes (whatever the decode kept of it).
int32_t wireBytes(const ReceivedMessage& message) {
  return message && message->getByteStream() ? message->getByteStream()->getLength() : 0;
}

// The alliance's stored record, in bytes (0 when none).
size_t storedRecordBytes(SqliteStorage& storage, int64_t alliance) {
  for (const AllianceRecord& record : storage.listAlliances()) {
    if (record.id == alliance) return record.record.size();
  }
  return 0;
}

class HostileTextTest : public AllianceTest {
 protected:
  // Logs the account in again on a new connection (its earlier one closed first), through the
  // home and the alliance stream the server sends after it.
  std::unique_ptr<ScriptedClient> loginAgain(int64_t id, const std::string& token) {
    std::unique_ptr<ScriptedClient> client = connect();
    EXPECT_TRUE(client->login(id, token));
    return client;
  }

  // The member logs in again, gets the alliance's stream (within its byte bound), plays a turn
  // the server accepts, and leaves the alliance.
  void logsInPlaysAndLeaves(int64_t id, const std::string& token) {
    SCOPED_TRACE("account " + std::to_string(id));
    std::unique_ptr<ScriptedClient> client = loginAgain(id, token);
    ReceivedMessage stream = client->receiveType(AllianceStreamMessage::kMessageType);
    ASSERT_TRUE(stream) << "the alliance stream at login";
    EXPECT_LE(wireBytes(stream), static_cast<int32_t>(Alliance::kMaxStreamBytes + 1024));
    EXPECT_TRUE(playTurn(*client));
    ASSERT_TRUE(client->send(new LeaveAllianceMessage()));
    EXPECT_TRUE(client->receiveType(AllianceLeaveOkMessage::kMessageType));
    EXPECT_FALSE(client->isClosed());
  }
};

TEST_F(HostileTextTest, ContinuationBytesInAllianceTextsAreCutAndEveryMemberStillPlays) {
  startServer();
  std::unique_ptr<ScriptedClient> leader = player(false, 0, 40000);
  std::unique_ptr<ScriptedClient> member = player(false, 0);
  std::unique_ptr<ScriptedClient> attacker = player(false, 0);
  const int64_t alliance = createAlliance(*leader, "Ravens", Alliance::kTypeOpen);
  ASSERT_GT(alliance, 0);
  join(*member, alliance);
  join(*attacker, alliance);
  const int64_t attackerId = attacker->accountId();
  const std::string attackerToken = attacker->passToken();
  attacker.reset();

  // The leader's own texts of the same bytes: the description (settings) and, from an
  // outsider, a join request's text.
  auto* settings = new ChangeAllianceSettingsMessage();
  settings->setDescription(continuationBytes(250000));
  settings->setAllianceType(Alliance::kTypeOpen);
  ASSERT_TRUE(leader->send(settings));
  std::unique_ptr<ScriptedClient> outsider = player(false, 0);
  auto* request = new RequestJoinAllianceMessage();
  request->setAllianceId(new LogicLong(0, static_cast<int32_t>(alliance)));
  request->setMessage(continuationBytes(250000));
  ASSERT_TRUE(outsider->send(request));
  ASSERT_TRUE(outsider->receiveType(AllianceJoinRequestOkMessage::kMessageType));
  ReceivedMessage joinRequest = streamEntry(*leader, JoinRequestAllianceStreamEntry::kType);
  ASSERT_TRUE(joinRequest);
  EXPECT_LE(wireBytes(joinRequest), 1024);
  EXPECT_TRUE(boundedText(
      static_cast<const JoinRequestAllianceStreamEntry*>(
          as<AllianceStreamEntryMessage>(joinRequest)->getStreamEntry())->getMessage(),
      128));
  ReceivedMessage data = allianceData(*leader, alliance);
  ASSERT_TRUE(data);
  EXPECT_LE(wireBytes(data), 4096);
  EXPECT_TRUE(
      boundedText(as<AllianceDataMessage>(data)->getAllianceFullEntry()->getDescription(), 128));

  // The attacker floods the alliance chat with such lines over many logins (each login of old
  // filled the chat's rate again), beside an honest player; the flood goes on while the honest
  // player has played too few turns to judge (a refused line is cheap, and the thirteen logins
  // can be over in a fifth of a second).
  const double alone = honestP99Alone([&] { return newPlayer(); }, serverThreads);
  ControlPlayer control;
  HonestPlayer honest(newPlayer(), serverThreads);
  const auto start = std::chrono::steady_clock::now();
  constexpr int kLogins = 13;
  for (int login = 0; login < kLogins || (honest.turns() < 100 && login < 20 * kLogins);
       ++login) {
    std::unique_ptr<ScriptedClient> flood = loginAgain(attackerId, attackerToken);
    for (int line = 0; line < 8; ++line) {
      auto* chat = new ChatToAllianceStreamMessage();
      chat->setMessage(continuationBytes(250000));
      ASSERT_TRUE(flood->send(chat));
    }
    EXPECT_TRUE(flood->sync());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double p99 = honest.stop();
  const double machine = std::max(alone, control.stop());
  EXPECT_FALSE(honest.failed());
  RecordProperty("honest_p99_ms", std::to_string(p99));
  RecordProperty("alone_p99_ms", std::to_string(alone));
  RecordProperty("control_p99_ms", std::to_string(control.p99()));
  RecordProperty("turns", std::to_string(honest.turns()));
  RecordProperty("flood_seconds", std::to_string(seconds));
  EXPECT_LT(p99, honestP99BoundMs(machine))
      << "alone: " << alone << " ms, control: " << control.p99() << " ms";

  // What reached the leader: lines within their bounds, no more than the account's rate let
  // through over the whole flood.
  int32_t lines = 0;
  while (ReceivedMessage message = leader->receiveType(AllianceStreamEntryMessage::kMessageType,
                                                        lines == 0 ? 5000 : 1000)) {
    const StreamEntry* entry = as<AllianceStreamEntryMessage>(message)->getStreamEntry();
    if (entry->getStreamEntryType() != ChatStreamEntry::kType) continue;
    ++lines;
    EXPECT_LE(wireBytes(message), 1024);
    EXPECT_TRUE(boundedText(static_cast<const ChatStreamEntry*>(entry)->getMessage(), 128));
  }
  const RequestRates::Rate& rate = RequestRates::rateOf(RequestKind::kAllianceChat);
  EXPECT_GE(lines, 1);
  EXPECT_LE(lines, rate.burst + static_cast<int32_t>(seconds * 1e6 / static_cast<double>(rate.intervalUs)) + 1);

  // The record stays small, and every member (the leader too) logs in, plays and leaves.
  EXPECT_LE(storedRecordBytes(stored(), alliance), Alliance::kMaxStreamBytes + 8192);
  const int64_t leaderId = leader->accountId();
  const std::string leaderToken = leader->passToken();
  const int64_t memberId = member->accountId();
  const std::string memberToken = member->passToken();
  leader.reset();
  member.reset();
  logsInPlaysAndLeaves(memberId, memberToken);
  logsInPlaysAndLeaves(attackerId, attackerToken);
  logsInPlaysAndLeaves(leaderId, leaderToken);
}

TEST_F(HostileTextTest, AnAllianceStoredPastTheBoundsLoadsWithinThemAndItsMembersPlay) {
  startServer();
  std::unique_ptr<ScriptedClient> leader = player(false, 0, 40000);
  std::unique_ptr<ScriptedClient> member = player(false, 0);
  const int64_t alliance = createAlliance(*leader, "Herons", Alliance::kTypeOpen);
  ASSERT_GT(alliance, 0);
  join(*member, alliance);
  const int64_t leaderId = leader->accountId();
  const std::string leaderToken = leader->passToken();
  const int64_t memberId = member->accountId();
  const std::string memberToken = member->passToken();
  leader.reset();
  member.reset();
  stopServer();

  // The record as an older server could store it: 34 chat lines of 250,000 continuation bytes
  // (8.5 MB, past the 8 MiB output cap of the members' logins), their senders' names and the
  // description of them too.
  AllianceRecord stored_;
  for (const AllianceRecord& record : stored().listAlliances()) {
    if (record.id == alliance) stored_ = record;
  }
  ASSERT_FALSE(stored_.record.empty());
  std::unique_ptr<Alliance> old = Alliance::decode(stored_);
  ASSERT_TRUE(old);
  old->description = std::string(250000, '\x80');
  for (int32_t i = 0; i < 34; ++i) {
    StreamEntryPtr chat(new ChatStreamEntry());
    chat->setId(old->nextEntryId++);
    chat->setSenderAvatarId(new LogicLong(0, static_cast<int32_t>(memberId)));
    chat->setSenderName(continuationBytes(1000));
    static_cast<ChatStreamEntry&>(*chat).setMessage(continuationBytes(250000));
    old->stream.push_back(AllianceStreamItem{std::move(chat), 1700000000});
  }
  StorageBatch batch;
  batch.alliances.push_back(AllianceRecord{alliance, old->encode(), stored_.version + 1, false});
  ASSERT_GT(batch.alliances.back().record.size(), 8u << 20);
  ASSERT_TRUE(stored().apply(batch));

  startServer();
  {
    // Its texts reach a reader within their bounds.
    std::unique_ptr<ScriptedClient> client = loginAgain(memberId, memberToken);
    ReceivedMessage stream = client->receiveType(AllianceStreamMessage::kMessageType);
    ASSERT_TRUE(stream);
    const auto* entries = as<AllianceStreamMessage>(stream)->getStreamEntries();
    ASSERT_NE(entries, nullptr);
    ASSERT_GT(entries->size(), 0);
    for (int32_t i = 0; i < entries->size(); ++i) {
      EXPECT_TRUE(boundedText(entries->get(i)->getSenderName(), 32));
    }
  }
  logsInPlaysAndLeaves(memberId, memberToken);
  logsInPlaysAndLeaves(leaderId, leaderToken);
}

TEST_F(HostileTextTest, GlobalChatOfContinuationBytesReachesEveryoneCutAndTheHonestStayFast) {
  startServer();
  std::unique_ptr<ScriptedClient> listener = newPlayer();
  std::vector<std::unique_ptr<ScriptedClient>> senders;
  for (int i = 0; i < 10; ++i) senders.push_back(newPlayer());
  const double alone = honestP99Alone([&] { return newPlayer(); }, serverThreads);
  ControlPlayer control;
  HonestPlayer honest(newPlayer(), serverThreads);
  // Each sender a line of 200,000 continuation bytes a second (the rate lets one a second by).
  int32_t received = 0;
  for (int second = 0; second < 3 || (honest.turns() <= 20u && second < 30); ++second) {
    for (auto& sender : senders) {
      auto* line = new SendGlobalChatLineMessage();
      line->setMessage(continuationBytes(200000));
      ASSERT_TRUE(sender->send(line));
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < until) {
      ReceivedMessage message = listener->receiveType(GlobalChatLineMessage::kMessageType, 100);
      if (!message) continue;
      ++received;
      EXPECT_LE(wireBytes(message), 1024);
      EXPECT_TRUE(boundedText(as<GlobalChatLineMessage>(message)->getMessage(), 100));
    }
  }
  const double p99 = honest.stop();
  const double machine = std::max(alone, control.stop());
  EXPECT_GE(received, 1);
  EXPECT_FALSE(honest.failed());
  EXPECT_GT(honest.turns(), 20u);
  EXPECT_LT(p99, honestP99BoundMs(machine))
      << "alone: " << alone << " ms, control: " << control.p99() << " ms";
}

TEST_F(HostileTextTest, AnAccountLoggingInAgainDoesNotFillItsChatRate) {
  startServer();
  std::unique_ptr<ScriptedClient> listener = newPlayer();
  std::unique_ptr<ScriptedClient> first = newPlayer();
  const int64_t id = first->accountId();
  const std::string token = first->passToken();
  first.reset();
  // Ten logins, each sending a burst of lines, as fast as the logins go.
  const auto start = std::chrono::steady_clock::now();
  for (int login = 0; login < 10; ++login) {
    std::unique_ptr<ScriptedClient> again = loginAgain(id, token);
    for (int line = 0; line < 5; ++line) {
      auto* chat = new SendGlobalChatLineMessage();
      chat->setMessage(new String("again"));
      ASSERT_TRUE(again->send(chat));
    }
    EXPECT_TRUE(again->sync());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int32_t lines = 0;
  while (listener->receiveType(GlobalChatLineMessage::kMessageType, lines == 0 ? 5000 : 500)) {
    ++lines;
  }
  const RequestRates::Rate& rate = RequestRates::rateOf(RequestKind::kGlobalChat);
  EXPECT_GE(lines, 1);
  EXPECT_LE(lines, rate.burst + static_cast<int32_t>(seconds * 1e6 / static_cast<double>(rate.intervalUs)) + 1)
      << "over " << seconds << " s";
}

TEST(HostileTextRates, AccountsAreKeptWithinTheirBoundAndABusyOneKeepsItsBucket) {
  AccountRates rates(3);
  const RequestRates::Rate& rate = RequestRates::rateOf(RequestKind::kAllianceChat);
  const int64_t now = 1000000;
  // Account 1 empties its bucket; accounts 2 and 3 take one token each.
  for (int32_t i = 0; i < rate.burst; ++i) EXPECT_TRUE(rates.take(1, RequestKind::kAllianceChat, now));
  EXPECT_FALSE(rates.take(1, RequestKind::kAllianceChat, now));
  EXPECT_TRUE(rates.take(2, RequestKind::kAllianceChat, now));
  EXPECT_TRUE(rates.take(3, RequestKind::kAllianceChat, now));
  // Later, once 2 and 3 are full again, a fourth account makes them go; 1 is still empty.
  const int64_t later = now + rate.intervalUs + 1;
  EXPECT_TRUE(rates.take(4, RequestKind::kAllianceChat, later));
  EXPECT_EQ(rates.accounts(), 2u);
  EXPECT_TRUE(rates.take(1, RequestKind::kAllianceChat, later));
  EXPECT_FALSE(rates.take(1, RequestKind::kAllianceChat, later));
  // With every account busy, the one nearest to full goes: never more than the bound.
  for (int64_t account = 10; account < 20; ++account) {
    for (int32_t i = 0; i < rate.burst; ++i) rates.take(account, RequestKind::kAllianceChat, later);
    EXPECT_LE(rates.accounts(), 3u);
  }
}

}  // namespace
}  // namespace varko::server::test
