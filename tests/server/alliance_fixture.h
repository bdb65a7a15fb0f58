// The alliance tests' fixture: a game server with three workers and scripted players whose
// stored home and avatar were changed before they logged in again (castle, troops, gold), with
// helpers to create and join alliances, run server commands in accepted turns and wait for
// stream entries. Shared by the server's alliance tests and the alliance stream's end to end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_server_commands.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/ranking_messages.h"
#include "logic/message/social_messages.h"
#include "server/session_helpers.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {

using namespace ostrel;

inline constexpr int32_t kClanKeep = 1000009;

template <typename T>
T* as(ReceivedMessage& message) {
  return message ? static_cast<T*>(message.get()) : nullptr;
}

inline std::string textOf(const String* text) {
  return text ? std::string(text->c_str()) : std::string();
}

class AllianceTest : public ServerTest {
 protected:
  // Three workers: the clients of a test meet on different workers (round-robin), so that
  // what one sends reaches the others through the mailbox across threads.
  void SetUp() override {
    ServerTest::SetUp();
    options.workers = 3;
  }

  struct Avatar {
    std::unique_ptr<LogicClientAvatar, LogicRelease<LogicClientAvatar>> avatar;
    LogicClientAvatar* operator->() const { return avatar.get(); }
  };

  // A player whose stored home and avatar were changed before it logged in again: a castle,
  // troops, gold for an alliance, and (outgrown) a town hall past newbie protection.
  // gold < 0 keeps the starting gold.
  std::unique_ptr<ScriptedClient> player(bool castle, int32_t brawlers, int32_t gold = -1,
                                         bool outgrown = false) {
    std::unique_ptr<ScriptedClient> first = newPlayer();
    const int64_t id = first->accountId();
    const std::string token = first->passToken();
    first.reset();
    if (outgrown) outgrowNewbieProtection(stored(), id);
    std::optional<PlayerRecord> stored_ = stored().loadPlayer(id);
    EXPECT_TRUE(stored_);
    Avatar avatar = avatarOf(id);
    if (brawlers > 0) avatar->setUnitCount(brawler(), brawlers);
    if (gold >= 0) avatar->setResourceCount(LogicDataTables::getGoldData(), gold);
    stored_->avatar = encodeAvatar(avatar.avatar.get());
    if (castle) {
      const std::string keep =
          "{\"data\":" + std::to_string(kClanKeep) + ",\"lvl\":0,\"x\":30,\"y\":28},";
      stored_->homeJson.insert(stored_->homeJson.find('{', 1), keep);
    }
    StorageBatch batch;
    batch.players.push_back(*stored_);
    EXPECT_TRUE(stored().apply(batch));
    std::unique_ptr<ScriptedClient> client = connect();
    EXPECT_TRUE(client->login(id, token));
    EXPECT_TRUE(playTurn(*client));  // the stored avatar as the loaded home makes it
    return client;
  }

  Avatar avatarOf(int64_t id) {
    std::optional<PlayerRecord> record = stored().loadPlayer(id);
    Avatar avatar{{record ? decodeAvatar(record->avatar) : nullptr, {}}};
    EXPECT_NE(avatar.avatar, nullptr);
    return avatar;
  }

  // The account's stored avatar with that many trophies (its owner offline: an online one's
  // next home would store its own).
  void storeScore(int64_t id, int32_t score) {
    std::optional<PlayerRecord> record = stored().loadPlayer(id);
    ASSERT_TRUE(record);
    Avatar avatar = avatarOf(id);
    avatar->setScore(score);
    record->avatar = encodeAvatar(avatar.avatar.get());
    StorageBatch batch;
    batch.players.push_back(*record);
    ASSERT_TRUE(stored().apply(batch));
  }

  // The player at home chooses its name as the tutorial's entry does; true once the name command
  // the server gives has run in a turn it accepted.
  bool chooseName(ScriptedClient& client, const char* chosen) {
    auto* name = new ChangeAvatarNameMessage();
    name->setName(new String(chosen));
    name->setFlag(true);
    return client.send(name) && runCommand(client);
  }

  // Runs what the client was given, sends the turn and waits until it is stored; true when the
  // server's re-run reached the client's checksum.
  bool playTurn(ScriptedClient& client) {
    client.advance(20);
    if (!client.sendTurn() || !client.sync()) return false;
    std::optional<PlayerRecord> record = stored().loadPlayer(client.accountId());
    return record && record->checksum == client.checksum() && record->subTick == client.subTick();
  }

  // Waits for the next server command and runs it in a turn the server accepts.
  bool runCommand(ScriptedClient& client) {
    return client.receiveType(AvailableServerCommandMessage::kMessageType) != nullptr &&
           playTurn(client);
  }

  int64_t createAlliance(ScriptedClient& leader, const char* name, int32_t type) {
    auto* create = new CreateAllianceMessage();
    create->setName(new String(name));
    create->setDescription(new String("We hold the ford."));
    create->setAllianceType(type);
    EXPECT_TRUE(leader.send(create));
    ReceivedMessage ok = leader.receiveType(AllianceJoinOkMessage::kMessageType);
    if (!ok) return 0;
    const auto* command =
        static_cast<const LogicJoinAllianceCommand*>(as<AllianceJoinOkMessage>(ok)->getCommand());
    EXPECT_TRUE(command->isCreatedAlliance());
    EXPECT_TRUE(runCommand(leader));
    return command->getAllianceId()->getLowerInt();
  }

  void join(ScriptedClient& member, int64_t alliance) {
    auto* join = new JoinAllianceMessage();
    join->setAllianceId(new LogicLong(0, static_cast<int32_t>(alliance)));
    ASSERT_TRUE(member.send(join));
    ASSERT_TRUE(member.receiveType(AllianceJoinOkMessage::kMessageType));
    ASSERT_TRUE(runCommand(member));
  }

  ReceivedMessage allianceData(ScriptedClient& client, int64_t alliance) {
    auto* ask = new AskForAllianceDataMessage();
    ask->setAllianceId(new LogicLong(0, static_cast<int32_t>(alliance)));
    EXPECT_TRUE(client.send(ask));
    return client.receiveType(AllianceDataMessage::kMessageType);
  }

  // The role of each member, in the server's alliance data.
  std::map<int64_t, int32_t> roles(ScriptedClient& client, int64_t alliance) {
    std::map<int64_t, int32_t> result;
    ReceivedMessage data = allianceData(client, alliance);
    if (!data) return result;
    const auto* members = as<AllianceDataMessage>(data)->getAllianceFullEntry()->getMembers();
    for (int32_t i = 0; i < members->size(); ++i) {
      result[members->get(i)->getAvatarId()->getLowerInt()] = members->get(i)->getRole();
    }
    return result;
  }

  // The next stream entry of that type that reaches the client.
  ReceivedMessage streamEntry(ScriptedClient& client, int32_t entryType) {
    for (;;) {
      ReceivedMessage message = client.receiveType(AllianceStreamEntryMessage::kMessageType);
      if (!message) return nullptr;
      if (as<AllianceStreamEntryMessage>(message)->getStreamEntry()->getStreamEntryType() ==
          entryType) {
        return message;
      }
    }
  }

  // Reads until the client has received that many server commands in all.
  static bool waitForCommands(ScriptedClient& client, int32_t count) {
    for (int i = 0; i < 100 && client.serverCommandsRun() < count; ++i) client.pump(50);
    return client.serverCommandsRun() >= count;
  }

  // True when no message of that type arrives within a short while.
  static bool nothingOf(ScriptedClient& client, int32_t type) {
    return client.receiveType(type, 300) == nullptr;
  }
};


}  // namespace varko::server::test
