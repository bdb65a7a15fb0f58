// Requests that cost the server far more than their bytes, sent by a hostile client beside an
// honest player on the same worker, over 2,000 stored players: each kind is held to its
// per-session rate, the honest player's turns stay fast, and what the requests store stays
// bounded. Also what each phase of a session takes, and a battle the client never ends.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/command/logic_command_factory.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_npc_data.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/login_messages.h"
#include "logic/message/ranking_messages.h"
#include "logic/message/social_messages.h"
#include "server/alliances.h"
#include "server/request_rates.h"
#include "server/session_battle.h"
#include "server/session_helpers.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

constexpr int32_t kStoredPlayers = 2000;
constexpr int32_t kBoundPlayers = 1000;  // players 1..1000 have the social id "fb-<id>"
constexpr int32_t kAlliances = 300;      // player k (1..300) leads alliance k
// Alliance 1 also has players 301..303 as members (offline).
constexpr int32_t kFirstMember = 301;
constexpr int32_t kMembers = 3;
// Players 1..10 are past newbie protection (they may attack and be attacked).
constexpr int32_t kGrownPlayers = 10;

std::string tokenOf(int64_t id) { return "token-" + std::to_string(id); }

// The stored players, made once per test program straight through the storage (these are no
// new player's path) into a database file that each test copies.
const std::string& storedPlayersDatabase() {
  static test_support::TempDir folder;
  static const std::string path = [] {
    const std::string file = folder.str("players.sqlite");
    std::unique_ptr<SqliteStorage> storage = SqliteStorage::open(file);
    const std::string home = projectContent().startingHomeJson();
    for (int32_t i = 1; i <= kStoredPlayers; ++i) {
      const std::optional<int64_t> id =
          storage->createAccount(tokenOf(i), 1700000000, home, [i](int64_t newId) {
            std::unique_ptr<LogicClientAvatar, LogicRelease<LogicClientAvatar>> avatar(
                LogicClientAvatar::getDefaultAvatar());
            avatar->setAvatarId(new LogicLong(0, static_cast<int32_t>(newId)));
            avatar->setHomeId(new LogicLong(0, static_cast<int32_t>(newId)));
            avatar->setName(new String(("Player " + std::to_string(i)).c_str()));
            avatar->setNameSetByUser(true);
            avatar->setScore((i * 7919) % 3001);
            return encodeAvatar(avatar.get());
          });
      EXPECT_EQ(id.value_or(0), i);
    }
    for (int32_t i = 1; i <= kGrownPlayers; ++i) outgrowNewbieProtection(*storage, i);
    StorageBatch batch;
    for (int32_t i = 1; i <= kBoundPlayers; ++i) {
      batch.bindings.push_back(
          SocialBinding{SocialKind::kFacebook, "fb-" + std::to_string(i), i, ""});
    }
    for (int32_t k = 1; k <= kAlliances; ++k) {
      Alliance alliance;
      alliance.id = k;
      alliance.name = "Clan " + std::to_string(k);
      alliance.version = 1;
      alliance.members.push_back(AllianceMember{k, Alliance::kRoleLeader,
                                                "Player " + std::to_string(k), 1, k});
      for (int32_t m = 0; k == 1 && m < kMembers; ++m) {
        alliance.members.push_back(AllianceMember{kFirstMember + m, Alliance::kRoleMember,
                                                  "Player " + std::to_string(kFirstMember + m),
                                                  1, 0});
      }
      batch.alliances.push_back(AllianceRecord{k, alliance.encode(), 1, false});
    }
    EXPECT_TRUE(storage->apply(batch));
    storage.reset();  // closed: the write-ahead log is folded into the file
    return file;
  }();
  return path;
}

class HostileRequestTest : public ServerTest {
 protected:
  void startWithStoredPlayers() {
    std::filesystem::copy_file(storedPlayersDatabase(), dir.str("game.sqlite"));
    startServer();
  }
  std::unique_ptr<ScriptedClient> storedPlayer(int64_t id) {
    std::unique_ptr<ScriptedClient> client = connect();
    EXPECT_TRUE(client->login(id, tokenOf(id)));
    return client;
  }
};

// Acknowledges everything sent before (the cheapest answer there is) and counts the answers
// of that type that came meanwhile.
int32_t answersUntilSync(ScriptedClient& client, int32_t type) {
  EXPECT_TRUE(client.send(new AskForAddableFriendsMessage()));
  int32_t count = 0;
  while (ReceivedMessage message = client.receive(20000)) {
    if (message->getMessageType() == AddableFriendsMessage::kMessageType) return count;
    count += message->getMessageType() == type;
  }
  ADD_FAILURE() << "no acknowledgement";
  return count;
}

