// The home, attack and visit messages and the two account-already-bound messages: golden bytes
// of every class (each encodes to its bytes, decodes back through the factory and encodes to
// the same bytes again; every shorter body is dropped), release, the removers, and hostile
// bodies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/data/logic_data_tables.h"
#include "logic/message/home_messages.h"
#include "logic/message/social_messages.h"
#include "tests/logic/avatar/avatar_test_support.h"
#include "tests/logic/message/message_test_support.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::GoldenCase;
using test::MessagePtr;
using test::Wire;

using test::id;
using test::kFalse;
using test::kTrue;
using test::listOf;
using test::str;

// Global id of the computer village "Ford" (table 16, row 0) of the record data set.
constexpr int32_t kFordId = 17000000;

// An avatar that needs no data rows; its own wire form is tested with the avatar.
LogicClientAvatar* avatar(const char* name, int32_t low) {
  auto* a = new LogicClientAvatar();
  a->setAvatarId(id(0, low));
  a->setHomeId(id(0, low + 1));
  a->setName(str(name));
  a->setExpLevel(2);
  a->setScore(low * 10);
  a->setDiamonds(90);
  return a;
}

Bytes avatarBytes(const char* name, int32_t low) {
  LogicClientAvatar* a = avatar(name, low);
  ByteStream stream;
  a->encode(stream);
  a->destruct();
  delete a;
  return test::writtenBytes(stream);
}

// A home: id 0, 0 (a fresh home's), the JSON, the three ints 0.
LogicClientHome* home(const char* json) {
  auto* h = new LogicClientHome();
  h->setHomeJSON(str(json));
  return h;
}
Bytes homeBytes(const char* json) { return Wire().i(0).i(0).s(json).i(0).i(0).i(0); }

AttackReportEntry* report(int32_t seconds, const char* name) {
  auto* e = new AttackReportEntry();
  e->setTime(seconds);
  e->setFirstText(str("a"));
  e->setName(str(name));
  return e;
}

// A battle command stamped with the sub-tick that executed it.
template <class Command>
LogicCommand* executed(int32_t subTick) {
  LogicCommand* command = new Command();
  command->setExecuteSubTick(subTick);
  return command;
}

