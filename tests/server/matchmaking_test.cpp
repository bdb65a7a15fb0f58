// Matchmaking: every stored home that may be attacked is offered in turn, however many homes
// that may not (newbie-protected, shielded, guarded, online) are stored before it, on a server
// of thousands of homes, each search reading a bounded stretch of the homes; the next opponent
// from a matched battle being scouted (the scouted match dropped as if it never started, the
// search's cost taken once) and its refusals, the scouting time judged in real time too;
// searches held to their rate; the index's newbie flags following the data set's protection
// level. Its refusals: a search the player cannot pay for (the town hall level's
// "AttackCost" in gold, which the battle's load would cut to what the player holds) is refused
// with reason 8 and costs nothing; a member of the player's own alliance is never offered; a
// home named by its id is attacked only as a revenge (any other source refused with reason 11).
// The refusal the server sends goes through the client's connection and message manager, which
// show its HUD message.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/net/message_manager.h"
#include "client/net/server_connection.h"
#include "common/platform/host_platform.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/data/logic_level_data.h"
#include "logic/data/logic_npc_data.h"
#include "logic/message/home_messages.h"
#include "server/matchmaking.h"
#include "server/request_rates.h"
#include "server/session_battle.h"
#include "tests/client/net/recording_services.h"
#include "tests/server/alliance_fixture.h"
#include "tests/support/project_paths.h"

namespace varko::server::test {
namespace {

using namespace ostrel;
namespace fs = std::filesystem;

constexpr int32_t kReasonNoMatch = 7;
constexpr int32_t kReasonNoResources = 8;
constexpr int32_t kReasonBattleStarted = 9;
constexpr int32_t kReasonSourceRefused = AttackRefusal::kSourceRefused;
constexpr int32_t kSourceMatched = 3;

int32_t matchedAttackCost(int32_t townHallLevel) {
  return LogicDataTables::getTownHallLevel(townHallLevel)->getAttackCost();
}

int32_t refusalOf(ReceivedMessage& answer) {
  return answer && answer->getMessageType() == AttackHomeFailedMessage::kMessageType
             ? static_cast<AttackHomeFailedMessage&>(*answer).getReason()
             : -1;
}

// The texts of the content's text table with these ids ("ID,text" lines).
std::map<std::string, std::string> contentTexts(const std::set<std::string>& ids) {
  std::map<std::string, std::string> texts;
  std::ifstream file(test_support::projectSourceDir() + "/content/csv/texts.csv");
  for (std::string line; std::getline(file, line);) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos || ids.count(line.substr(0, comma)) == 0) continue;
    std::string text = line.substr(comma + 1);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
      text = text.substr(1, text.size() - 2);
    }
    texts[line.substr(0, comma)] = text;
  }
  return texts;
}

// What the application does with a message the server sent: the client's connection hands it
// to its message manager, which shows it through the HUD (recorded, one line per call).
std::vector<std::string> shownByTheClient(PelagonMessage& message) {
  HostPlatform platform;
  ScopedPlatform scoped(&platform);
  ostrel::test::RecordingServices services;
  services.texts = contentTexts({"TID_NOT_ENOUGH_RESOURCE", "TID_GOLD"});
  ServerConnection connection(services.services(), ServerConfig{});
  connection.getMessageManager()->receiveMessage(message);
  return services.takeCalls();
}

// The next answer to an attack: the enemy home or the refusal.
ReceivedMessage attackAnswer(ScriptedClient& client) {
  for (;;) {
    ReceivedMessage message = client.receive();
    if (!message || message->getMessageType() == EnemyHomeDataMessage::kMessageType ||
        message->getMessageType() == AttackHomeFailedMessage::kMessageType) {
      return message;
    }
  }
}

// The home an enemy home message offers (0: the generated village).
int64_t offeredHome(PelagonMessage& enemy) {
  const LogicLong* id = static_cast<EnemyHomeDataMessage&>(enemy).getHome()->getHomeId();
  return id != nullptr ? id->getLowerInt() : 0;
}

int32_t goldOf(const LogicAvatar& avatar) {
  return avatar.getResourceCount(LogicDataTables::getGoldData());
}

// The attacker's gold in the client's own game.
int32_t visitorGold(ScriptedClient& client) {
  return goldOf(*client.game()->getLevel()->getVisitorAvatar());
}

// Acknowledges what was sent before and answers whether a turn of it was refused (out of sync).
bool syncedInStep(ScriptedClient& client) {
  if (!client.send(new AskForAddableFriendsMessage())) return false;
  while (ReceivedMessage message = client.receive(10000)) {
    if (message->getMessageType() == OutOfSyncMessage::kMessageType) return false;
    if (message->getMessageType() == AddableFriendsMessage::kMessageType) return true;
  }
  return false;
}

// Plays turns of a second (with the commands queued) and acknowledges them.
bool playSeconds(ScriptedClient& client, int32_t seconds) {
  for (int32_t i = 0; i < seconds; ++i) {
    client.advance(60);
    if (!client.sendTurn()) return false;
  }
  return syncedInStep(client);
}

// The kinds of home stored straight through the storage by storeHomes.
enum class Stored { kNewbie, kShielded, kGuarded, kOpen, kOnline };
constexpr const char* kStoredToken = "stored-home";

