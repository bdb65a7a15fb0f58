// What the game log needs of the server: a battle on a player's home gives the defender a
// battle report (its log names the attacker's home, for the revenge), listed once in the
// attack reports at the next login and in the avatar stream; a revenge from the report is an
// attack on the attacker's home that uses the report's revenge (the flag stored and sent as a
// changed entry), once; a removed entry leaves the stream, and only its owner removes it. Every
// login brings the stream after the home. A computer's raid on the home (the tutorial's
// defence), played through turns, leaves a battle report the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/logic_string_table.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/command/logic_mission_progress_command.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_npc_data.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission_manager.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/login_messages.h"
#include "logic/message/social_messages.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

struct Account {
  int64_t id = 0;
  std::string token;
};

class GameLogTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    startServer();
  }

  Account makeAccount(int32_t army) {
    std::unique_ptr<ScriptedClient> client = newPlayer();
    Account account{client->accountId(), client->passToken()};
    client->disconnect();
    outgrowNewbieProtection(stored(), account.id);  // it attacks and is attacked
    if (army > 0) giveArmy(stored(), account.id, army);
    return account;
  }
  std::unique_ptr<ScriptedClient> logIn(const Account& account) {
    std::unique_ptr<ScriptedClient> client = connect();
    EXPECT_TRUE(client->login(account.id, account.token));
    return client;
  }
  // Sends an attack on the target's home and loads the answer; null when refused.
  ReceivedMessage attack(ScriptedClient& client, int64_t target, int32_t source,
                         int32_t streamEntryId) {
    auto* message = new AttackHomeMessage();
    message->setHomeId(new LogicLong(0, static_cast<int32_t>(target)));
    message->setAttackSource(source);
    message->setStreamEntryId(streamEntryId);
    EXPECT_TRUE(client.send(message));
    for (;;) {
      ReceivedMessage answer = client.receive();
      if (!answer) return nullptr;
      if (answer->getMessageType() == EnemyHomeDataMessage::kMessageType) {
        EXPECT_TRUE(client.loadFrom(*answer));
        return answer;
      }
      if (answer->getMessageType() == AttackHomeFailedMessage::kMessageType) return answer;
    }
  }
  // Places a few troops, plays a few seconds, goes home (the battle is settled as it stands).
  void fightBriefly(ScriptedClient& client, int32_t troops) {
    for (int32_t second = 0; second < 5; ++second) {
      if (second < troops) {
        client.addCommand(
            new LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256, (10 + second) * 512 + 256));
      }
      client.advance(60);
      ASSERT_TRUE(client.sendTurn());
    }
    ASSERT_TRUE(client.send(new GoHomeMessage()));
    ASSERT_TRUE(client.receiveType(OwnHomeDataMessage::kMessageType));
    ASSERT_TRUE(client.sync());
  }
  std::vector<const BattleReportStreamEntry*> reportsIn(const PelagonMessage& message) {
    std::vector<const BattleReportStreamEntry*> reports;
    const auto* entries = static_cast<const AvatarStreamMessage&>(message).getStreamEntries();
    for (int32_t i = 0; entries && i < entries->size(); ++i) {
      reports.push_back(static_cast<const BattleReportStreamEntry*>(entries->get(i)));
    }
    return reports;
  }
  // A matched search from home that offers the defender's home (the first other one that may
  // be attacked), its village loaded.
  void searchAndLoad(ScriptedClient& client, const Account& defender) {
    ASSERT_TRUE(client.send(new AttackMatchedHomeMessage()));
    ReceivedMessage enemy = client.receiveType(EnemyHomeDataMessage::kMessageType);
    ASSERT_TRUE(enemy);
    ASSERT_EQ(static_cast<EnemyHomeDataMessage&>(*enemy).getHome()->getHomeId()->getLowerInt(),
              defender.id);
    ASSERT_TRUE(client.loadFrom(*enemy));
  }
  // The attacker's matched attack on the defender's home, fought briefly; the client logged out.
  void attackBriefly(const Account& attacker, const Account& defender) {
    std::unique_ptr<ScriptedClient> client = logIn(attacker);
    ASSERT_NO_FATAL_FAILURE(searchAndLoad(*client, defender));
    ASSERT_NO_FATAL_FAILURE(fightBriefly(*client, 3));
  }
  ReceivedMessage askStream(ScriptedClient& client) {
    EXPECT_TRUE(client.send(new AskForAvatarStreamMessage()));
    return client.receiveType(AvatarStreamMessage::kMessageType);
  }
  // Plays a new player's tutorial raid (with a turn every second, or in one turn) and checks
  // its report: sent when stored, stored with the turn, brought new by the next login.
  void playTheRaid(bool oneTurn) {
    std::unique_ptr<ScriptedClient> client = newPlayer();
    const Account account{client->accountId(), client->passToken()};
    ASSERT_NE(client->loginStream(), nullptr);
    EXPECT_TRUE(reportsIn(*client->loginStream()).empty());
    LogicGameMode* game = client->game();
    // The first mission is done at the first full tick (the tower stands already).
    client->advance(60);
    const LogicMissionData* defend = LogicDataTables::getMissionByName("Defend Village", nullptr);
    ASSERT_NE(defend, nullptr);
    ASSERT_EQ(game->getLevel()->getMissionManager()->getCurrentMissionData(), defend);
    client->addCommand(new LogicMissionProgressCommand(defend));
    client->advance(1);
    ASSERT_EQ(game->getState(), LogicGameMode::kStateDefend);
    int32_t turns = 0;
    for (int32_t second = 0; game->getState() == LogicGameMode::kStateDefend && second < 600;
         ++second) {
      client->advance(60);
      if (!oneTurn) {
        ASSERT_TRUE(client->sendTurn());
        ++turns;
      }
    }
    ASSERT_EQ(game->getState(), LogicGameMode::kStateHome) << "the raid did not end";
    if (oneTurn) {
      ASSERT_TRUE(client->sendTurn());
      turns = 1;
    }
    std::unique_ptr<LogicJSONObject> played(game->getLevel()->getBattleLog()->save());
    ASSERT_TRUE(played);
    std::unique_ptr<String> playedText(LogicJSONParser::createJSONString(played.get(), 8192));

    ReceivedMessage live = client->receiveType(AvatarStreamEntryMessage::kMessageType);
    ASSERT_TRUE(live) << "no battle report after the raid";
    const auto* entry = static_cast<AvatarStreamEntryMessage&>(*live).getStreamEntry();
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->getStreamEntryType(), BattleReportStreamEntry::kType);
    const auto* report = static_cast<const BattleReportStreamEntry*>(entry);
    const LogicNpcData* raiders = defend->getDefendNpc();
    // The computer village's name as the texts give it (the row shows the sender's name as is).
    EXPECT_STREQ(report->getSenderName()->c_str(),
                 LogicStringTable::getInstance()->getString(raiders->getTID(), 1).c_str());
    EXPECT_STRNE(report->getSenderName()->c_str(), raiders->getTID().c_str());
    EXPECT_EQ(report->getSenderLevel(), raiders->getExpLevel());
    EXPECT_EQ(report->getSenderAvatarId()->getLowerInt(), 0);
    EXPECT_TRUE(report->isNew());
    EXPECT_TRUE(report->isRevengeUsed()) << "a computer's raid offers no revenge";
    EXPECT_STREQ(report->getBattleLog()->c_str(), playedText->c_str());
    {
      std::unique_ptr<LogicJSONObject> json(LogicJSONParser::parseObject(*report->getBattleLog()));
      ASSERT_TRUE(json);
      LogicBattleLog log;
      log.load(json.get());
      EXPECT_TRUE(log.hasUnits()) << "the raiders are listed";
    }
    ASSERT_TRUE(client->sync());
    ReceivedMessage stray = client->receive(100);
    EXPECT_FALSE(stray && stray->getMessageType() == OutOfSyncMessage::kMessageType);
    EXPECT_EQ(stored().loadPlayer(account.id)->turns, turns);
    const std::vector<BattleRecord> battles = stored().battlesOf(account.id, 10);
    ASSERT_EQ(battles.size(), 1u);
    EXPECT_EQ(battles[0].defenderId, account.id);
    EXPECT_EQ(battles[0].attackerId, 0);
    EXPECT_EQ(battles[0].npcId, raiders->getGlobalID());
    client->disconnect();

    // The next login: the stream with the report, still new, then the attack report with the
    // home's first turn.
    std::unique_ptr<ScriptedClient> again = logIn(account);
    ASSERT_NE(again->loginStream(), nullptr);
    std::vector<const BattleReportStreamEntry*> entries = reportsIn(*again->loginStream());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->getId(), report->getId());
    EXPECT_TRUE(entries[0]->isNew());
    EXPECT_TRUE(entries[0]->isRevengeUsed());
    ReceivedMessage attackReports = firstTurnsReports(*again);
    ASSERT_TRUE(attackReports);
    EXPECT_EQ(static_cast<AttackReportListMessage&>(*attackReports).getReports()->size(), 1);
  }
  // Plays the home's first turn and takes the attack reports that come with it (null when none
  // came before the acknowledgement).
  ReceivedMessage firstTurnsReports(ScriptedClient& client) {
    client.advance(60);
    EXPECT_TRUE(client.sendTurn());
    EXPECT_TRUE(client.send(new AskForAddableFriendsMessage()));
    ReceivedMessage reports;
    while (ReceivedMessage message = client.receive()) {
      if (message->getMessageType() == AddableFriendsMessage::kMessageType) break;
      if (message->getMessageType() == AttackReportListMessage::kMessageType) {
        EXPECT_EQ(reports, nullptr) << "a second list";
        reports = std::move(message);
      }
    }
    return reports;
  }
};