std::vector<GoldenCase> homeFamily() {
  return {
      {"GoHome", [] { return new GoHomeMessage(); }, Bytes{}},
      {"AskForTargetHomeList", [] { return new AskForTargetHomeListMessage(); }, Bytes{}},
      // The two ints before the list: sub-tick 120, checksum 5, no commands.
      {"EndClientTurnEmpty",
       [] {
         auto* m = new EndClientTurnMessage();
         m->setSubTick(120);
         m->setChecksum(5);
         m->setCommands(listOf<LogicCommand>({}));
         return m;
       },
       Wire().i(120).i(5).i(0)},
      // A turn without a list writes the count 0, not -1 (and decodes to an empty list).
      {"EndClientTurnNullList",
       [] {
         auto* m = new EndClientTurnMessage();
         m->setSubTick(120);
         m->setChecksum(5);
         return m;
       },
       Wire().i(120).i(5).i(0)},
      // Each command: its type id, its own fields, its execute sub-tick last.
      {"EndClientTurnCommands",
       [] {
         auto* m = new EndClientTurnMessage();
         m->setSubTick(240);
         m->setChecksum(-77);
         m->setCommands(listOf<LogicCommand>({executed<LogicEndAttackPreparationCommand>(181),
                                              executed<LogicEndCombatCommand>(239)}));
         return m;
       },
       Wire().i(240).i(-77).i(2).i(602).i(181).i(603).i(239)},
      // Carriers nested as deep as allowed, then a command whose wire form is its sub-tick
      // alone: cut at any byte, the nested decodes and the short form's read stay inside.
      {"EndClientTurnNestedCarriers",
       [] {
         auto* m = new EndClientTurnMessage();
         m->setSubTick(240);
         m->setChecksum(-77);
         LogicCommand* buy =
             new LogicBuyResourcesCommand(nullptr, 4, executed<LogicEndCombatCommand>(29));
         buy->setExecuteSubTick(28);
         LogicCommand* free = new LogicFreeWorkerCommand(buy);
         free->setExecuteSubTick(30);
         m->setCommands(
             listOf<LogicCommand>({free, executed<LogicEndAttackPreparationCommand>(31)}));
         return m;
       },
       // 521 frees a worker (sub-tick 30) holding 518, a purchase of 4 of no resource, holding
       // 603 (sub-tick 29); then 602 alone.
       Wire()
           .i(240)
           .i(-77)
           .i(2)
           .i(521)
           .i(30)
           .raw({1})
           .i(518)
           .i(0)
           .i(4)
           .raw({1})
           .i(603)
           .i(29)
           .i(28)
           .i(602)
           .i(31)},
      {"AttackHome",
       [] {
         auto* m = new AttackHomeMessage();
         m->setHomeId(id(1, 2));
         m->setAttackSource(2);
         m->setStreamEntryId(77);
         return m;
       },
       Wire().i(1).i(2).i(2).i(77)},
      // A sender that sets only the id and the source sends -1 as the stream entry id.
      {"AttackHomeDirect",
       [] {
         auto* m = new AttackHomeMessage();
         m->setHomeId(id(0, 9));
         m->setAttackSource(1);
         return m;
       },
       Wire().i(0).i(9).i(1).i(-1)},
      {"ChangeHomeName",
       [] {
         auto* m = new ChangeHomeNameMessage();
         m->setName(str("Keep"));
         return m;
       },
       Wire().s("Keep")},
      {"VisitHome",
       [] {
         auto* m = new VisitHomeMessage();
         m->setHomeId(id(3, 4));
         return m;
       },
       Wire().i(3).i(4)},
      {"AttackMatchedHome", [] { return new AttackMatchedHomeMessage(); }, Bytes{}},
      {"AttackNpc",
       [] {
         auto* m = new AttackNpcMessage();
         m->setNpcData(test::RecordDataTest::npc("Ford"));
         return m;
       },
       Wire().i(kFordId)},
      {"AttackNpcNone", [] { return new AttackNpcMessage(); }, Wire().i(0)},
      // passedTime, the home, the avatar, nothing in between.
      {"OwnHomeData",
       [] {
         auto* m = new OwnHomeDataMessage();
         m->setPassedTime(3600);
         m->setHome(home("{\"b\":[]}"));
         m->setAvatar(avatar("Ana", 5));
         return m;
       },
       Wire().i(3600).raw(homeBytes("{\"b\":[]}")).raw(avatarBytes("Ana", 5))},
      {"AttackHomeFailed",
       [] {
         auto* m = new AttackHomeFailedMessage();
         m->setReason(4);
         m->setSecondValue(-2);
         return m;
       },
       Wire().i(4).i(-2)},
      {"OutOfSync",
       [] {
         auto* m = new OutOfSyncMessage();
         for (int32_t n = 0; n < 3; ++n) m->setValue(n, n + 10);
         return m;
       },
       Wire().i(10).i(11).i(12)},
      // Three ints, the id, the text, then the last int.
      {"TargetHomeList",
       [] {
         auto* e = new TargetHomeEntry();
         for (int32_t n = 0; n < 4; ++n) e->setNumber(n, n + 1);
         e->setId(id(0, 8));
         e->setText(str("t"));
         auto* m = new TargetHomeListMessage();
         m->setHomes(listOf({e}));
         return m;
       },
       Wire().i(1).i(1).i(2).i(3).i(0).i(8).s("t").i(4)},
      {"TargetHomeListNull", [] { return new TargetHomeListMessage(); }, Wire().i(-1)},
      {"AttackReportList",
       [] {
         auto* m = new AttackReportListMessage();
         m->setReports(listOf({report(90, "Bob"), report(3661, "Cy")}));
         return m;
       },
       Wire().i(2).i(90).s("a").null().s("Bob").i(3661).s("a").null().s("Cy")},
      {"AttackReportListEmpty",
       [] {
         auto* m = new AttackReportListMessage();
         m->setReports(listOf<AttackReportEntry>({}));
         return m;
       },
       Wire().i(0)},
      {"AttackReportListNull", [] { return new AttackReportListMessage(); }, Wire().i(-1)},
      // passedTime, home, opponent, player, then source and stream entry id.
      {"EnemyHomeData",
       [] {
         auto* m = new EnemyHomeDataMessage();
         m->setPassedTime(12);
         m->setHome(home("{}"));
         m->setHomeOwnerAvatar(avatar("Foe", 20));
         m->setVisitorAvatar(avatar("Ana", 5));
         m->setAttackSource(2);
         m->setStreamEntryId(31);
         return m;
       },
       Wire()
           .i(12)
           .raw(homeBytes("{}"))
           .raw(avatarBytes("Foe", 20))
           .raw(avatarBytes("Ana", 5))
           .i(2)
           .i(31)},
      // The command's type id, then its fields.
      {"AvailableServerCommand",
       [] {
         auto* m = new AvailableServerCommandMessage();
         m->setCommand(executed<LogicEndCombatCommand>(61));
         return m;
       },
       Wire().i(603).i(61)},
      {"WaitingToGoHome",
       [] {
         auto* m = new WaitingToGoHomeMessage();
         m->setEstimatedSeconds(45);
         return m;
       },
       Wire().i(45)},
      // The boolean sits in a byte of its own between the owner's and the visitor's avatar.
      {"VisitedHomeData",
       [] {
         auto* m = new VisitedHomeDataMessage();
         m->setPassedTime(7);
         m->setHome(home("{}"));
         m->setHomeOwnerAvatar(avatar("Host", 30));
         m->setVisitorAvatar(avatar("Ana", 5));
         return m;
       },
       Wire()
           .i(7)
           .raw(homeBytes("{}"))
           .raw(avatarBytes("Host", 30))
           .raw(kTrue)
           .raw(avatarBytes("Ana", 5))},
      {"VisitedHomeDataNoVisitor",
       [] {
         auto* m = new VisitedHomeDataMessage();
         m->setPassedTime(7);
         m->setHome(home("{}"));
         m->setHomeOwnerAvatar(avatar("Host", 30));
         return m;
       },
       Wire().i(7).raw(homeBytes("{}")).raw(avatarBytes("Host", 30)).raw(kFalse)},
      {"ServerError",
       [] {
         auto* m = new ServerErrorMessage();
         m->setText(str("oops"));
         return m;
       },
       Wire().s("oops")},
      // passedTime, the village JSON, the player's avatar, the computer village's row.
      {"NpcData",
       [] {
         auto* m = new NpcDataMessage();
         m->setPassedTime(0);
         m->setHomeJSON(str("{\"npc\":1}"));
         m->setAvatar(avatar("Ana", 5));
         m->setNpcAvatar(LogicNpcAvatar::create(test::RecordDataTest::npc("Ford")));
         return m;
       },
       Wire().i(0).s("{\"npc\":1}").raw(avatarBytes("Ana", 5)).i(kFordId)},
  };
}

