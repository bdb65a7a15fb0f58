// Shields: a home keeps its shield in the server's storage. A bought shield outlives the next
// login (the home the server sends carries the seconds left), keeps attackers away (a refused
// revenge, never matched, not in the target list), and a matched attack by its owner gives it
// up, a revenge keeps it; a defence that loses enough buildings earns the defender a shield.
// Newbie protection keeps new players out of battles with players.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/home/logic_client_home.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

constexpr int32_t kShieldTable = 19;
constexpr int32_t kDaySeconds = 24 * 3600;  // the data set's first shield row: a day

struct Account {
  int64_t id = 0;
  std::string token;
};

int64_t unixNow() { return static_cast<int64_t>(std::time(nullptr)); }

class ShieldTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    startServer();
  }
  // An account past newbie protection (it attacks and is attacked).
  Account makeAccount() {
    Account account;
    {
      std::unique_ptr<ScriptedClient> client = newPlayer();
      account = {client->accountId(), client->passToken()};
    }
    outgrowNewbieProtection(stored(), account.id);
    return account;
  }
  std::unique_ptr<ScriptedClient> logIn(const Account& account) {
    std::unique_ptr<ScriptedClient> client = connect();
    EXPECT_TRUE(client->login(account.id, account.token));
    return client;
  }
  std::unique_ptr<ScriptedClient> newAttacker() { return logIn(makeAccount()); }
  // Buys the data set's one-day shield in a home turn.
  void buyShield(ScriptedClient& client) {
    const LogicData* day = LogicDataTables::getTable(kShieldTable)->getItemAt(0);
    client.addCommand(new LogicBuyShieldCommand(day));
    client.advance(60);
    ASSERT_TRUE(client.sendTurn());
    ASSERT_TRUE(client.sync());
    ASSERT_GT(client.game()->getRemainingStateSeconds(), kDaySeconds - 5) << "bought";
  }
  // The answer to an attack: the enemy home or the refusal.
  ReceivedMessage attackAnswer(ScriptedClient& client, PelagonMessage* attack) {
    EXPECT_TRUE(client.send(attack));
    for (;;) {
      ReceivedMessage answer = client.receive();
      if (!answer || answer->getMessageType() == EnemyHomeDataMessage::kMessageType ||
          answer->getMessageType() == AttackHomeFailedMessage::kMessageType) {
        return answer;
      }
    }
  }
  AttackHomeMessage* revenge(int64_t target, int32_t streamEntryId) {
    auto* attack = new AttackHomeMessage();
    attack->setHomeId(new LogicLong(0, static_cast<int32_t>(target)));
    attack->setAttackSource(2);
    attack->setStreamEntryId(streamEntryId);
    return attack;
  }
  // The home a matched search offers (0: the generated village), loaded; -1 when refused.
  int64_t search(ScriptedClient& client) {
    ReceivedMessage answer = attackAnswer(client, new AttackMatchedHomeMessage());
    if (!answer || answer->getMessageType() != EnemyHomeDataMessage::kMessageType) return -1;
    const LogicLong* id = static_cast<EnemyHomeDataMessage&>(*answer).getHome()->getHomeId();
    EXPECT_TRUE(client.loadFrom(*answer));
    return id != nullptr ? id->getLowerInt() : 0;
  }
  // The attacker (given a troop) attacks the defender's home, offered by a search, and places
  // its troop: the battle report in the defender's stream whose revenge the defender may take.
  int32_t reportOfAnAttack(const Account& attacker, const Account& defender) {
    giveArmy(stored(), attacker.id, 1);
    std::unique_ptr<ScriptedClient> client = logIn(attacker);
    EXPECT_EQ(search(*client), defender.id);
    client->addCommand(new LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256, 10 * 512 + 256));
    client->advance(60);
    EXPECT_TRUE(client->sendTurn());
    goHome(*client);
    const std::vector<StreamEntryRecord> stream = stored().streamOf(defender.id, 1);
    EXPECT_EQ(stream.size(), 1u);
    return stream.empty() ? -1 : static_cast<int32_t>(stream[0].id);
  }
  void goHome(ScriptedClient& client) {
    ASSERT_TRUE(client.send(new GoHomeMessage()));
    ReceivedMessage home = client.receiveType(OwnHomeDataMessage::kMessageType);
    ASSERT_TRUE(home);
    ASSERT_TRUE(client.loadFrom(*home));
    ASSERT_TRUE(client.sync());
  }
};

