// Texts with characters of several bytes (accents, other scripts) in everything the server
// stores: the players choose such names, the attacker's alliance has one, and the attacker
// fights the defender's home. Every stored JSON text (homes, the battle log, the defender's
// battle report) parses whole and holds the names byte for byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "server/session_helpers.h"
#include "tests/server/alliance_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

constexpr const char* kAttackerName = "Zoë Ørsted";
constexpr const char* kDefenderName = "Jarl Ærø 勇者";
constexpr const char* kAllianceName = "Clan Ávila ✦";

// The text parsed as JSON (null when it does not parse whole).
std::unique_ptr<LogicJSONNode> parsed(const std::string& text) {
  return std::unique_ptr<LogicJSONNode>(
      LogicJSONParser::parse(text.c_str(), static_cast<int32_t>(text.size())));
}

// The bytes of a string value at stats/<key> of a battle log, or "<none>".
std::string statsText(const std::string& logJson, const char* key) {
  std::unique_ptr<LogicJSONNode> root = parsed(logJson);
  if (!root || root->getType() != LogicJSONNode::kTypeObject) return "<none>";
  const LogicJSONObject* stats =
      static_cast<const LogicJSONObject&>(*root).getJSONObject(String("stats"));
  const LogicJSONString* value = stats ? stats->getJSONString(String(key)) : nullptr;
  const String* text = value ? value->getStringValue() : nullptr;
  return text ? std::string(text->c_str(), static_cast<size_t>(text->getByteLength()))
              : "<none>";
}

class StoredTextTest : public AllianceTest {
 protected:
  // The player names the avatar (the name entry's message) and runs the command it is given.
  void chooseName(ScriptedClient& client, const std::string& name) {
    auto* message = new ChangeAvatarNameMessage();
    message->setName(newString(name));
    message->setFlag(true);
    ASSERT_TRUE(client.send(message));
    ASSERT_TRUE(runCommand(client));
    std::unique_ptr<LogicClientAvatar> avatar = storedAvatar(stored(), client.accountId());
    ASSERT_EQ(nameOf(avatar.get()), name);
  }
};

TEST_F(StoredTextTest, NamesOfSeveralBytesACharacterAreStoredWholeInEveryText) {
  startServer();
  std::unique_ptr<ScriptedClient> defender = player(false, 0, -1, true);
  ASSERT_NO_FATAL_FAILURE(chooseName(*defender, kDefenderName));
  const int64_t defenderId = defender->accountId();
  const std::string defenderToken = defender->passToken();
  defender.reset();

  std::unique_ptr<ScriptedClient> attacker = player(false, 20, 40000, true);
  ASSERT_NO_FATAL_FAILURE(chooseName(*attacker, kAttackerName));
  ASSERT_NE(createAlliance(*attacker, kAllianceName, Alliance::kTypeOpen), 0);
  ASSERT_TRUE(attacker->send(new AttackMatchedHomeMessage()));
  ReceivedMessage enemy = attacker->receiveType(EnemyHomeDataMessage::kMessageType);
  ASSERT_TRUE(enemy);
  ASSERT_TRUE(attacker->loadFrom(*enemy));
  for (int32_t second = 0; second < 400 && attacker->game()->getRemainingAttackSeconds() > 0;
       ++second) {
    if (second < 20) {
      attacker->addCommand(
          new LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256, (10 + second) * 512 + 256));
    }
    attacker->advance(60);
    ASSERT_TRUE(attacker->sendTurn());
  }
  ASSERT_TRUE(attacker->sync());
  ASSERT_TRUE(attacker->send(new GoHomeMessage()));
  ASSERT_TRUE(attacker->receiveType(OwnHomeDataMessage::kMessageType));
  ASSERT_TRUE(attacker->sync());

  // The battle log and the defender's battle report: whole, with the alliance's name.
  std::vector<BattleRecord> battles = stored().battlesOf(defenderId, 10);
  ASSERT_EQ(battles.size(), 1u);
  EXPECT_TRUE(parsed(battles[0].logJson)) << battles[0].logJson;
  EXPECT_EQ(statsText(battles[0].logJson, "allianceName"), kAllianceName);
  std::vector<StreamEntryRecord> stream = stored().streamOf(defenderId, 10);
  ASSERT_EQ(stream.size(), 1u);
  EXPECT_EQ(stream[0].senderName, kAttackerName);
  EXPECT_EQ(stream[0].body, battles[0].logJson);

  // Both homes parse whole; both avatars keep their names, the attacker's its alliance's.
  for (const int64_t id : {attacker->accountId(), defenderId}) {
    std::optional<PlayerRecord> record = stored().loadPlayer(id);
    ASSERT_TRUE(record);
    EXPECT_TRUE(parsed(record->homeJson)) << record->homeJson;
  }
  EXPECT_EQ(nameOf(storedAvatar(stored(), defenderId).get()), kDefenderName);
  std::unique_ptr<LogicClientAvatar> attackerAvatar =
      storedAvatar(stored(), attacker->accountId());
  EXPECT_EQ(nameOf(attackerAvatar.get()), kAttackerName);
  EXPECT_EQ(varko::server::textOf(attackerAvatar->getAllianceName()), kAllianceName);

  // The defender's client reads the report it is given: the same log, whole.
  std::unique_ptr<ScriptedClient> again = connect();
  ASSERT_TRUE(again->login(defenderId, defenderToken));
  ASSERT_TRUE(again->send(new AskForAvatarStreamMessage()));
  ReceivedMessage entries = again->receiveType(AvatarStreamMessage::kMessageType);
  ASSERT_TRUE(entries);
  const auto* list = static_cast<AvatarStreamMessage&>(*entries).getStreamEntries();
  ASSERT_EQ(list->size(), 1);
  const auto* report = static_cast<const BattleReportStreamEntry*>(list->get(0));
  EXPECT_EQ(varko::server::textOf(report->getSenderName()), kAttackerName);
  EXPECT_EQ(varko::server::textOf(report->getBattleLog()), battles[0].logJson);
}

}  // namespace
}  // namespace varko::server::test