// First text, the flag of the bound id, the id, the second text, then the avatar.
std::vector<GoldenCase> boundFamily() {
  return {
      {"FacebookAccountAlreadyBound",
       [] {
         auto* m = new FacebookAccountAlreadyBoundMessage();
         m->setFirstText(str("fb1"));
         m->setBoundAccountId(id(0, 44));
         m->setSecondText(str("two"));
         m->setBoundAvatar(avatar("Old", 44));
         return m;
       },
       Wire().s("fb1").raw(kTrue).i(0).i(44).s("two").raw(avatarBytes("Old", 44))},
      {"GamecenterAccountAlreadyBound",
       [] {
         auto* m = new GamecenterAccountAlreadyBoundMessage();
         m->setFirstText(str("G:1"));
         m->setBoundAccountId(id(1, 45));
         m->setBoundAvatar(avatar("Old", 44));
         return m;
       },
       Wire().s("G:1").raw(kTrue).i(1).i(45).null().raw(avatarBytes("Old", 44))},
      {"GamecenterAccountAlreadyBoundNoId",
       [] {
         auto* m = new GamecenterAccountAlreadyBoundMessage();
         m->setSecondText(str("x"));
         m->setBoundAvatar(avatar("Old", 44));
         return m;
       },
       Wire().null().raw(kFalse).s("x").raw(avatarBytes("Old", 44))},
  };
}