AttackNpcMessage* npcAttack() {
  auto* attack = new AttackNpcMessage();
  attack->setNpcData(static_cast<const LogicNpcData*>(LogicDataTables::getDataById(kMossyFord)));
  return attack;
}

TEST_F(HostileRequestTest, EachAmplifierIsHeldToItsRateAndTheHonestPlayerStaysFast) {
  startWithStoredPlayers();
  struct Amplifier {
    const char* name;
    RequestKind kind;
    int32_t requests;
    int32_t answerType;
    std::function<void(ScriptedClient&)> request;  // one request (and the way home)
    int32_t tokensEach = 1;  // the rate's tokens one request takes (a leave and a join: two)
    int64_t hostile = 0;     // the stored player who floods (0: the next one, who leads its own)
  };
  const Amplifier amplifiers[] = {
      {"rankings", RequestKind::kAvatarRanking, 1000, AvatarRankingListMessage::kMessageType,
       [](ScriptedClient& c) { c.send(new AskForAvatarRankingListMessage()); }},
      {"target list", RequestKind::kTargetList, 2000, TargetHomeListMessage::kMessageType,
       [](ScriptedClient& c) { c.send(new AskForTargetHomeListMessage()); }},
      // From home, then the next opponent from each battle it brings (a stretch of the homes
      // read and a battle loaded each time).
      {"matchmaking searches", RequestKind::kMatchSearch, 400,
       EnemyHomeDataMessage::kMessageType,
       [](ScriptedClient& c) { c.send(new AttackMatchedHomeMessage()); }},
      {"avatar stream", RequestKind::kAvatarStream, 2000, AvatarStreamMessage::kMessageType,
       [](ScriptedClient& c) { c.send(new AskForAvatarStreamMessage()); }},
      {"friend list of 1,000 ids", RequestKind::kFacebookFriends, 50,
       FriendListMessage::kMessageType,
       [](ScriptedClient& c) {
         auto* ids = new LogicArrayList<String*>();
         for (int32_t i = 1; i <= kBoundPlayers; ++i) {
           ids->add(new String(("fb-" + std::to_string(i)).c_str()));
         }
         auto* query = new AskForPlayingFacebookFriendsMessage();
         query->setFriendIds(ids);
         c.send(query);
       }},
      {"visit and go home", RequestKind::kVisit, 500, VisitedHomeDataMessage::kMessageType,
       [](ScriptedClient& c) {
         auto* visit = new VisitHomeMessage();
         visit->setHomeId(new LogicLong(0, 1500));
         c.send(visit);
         c.send(new GoHomeMessage());
       }},
      {"computer village and go home", RequestKind::kNpcAttack, 300,
       NpcDataMessage::kMessageType,
       [](ScriptedClient& c) {
         c.send(npcAttack());
         c.send(new GoHomeMessage());
       }},
      {"joinable alliances", RequestKind::kAllianceLists, 2000,
       JoinableAllianceListMessage::kMessageType,
       [](ScriptedClient& c) { c.send(new AskForJoinableAlliancesListMessage()); }},
      {"alliance ranking", RequestKind::kAllianceLists, 2000,
       AllianceRankingListMessage::kMessageType,
       [](ScriptedClient& c) { c.send(new AskForAllianceRankingListMessage()); }},
      {"alliance chat", RequestKind::kAllianceChat, 3000,
       AllianceStreamEntryMessage::kMessageType,
       [](ScriptedClient& c) {
         auto* chat = new ChatToAllianceStreamMessage();
         chat->setMessage(new String("a line of the flood"));
         c.send(chat);
       }},
      // Out of its own alliance, into alliance 1 and out again: each join and leave stores
      // alliance 1's record and tells its members (a thousand pairs in a burst did so each).
      {"leave and join", RequestKind::kAllianceMembership, 1000,
       AllianceJoinOkMessage::kMessageType,
       [](ScriptedClient& c) {
         c.send(new LeaveAllianceMessage());
         auto* join = new JoinAllianceMessage();
         join->setAllianceId(new LogicLong(0, 1));
         c.send(join);
       },
       2},
      // A request to join each alliance in turn: each stores that alliance's record and tells
      // its members.
      {"requests to join", RequestKind::kAllianceMembership, 600,
       AllianceJoinRequestOkMessage::kMessageType,
       [n = 0](ScriptedClient& c) mutable {
         auto* request = new RequestJoinAllianceMessage();
         request->setAllianceId(new LogicLong(0, 2 + n++ % (kAlliances - 1)));
         request->setMessage(new String("let me in"));
         c.send(request);
       },
       1, kStoredPlayers},
      // Alliance 1's leader makes a member an admin and a member again: each change stored
      // the alliance record and gave the member a server command.
      {"role changes", RequestKind::kAllianceManagement, 3000,
       ChangeAllianceMemberRoleOkMessage::kMessageType,
       [n = 0](ScriptedClient& c) mutable {
         auto* change = new ChangeAllianceMemberRoleMessage();
         change->setMemberId(new LogicLong(0, kFirstMember));
         change->setRole(n++ % 2 == 0 ? Alliance::kRoleAdmin : Alliance::kRoleMember);
         c.send(change);
       },
       1, 1},
  };
  constexpr int kWaves = 4;
  // Each hostile leads its alliance (its chat); those up to 10 are past newbie protection (the
  // matchmaking searches' one must be).
  int64_t hostileId = 2;
  for (const Amplifier& amplifier : amplifiers) {
    SCOPED_TRACE(amplifier.name);
    const double alone = honestP99Alone([&] { return newPlayer(); }, serverThreads);
    ControlPlayer control;
    HonestPlayer honest(newPlayer(), serverThreads);
    std::unique_ptr<ScriptedClient> hostile =
        storedPlayer(amplifier.hostile != 0 ? amplifier.hostile : hostileId++);
    // Waves of requests for about a second, each all at once, and more of them while the honest
    // player has played too few turns to judge (a busy machine gives it fewer a second).
    const auto start = std::chrono::steady_clock::now();
    int32_t answers = 0;
    for (int wave = 0; wave < kWaves || (honest.turns() <= 20u && wave < 20 * kWaves); ++wave) {
      for (int32_t i = 0; i < amplifier.requests / kWaves; ++i) amplifier.request(*hostile);
      answers += answersUntilSync(*hostile, amplifier.answerType);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const double p99 = honest.stop();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const RequestRates::Rate& rate = RequestRates::rateOf(amplifier.kind);
    const int32_t allowed =
        (rate.burst + static_cast<int32_t>(seconds * 1e6 / static_cast<double>(rate.intervalUs)) +
         1) / amplifier.tokensEach;
    EXPECT_GE(answers, rate.burst / amplifier.tokensEach)
        << "honest use is answered, a burst at once";
    EXPECT_LE(answers, allowed);
    EXPECT_FALSE(honest.failed());
    EXPECT_GT(honest.turns(), 20u);
    const double machine = std::max(alone, control.stop());
    EXPECT_LT(p99, honestP99BoundMs(machine))
        << "alone: " << alone << " ms, control: " << control.p99() << " ms";
  }
  // Each computer-village battle stored a battle log row: only those the rate let through.
  int32_t battles = 0;
  for (int64_t id = 2; id < hostileId; ++id) {
    battles += static_cast<int32_t>(stored().battlesOf(id, 10000).size());
  }
  EXPECT_GE(battles, 1);
  EXPECT_LE(battles, RequestRates::rateOf(RequestKind::kNpcAttack).burst + 2);
}

TEST(HostileRequestRates, ABurstThenOnePerIntervalAndARefusalReportAMinute) {
  RequestRates rates;
  const RequestRates::Rate& rate = RequestRates::rateOf(RequestKind::kAvatarRanking);
  int64_t now = 1000000;
  int32_t taken = 0;
  for (int32_t i = 0; i < 100; ++i) taken += rates.take(RequestKind::kAvatarRanking, now);
  EXPECT_EQ(taken, rate.burst);
  // Another kind has its own bucket.
  EXPECT_TRUE(rates.take(RequestKind::kTargetList, now));
  EXPECT_FALSE(rates.take(RequestKind::kAvatarRanking, now + rate.intervalUs - 1));
  EXPECT_TRUE(rates.take(RequestKind::kAvatarRanking, now + rate.intervalUs));
  EXPECT_FALSE(rates.take(RequestKind::kAvatarRanking, now + rate.intervalUs));
  // A pause fills the bucket up to its burst, no further.
  now += 1000 * rate.intervalUs;
  taken = 0;
  for (int32_t i = 0; i < 100; ++i) taken += rates.take(RequestKind::kAvatarRanking, now);
  EXPECT_EQ(taken, rate.burst);
  // The refusals so far are reported once, then not again within the minute.
  EXPECT_EQ(rates.refusalsToReport(RequestKind::kAvatarRanking, now), (100 - rate.burst) * 2 + 2);
  EXPECT_EQ(rates.refusalsToReport(RequestKind::kAvatarRanking, now + 1), 0);
  EXPECT_FALSE(rates.take(RequestKind::kAvatarRanking, now + 2));
  EXPECT_EQ(rates.refusalsToReport(RequestKind::kAvatarRanking,
                                   now + RequestRates::kReportIntervalUs),
            1);
}

TEST(HostileRequestRoutes, EveryClientMessageHasOneRowAndTheLoginIsTakenOnlyBeforeIt) {
  int32_t clientTypes = 0;
  for (const auto& entry : LogicVanticMessageFactory::getMessageTypes()) {
    if (!entry.clientToServer) continue;
    ++clientTypes;
    SCOPED_TRACE(entry.className);
    const Session::Route* route = Session::route(entry.type);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->type, entry.type);
    EXPECT_EQ(Session::takes(route->phases, Session::Phase::kAwaitLogin),
              entry.type == LoginMessage::kMessageType);
    EXPECT_FALSE(Session::takes(route->phases, Session::Phase::kDisplaced));
  }
  EXPECT_EQ(static_cast<size_t>(clientTypes), Session::routes().size());
}

