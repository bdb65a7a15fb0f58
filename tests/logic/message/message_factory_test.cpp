// The message factory and its table of every message type, the direction rule, and the
// protocol's fixed texts.
#include "logic/message/logic_vantic_message_factory.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "logic/message/hello_messages.h"
#include "logic/message/pelagon_message.h"
#include "tests/logic/message/message_test_support.h"

namespace ostrel {
namespace {

using Row = LogicVanticMessageFactory::MessageType;

TEST(MessageDirectionTest, IdRangesGiveTheDirection) {
  struct Case {
    int32_t type;
    bool toServer, toClient;
  } cases[] = {
      {9999, false, false},  {10000, true, false},  {19999, true, false},
      {20000, false, true},  {29999, false, true},  {30000, false, false},
      {0, false, false},     {-10100, false, false}, {INT32_MIN, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(PelagonMessage::isClientToServerType(c.type), c.toServer);
    EXPECT_EQ(PelagonMessage::isServerToClientType(c.type), c.toClient);
  }
}

TEST(MessageTableTest, ListsEveryTypeOnceWithItsDirectionAndGroup) {
  const auto rows = LogicVanticMessageFactory::getMessageTypes();
  ASSERT_EQ(rows.size(), 88u);
  int toServer = 0, toClient = 0;
  std::set<std::string> names;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    // The direction column agrees with the rule of the ids.
    EXPECT_EQ(row.clientToServer, PelagonMessage::isClientToServerType(row.type));
    EXPECT_EQ(!row.clientToServer, PelagonMessage::isServerToClientType(row.type));
    (row.clientToServer ? toServer : toClient)++;
    const std::string name = row.className;
    EXPECT_TRUE(name.ends_with("Message")) << name;
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
    const std::set<int32_t> groups = {1, 3, 6, 9, 10, 11, 13};
    EXPECT_TRUE(groups.count(row.serviceGroup)) << row.serviceGroup;
    EXPECT_EQ(LogicVanticMessageFactory::findMessageType(row.type), &row);
  }
  EXPECT_EQ(toServer, 41);
  EXPECT_EQ(toClient, 47);
  // A few rows read back from the table, one per family.
  struct Known {
    int32_t type;
    const char* name;
    int32_t group;
  } known[] = {{10101, "LoginMessage", 1},         {14102, "EndClientTurnMessage", 10},
               {14108, "ChangeHomeNameMessage", 9}, {24101, "OwnHomeDataMessage", 10},
               {24311, "AllianceStreamMessage", 11}, {24403, "AvatarRankingListMessage", 13},
               {24715, "GlobalChatLineMessage", 6},  {20105, "FriendListMessage", 3}};
  for (const Known& k : known) {
    const Row* row = LogicVanticMessageFactory::findMessageType(k.type);
    ASSERT_NE(row, nullptr) << k.type;
    EXPECT_STREQ(row->className, k.name);
    EXPECT_EQ(row->serviceGroup, k.group);
  }
}

// Every row creates its class: a message of that type, group and direction, empty (an encode
// of a fresh message gives at most its fixed fields). All ids outside the table answer null.
TEST(MessageFactoryTest, CreatesTheClassOfEveryRegisteredIdAndNullOtherwise) {
  LogicVanticMessageFactory factory;
  int created = 0;
  for (const Row& row : LogicVanticMessageFactory::getMessageTypes()) {
    SCOPED_TRACE(row.className);
    test::MessagePtr message(factory.createMessageByType(row.type));
    if (row.create == nullptr) {
      EXPECT_EQ(message, nullptr);
      continue;
    }
    ++created;
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getMessageType(), row.type);
    EXPECT_EQ(message->getServiceGroup(), row.serviceGroup);
    EXPECT_EQ(message->isClientToServerMessage(), row.clientToServer);
    EXPECT_EQ(message->isServerToClientMessage(), !row.clientToServer);
    EXPECT_EQ(message->getEncodingLength(), 0);
    EXPECT_EQ(message->getMessageVersion(), row.type == 20103 ? 1 : 0);
  }
  // Every class of the table is built: 41 to the server, 47 from it.
  EXPECT_EQ(created, 88);

  for (int32_t type = -2; type < 40000; ++type) {
    if (LogicVanticMessageFactory::findMessageType(type) != nullptr) continue;
    test::MessagePtr message(factory.createMessageByType(type));
    ASSERT_EQ(message, nullptr) << type;
  }
  for (int32_t type : {INT32_MIN, -10100, 65535, 10100 + 65536, INT32_MAX})
    EXPECT_EQ(factory.createMessageByType(type), nullptr) << type;
  test::MessagePtr hello(factory.createMessageByType(20100));
  EXPECT_NE(dynamic_cast<ServerHelloMessage*>(hello.get()), nullptr);
}

TEST(MessageFactoryTest, ProtocolTextsHaveTheirFixedShape) {
  const std::string key = LogicVanticMessageFactory::kRc4Key;
  ASSERT_EQ(key.size(), 38u);
  for (char c : key) EXPECT_TRUE(std::islower(c) || std::isdigit(c)) << c;
  const std::string nonce = LogicVanticMessageFactory::kRc4Nonce;
  ASSERT_EQ(nonce.size(), 5u);
  for (char c : nonce) EXPECT_TRUE(std::islower(c)) << c;
}

}  // namespace
}  // namespace ostrel