class HomeGoldenTest : public test::RecordDataTest,
                       public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(HomeGoldenTest, EncodesToTheGoldenBytesAndDecodesBack) {
  test::checkGoldenCase(GetParam());
}

TEST_P(HomeGoldenTest, EveryTruncatedBodyFailsToDecode) {
  test::checkTruncatedBodiesFail(GetParam());
}

// Every class, filled and decoded, survives destruct twice and then a delete; a message
// deleted without destruct frees what it holds (AddressSanitizer's leak check watches).
TEST_P(HomeGoldenTest, DestructTwiceThenDeleteAndPlainDeleteAreClean) {
  const GoldenCase& c = GetParam();
  PelagonMessage* made = c.make();
  const int32_t type = made->getMessageType();
  made->encode();
  made->destruct();
  made->destruct();
  EXPECT_EQ(made->getByteStream(), nullptr);
  delete made;
  delete c.make();
  MessagePtr decoded = test::decodeAs(type, c.body, c.version);
  ASSERT_TRUE(decoded);
  decoded->destruct();
}

INSTANTIATE_TEST_SUITE_P(Home, HomeGoldenTest, ::testing::ValuesIn(homeFamily()),
                         test::goldenCaseName);
INSTANTIATE_TEST_SUITE_P(AccountBound, HomeGoldenTest, ::testing::ValuesIn(boundFamily()),
                         test::goldenCaseName);

// --- Construction, removers and release ------------------------------------------------------

class HomeMessageTest : public test::RecordDataTest {};

TEST_F(HomeMessageTest, ConstructorValuesAndGroups) {
  AttackHomeMessage attack;
  EXPECT_EQ(attack.getAttackSource(), -1);
  EXPECT_EQ(attack.getStreamEntryId(), -1);
  EXPECT_EQ(attack.getHomeId(), nullptr);
  EnemyHomeDataMessage enemy;
  EXPECT_EQ(enemy.getAttackSource(), -1);
  EXPECT_EQ(enemy.getStreamEntryId(), -1);
  EXPECT_EQ(enemy.getPassedTime(), 0);

  LogicVanticMessageFactory factory;
  for (int32_t type : {14101, 14102, 14104, 14106, 14108, 14113, 14123, 14134, 24101, 24103,
                       24104, 24105, 24106, 24107, 24111, 24112, 24113, 24115, 24133, 24202,
                       24212}) {
    SCOPED_TRACE(type);
    MessagePtr message(factory.createMessageByType(type));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->getMessageType(), type);
    const int32_t group = type == 14108 ? 9 : (type == 24202 || type == 24212) ? 1 : 10;
    EXPECT_EQ(message->getServiceGroup(), group);
    EXPECT_EQ(message->getEncodingLength(), 0);
  }
}

