// Matchmaking's refusals: a search the player cannot pay for (the town hall level's
// "AttackCost" in gold, which the battle's load would cut to what the player holds) is refused
// with reason 8 and costs nothing; a member of the player's own alliance is never offered, and
// a direct attack on one is refused with reason 3 (a revenge, which answers an attack that was
// made, stays open). The refusal the server sends goes through the
// client's connection and message manager, which show its HUD message.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/net/message_manager.h"
#include "client/net/server_connection.h"
#include "common/platform/host_platform.h"
#include "logic/data/logic_level_data.h"
#include "logic/message/home_messages.h"
#include "tests/client/net/recording_services.h"
#include "tests/server/alliance_fixture.h"
#include "tests/support/project_paths.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

constexpr int32_t kReasonSameAlliance = 3;
constexpr int32_t kReasonNoResources = 8;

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

using MatchmakingTest = AllianceTest;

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
  // Named by id in a direct attack.
  auto* attack = new AttackHomeMessage();
  attack->setHomeId(new LogicLong(0, static_cast<int32_t>(leaderId)));
  attack->setAttackSource(1);
  ASSERT_TRUE(member->send(attack));
  ReceivedMessage answer = attackAnswer(*member);
  EXPECT_EQ(refusalOf(answer), kReasonSameAlliance);
}

}  // namespace
}  // namespace varko::server::test