TEST_F(HostileRequestTest, OutOfPhaseRequestsAreRefusedAndLoggedOncePerSession) {
  startWithStoredPlayers();
  std::unique_ptr<ScriptedClient> player = newPlayer();
  auto visit = [&] {
    auto* message = new VisitHomeMessage();
    message->setHomeId(new LogicLong(0, 1));
    ASSERT_TRUE(player->send(message));
    ASSERT_TRUE(player->receiveType(VisitedHomeDataMessage::kMessageType));
  };
  auto name = [] {
    auto* change = new ChangeAvatarNameMessage();
    change->setName(new String("Chief"));
    return change;
  };
  visit();
  testing::internal::CaptureStderr();
  // Attacks and the name are taken at home: from a visit both are refused, with the answers
  // the client reads.
  ASSERT_TRUE(player->send(npcAttack()));
  ReceivedMessage attack = player->receiveType(AttackHomeFailedMessage::kMessageType, 3000);
  ASSERT_TRUE(attack);
  EXPECT_EQ(static_cast<AttackHomeFailedMessage&>(*attack).getReason(),
            AttackRefusal::kNoMatch);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(player->send(npcAttack()));
  ASSERT_TRUE(player->send(name()));
  ReceivedMessage named = player->receiveType(AvatarNameChangeFailedMessage::kMessageType, 3000);
  ASSERT_TRUE(named);
  EXPECT_EQ(static_cast<AvatarNameChangeFailedMessage&>(*named).getReason(),
            Session::kNameNotAtHome);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(player->send(name()));
  // A type the client never sends is not answered either.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(player->send(new ChangeHomeNameMessage()));
  ASSERT_TRUE(player->sync());
  const std::string log = testing::internal::GetCapturedStderr();
  auto count = [&log](int32_t type) {
    const std::string text = "message " + std::to_string(type) + " in phase";
    size_t found = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
      ++found;
    }
    return found;
  };
  EXPECT_EQ(count(AttackNpcMessage::kMessageType), 1u) << log;
  EXPECT_EQ(count(ChangeAvatarNameMessage::kMessageType), 1u) << log;
  EXPECT_EQ(count(ChangeHomeNameMessage::kMessageType), 1u) << log;
  EXPECT_TRUE(stored().battlesOf(player->accountId(), 10).empty());
  // At home the same attack is taken.
  ASSERT_TRUE(player->send(new GoHomeMessage()));
  ASSERT_TRUE(player->receiveType(OwnHomeDataMessage::kMessageType));
  ASSERT_TRUE(player->send(npcAttack()));
  EXPECT_TRUE(player->receiveType(NpcDataMessage::kMessageType));
}