// The client never asks for its stream: every login brings it right after the home. A report
// is new at the first login after the battle (which lists it in the attack report) and no longer
// at the next one, so the client's briefing shows it once.
TEST_F(GameLogTest, EveryLoginBringsTheStreamAfterTheHomeAndAReportIsNewOnce) {
  const Account defender = makeAccount(0);
  const Account attacker = makeAccount(5);
  ASSERT_NO_FATAL_FAILURE(attackBriefly(attacker, defender));
  for (const bool fresh : {true, false}) {
    SCOPED_TRACE(fresh ? "first login after the battle" : "the login after that");
    std::unique_ptr<ScriptedClient> client = logIn(defender);
    ASSERT_NE(client->loginStream(), nullptr);
    std::vector<const BattleReportStreamEntry*> entries = reportsIn(*client->loginStream());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->getSenderAvatarId()->getLowerInt(), attacker.id);
    EXPECT_EQ(entries[0]->isNew(), fresh);
    // The home shown (its first turn) lists the report, at the first login only.
    EXPECT_EQ(firstTurnsReports(*client) != nullptr, fresh);
    client->disconnect();
  }
}

// The attack reports go once the home is shown: the client has no HUD before it, and a list
// that came with the login was freed unseen. They come with the home's first turn (the client
// sends one only once its game runs), once per login: not again at a later turn, nor at the
// first turn of a home entered again from a visit.
TEST_F(GameLogTest, TheAttackReportsGoWithTheHomesFirstTurnOncePerLogin) {
  const Account defender = makeAccount(0);
  const Account attacker = makeAccount(5);
  ASSERT_NO_FATAL_FAILURE(attackBriefly(attacker, defender));

  std::unique_ptr<ScriptedClient> client = connect();
  auto* login = new LoginMessage();
  login->setAccountId(new LogicLong(0, static_cast<int32_t>(defender.id)));
  login->setPassToken(new String(defender.token.c_str()));
  login->setClientMajorVersion(1);
  ASSERT_TRUE(client->send(login));
  std::vector<int32_t> atLogin;
  ReceivedMessage home;
  while (ReceivedMessage message = client->receive()) {
    atLogin.push_back(message->getMessageType());
    if (message->getMessageType() == OwnHomeDataMessage::kMessageType) home = std::move(message);
    if (atLogin.back() == AvatarStreamMessage::kMessageType) break;
  }
  ASSERT_TRUE(home);
  EXPECT_EQ(std::count(atLogin.begin(), atLogin.end(), AttackReportListMessage::kMessageType), 0)
      << "a list before the home is shown";
  ASSERT_TRUE(client->loadFrom(*home));

  ReceivedMessage reports = firstTurnsReports(*client);
  ASSERT_TRUE(reports) << "the home's first turn brings the list";
  EXPECT_EQ(static_cast<AttackReportListMessage&>(*reports).getReports()->size(), 1);
  EXPECT_EQ(firstTurnsReports(*client), nullptr) << "a second turn";

  // A visit and the way home: the home's first turn again brings nothing.
  auto* visit = new VisitHomeMessage();
  visit->setHomeId(new LogicLong(0, static_cast<int32_t>(attacker.id)));
  ASSERT_TRUE(client->send(visit));
  ASSERT_TRUE(client->receiveType(VisitedHomeDataMessage::kMessageType));
  ASSERT_TRUE(client->send(new GoHomeMessage()));
  ReceivedMessage back = client->receiveType(OwnHomeDataMessage::kMessageType);
  ASSERT_TRUE(back);
  ASSERT_TRUE(client->loadFrom(*back));
  EXPECT_EQ(firstTurnsReports(*client), nullptr) << "the home entered again";
}

