// The player's name, as a new player chooses it in the tutorial: the name entry sends the
// name, the server answers with the name-change server command (the client runs it and sends
// it back in a turn, and the stored avatar has the name, chosen once), or refuses it with the
// name-change refusal. No name is written into the database first. The messages the client
// never sends (14108, 14309) are logged once per session and not answered.
#include <gtest/gtest.h>

#include <string>

#include "common/ostrel/string.h"
#include "logic/command/logic_server_commands.h"
#include "logic/data/logic_npc_data.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "server/session_helpers.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

void sendName(ScriptedClient& client, const std::string& name) {
  auto* message = new ChangeAvatarNameMessage();
  message->setName(new String(name.c_str(), static_cast<int32_t>(name.size())));
  message->setFlag(true);
  ASSERT_TRUE(client.send(message));
}

// The name-change command the server gave (run in the client's game, as the application runs
// it) or its refusal, whichever comes first; null for neither.
ReceivedMessage answerTo(ScriptedClient& client) {
  for (;;) {
    ReceivedMessage message = client.receive();
    if (!message) return nullptr;
    const int32_t type = message->getMessageType();
    if (type == AvailableServerCommandMessage::kMessageType ||
        type == AvatarNameChangeFailedMessage::kMessageType) {
      return message;
    }
  }
}

std::string nameIn(const LogicClientAvatar& avatar) {
  return avatar.getName() ? std::string(avatar.getName()->c_str()) : std::string();
}

// A new player names the avatar: the command comes, the client runs it and sends it back, and
// the stored avatar has the name, set by the user; the next login brings it, and a second name
// is refused.
TEST_F(ServerTest, ANewPlayersNameIsGivenAsAServerCommandAndStored) {
  startServer();
  std::unique_ptr<ScriptedClient> client = newPlayer();
  const int64_t id = client->accountId();
  client->setRunServerCommands(false);
  ASSERT_FALSE(storedAvatar(stored(), id)->getNameSetByUser()) << "a new account";

  ASSERT_NO_FATAL_FAILURE(sendName(*client, "Chief Ada"));
  ReceivedMessage answer = answerTo(*client);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->getMessageType(), AvailableServerCommandMessage::kMessageType);
  auto& available = static_cast<AvailableServerCommandMessage&>(*answer);
  ASSERT_NE(available.getCommand(), nullptr);
  ASSERT_EQ(available.getCommand()->getCommandType(), LogicChangeAvatarNameCommand::kType);
  EXPECT_EQ(std::string(static_cast<const LogicChangeAvatarNameCommand*>(available.getCommand())
                            ->getName()
                            ->c_str()),
            "Chief Ada");
  client->addCommand(available.removeCommand());
  client->advance(60);
  ASSERT_TRUE(client->sendTurn());
  ASSERT_TRUE(client->sync());
  EXPECT_FALSE(client->receive(200)) << "the turn with the command is taken";
  std::unique_ptr<LogicClientAvatar> avatar = storedAvatar(stored(), id);
  EXPECT_EQ(nameIn(*avatar), "Chief Ada");
  EXPECT_TRUE(avatar->getNameSetByUser());

  // Chosen once: another name is refused, and the stored one stays.
  ASSERT_NO_FATAL_FAILURE(sendName(*client, "Someone Else"));
  answer = answerTo(*client);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->getMessageType(), AvatarNameChangeFailedMessage::kMessageType);
  EXPECT_EQ(static_cast<AvatarNameChangeFailedMessage&>(*answer).getReason(),
            Session::kNameAlreadyChosen);

  const std::string token = client->passToken();
  client.reset();
  std::unique_ptr<ScriptedClient> again = connect();
  ASSERT_TRUE(again->login(id, token));
  const auto* home = static_cast<const LogicClientAvatar*>(
      again->game()->getLevel()->getHomeOwnerAvatar());
  EXPECT_EQ(nameIn(*home), "Chief Ada");
  EXPECT_TRUE(home->getNameSetByUser());
}

// A name waiting for the client to run it: a second one is refused until then.
TEST_F(ServerTest, ASecondNameWhileTheFirstIsNotRunIsRefused) {
  startServer();
  std::unique_ptr<ScriptedClient> client = newPlayer();
  client->setRunServerCommands(false);
  ASSERT_NO_FATAL_FAILURE(sendName(*client, "First"));
  ReceivedMessage first = answerTo(*client);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->getMessageType(), AvailableServerCommandMessage::kMessageType);
  ASSERT_NO_FATAL_FAILURE(sendName(*client, "Second"));
  ReceivedMessage second = answerTo(*client);
  ASSERT_TRUE(second);
  ASSERT_EQ(second->getMessageType(), AvatarNameChangeFailedMessage::kMessageType);
  EXPECT_EQ(static_cast<AvatarNameChangeFailedMessage&>(*second).getReason(),
            Session::kNameAlreadyChosen);
}

// A stored name command whose bytes no longer decode (its first int still names the type) is
// no name the client can run: it blocks no name the player chooses.
TEST_F(ServerTest, AStoredNameCommandThatDoesNotDecodeBlocksNoName) {
  startServer();
  std::unique_ptr<ScriptedClient> client = newPlayer();
  const int64_t id = client->accountId();
  const std::string token = client->passToken();
  client.reset();
  const auto type = static_cast<uint32_t>(LogicChangeAvatarNameCommand::kType);
  StorageBatch batch;
  batch.commands.push_back(ServerCommandRecord{
      900000, id,
      Bytes{static_cast<uint8_t>(type >> 24), static_cast<uint8_t>(type >> 16),
            static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type)},
      false});
  ASSERT_TRUE(stored().apply(batch));

  std::unique_ptr<ScriptedClient> again = connect();
  again->setRunServerCommands(false);
  ASSERT_TRUE(again->login(id, token));
  ASSERT_TRUE(again->sync());
  while (again->receive(200)) {
  }
  ASSERT_NO_FATAL_FAILURE(sendName(*again, "Chief Ada"));
  ReceivedMessage answer = answerTo(*again);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->getMessageType(), AvailableServerCommandMessage::kMessageType);
  auto& available = static_cast<AvailableServerCommandMessage&>(*answer);
  ASSERT_NE(available.getCommand(), nullptr);
  EXPECT_EQ(available.getCommand()->getCommandType(), LogicChangeAvatarNameCommand::kType);
}