TEST_F(HomeMessageTest, EnemyHomeDestructResetsSourceAndStreamEntry) {
  MessagePtr m = test::decodeAs(
      EnemyHomeDataMessage::kMessageType,
      Wire().i(5).raw(homeBytes("{}")).raw(avatarBytes("Foe", 20)).raw(avatarBytes("Ana", 5))
          .i(3).i(8));
  ASSERT_TRUE(m);
  auto* enemy = test::as<EnemyHomeDataMessage>(m);
  EXPECT_EQ(enemy->getPassedTime(), 5);
  EXPECT_EQ(enemy->getAttackSource(), 3);
  EXPECT_EQ(enemy->getStreamEntryId(), 8);
  ASSERT_NE(enemy->getHomeOwnerAvatar(), nullptr);
  EXPECT_EQ(*enemy->getHomeOwnerAvatar()->getName(), String("Foe"));
  EXPECT_EQ(*enemy->getVisitorAvatar()->getName(), String("Ana"));
  enemy->destruct();
  EXPECT_EQ(enemy->getAttackSource(), -1);
  EXPECT_EQ(enemy->getStreamEntryId(), -1);
  EXPECT_EQ(enemy->getPassedTime(), 0);
  EXPECT_EQ(enemy->getHome(), nullptr);
}

// The game flow takes the home; the message's destruct then releases only the avatar, and the
// taken home stays usable (AddressSanitizer sees a double free or a use after free).
TEST_F(HomeMessageTest, RemovedObjectsBelongToTheCaller) {
  MessagePtr m = test::decodeAs(
      OwnHomeDataMessage::kMessageType,
      Wire().i(60).raw(homeBytes("{\"x\":1}")).raw(avatarBytes("Ana", 5)));
  ASSERT_TRUE(m);
  auto* own = test::as<OwnHomeDataMessage>(m);
  EXPECT_EQ(own->getPassedTime(), 60);
  LogicClientHome* taken = own->removeHome();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(own->removeHome(), nullptr);
  own->destruct();
  own->destruct();
  EXPECT_EQ(*taken->getHomeJSON(), String("{\"x\":1}"));
  taken->destruct();
  delete taken;

  // Setting a new home releases the one held before.
  OwnHomeDataMessage fresh;
  fresh.setHome(home("{}"));
  fresh.setHome(home("{\"y\":2}"));
  EXPECT_EQ(*fresh.getHome()->getHomeJSON(), String("{\"y\":2}"));
  fresh.destruct();
}

TEST_F(HomeMessageTest, VisitedHomeWithoutTheFlagHasNoVisitor) {
  MessagePtr m = test::decodeAs(
      VisitedHomeDataMessage::kMessageType,
      Wire().i(1).raw(homeBytes("{}")).raw(avatarBytes("Host", 30)).raw(kFalse));
  ASSERT_TRUE(m);
  auto* visited = test::as<VisitedHomeDataMessage>(m);
  EXPECT_EQ(visited->removeVisitorAvatar(), nullptr);
  LogicClientAvatar* host = visited->removeHomeOwnerAvatar();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(*host->getName(), String("Host"));
  host->destruct();
  delete host;
}

TEST_F(HomeMessageTest, NpcDataHandsOverTheJsonAndBothAvatars) {
  MessagePtr m = test::decodeAs(NpcDataMessage::kMessageType,
                                Wire().i(9).s("{}").raw(avatarBytes("Ana", 5)).i(kFordId));
  ASSERT_TRUE(m);
  auto* npcMessage = test::as<NpcDataMessage>(m);
  EXPECT_EQ(npcMessage->getPassedTime(), 9);
  ASSERT_NE(npcMessage->getNpcAvatar(), nullptr);
  EXPECT_EQ(npcMessage->getNpcAvatar()->getNpcData(), npc("Ford"));
  String* json = npcMessage->removeHomeJSON();
  LogicNpcAvatar* owner = npcMessage->removeNpcAvatar();
  npcMessage->destruct();
  EXPECT_EQ(*json, String("{}"));
  delete json;
  owner->destruct();
  delete owner;
}