TEST_F(GameLogTest, RevengeFromTheReportAttacksTheAttackerOnceAndStoresTheFlag) {
  const Account defender = makeAccount(5);
  const Account attacker = makeAccount(5);
  ASSERT_NO_FATAL_FAILURE(attackBriefly(attacker, defender));

  // The defender's next login: one attack report with the home's first turn, then the report
  // in the stream, new, its log naming the attacker's home.
  std::unique_ptr<ScriptedClient> client = logIn(defender);
  ReceivedMessage reports = firstTurnsReports(*client);
  ASSERT_TRUE(reports);
  const auto* reportList = static_cast<AttackReportListMessage&>(*reports).getReports();
  ASSERT_EQ(reportList->size(), 1);
  ReceivedMessage stream = askStream(*client);
  ASSERT_TRUE(stream);
  std::vector<const BattleReportStreamEntry*> entries = reportsIn(*stream);
  ASSERT_EQ(entries.size(), 1u);
  const int32_t entryId = entries[0]->getId();
  EXPECT_FALSE(entries[0]->isRevengeUsed());
  EXPECT_EQ(entries[0]->getSenderAvatarId()->getLowerInt(), attacker.id);
  {
    std::unique_ptr<LogicJSONObject> json(
        LogicJSONParser::parseObject(*entries[0]->getBattleLog()));
    ASSERT_TRUE(json);
    LogicBattleLog log;
    log.load(json.get());
    ASSERT_NE(log.getHomeId(), nullptr);
    EXPECT_EQ(log.getHomeId()->getLowerInt(), attacker.id) << "the revenge's target";
  }

  // A revenge that names another home than the report's sender, or no report, is refused.
  const Account stranger = makeAccount(0);
  for (auto [target, entry] : {std::pair<int64_t, int32_t>{stranger.id, entryId},
                               std::pair<int64_t, int32_t>{attacker.id, entryId + 100}}) {
    ReceivedMessage refused = attack(*client, target, 2, entry);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->getMessageType(), AttackHomeFailedMessage::kMessageType);
  }
  EXPECT_FALSE(stored().streamEntry(defender.id, entryId)->revengeUsed);

  // The revenge: a changed entry with the flag, then the attacker's village.
  auto* revenge = new AttackHomeMessage();
  revenge->setHomeId(new LogicLong(0, static_cast<int32_t>(attacker.id)));
  revenge->setAttackSource(2);
  revenge->setStreamEntryId(entryId);
  ASSERT_TRUE(client->send(revenge));
  ReceivedMessage changed, enemy;
  for (int i = 0; i < 2; ++i) {
    ReceivedMessage answer = client->receive();
    ASSERT_TRUE(answer);
    if (answer->getMessageType() == AvatarStreamEntryMessage::kMessageType) {
      changed = std::move(answer);
    } else if (answer->getMessageType() == EnemyHomeDataMessage::kMessageType) {
      enemy = std::move(answer);
    }
  }
  ASSERT_TRUE(changed);
  ASSERT_TRUE(enemy);
  const auto* entry = static_cast<const BattleReportStreamEntry*>(
      static_cast<AvatarStreamEntryMessage&>(*changed).getStreamEntry());
  EXPECT_EQ(entry->getId(), entryId);
  EXPECT_TRUE(entry->isRevengeUsed());
  EXPECT_EQ(static_cast<EnemyHomeDataMessage&>(*enemy).getAttackSource(), 2);
  EXPECT_EQ(static_cast<EnemyHomeDataMessage&>(*enemy).getStreamEntryId(), entryId);
  ASSERT_TRUE(client->loadFrom(*enemy));
  ASSERT_NO_FATAL_FAILURE(fightBriefly(*client, 2));
  EXPECT_TRUE(stored().streamEntry(defender.id, entryId)->revengeUsed);
  ASSERT_EQ(stored().battlesOf(attacker.id, 10).size(), 2u) << "the attack and the revenge";

  // Used once: the stream shows the flag, and a second revenge is refused.
  stream = askStream(*client);
  ASSERT_TRUE(stream);
  entries = reportsIn(*stream);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0]->isRevengeUsed());
  EXPECT_FALSE(entries[0]->isNew()) << "listed in the attack reports";
  ReceivedMessage again = attack(*client, attacker.id, 2, entryId);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->getMessageType(), AttackHomeFailedMessage::kMessageType);
}