TEST_F(HostileRequestTest, ABadgeChangedOftenLeavesOneCommandPerOfflineMember) {
  startWithStoredPlayers();
  std::unique_ptr<ScriptedClient> leader = storedPlayer(1);
  const LogicDataTable* badges = LogicDataTables::getTable(LogicDataType::kAllianceBadge);
  ASSERT_GE(badges->getItemCount(), 2);
  for (int i = 0; i < 30; ++i) {
    auto* settings = new ChangeAllianceSettingsMessage();
    settings->setDescription(new String("ours"));
    settings->setAllianceType(Alliance::kTypeOpen);
    settings->setBadge(badges->getItemAt(i % 2));
    ASSERT_TRUE(leader->send(settings));
  }
  ASSERT_TRUE(leader->sync());
  // Each member keeps the newest only: the last round's commands, the last member's the last
  // one issued.
  for (int32_t m = 0; m < kMembers; ++m) {
    SCOPED_TRACE(kFirstMember + m);
    std::vector<ServerCommandRecord> pending = stored().pendingCommands(kFirstMember + m);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].id, server->context().nextCommandId.load() - kMembers + m);
  }
}

TEST(HostileRequestAlliances, ARoundHoldsOneRecordPerAllianceTheNewest) {
  AllianceDirectory directory;
  std::unique_lock<std::mutex> lock = directory.lock();
  Alliance* first = directory.create("First", "", 0, Alliance::kTypeOpen);
  directory.addMember(*first, AllianceMember{1, Alliance::kRoleLeader, "One", 1, 0});
  Alliance* second = directory.create("Second", "", 0, Alliance::kTypeOpen);
  directory.addMember(*second, AllianceMember{2, Alliance::kRoleLeader, "Two", 1, 0});
  const int64_t secondId = second->id;
  StorageBatch batch;
  for (int i = 0; i < 50; ++i) {
    first->description = "line " + std::to_string(i);
    directory.save(*first, batch);
  }
  directory.save(*second, batch);
  ASSERT_EQ(batch.alliances.size(), 2u);
  EXPECT_EQ(batch.alliances[0].version, first->version);
  std::unique_ptr<Alliance> held = Alliance::decode(batch.alliances[0]);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->description, "line 49");
  // The last member leaving: the round's record becomes the removal.
  directory.removeMember(*second, 2);
  directory.save(*second, batch);
  ASSERT_EQ(batch.alliances.size(), 2u);
  EXPECT_EQ(batch.alliances[1].id, secondId);
  EXPECT_TRUE(batch.alliances[1].removed);
}