class MatchmakingTest : public AllianceTest {
 public:
  // A home of each kind, in this order (ids ascending), straight through the storage: the
  // starting village and the default avatar, grown past newbie protection (its town hall one
  // level above the protected ones) for all but the newbies, with an hour of shield or guard.
  // Online ones are logged in (kept in `online`). Every token is kStoredToken.
  std::vector<int64_t> storeHomes(const std::vector<Stored>& kinds) {
    const int32_t grown = LogicDataTables::getGlobals()->getNewbieProtectionLevel() + 1;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    std::vector<int64_t> ids;
    StorageBatch protections;
    for (Stored kind : kinds) {
      const std::optional<int64_t> id = storeAccount(kind != Stored::kNewbie ? grown : 0);
      if (!id) return ids;
      ids.push_back(*id);
      if (kind == Stored::kShielded || kind == Stored::kGuarded) {
        PlayerRecord protectedHome = *stored().loadPlayer(*id);
        (kind == Stored::kShielded ? protectedHome.shieldEnd : protectedHome.guardEnd) = now + 3600;
        protections.players.push_back(std::move(protectedHome));
      }
    }
    EXPECT_TRUE(stored().apply(protections));
    for (size_t i = 0; i < kinds.size(); ++i) {
      if (kinds[i] != Stored::kOnline) continue;
      online.push_back(connect());
      EXPECT_TRUE(online.back()->login(ids[i], kStoredToken));
    }
    return ids;
  }

  // An account straight through the storage: the starting village and the default avatar,
  // both with the town hall at this level; its token kStoredToken.
  std::optional<int64_t> storeAccount(int32_t townHallLevel) {
    std::string home = projectContent().startingHomeJson();
    const std::string townHall = "{\"data\":1000000,\"lvl\":";
    const size_t value = home.find(townHall) + townHall.size();
    home.replace(value, home.find(',', value) - value, std::to_string(townHallLevel));
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const std::optional<int64_t> id =
        stored().createAccount(kStoredToken, now - 60, home, [&](int64_t newId) {
          std::unique_ptr<LogicClientAvatar, LogicRelease<LogicClientAvatar>> avatar(
              LogicClientAvatar::getDefaultAvatar());
          avatar->setAvatarId(new LogicLong(0, static_cast<int32_t>(newId)));
          avatar->setHomeId(new LogicLong(0, static_cast<int32_t>(newId)));
          avatar->setName(new String("Stored"));
          avatar->setTownHallLevel(townHallLevel);
          return encodeAvatar(avatar.get());
        });
    EXPECT_TRUE(id);
    return id;
  }

  // Attackers past newbie protection with `gold` (each logged in, so online from here on).
  std::vector<std::unique_ptr<ScriptedClient>> attackers(size_t count, int32_t gold) {
    std::vector<std::unique_ptr<ScriptedClient>> made;
    for (size_t i = 0; i < count; ++i) made.push_back(player(false, 20, gold, true));
    return made;
  }

  // One matched search from home, loaded; the home offered (0: the generated village), or -1
  // when refused.
  int64_t search(ScriptedClient& attacker) {
    EXPECT_TRUE(attacker.send(new AttackMatchedHomeMessage()));
    ReceivedMessage answer = attackAnswer(attacker);
    if (!answer || answer->getMessageType() != EnemyHomeDataMessage::kMessageType) {
      ADD_FAILURE() << "refused " << refusalOf(answer);
      return -1;
    }
    const int64_t offered = offeredHome(*answer);
    EXPECT_TRUE(attacker.loadFrom(*answer));
    return offered;
  }

  // Back home from a battle (settled), loaded.
  void goHome(ScriptedClient& attacker) {
    ASSERT_TRUE(attacker.send(new GoHomeMessage()));
    ReceivedMessage own = attacker.receiveType(OwnHomeDataMessage::kMessageType);
    ASSERT_TRUE(own);
    ASSERT_TRUE(attacker.loadFrom(*own));
  }

  int32_t cost() const {
    return matchedAttackCost(LogicDataTables::getGlobals()->getNewbieProtectionLevel() + 1);
  }
  ServerStats& stats() { return server->context().stats; }

  std::vector<std::unique_ptr<ScriptedClient>> online;
};