TEST_F(ShieldTest, ABoughtShieldOutlivesTheLoginAndKeepsAttackersAway) {
  const Account owner = makeAccount();
  const Account avenger = makeAccount();
  // The owner attacked the avenger first, who may take its revenge.
  const int32_t report = reportOfAnAttack(owner, avenger);
  {
    std::unique_ptr<ScriptedClient> client = logIn(owner);
    ASSERT_NO_FATAL_FAILURE(buyShield(*client));
  }
  const int64_t bought = unixNow();
  const PlayerRecord record = *stored().loadPlayer(owner.id);
  EXPECT_NEAR(static_cast<double>(record.shieldEnd), static_cast<double>(bought + kDaySeconds), 5);

  // The next login's home carries the seconds left, and the game shows them.
  {
    std::unique_ptr<ScriptedClient> client = connect();
    auto* login = new LoginMessage();
    login->setAccountId(new LogicLong(0, static_cast<int32_t>(owner.id)));
    login->setPassToken(new String(owner.token.c_str()));
    login->setClientMajorVersion(1);
    ASSERT_TRUE(client->send(login));
    ReceivedMessage home = client->receiveType(OwnHomeDataMessage::kMessageType);
    ASSERT_TRUE(home);
    const int32_t seconds =
        static_cast<OwnHomeDataMessage&>(*home).getHome()->getShieldDurationSeconds();
    EXPECT_NEAR(seconds, kDaySeconds, 5);
    ASSERT_TRUE(client->loadFrom(*home));
    EXPECT_NEAR(client->game()->getRemainingStateSeconds(), kDaySeconds, 5);
  }

  // Attackers: a revenge refused as protected, never matched with it, and it is not listed.
  std::unique_ptr<ScriptedClient> attacker = logIn(avenger);
  ReceivedMessage refused = attackAnswer(*attacker, revenge(owner.id, report));
  ASSERT_TRUE(refused);
  ASSERT_EQ(refused->getMessageType(), AttackHomeFailedMessage::kMessageType);
  EXPECT_EQ(static_cast<AttackHomeFailedMessage&>(*refused).getReason(), 4);

  ASSERT_TRUE(attacker->send(new AskForTargetHomeListMessage()));
  ReceivedMessage list = attacker->receiveType(TargetHomeListMessage::kMessageType);
  ASSERT_TRUE(list);
  const auto* homes = static_cast<TargetHomeListMessage&>(*list).getHomes();
  for (int32_t i = 0; homes && i < homes->size(); ++i) {
    EXPECT_NE(homes->get(i)->getId()->getLowerInt(), owner.id) << "a shielded home listed";
  }

  // The shielded home is the only other stored one: the match is a generated village.
  ReceivedMessage matched = attackAnswer(*attacker, new AttackMatchedHomeMessage());
  ASSERT_TRUE(matched);
  ASSERT_EQ(matched->getMessageType(), EnemyHomeDataMessage::kMessageType);
  EXPECT_NE(static_cast<EnemyHomeDataMessage&>(*matched).getHome()->getHomeId()->getLowerInt(),
            owner.id);
}

// A matched attack gives up the attacker's shield (the client asks before it starts one); a
// revenge keeps it.
TEST_F(ShieldTest, AMatchedAttackGivesUpTheAttackersShieldARevengeKeepsIt) {
  const Account target = makeAccount();
  const Account player = makeAccount();
  const int32_t report = reportOfAnAttack(target, player);
  std::unique_ptr<ScriptedClient> client = logIn(player);
  const int64_t id = client->accountId();
  ASSERT_NO_FATAL_FAILURE(buyShield(*client));

  ReceivedMessage avenged = attackAnswer(*client, revenge(target.id, report));
  ASSERT_TRUE(avenged);
  ASSERT_EQ(avenged->getMessageType(), EnemyHomeDataMessage::kMessageType);
  ASSERT_TRUE(client->loadFrom(*avenged));
  ASSERT_NO_FATAL_FAILURE(goHome(*client));
  EXPECT_GT(client->game()->getRemainingStateSeconds(), kDaySeconds - 10) << "kept";

  ReceivedMessage matched = attackAnswer(*client, new AttackMatchedHomeMessage());
  ASSERT_TRUE(matched);
  ASSERT_EQ(matched->getMessageType(), EnemyHomeDataMessage::kMessageType);
  ASSERT_NO_FATAL_FAILURE(goHome(*client));
  EXPECT_EQ(client->game()->getRemainingStateSeconds(), 0) << "given up";
  EXPECT_LE(stored().loadPlayer(id)->shieldEnd, unixNow());
}