TEST_F(HostileRequestTest, ABattleTheClientNeverEndsIsSettledAndTheDefenderGetsItsHome) {
  // Turns may run 100 times faster than real time with a second's margin: a battle's time
  // (at most 210 s of preparation and fighting) has passed after about 2.1 s.
  options.turnSpeed = 100.0;
  options.turnMarginSeconds = 1;
  optionsSet = true;
  std::filesystem::copy_file(storedPlayersDatabase(), dir.str("game.sqlite"));
  {
    std::unique_ptr<SqliteStorage> storage = SqliteStorage::open(dir.str("game.sqlite"));
    ASSERT_NO_FATAL_FAILURE(giveArmy(*storage, 3, 5));
  }
  startServer();
  std::unique_ptr<ScriptedClient> attacker = storedPlayer(3);
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(attacker->send(new AttackMatchedHomeMessage()));
  ReceivedMessage enemy = attacker->receiveType(EnemyHomeDataMessage::kMessageType);
  ASSERT_TRUE(enemy);
  // One of the stored players past newbie protection.
  const int64_t defenderId =
      static_cast<EnemyHomeDataMessage&>(*enemy).getHome()->getHomeId()->getLowerInt();
  ASSERT_GE(defenderId, 1);
  ASSERT_LE(defenderId, kGrownPlayers);
  // A troop is placed (a battle without one is no battle for the defender) and sent.
  ASSERT_TRUE(attacker->loadFrom(*enemy));
  attacker->addCommand(new LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256, 10 * 512 + 256));
  attacker->advance(60);
  ASSERT_TRUE(attacker->sendTurn());
  // Only keep-alives from here on, until the server has settled the battle by itself and freed
  // the defender's home (the battle's deadline is 2.1 s after its start; a busy machine may
  // take longer to settle and store it than the 0.7 s a fixed wait of 2.8 s left it).
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30) &&
         server->context().registry.isLocked(defenderId)) {
    ASSERT_TRUE(attacker->send(new KeepAliveMessage()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2))
      << "settled before the battle's time was over";
  std::unique_ptr<ScriptedClient> defender = connect();
  ASSERT_TRUE(defender->login(defenderId, tokenOf(defenderId)))
      << "the defender's home is free again";
  EXPECT_EQ(stored().battlesOf(3, 10).size(), 1u);
  // The attacker's client is told, so that it ends its battle (as when its time runs out).
  ReceivedMessage told = attacker->receiveType(ServerErrorMessage::kMessageType);
  ASSERT_TRUE(told) << "the settlement is not told";
  EXPECT_STREQ(static_cast<ServerErrorMessage&>(*told).getText()->c_str(),
               "TID_BATTLE_SETTLED_BY_SERVER");
  // The attacker goes home and plays on.
  ASSERT_TRUE(attacker->send(new GoHomeMessage()));
  EXPECT_TRUE(attacker->receiveType(OwnHomeDataMessage::kMessageType));
}

}  // namespace
}  // namespace varko::server::test