struct NameCase {
  const char* what;
  std::string name;
  bool accepted;
};

// The entry's rules (2 to 15 characters, no two blanks, no tab or line feed), and what the
// server bounds beyond them: bytes, well-formed UTF-8, controls and invisible characters,
// blanks at the ends. Each name on a new account.
TEST_F(ServerTest, NamesAreCheckedAsTheEntryChecksThemAndBounded) {
  startServer();
  const NameCase cases[] = {
      {"two characters", "Al", true},
      {"fifteen characters", "Abcdefghijklmno", true},
      {"fifteen characters of two bytes", "\xC3\x84\xC3\xA9\xC3\xAF\xC3\xB6\xC3\xBC"
                                          "\xC3\x84\xC3\xA9\xC3\xAF\xC3\xB6\xC3\xBC"
                                          "\xC3\x84\xC3\xA9\xC3\xAF\xC3\xB6\xC3\xBC", true},
      {"one blank inside", "Ada Lovelace", true},
      {"four-byte characters", "\xF0\x9F\x8F\xB0\xF0\x9F\x8F\xB0", true},
      {"empty", "", false},
      {"one character", "A", false},
      {"sixteen characters", "Abcdefghijklmnop", false},
      {"many bytes", std::string(300, 'a'), false},
      {"two blanks", "Ada  Lovelace", false},
      {"a tab", "Ada\tLove", false},
      {"a line feed", "Ada\nLove", false},
      {"a control character", "Ada\x01", false},
      {"DEL", "Ada\x7F", false},
      {"a C1 control", "Ada\xC2\x85", false},
      {"a direction override", "Ada\xE2\x80\xAEyb", false},
      {"a zero-width space", "Ad\xE2\x80\x8B" "a", false},
      {"a blank first", " Ada", false},
      {"a blank last", "Ada ", false},
      {"a sequence cut short", "Ada\xC3", false},
      {"a stray continuation byte", "Ad\x80" "a", false},
      {"an overlong form", "Ad\xC0\xAF" "a", false},
      {"a surrogate", "Ad\xED\xA0\x80" "a", false},
      {"beyond U+10FFFF", "Ad\xF4\x90\x80\x80" "a", false},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ScriptedClient> client = newPlayer();
    client->setRunServerCommands(false);
    ASSERT_NO_FATAL_FAILURE(sendName(*client, c.name));
    ReceivedMessage answer = answerTo(*client);
    ASSERT_TRUE(answer);
    if (c.accepted) {
      ASSERT_EQ(answer->getMessageType(), AvailableServerCommandMessage::kMessageType);
      const auto* command = static_cast<const LogicChangeAvatarNameCommand*>(
          static_cast<AvailableServerCommandMessage&>(*answer).getCommand());
      ASSERT_NE(command, nullptr);
      EXPECT_EQ(textOf(command->getName()), c.name);
    } else {
      ASSERT_EQ(answer->getMessageType(), AvatarNameChangeFailedMessage::kMessageType);
      EXPECT_EQ(static_cast<AvatarNameChangeFailedMessage&>(*answer).getReason(),
                Session::kNameInvalid);
    }
  }
}

// Outside the home (here in an attack on a computer village) a name is refused.
TEST_F(ServerTest, ANameOutsideTheHomeIsRefused) {
  startServer();
  std::unique_ptr<ScriptedClient> client = newPlayer();
  auto* attack = new AttackNpcMessage();
  attack->setNpcData(static_cast<const LogicNpcData*>(LogicDataTables::getDataById(kMossyFord)));
  ASSERT_TRUE(client->send(attack));
  ASSERT_TRUE(client->receiveType(NpcDataMessage::kMessageType));
  ASSERT_NO_FATAL_FAILURE(sendName(*client, "Chief Ada"));
  ReceivedMessage answer = answerTo(*client);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->getMessageType(), AvatarNameChangeFailedMessage::kMessageType);
  EXPECT_EQ(static_cast<AvatarNameChangeFailedMessage&>(*answer).getReason(),
            Session::kNameNotAtHome);
}

// The messages the client never sends are taken without an answer, and each kind is logged
// once per session (a flood of them writes one line).
TEST_F(ServerTest, MessagesTheClientNeverSendsAreLoggedOnceAndIgnored) {
  startServer();
  std::unique_ptr<ScriptedClient> client = newPlayer();
  const std::string account = std::to_string(client->accountId());
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    auto* rename = new ChangeHomeNameMessage();
    rename->setName(new String("Home"));
    ASSERT_TRUE(client->send(rename));
    ASSERT_TRUE(client->send(new AskForAllianceUnitDonationsMessage()));
  }
  const bool synced = client->sync();
  ReceivedMessage extra = client->receive(200);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(synced) << "the session goes on";
  EXPECT_FALSE(extra) << "no answer";
  for (int type : {ChangeHomeNameMessage::kMessageType,
                   AskForAllianceUnitDonationsMessage::kMessageType}) {
    const std::string line = "account " + account + ": message " + std::to_string(type);
    const size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged once: " << log;
  }
}

}  // namespace
}  // namespace varko::server::test