TEST_F(GameLogTest, RemovedEntryLeavesTheStreamAndOnlyItsOwnerRemovesIt) {
  const Account defender = makeAccount(0);
  const Account attacker = makeAccount(5);
  {
    std::unique_ptr<ScriptedClient> client = logIn(attacker);
    ASSERT_NO_FATAL_FAILURE(searchAndLoad(*client, defender));
    ASSERT_NO_FATAL_FAILURE(fightBriefly(*client, 2));
  }
  std::vector<StreamEntryRecord> stream = stored().streamOf(defender.id, 10);
  ASSERT_EQ(stream.size(), 1u);
  const int32_t entryId = static_cast<int32_t>(stream[0].id);

  // Another player cannot remove it: no answer, the entry stays.
  {
    std::unique_ptr<ScriptedClient> other = logIn(attacker);
    auto* remove = new RemoveAvatarStreamEntryMessage();
    remove->setStreamEntryId(entryId);
    ASSERT_TRUE(other->send(remove));
    ReceivedMessage answer = other->receive(300);
    EXPECT_FALSE(answer) << "unexpected message " << answer->getMessageType();
    EXPECT_TRUE(stored().streamEntry(defender.id, entryId));
  }
  std::unique_ptr<ScriptedClient> owner = logIn(defender);
  auto* remove = new RemoveAvatarStreamEntryMessage();
  remove->setStreamEntryId(entryId);
  ASSERT_TRUE(owner->send(remove));
  ReceivedMessage removed = owner->receiveType(AvatarStreamEntryRemovedMessage::kMessageType);
  ASSERT_TRUE(removed);
  EXPECT_EQ(static_cast<AvatarStreamEntryRemovedMessage&>(*removed).getStreamEntryId(), entryId);
  EXPECT_FALSE(stored().streamEntry(defender.id, entryId));
  ReceivedMessage list = askStream(*owner);
  ASSERT_TRUE(list);
  EXPECT_TRUE(reportsIn(*list).empty());
  // The battle itself stays in the battle logs.
  EXPECT_EQ(stored().battlesOf(defender.id, 10).size(), 1u);
}