TEST_F(HomeMessageTest, AttackNpcReadsOnlyRowsOfTheNpcTable) {
  // The id of a troop row (table 4) and of no row at all read as none.
  for (int32_t foreign : {4000000, 17000099, -5}) {
    SCOPED_TRACE(foreign);
    MessagePtr m = test::decodeAs(AttackNpcMessage::kMessageType, Wire().i(foreign));
    ASSERT_TRUE(m);
    EXPECT_EQ(test::as<AttackNpcMessage>(m)->getNpcData(), nullptr);
  }
}

TEST_F(HomeMessageTest, GamecenterAlreadyBoundWithoutIdStillHasTheAvatar) {
  MessagePtr m = test::decodeAs(GamecenterAccountAlreadyBoundMessage::kMessageType,
                                Wire().s("G:1").raw(kFalse).null().raw(avatarBytes("Old", 44)));
  ASSERT_TRUE(m);
  auto* bound = test::as<GamecenterAccountAlreadyBoundMessage>(m);
  EXPECT_EQ(bound->removeBoundAccountId(), nullptr);
  EXPECT_EQ(bound->getSecondText(), nullptr);
  LogicClientAvatar* avatarTaken = bound->removeBoundAvatar();
  ASSERT_NE(avatarTaken, nullptr);
  EXPECT_EQ(avatarTaken->getExpLevel(), 2);
  EXPECT_EQ(bound->removeBoundAvatar(), nullptr);
  avatarTaken->destruct();
  delete avatarTaken;
}

// --- Hostile bodies --------------------------------------------------------------------------

// The server's error text, which the client shows when it is no text id, is read well-formed
// and cut to 128 characters (never inside one); a text within the bound stays as sent.
TEST_F(HomeMessageTest, TheServerErrorTextIsReadWellFormedAndCutTo128Characters) {
  std::string euros;
  for (int i = 0; i < 200; ++i) euros += "\xE2\x82\xAC";
  const struct {
    const char* what;
    std::string sent;
    std::string read;
  } cases[] = {
      {"a text id", "TID_VISIT_FAILED", "TID_VISIT_FAILED"},
      {"plain text past the bound", std::string(300, 'a'), std::string(128, 'a')},
      {"characters of 3 bytes past the bound", euros, euros.substr(0, 128 * 3)},
      {"ill-formed bytes", "ok\xFF!", "ok\xEF\xBF\xBD!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MessagePtr m = test::decodeAs(ServerErrorMessage::kMessageType, Wire().s(c.sent));
    ASSERT_TRUE(m);
    const String* text = test::as<ServerErrorMessage>(m)->getText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->c_str(), static_cast<size_t>(text->getByteLength())), c.read);
  }
}

// Any negative record count is no list (the report and target lists), no commands (a turn,
// whose list is never null) or an empty list of an avatar; the message is kept.
TEST_F(HomeMessageTest, NegativeCountsAreNoListNotAMalformedBody) {
  for (int32_t count : {-1, -7, INT32_MIN}) {
    SCOPED_TRACE(count);
    takeWarnings();
    // The avatar's nine lists (its last 36 bytes, all empty) with the negative count.
    Bytes avatarBlock = avatarBytes("Ana", 5);
    ASSERT_GE(avatarBlock.size(), 36u);
    const Bytes negative = Wire().i(count);
    for (size_t i = avatarBlock.size() - 36; i < avatarBlock.size(); ++i) {
      ASSERT_EQ(avatarBlock[i], 0) << "an empty list";
      avatarBlock[i] = negative[(i - (avatarBlock.size() - 36)) % 4];
    }
    MessagePtr own = test::decodeAs(OwnHomeDataMessage::kMessageType,
                                    Wire().i(3600).raw(homeBytes("{}")).raw(avatarBlock));
    ASSERT_TRUE(own);
    ASSERT_NE(test::as<OwnHomeDataMessage>(own)->getAvatar(), nullptr);
    EXPECT_EQ(test::as<OwnHomeDataMessage>(own)->getAvatar()->getUnitCounts()->size(), 0u);
    MessagePtr reports = test::decodeAs(AttackReportListMessage::kMessageType, Wire().i(count));
    ASSERT_TRUE(reports);
    EXPECT_EQ(test::as<AttackReportListMessage>(reports)->getReports(), nullptr);
    MessagePtr homes = test::decodeAs(TargetHomeListMessage::kMessageType, Wire().i(count));
    ASSERT_TRUE(homes);
    EXPECT_EQ(test::as<TargetHomeListMessage>(homes)->getHomes(), nullptr);
    MessagePtr turn =
        test::decodeAs(EndClientTurnMessage::kMessageType, Wire().i(1).i(2).i(count));
    ASSERT_TRUE(turn);
    const LogicArrayList<LogicCommand*>* commands =
        test::as<EndClientTurnMessage>(turn)->getCommands();
    ASSERT_NE(commands, nullptr);
    EXPECT_EQ(commands->size(), 0);
    EXPECT_EQ(takeWarnings(), std::vector<std::string>{});
  }
}