TEST_F(MatchmakingTest, EveryOpenHomeIsOfferedWhateverIsStoredBeforeIt) {
  struct Case {
    const char* name;
    int32_t newbies, shielded, guarded, online;  // stored in front of the open homes
    int32_t open;
    int32_t between;  // more shielded and newbie homes around each open one
    // An open home may lie further from the cursor than one search reads.
    bool beyondReach;
  };
  const Case cases[] = {
      // More than a page of homes that may not be attacked, then the open ones.
      {"a page of homes not to attack in front", 30, 20, 5, 5, 6, 0, false},
      // A server of thousands: the open ones spread through it.
      {"thousands of homes", 600, 300, 30, 3, 10, 180, false},
      // Further from the cursor than one search reads: the next search goes on from there.
      {"an open home beyond a search's reach", 0, Matchmaker::kRowsPerSearch + 500, 0, 0, 1, 0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A server of its own on a fresh database.
    online.clear();
    restartOnAFreshDatabase();
    // Three searches each (their rate's burst), enough to offer every open home once.
    std::vector<std::unique_ptr<ScriptedClient>> players =
        attackers(static_cast<size_t>(c.open + 2) / 3 + 1, 10 * cost());
    std::vector<Stored> kinds;
    kinds.insert(kinds.end(), static_cast<size_t>(c.newbies), Stored::kNewbie);
    kinds.insert(kinds.end(), static_cast<size_t>(c.shielded), Stored::kShielded);
    kinds.insert(kinds.end(), static_cast<size_t>(c.guarded), Stored::kGuarded);
    kinds.insert(kinds.end(), static_cast<size_t>(c.online), Stored::kOnline);
    for (int32_t i = 0; i < c.open; ++i) {
      kinds.insert(kinds.end(), static_cast<size_t>(c.between / 2), Stored::kNewbie);
      kinds.push_back(Stored::kOpen);
      kinds.insert(kinds.end(), static_cast<size_t>(c.between / 2), Stored::kShielded);
    }
    const std::vector<int64_t> ids = storeHomes(kinds);
    ASSERT_EQ(ids.size(), kinds.size());
    std::set<int64_t> open;
    for (size_t i = 0; i < kinds.size(); ++i) {
      if (kinds[i] == Stored::kOpen) open.insert(ids[i]);
    }
    ASSERT_GT(ids.size() - open.size(), 50u);

    std::vector<int64_t> sequence;  // the homes offered, search after search
    for (int round = 0; round < 3; ++round) {
      for (std::unique_ptr<ScriptedClient>& attacker : players) {
        const int64_t home = search(*attacker);
        EXPECT_TRUE(home == 0 || open.count(home) != 0) << "offered " << home;
        sequence.push_back(home);
        ASSERT_NO_FATAL_FAILURE(goHome(*attacker));
      }
    }
    const auto searches = static_cast<int32_t>(sequence.size());
    // Every open home was offered, and nothing else while one was free: each search offers the
    // open home after the one offered before it (in id order, round the table), the first the
    // first, and the generated village only where that home lies beyond one search's reach;
    // the search after it, going on from where it stopped, offers the home.
    std::set<int64_t> offered(sequence.begin(), sequence.end());
    offered.erase(0);
    EXPECT_EQ(offered, open);
    auto expected = open.begin();
    for (size_t i = 0; i < sequence.size(); ++i) {
      if (sequence[i] == 0) {
        EXPECT_TRUE(c.beyondReach) << "search " << i << ": the generated village, a home in reach";
        EXPECT_TRUE(i == 0 || sequence[i - 1] != 0) << "search " << i << ": generated twice";
        continue;
      }
      EXPECT_EQ(sequence[i], *expected) << "search " << i;
      // The one after the home offered, whether it was the one expected or not.
      expected = open.upper_bound(sequence[i]);
      if (expected == open.end()) expected = open.begin();
    }
    // Each search read a bounded stretch of the homes' index and loaded a few homes.
    EXPECT_EQ(stats().matchSearches.load(), searches);
    EXPECT_LE(stats().matchIndexRows.load(),
              static_cast<int64_t>(searches) * Matchmaker::kRowsPerSearch);
    EXPECT_LE(stats().matchHomesLoaded.load(),
              static_cast<int64_t>(searches) * Matchmaker::kLoadsPerSearch);
  }
}

TEST_F(MatchmakingTest, NextWhileScoutingDropsTheScoutedMatchAndBringsTheNextOne) {
  startServer();
  std::unique_ptr<ScriptedClient> attacker = std::move(attackers(1, 4 * cost()).front());
  const std::vector<int64_t> defenders = storeHomes({Stored::kOpen, Stored::kOpen});
  const int64_t first = defenders[0];
  const int64_t gold = goldOf(*avatarOf(attacker->accountId()).avatar);
  const PlayerRecord firstBefore = *stored().loadPlayer(first);

  ASSERT_EQ(search(*attacker), first);
  EXPECT_EQ(visitorGold(*attacker), gold - cost());
  // Scouting: turns the client sent, then (as the client does) the last one and the search.
  ASSERT_TRUE(playSeconds(*attacker, 3));
  attacker->advance(20);
  ASSERT_TRUE(attacker->sendTurn());
  ASSERT_TRUE(attacker->send(new AttackMatchedHomeMessage()));
  ReceivedMessage next = attackAnswer(*attacker);
  ASSERT_TRUE(next);
  ASSERT_EQ(next->getMessageType(), EnemyHomeDataMessage::kMessageType) << refusalOf(next);
  auto& enemy = static_cast<EnemyHomeDataMessage&>(*next);
  EXPECT_EQ(enemy.getAttackSource(), kSourceMatched);
  EXPECT_EQ(offeredHome(enemy), defenders[1]);
  // The attacker as the scouted game left it: the first search paid once; loading the next
  // village pays the second.
  EXPECT_EQ(goldOf(*enemy.getVisitorAvatar()), gold - cost());
  ASSERT_TRUE(attacker->loadFrom(enemy));
  EXPECT_EQ(visitorGold(*attacker), gold - 2 * cost());
  EXPECT_TRUE(attacker->game()->isInAttackPreparationMode()) << "a fresh scouting time";

  // The scouted match never happened for its defender: free at once, nothing of it stored.
  EXPECT_FALSE(server->context().registry.isLocked(first));
  ASSERT_TRUE(syncedInStep(*attacker));
  const PlayerRecord firstAfter = *stored().loadPlayer(first);
  EXPECT_EQ(firstAfter.homeJson, firstBefore.homeJson);
  EXPECT_EQ(firstAfter.avatar, firstBefore.avatar) << "trophies or loot moved";
  EXPECT_EQ(firstAfter.savedAt, firstBefore.savedAt);
  EXPECT_EQ(firstAfter.shieldEnd, 0);
  EXPECT_TRUE(stored().battlesOf(first, 10).empty());
  EXPECT_TRUE(stored().streamOf(first, 10).empty());
  {
    std::unique_ptr<ScriptedClient> owner = connect();
    EXPECT_TRUE(owner->login(first, kStoredToken)) << "the owner waits for a battle";
  }
  // The first search's cost is stored once, with the round of the search.
  EXPECT_EQ(goldOf(*avatarOf(attacker->accountId()).avatar), gold - cost());

  // The next battle is played out; its turns are the new game's, and it is stored as any.
  attacker->addCommand(new LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256, 10 * 512 + 256));
  ASSERT_TRUE(playSeconds(*attacker, 5));
  const int32_t goldAtTheEnd = visitorGold(*attacker);
  ASSERT_NO_FATAL_FAILURE(goHome(*attacker));
  ASSERT_TRUE(attacker->sync());
  EXPECT_EQ(goldOf(*avatarOf(attacker->accountId()).avatar), goldAtTheEnd);
  EXPECT_EQ(stored().battlesOf(defenders[1], 10).size(), 1u);
  EXPECT_TRUE(stored().battlesOf(first, 10).empty());
  EXPECT_EQ(stats().refusedTurns.load(), 0);
}