// The client keeps the stream's entries in the order they arrive and shows the last one on top
// of the game log, as it does an entry that arrives later: the login's stream comes oldest
// first, and it is the newest fifty that come.
TEST_F(GameLogTest, TheStreamComesOldestFirstAndHoldsTheNewestFifty) {
  const Account player = makeAccount(0);
  const Account attacker = makeAccount(0);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  StorageBatch batch;
  for (int32_t i = 0; i < 55; ++i) {
    StreamEntryRecord entry;
    entry.accountId = player.id;
    entry.type = BattleReportStreamEntry::kType;
    entry.senderId = attacker.id;
    entry.senderName = "Raider " + std::to_string(i);
    entry.body = "{}";
    entry.createdAt = now - (55 - i) * 60;  // a minute apart, the last the newest
    entry.seen = true;
    batch.streamEntries.push_back(entry);
  }
  ASSERT_TRUE(stored().apply(batch));
  std::unique_ptr<ScriptedClient> client = logIn(player);
  ASSERT_NE(client->loginStream(), nullptr);
  const std::vector<const BattleReportStreamEntry*> entries = reportsIn(*client->loginStream());
  ASSERT_EQ(entries.size(), 50u);
  EXPECT_EQ(entries.front()->getId(), batch.streamEntries[5].id) << "the five oldest left out";
  EXPECT_EQ(entries.back()->getId(), batch.streamEntries[54].id) << "the newest last";
  for (size_t i = 1; i < entries.size(); ++i) {
    EXPECT_GT(entries[i]->getId(), entries[i - 1]->getId()) << "at " << i;
    EXPECT_LE(entries[i]->getAgeSeconds(), entries[i - 1]->getAgeSeconds()) << "at " << i;
  }
}

// A new player's tutorial raid, played as the application plays it (the defence's "Ready"
// sends the mission's progress command, then a turn every second), and once more in a single
// turn from its start to its end (a client back from a pause): when the raid is over the
// server stores the battle and a battle report in the player's stream with that turn's home,
// and sends the report at once, as new, from the computer village (no revenge: there is no
// village to attack). The next login lists it in the attack reports and brings it in the
// stream, still new, so the client's briefing shows it.
TEST_F(GameLogTest, TheTutorialRaidLeavesADefenceReportInTheStream) {
  for (const bool oneTurn : {false, true}) {
    SCOPED_TRACE(oneTurn ? "the raid in one turn" : "a turn every second");
    ASSERT_NO_FATAL_FAILURE(playTheRaid(oneTurn));
  }
}

}  // namespace
}  // namespace varko::server::test