TEST_F(HomeMessageTest, BadCountsAndLengthsDropTheMessage) {
  struct Case {
    const char* name;
    int32_t type;
    Bytes body;
  } cases[] = {
      {"report count 0x7fffffff", AttackReportListMessage::kMessageType,
       Wire().i(0x7fffffff).i(1).null().null().s("A")},
      {"report name past the end", AttackReportListMessage::kMessageType,
       Wire().i(1).i(1).null().null().i(50).raw({'a', 'b'})},
      {"target count 0x7fffffff", TargetHomeListMessage::kMessageType,
       Wire().i(0x7fffffff).i(1).i(2).i(3).i(0).i(1).s("t").i(4)},
      {"home JSON past the end", OwnHomeDataMessage::kMessageType,
       Wire().i(0).i(0).i(1).i(0x7fffffff).s("{}")},
      {"npc JSON length -7", NpcDataMessage::kMessageType, Wire().i(0).i(-7)},
      {"npc row of another table", NpcDataMessage::kMessageType,
       Wire().i(0).s("{}").raw(avatarBytes("Ana", 5)).i(4000000)},
      {"visitor flag set, no avatar", VisitedHomeDataMessage::kMessageType,
       Wire().i(1).raw(homeBytes("{}")).raw(avatarBytes("Host", 30)).raw(kTrue)},
      {"server error text past the end", ServerErrorMessage::kMessageType, Wire().i(9).s("ab")},
      {"bound text length -7", FacebookAccountAlreadyBoundMessage::kMessageType, Wire().i(-7)},
      // More commands than the bytes left could hold (8 each at least) is malformed.
      {"turn command count 0x7fffffff", EndClientTurnMessage::kMessageType,
       Wire().i(1).i(2).i(0x7fffffff).i(603).i(5)},
      {"turn command of an unknown type", EndClientTurnMessage::kMessageType,
       Wire().i(1).i(2).i(2).i(603).i(5).i(4242).i(5)},
      {"turn with the debug command", EndClientTurnMessage::kMessageType,
       Wire().i(1).i(2).i(1).i(1000).i(5)},
      {"turn command cut short", EndClientTurnMessage::kMessageType,
       Wire().i(1).i(2).i(1).i(603)},
      {"server command of an unknown type", AvailableServerCommandMessage::kMessageType,
       Wire().i(4242).i(5)},
      {"server command cut short", AvailableServerCommandMessage::kMessageType, Wire().i(602)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    takeWarnings();
    EXPECT_FALSE(test::decodeAs(c.type, c.body));
    const std::vector<std::string> warnings = takeWarnings();
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back(), "Malformed body of message type " + std::to_string(c.type) +
                                   " (" + std::to_string(c.body.size()) + " bytes) dropped");
  }
}

}  // namespace
}  // namespace ostrel