// Home before a troop was placed (the end-battle button while scouting, or the time run out
// untouched) is home without a battle: the defender gets nothing of it and is free at once; the
// attacker keeps paying the search.
TEST_F(MatchmakingTest, HomeWithoutATroopPlacedIsNoBattleForTheDefender) {
  startServer();
  std::unique_ptr<ScriptedClient> attacker = std::move(attackers(1, 4 * cost()).front());
  const int64_t defender = storeHomes({Stored::kOpen}).front();
  const int64_t gold = goldOf(*avatarOf(attacker->accountId()).avatar);
  const PlayerRecord before = *stored().loadPlayer(defender);

  ASSERT_EQ(search(*attacker), defender);
  ASSERT_TRUE(playSeconds(*attacker, 3));
  ASSERT_NO_FATAL_FAILURE(goHome(*attacker));
  ASSERT_TRUE(attacker->sync());
  EXPECT_FALSE(server->context().registry.isLocked(defender));
  const PlayerRecord after = *stored().loadPlayer(defender);
  EXPECT_EQ(after.homeJson, before.homeJson);
  EXPECT_EQ(after.avatar, before.avatar);
  EXPECT_EQ(after.savedAt, before.savedAt);
  EXPECT_EQ(after.shieldEnd, before.shieldEnd);
  EXPECT_TRUE(stored().battlesOf(defender, 10).empty());
  EXPECT_TRUE(stored().streamOf(defender, 10).empty()) << "a report of a battle never fought";
  EXPECT_EQ(goldOf(*avatarOf(attacker->accountId()).avatar), gold - cost());
  EXPECT_EQ(stats().refusedTurns.load(), 0);

  // The same defender is attacked again, with a troop this time: that battle is stored.
  ASSERT_EQ(search(*attacker), defender);
  attacker->addCommand(new LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256, 10 * 512 + 256));
  ASSERT_TRUE(playSeconds(*attacker, 5));
  ASSERT_NO_FATAL_FAILURE(goHome(*attacker));
  ASSERT_TRUE(attacker->sync());
  EXPECT_EQ(stored().battlesOf(defender, 10).size(), 1u);
  EXPECT_EQ(stored().streamOf(defender, 10).size(), 1u);
}

TEST_F(MatchmakingTest, NextFromABattleThatMayNotSkipIsRefusedAndTheBattleGoesOn) {
  startServer();
  storeHomes({Stored::kOpen, Stored::kOpen, Stored::kOpen, Stored::kOpen});
  struct Case {
    const char* name;
    int32_t costs;  // the attacker's gold, in searches
    std::function<void(MatchmakingTest&, ScriptedClient&)> battle;  // started and played so far
    int32_t reason;
  };
  const Case cases[] = {
      {"a troop placed", 4,
       [](MatchmakingTest& t, ScriptedClient& c) {
         ASSERT_GT(t.search(c), 0);
         c.addCommand(new LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256, 10 * 512 + 256));
         ASSERT_TRUE(playSeconds(c, 1));
       },
       kReasonBattleStarted},
      {"the scouting time over", 4,
       [](MatchmakingTest& t, ScriptedClient& c) {
         ASSERT_GT(t.search(c), 0);
         const int32_t scouting = LogicDataTables::getGlobals()->getAttackPreparationLengthSec();
         ASSERT_TRUE(playSeconds(c, scouting + 1));
         ASSERT_FALSE(c.game()->isInAttackPreparationMode());
       },
       kReasonBattleStarted},
      {"a computer village", 4,
       [](MatchmakingTest&, ScriptedClient& c) {
         auto* attack = new AttackNpcMessage();
         attack->setNpcData(
             static_cast<const LogicNpcData*>(LogicDataTables::getDataById(kMossyFord)));
         ASSERT_TRUE(c.send(attack));
         ReceivedMessage npc = c.receiveType(NpcDataMessage::kMessageType);
         ASSERT_TRUE(npc);
         ASSERT_TRUE(c.loadFrom(*npc));
         ASSERT_TRUE(playSeconds(c, 1));
       },
       kReasonBattleStarted},
      {"gold for one search only", 1,
       [](MatchmakingTest& t, ScriptedClient& c) {
         ASSERT_GT(t.search(c), 0);
         ASSERT_EQ(visitorGold(c), 0);
         ASSERT_TRUE(playSeconds(c, 1));
       },
       kReasonNoResources},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScriptedClient> attacker = std::move(attackers(1, c.costs * cost()).front());
    const Bytes storedBefore = stored().loadPlayer(attacker->accountId())->avatar;
    ASSERT_NO_FATAL_FAILURE(c.battle(*this, *attacker));
    const LogicLong* home = attacker->game()->getLevel()->getHome()->getHomeId();
    const int64_t defender = home != nullptr ? home->getLowerInt() : 0;
    const int32_t goldBefore = visitorGold(*attacker);
    const int64_t searches = stats().matchSearches.load();
    attacker->advance(20);
    ASSERT_TRUE(attacker->sendTurn());
    ASSERT_TRUE(attacker->send(new AttackMatchedHomeMessage()));
    ReceivedMessage answer = attackAnswer(*attacker);
    EXPECT_EQ(refusalOf(answer), c.reason);
    // Nothing was searched or taken, and the battle goes on where it was.
    EXPECT_EQ(stats().matchSearches.load(), searches);
    EXPECT_EQ(stored().loadPlayer(attacker->accountId())->avatar, storedBefore);
    if (defender != 0) {
      EXPECT_TRUE(server->context().registry.isLocked(defender)) << "the battle was dropped";
    }
    attacker->addCommand(new LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256, 11 * 512 + 256));
    EXPECT_TRUE(playSeconds(*attacker, 2)) << "the battle's turns are refused";
    EXPECT_EQ(visitorGold(*attacker), goldBefore);
    ASSERT_NO_FATAL_FAILURE(goHome(*attacker));
  }
  EXPECT_EQ(stats().refusedTurns.load(), 0);
}