// A defence that loses most of the village earns its owner the data set's shield, stored with
// the battle; the owner's next login shows it and attackers are refused.
TEST_F(ShieldTest, ALostDefenceShieldsTheDefender) {
  const Account defender = makeAccount();
  const Account attacker = makeAccount();
  giveArmy(stored(), attacker.id, 40);
  {
    std::unique_ptr<ScriptedClient> client = logIn(attacker);
    ASSERT_EQ(search(*client), defender.id);
    for (int32_t second = 0; second < 400; ++second) {
      if (second < 40) {
        client->addCommand(new LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256,
                                                         (10 + second % 20) * 512 + 256));
      }
      client->advance(60);
      ASSERT_TRUE(client->sendTurn());
      if (client->game()->getRemainingAttackSeconds() == 0) break;
    }
    ASSERT_GE(client->game()->getLevel()->getBattleLog()->getDestructionPercentage(), 70);
    ASSERT_NO_FATAL_FAILURE(goHome(*client));
  }
  const int64_t settled = unixNow();
  const int64_t shieldEnd = stored().loadPlayer(defender.id)->shieldEnd;
  // The longer of the two shields the fall crossed (the globals' low and medium hours).
  const int64_t longest = static_cast<int64_t>(
      std::max(LogicDataTables::getGlobals()->getLowShieldHours(),
               LogicDataTables::getGlobals()->getMediumShieldHours())) * 3600;
  EXPECT_NEAR(static_cast<double>(shieldEnd), static_cast<double>(settled + longest), 5);

  std::unique_ptr<ScriptedClient> owner = logIn(defender);
  EXPECT_NEAR(owner->game()->getRemainingStateSeconds(), static_cast<double>(longest), 5);
  owner.reset();
  // Another player's search passes it by: the attacker's home is the one offered.
  std::unique_ptr<ScriptedClient> other = newAttacker();
  EXPECT_EQ(search(*other), attacker.id);
}

// Newbie protection (a town hall at most the globals' protected level, as every new player's
// is): a protected village is refused to a revenge (reason 6, "newbie protected") and never
// matched, and a protected player attacks no player (reason 6), leaving no home locked.
TEST_F(ShieldTest, NewbieProtectionKeepsNewPlayersOutOfBattlesWithPlayers) {
  Account newbie;
  {
    std::unique_ptr<ScriptedClient> client = newPlayer();
    newbie = {client->accountId(), client->passToken()};
  }
  const Account veteran = makeAccount();
  auto reasonOf = [](const ReceivedMessage& answer) {
    EXPECT_TRUE(answer);
    if (!answer || answer->getMessageType() != AttackHomeFailedMessage::kMessageType) return -1;
    return static_cast<AttackHomeFailedMessage&>(*answer).getReason();
  };
  {
    std::unique_ptr<ScriptedClient> client = logIn(veteran);
    EXPECT_EQ(reasonOf(attackAnswer(*client, revenge(newbie.id, 1))), 6);
    // The protected home is the only other stored one: the match is a generated village.
    ReceivedMessage matched = attackAnswer(*client, new AttackMatchedHomeMessage());
    ASSERT_TRUE(matched);
    ASSERT_EQ(matched->getMessageType(), EnemyHomeDataMessage::kMessageType);
    EXPECT_NE(static_cast<EnemyHomeDataMessage&>(*matched).getHome()->getHomeId()->getLowerInt(),
              newbie.id);
    ASSERT_NO_FATAL_FAILURE(goHome(*client));
  }
  {
    std::unique_ptr<ScriptedClient> client = logIn(newbie);
    EXPECT_EQ(reasonOf(attackAnswer(*client, revenge(veteran.id, 1))), 6);
    EXPECT_EQ(reasonOf(attackAnswer(*client, new AttackMatchedHomeMessage())), 6);
  }
  // The veteran's home was not left locked by the refusals: the next search offers it.
  std::unique_ptr<ScriptedClient> other = newAttacker();
  EXPECT_EQ(search(*other), veteran.id);
}

}  // namespace
}  // namespace varko::server::test