// A battle whose load throws (the engine's fatal error, an allocation that failed) leaves the
// home it was offered unlocked: the exception ends the searching session, whose own battle
// never held that home, and a home left locked would keep its owner out until the server
// restarts.
TEST_F(MatchmakingTest, AHomeWhoseBattleLoadThrowsIsLeftUnlocked) {
  startServer();
  const std::vector<int64_t> ids = storeHomes({Stored::kOpen, Stored::kOpen});
  PlayerRegistry& registry = server->context().registry;
  Matchmaker matchmaker;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  std::vector<int64_t> offered;
  EXPECT_THROW(matchmaker.search(stored(), registry, 0, {}, now,
                                 [&](int64_t id, const PlayerRecord&, AvatarPtr) -> bool {
                                   offered.push_back(id);
                                   EXPECT_TRUE(registry.isLocked(id)) << "offered unlocked";
                                   throw SessionFatalError("the battle does not load");
                                 }),
               SessionFatalError);
  ASSERT_EQ(offered, std::vector<int64_t>{ids[0]});
  EXPECT_FALSE(registry.isLocked(ids[0]));
  EXPECT_FALSE(registry.isLocked(ids[1]));
  std::unique_ptr<ScriptedClient> owner = connect();
  EXPECT_TRUE(owner->login(ids[0], kStoredToken)) << "the owner waits for a battle never started";
}

// Two workers' searches at once: a second search runs (and ends) while the first loads a home
// it was offered. Whichever of the two got further in the round keeps its place, whatever
// order they end in: once both battles are over, the next searches go on after the further
// home and offer each of the others once, not one just offered again.
TEST_F(MatchmakingTest, OverlappingSearchesNeverSetTheCursorBack) {
  struct Case {
    const char* name;
    // Whether the first search's first home fails to load (after the second search took the
    // next one), so that the first goes on past the second's home and ends further on.
    bool firstGoesOn;
    size_t cursorAt;              // the home (index) the cursor is left at
    std::vector<size_t> offered;  // the homes offered, in order, then those of the next searches
  };
  const Case cases[] = {
      {"the second, further on, ends first", false, 1, {0, 1, 2, 3}},
      {"the first, further on, ends last", true, 2, {0, 1, 2, 3, 4}},
  };
  startServer();
  PlayerRegistry& registry = server->context().registry;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  std::set<int64_t> earlier;  // the homes of the cases before, never offered again
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int64_t> ids = storeHomes(std::vector<Stored>(5, Stored::kOpen));
    Matchmaker matchmaker;
    std::vector<int64_t> offered;
    const Matchmaker::Accept take = [&](int64_t id, const PlayerRecord&, AvatarPtr) {
      offered.push_back(id);
      return true;
    };
    bool secondRan = false;
    const Matchmaker::Accept takeWhileAnotherSearches = [&](int64_t id, const PlayerRecord&,
                                                            AvatarPtr) {
      offered.push_back(id);
      if (secondRan) return true;
      secondRan = true;
      EXPECT_TRUE(matchmaker.search(stored(), registry, 0, earlier, now, take));
      return !c.firstGoesOn;
    };
    ASSERT_TRUE(
        matchmaker.search(stored(), registry, 0, earlier, now, takeWhileAnotherSearches));
    EXPECT_EQ(matchmaker.cursor(), ids[c.cursorAt]);
    for (int64_t id : ids) registry.unlockHome(id);
    while (offered.size() < c.offered.size()) {
      ASSERT_TRUE(matchmaker.search(stored(), registry, 0, earlier, now, take));
    }
    std::vector<int64_t> expected;
    for (size_t k : c.offered) expected.push_back(ids[k]);
    EXPECT_EQ(offered, expected) << "each home once in the round";
    for (int64_t id : ids) {
      registry.unlockHome(id);
      earlier.insert(id);
    }
  }
}

TEST_F(MatchmakingTest, HostileSearchSpamIsHeldToTheRateAndReadsABoundedStretch) {
  startServer();
  constexpr int32_t kSpam = 20;
  std::unique_ptr<ScriptedClient> attacker = std::move(attackers(1, (kSpam + 1) * cost()).front());
  storeHomes({Stored::kOpen, Stored::kShielded, Stored::kOpen, Stored::kNewbie, Stored::kOpen});
  const int32_t gold = goldOf(*avatarOf(attacker->accountId()).avatar);
  // From home, then again and again from the battle each search brings, all at once.
  std::vector<uint8_t> frames;
  for (int32_t i = 0; i < kSpam; ++i) {
    const std::vector<uint8_t> frame = attacker->frameOf(new AttackMatchedHomeMessage());
    frames.insert(frames.end(), frame.begin(), frame.end());
  }
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(attacker->sendRaw(frames));
  int32_t offered = 0;
  int32_t refused = 0;
  while (offered + refused < kSpam) {
    ReceivedMessage answer = attackAnswer(*attacker);
    ASSERT_TRUE(answer);
    if (answer->getMessageType() == EnemyHomeDataMessage::kMessageType) {
      ++offered;
    } else {
      EXPECT_EQ(refusalOf(answer), kReasonNoMatch);
      ++refused;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const RequestRates::Rate& rate = RequestRates::rateOf(RequestKind::kMatchSearch);
  EXPECT_GE(offered, rate.burst);
  EXPECT_LE(
      offered,
      rate.burst + static_cast<int32_t>(seconds * 1e6 / static_cast<double>(rate.intervalUs)) + 1);
  // Only the searches let through read anything, each a bounded stretch.
  EXPECT_EQ(stats().matchSearches.load(), offered);
  EXPECT_LE(stats().matchIndexRows.load(),
            static_cast<int64_t>(offered) * Matchmaker::kRowsPerSearch);
  EXPECT_LE(stats().matchHomesLoaded.load(),
            static_cast<int64_t>(offered) * Matchmaker::kLoadsPerSearch);
  // Each search skipped paid once; the one being scouted pays when its battle is stored.
  ASSERT_TRUE(attacker->sync());
  EXPECT_EQ(goldOf(*avatarOf(attacker->accountId()).avatar), gold - (offered - 1) * cost());
}

TEST_F(MatchmakingTest, HostileSearchWithoutTheGoldForItIsRefusedAndCostsNothing) {
  startServer();
  // Someone to be matched with, past newbie protection and offline.
  {
    std::unique_ptr<ScriptedClient> target = player(false, 0, -1, true);
  }
  const int32_t townHall = LogicDataTables::getGlobals()->getNewbieProtectionLevel() + 1;
  const int32_t cost = matchedAttackCost(townHall);
  ASSERT_GT(cost, 0);
  struct Case {
    const char* name;
    int32_t gold;
    bool offered;
  };
  const Case cases[] = {
      {"no gold", 0, false},
      {"one less than the cost", cost - 1, false},
      {"the cost exactly", cost, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScriptedClient> attacker = player(false, 20, c.gold, true);
    const Bytes before = stored().loadPlayer(attacker->accountId())->avatar;
    ASSERT_TRUE(attacker->send(new AttackMatchedHomeMessage()));
    ReceivedMessage answer = attackAnswer(*attacker);
    ASSERT_TRUE(answer);
    if (c.offered) {
      EXPECT_EQ(answer->getMessageType(), EnemyHomeDataMessage::kMessageType);
      continue;
    }
    EXPECT_EQ(refusalOf(answer), kReasonNoResources) << "a search that costs nothing";
    EXPECT_EQ(shownByTheClient(*answer),
              (std::vector<std::string>{"event Game/Battle/Attack/no_resources",
                                        "message Not enough Gold! warning"}));
    // Nothing was started: the player is still at home, and nothing it holds changed.
    ASSERT_TRUE(playTurn(*attacker));
    EXPECT_EQ(avatarOf(attacker->accountId())->getResourceCount(LogicDataTables::getGoldData()),
              c.gold);
    EXPECT_EQ(stored().loadPlayer(attacker->accountId())->avatar.size(), before.size());
  }
}

TEST_F(MatchmakingTest, HostileAttackOnTheOwnAllianceIsNeverOfferedAndRefusedWhenNamed) {
  startServer();
  int64_t leaderId = 0;
  std::unique_ptr<ScriptedClient> member = player(true, 20, -1, true);
  {
    std::unique_ptr<ScriptedClient> leader = player(true, 0, 100000, true);
    leaderId = leader->accountId();
    const int64_t alliance = createAlliance(*leader, "Ravens", Alliance::kTypeOpen);
    ASSERT_NE(alliance, 0);
    join(*member, alliance);
  }
  // The leader is offline: its home is free to lock, and the only stored home but the
  // member's own. Searched again and again, it is never offered (the generated village is).
  for (int search = 0; search < 3; ++search) {
    SCOPED_TRACE(search);
    ASSERT_TRUE(member->send(new AttackMatchedHomeMessage()));
    ReceivedMessage answer = attackAnswer(*member);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->getMessageType(), EnemyHomeDataMessage::kMessageType)
        << "refused " << refusalOf(answer);
    const LogicLong* home =
        static_cast<EnemyHomeDataMessage&>(*answer).getHome()->getHomeId();
    const int64_t offered = home != nullptr ? home->getLowerInt() : 0;
    EXPECT_NE(offered, leaderId) << "an ally offered";
    ASSERT_TRUE(member->loadFrom(*answer));
    ASSERT_TRUE(member->send(new GoHomeMessage()));
    ReceivedMessage own = member->receiveType(OwnHomeDataMessage::kMessageType);
    ASSERT_TRUE(own);
    ASSERT_TRUE(member->loadFrom(*own));
  }
  // Named by id in a direct attack: refused, as every attack by id that is no revenge.
  auto* attack = new AttackHomeMessage();
  attack->setHomeId(new LogicLong(0, static_cast<int32_t>(leaderId)));
  attack->setAttackSource(1);
  ASSERT_TRUE(member->send(attack));
  ReceivedMessage answer = attackAnswer(*member);
  EXPECT_EQ(refusalOf(answer), kReasonSourceRefused);
}

// A home named by its id is attacked only as a revenge, the one source the client sends (the
// battle log's button). A hostile client that names a chosen player's home with any other
// source, again and again, with no gold and a shield, is refused each time (reason 11): nothing
// is loaded, locked or stored, the victim keeps its home, and the attacker stays at home with
// its shield (a direct attack cost nothing, had no rate and kept the shield).
TEST_F(MatchmakingTest, HostileAttackOnAChosenHomeIsRefusedUnlessARevenge) {
  startServer();
  const int64_t victim = storeHomes({Stored::kOpen}).front();
  const PlayerRecord victimBefore = *stored().loadPlayer(victim);
  int64_t attackerId = 0;
  std::string token;
  {
    std::unique_ptr<ScriptedClient> first = player(false, 20, 0, true);
    attackerId = first->accountId();
    token = first->passToken();
  }
  const int64_t shieldEnd = static_cast<int64_t>(std::time(nullptr)) + 24 * 3600;
  {
    PlayerRecord shielded = *stored().loadPlayer(attackerId);
    shielded.shieldEnd = shieldEnd;
    StorageBatch batch;
    batch.players.push_back(std::move(shielded));
    ASSERT_TRUE(stored().apply(batch));
  }
  std::unique_ptr<ScriptedClient> attacker = connect();
  ASSERT_TRUE(attacker->login(attackerId, token));
  const Bytes attackerBefore = stored().loadPlayer(attackerId)->avatar;

  // Every source but a revenge's, twenty attacks sent at once.
  const int32_t sources[] = {1, -1, 0, 3, 4};
  constexpr int32_t kAttacks = 20;
  std::vector<uint8_t> frames;
  for (int32_t i = 0; i < kAttacks; ++i) {
    auto* attack = new AttackHomeMessage();
    attack->setHomeId(new LogicLong(0, static_cast<int32_t>(victim)));
    attack->setAttackSource(sources[i % 5]);
    const std::vector<uint8_t> frame = attacker->frameOf(attack);
    frames.insert(frames.end(), frame.begin(), frame.end());
  }
  ASSERT_TRUE(attacker->sendRaw(frames));
  int32_t refused = 0;
  for (int32_t i = 0; i < kAttacks; ++i) {
    ReceivedMessage answer = attackAnswer(*attacker);
    ASSERT_TRUE(answer);
    ASSERT_EQ(refusalOf(answer), kReasonSourceRefused) << "attack " << i << " served";
    ++refused;
  }
  EXPECT_EQ(refused, kAttacks);
  // Still at home, its turns taken; its shield and avatar as they were.
  ASSERT_TRUE(playTurn(*attacker));
  EXPECT_EQ(stored().loadPlayer(attackerId)->shieldEnd, shieldEnd);
  EXPECT_EQ(goldOf(*avatarOf(attackerId).avatar), 0);
  EXPECT_EQ(stored().loadPlayer(attackerId)->avatar.size(), attackerBefore.size());
  // The victim: free, nothing of a battle stored.
  EXPECT_FALSE(server->context().registry.isLocked(victim));
  EXPECT_TRUE(stored().battlesOf(victim, 10).empty());
  EXPECT_TRUE(stored().streamOf(victim, 10).empty());
  const PlayerRecord victimAfter = *stored().loadPlayer(victim);
  EXPECT_EQ(victimAfter.homeJson, victimBefore.homeJson);
  EXPECT_EQ(victimAfter.avatar, victimBefore.avatar);
  {
    std::unique_ptr<ScriptedClient> owner = connect();
    EXPECT_TRUE(owner->login(victim, kStoredToken)) << "the owner waits for a battle";
  }
}

// A client that sends no turn after the village loads keeps the server's game at the load, in
// its scouting time, for as long as it likes, and its defender locked. Next is judged by the
// real time too: past the scouting time plus the turn margin since the load, at the turn speed,
// it is refused (9) and the scouted battle goes on; within it, it is served.
TEST_F(MatchmakingTest, NextIsRefusedOnceTheScoutingTimeHasPassedInRealTime) {
  // Turns may run ten times faster than real time with a second's margin: the scouting time
  // (30 s) has passed in real time after 3.1 s.
  options.turnSpeed = 10.0;
  options.turnMarginSeconds = 1;
  optionsSet = true;
  startServer();
  storeHomes({Stored::kOpen, Stored::kOpen, Stored::kOpen, Stored::kOpen});
  const int32_t scouting = LogicDataTables::getGlobals()->getAttackPreparationLengthSec();
  const auto scoutingInRealTime =
      std::chrono::duration<double>((scouting + options.turnMarginSeconds) / options.turnSpeed);
  struct Case {
    const char* name;
    bool waits;  // no turn, for longer than the scouting time in real time
    bool served;
  };
  const Case cases[] = {
      {"Next at once", false, true},
      {"no turn since the load, past the scouting time", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScriptedClient> attacker = std::move(attackers(1, 4 * cost()).front());
    const int64_t scouted = search(*attacker);
    ASSERT_GT(scouted, 0);
    if (c.waits) {
      std::this_thread::sleep_for(scoutingInRealTime + std::chrono::milliseconds(500));
    } else {
      attacker->advance(20);
      ASSERT_TRUE(attacker->sendTurn());
    }
    ASSERT_TRUE(attacker->game()->isInAttackPreparationMode());
    const int64_t searches = stats().matchSearches.load();
    ASSERT_TRUE(attacker->send(new AttackMatchedHomeMessage()));
    ReceivedMessage answer = attackAnswer(*attacker);
    ASSERT_TRUE(answer);
    if (c.served) {
      ASSERT_EQ(answer->getMessageType(), EnemyHomeDataMessage::kMessageType) << refusalOf(answer);
      EXPECT_FALSE(server->context().registry.isLocked(scouted));
      ASSERT_TRUE(attacker->loadFrom(*answer));
    } else {
      EXPECT_EQ(refusalOf(answer), kReasonBattleStarted);
      EXPECT_EQ(stats().matchSearches.load(), searches) << "searched";
      EXPECT_TRUE(server->context().registry.isLocked(scouted)) << "the battle was dropped";
      // The scouted battle goes on: a troop placed and played.
      attacker->addCommand(new LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256, 10 * 512 + 256));
      EXPECT_TRUE(playSeconds(*attacker, 2)) << "the battle's turns are refused";
    }
    ASSERT_NO_FATAL_FAILURE(goHome(*attacker));
  }
  EXPECT_EQ(stats().refusedTurns.load(), 0);
}

// The newbie flags of the match index follow the data set the server runs, not the one they
// were written under: a server started with another protection level computes them again. Over
// more stored accounts than a search's stretch holds: homes past the old level but protected
// by the new one would fill every stretch (each search loading a few and offering none), and
// homes protected by the old level but past the new one would never be offered.
// It runs the built game-server program, so its suite is not one of the threaded tests' (their
// sanitizer tree builds no program).
class MatchIndexProgramTest : public MatchmakingTest {};

TEST_F(MatchIndexProgramTest, TheMatchIndexFollowsTheDataSetsProtectionLevel) {
  // The data set's level is an index of the town hall levels (its row holds the index plus 1).
  const int32_t level = LogicDataTables::getGlobals()->getNewbieProtectionLevel();
  struct Case {
    const char* name;
    int32_t serverLevel;  // the protection level of the server's data set
    int32_t crowd;        // the town hall of the many homes stored first
    int32_t open;         // and of the one stored after them
    bool crowdOffered;    // whether the first of the crowd is offered (else the one after)
  };
  const Case cases[] = {
      {"the level raised over the stored homes", level + 1, level + 1, level + 2, false},
      {"the level lowered under the stored homes", level - 1, level, level, true},
  };
  const fs::path source = fs::path(test_support::projectSourceDir()) / "content";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir folder;
    // The project's content with that protection level.
    const fs::path content = folder.path() / "content";
    fs::create_directories(content);
    fs::copy(source / "csv", content / "csv", fs::copy_options::recursive);
    fs::copy(source / "level", content / "level", fs::copy_options::recursive);
    {
      std::ifstream in(content / "csv/globals.csv", std::ios::binary);
      std::string globals((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string row = "NEWBIE_PROTECTION_LEVEL,,";
      const size_t at = globals.find(row);
      ASSERT_NE(at, std::string::npos);
      const size_t value = at + row.size();
      globals.replace(value, globals.find(',', value) - value, std::to_string(c.serverLevel + 1));
      std::ofstream(content / "csv/globals.csv", std::ios::binary) << globals;
    }
    // The accounts, stored under this program's data set: the attacker (past both levels),
    // then the crowd, then the one.
    reader.reset();
    options.database = folder.str("game.sqlite");
    const std::optional<int64_t> attacker = storeAccount(level + 3);
    ASSERT_TRUE(attacker);
    std::vector<int64_t> crowd;
    for (int32_t i = 0; i < Matchmaker::kRowsPerSearch + 100; ++i) {
      const std::optional<int64_t> id = storeAccount(c.crowd);
      ASSERT_TRUE(id);
      crowd.push_back(*id);
    }
    const std::optional<int64_t> one = storeAccount(c.open);
    ASSERT_TRUE(one);

    ServerProcess program(options.database, content.string());
    ASSERT_GT(program.port(), 0);
    ScriptedClient client;
    ASSERT_TRUE(client.connect(program.port()));
    ASSERT_TRUE(client.login(*attacker, kStoredToken));
    ASSERT_TRUE(client.send(new AttackMatchedHomeMessage()));
    ReceivedMessage answer = attackAnswer(client);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->getMessageType(), EnemyHomeDataMessage::kMessageType) << refusalOf(answer);
    EXPECT_EQ(offeredHome(*answer), c.crowdOffered ? crowd.front() : *one);
    reader.reset();
  }
}

}  // namespace
}  // namespace varko::server::test
