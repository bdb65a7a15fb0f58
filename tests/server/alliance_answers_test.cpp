// What the server answers to the alliance requests the screens send, at home and in a visit:
// a creation paid once whatever the leaves between, a join answer that says whether it was
// accepted, the member's own role told to the member, and a request the alliance no longer
// allows refused with a text rather than met with silence.
#include "tests/server/alliance_fixture.h"

#include <gtest/gtest.h>

#include "logic/data/logic_data_tables.h"
#include "logic/message/refusals.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

std::string errorText(ReceivedMessage& message) {
  return message ? textOf(as<ServerErrorMessage>(message)->getText()) : std::string("<none>");
}

class AllianceAnswersTest : public AllianceTest {
 protected:
  // The player visits the other's home (the changes of its avatar wait for the next home).
  void visit(ScriptedClient& client, const ScriptedClient& host) {
    auto* message = new VisitHomeMessage();
    message->setHomeId(new LogicLong(0, static_cast<int32_t>(host.accountId())));
    ASSERT_TRUE(client.send(message));
    ASSERT_TRUE(client.receiveType(VisitedHomeDataMessage::kMessageType));
  }

  CreateAllianceMessage* create(const char* name) {
    auto* message = new CreateAllianceMessage();
    message->setName(new String(name));
    message->setDescription(new String("Founded twice?"));
    message->setAllianceType(Alliance::kTypeOpen);
    return message;
  }

  // The next role the server tells the client about itself (AllianceMemberMessage), 0 for none.
  static int32_t toldRole(ScriptedClient& client) {
    ReceivedMessage told = client.receiveType(AllianceMemberMessage::kMessageType);
    if (!told) return 0;
    const AllianceMemberEntry* member = as<AllianceMemberMessage>(told)->getMember();
    EXPECT_EQ(member->getAvatarId()->getLowerInt(), client.accountId());
    return member->getRole();
  }
};

// Gold for one creation pays for one: create, leave and create again before the first
// creation's command has run (its cost reaches the stored avatar only then) is refused for
// the resources, at home as in a visit, and the stored gold never goes below zero.
TEST_F(AllianceAnswersTest, GoldForOneCreationPaysForOneWhateverTheLeavesBetween) {
  startServer();
  std::unique_ptr<ScriptedClient> host = player(false, 0);
  for (const bool inVisit : {false, true}) {
    SCOPED_TRACE(inVisit ? "in a visit" : "at home");
    // Exactly the cost, as the join command takes it (the globals' cost cut to the cap).
    std::unique_ptr<ScriptedClient> probe = player(false, 0);
    const int32_t cost = AvatarFacts::of(*avatarOf(probe->accountId()).avatar).allianceCreateCost;
    ASSERT_GT(cost, 0);
    std::unique_ptr<ScriptedClient> founder = player(false, 0, cost);
    founder->setRunServerCommands(false);  // the commands wait (a visit, or a slow client)
    if (inVisit) visit(*founder, *host);

    // The commands given: at home each follows its answer, in a visit they wait for the home.
    std::vector<ReceivedMessage> given;
    auto takeCommand = [&] {
      if (inVisit) return;
      given.push_back(founder->receiveType(AvailableServerCommandMessage::kMessageType));
      ASSERT_TRUE(given.back());
    };
    ASSERT_TRUE(founder->send(create("Firstfort")));
    ASSERT_TRUE(founder->receiveType(AllianceJoinOkMessage::kMessageType));
    takeCommand();
    ASSERT_TRUE(founder->send(new LeaveAllianceMessage()));
    ASSERT_TRUE(founder->receiveType(AllianceLeaveOkMessage::kMessageType));
    takeCommand();
    ASSERT_TRUE(founder->send(create("Secondfort")));
    ReceivedMessage refused = founder->receiveType(AllianceJoinFailedMessage::kMessageType);
    ASSERT_TRUE(refused) << "the second creation was served";
    EXPECT_EQ(as<AllianceJoinFailedMessage>(refused)->getReason(),
              AllianceJoinRefusal::kNoResources);
    ASSERT_TRUE(founder->sync());

    // Home: the creation's join and the leave run; the gold pays for the one creation.
    if (inVisit) {
      ASSERT_TRUE(founder->send(new GoHomeMessage()));
      ReceivedMessage home = founder->receiveType(OwnHomeDataMessage::kMessageType);
      ASSERT_TRUE(home);
      ASSERT_TRUE(founder->loadFrom(*home));
      for (int32_t i = 0; i < 2; ++i) {
        given.push_back(founder->receiveType(AvailableServerCommandMessage::kMessageType));
        ASSERT_TRUE(given.back()) << "command " << i;
      }
    }
    for (ReceivedMessage& command : given) {
      founder->addCommand(as<AvailableServerCommandMessage>(command)->removeCommand());
    }
    ASSERT_TRUE(playTurn(*founder));
    Avatar after = avatarOf(founder->accountId());
    EXPECT_EQ(after->getResourceCount(LogicDataTables::getGoldData()), 0);
    EXPECT_EQ(after->getAllianceId(), nullptr);
    EXPECT_TRUE(stored().pendingCommands(founder->accountId()).empty());
  }
}

// The answer to a join request says whether it was accepted, in the requester's stream as it
// arrives and as a later login brings it.
TEST_F(AllianceAnswersTest, AJoinAnswerSaysWhetherTheRequestWasAccepted) {
  startServer();
  std::unique_ptr<ScriptedClient> leader = player(false, 0, 40000);
  const int64_t alliance = createAlliance(*leader, "Gatehouse", Alliance::kTypeInviteOnly);
  ASSERT_NE(alliance, 0);
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "declined");
    std::unique_ptr<ScriptedClient> asker = player(true, 0);
    auto* request = new RequestJoinAllianceMessage();
    request->setAllianceId(new LogicLong(0, static_cast<int32_t>(alliance)));
    request->setMessage(new String("Let me in"));
    ASSERT_TRUE(asker->send(request));
    // The asker's request (the answered one before it comes again, answered).
    ReceivedMessage asked;
    do {
      asked = streamEntry(*leader, JoinRequestAllianceStreamEntry::kType);
      ASSERT_TRUE(asked);
    } while (as<AllianceStreamEntryMessage>(asked)->getStreamEntry()->getSenderAvatarId()->getLowerInt() !=
             asker->accountId());
    auto* answer = new RespondToAllianceJoinRequestMessage();
    answer->setStreamEntryId(as<AllianceStreamEntryMessage>(asked)->getStreamEntry()->getId());
    answer->setAccepted(accept);
    ASSERT_TRUE(leader->send(answer));
    ReceivedMessage told = asker->receiveType(AvatarStreamEntryMessage::kMessageType);
    ASSERT_TRUE(told);
    const AvatarStreamEntry* entry = as<AvatarStreamEntryMessage>(told)->getStreamEntry();
    ASSERT_EQ(entry->getStreamEntryType(), JoinAllianceResponseAvatarStreamEntry::kType);
    EXPECT_EQ(static_cast<const JoinAllianceResponseAvatarStreamEntry*>(entry)->isAccepted(),
              accept);

    // Stored: the next login's stream says the same.
    ASSERT_TRUE(asker->sync());
    std::unique_ptr<ScriptedClient> again = connect();
    const int64_t id = asker->accountId();
    const std::string token = asker->passToken();
    asker.reset();
    ASSERT_TRUE(again->login(id, token));
    const auto* stream = static_cast<const AvatarStreamMessage*>(again->loginStream());
    ASSERT_NE(stream, nullptr);
    int32_t answers = 0;
    for (int32_t i = 0; stream->getStreamEntries() && i < stream->getStreamEntries()->size(); ++i) {
      const AvatarStreamEntry* kept = stream->getStreamEntries()->get(i);
      if (kept->getStreamEntryType() != JoinAllianceResponseAvatarStreamEntry::kType) continue;
      ++answers;
      EXPECT_EQ(static_cast<const JoinAllianceResponseAvatarStreamEntry*>(kept)->isAccepted(),
                accept);
    }
    EXPECT_EQ(answers, 1);
  }
}

// In a visit (the role commands wait for the next home) each member whose role changes is told
// it at once; a request on a state the server no longer holds is refused with its text.
TEST_F(AllianceAnswersTest, RolesAreToldAtOnceAndStaleRequestsAreRefusedWithATextInAVisit) {
  startServer();
  std::unique_ptr<ScriptedClient> founder = player(false, 0, 40000);
  std::unique_ptr<ScriptedClient> member = player(true, 0);
  std::unique_ptr<ScriptedClient> host = player(false, 0);
  const int64_t alliance = createAlliance(*founder, "Watchtower", Alliance::kTypeOpen);
  ASSERT_NE(alliance, 0);
  join(*member, alliance);
  for (ScriptedClient* client : {founder.get(), member.get()}) {
    client->setRunServerCommands(false);
    visit(*client, *host);
  }
  auto roleChange = [&](const ScriptedClient& target, int32_t role) {
    auto* change = new ChangeAllianceMemberRoleMessage();
    change->setMemberId(new LogicLong(0, static_cast<int32_t>(target.accountId())));
    change->setRole(role);
    return change;
  };

  // The lead handed over: both are told their new roles (the old leader before the answer).
  ASSERT_TRUE(founder->send(roleChange(*member, Alliance::kRoleLeader)));
  EXPECT_EQ(toldRole(*founder), Alliance::kRoleAdmin);
  ASSERT_TRUE(founder->receiveType(ChangeAllianceMemberRoleOkMessage::kMessageType));
  EXPECT_EQ(toldRole(*member), Alliance::kRoleLeader);

  struct Stale {
    const char* what;
    ScriptedClient* sender;
    std::function<PelagonMessage*()> message;
    const char* text;
  };
  const Stale afterHandover[] = {
      {"the old leader hands over the lead again", founder.get(),
       [&] { return roleChange(*member, Alliance::kRoleLeader); }, kAllianceNotAllowedText},
      {"the old leader kicks the new one", founder.get(),
       [&] {
         auto* kick = new KickAllianceMemberMessage();
         kick->setMemberId(new LogicLong(0, static_cast<int32_t>(member->accountId())));
         return kick;
       },
       kAllianceNotAllowedText},
  };
  for (const Stale& c : afterHandover) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.sender->send(c.message()));
    ReceivedMessage refused = c.sender->receiveType(ServerErrorMessage::kMessageType);
    EXPECT_EQ(errorText(refused), c.text);
  }

  // The new leader leaves: the lead comes back, and the one who left is told nothing more.
  ASSERT_TRUE(member->send(new LeaveAllianceMessage()));
  ASSERT_TRUE(member->receiveType(AllianceLeaveOkMessage::kMessageType));
  EXPECT_EQ(toldRole(*founder), Alliance::kRoleLeader);
  const Stale afterLeave[] = {
      {"a second leave", member.get(), [] { return new LeaveAllianceMessage(); },
       kAllianceNotMemberText},
      {"a role change from out of the alliance", member.get(),
       [&] { return roleChange(*founder, Alliance::kRoleMember); }, kAllianceNotMemberText},
      {"the settings from out of the alliance", member.get(),
       [] {
         auto* settings = new ChangeAllianceSettingsMessage();
         settings->setDescription(new String("Mine now"));
         settings->setAllianceType(Alliance::kTypeOpen);
         return settings;
       },
       kAllianceNotMemberText},
      {"an invitation from out of the alliance", member.get(),
       [&] {
         auto* invite = new SendAllianceInvitationMessage();
         invite->setAvatarId(new LogicLong(0, static_cast<int32_t>(host->accountId())));
         return invite;
       },
       kAllianceNotMemberText},
      {"an answer to a join request from out of the alliance", member.get(),
       [] {
         auto* answer = new RespondToAllianceJoinRequestMessage();
         answer->setStreamEntryId(1);
         answer->setAccepted(true);
         return answer;
       },
       kAllianceNotMemberText},
      {"a kick of one who left", founder.get(),
       [&] {
         auto* kick = new KickAllianceMemberMessage();
         kick->setMemberId(new LogicLong(0, static_cast<int32_t>(member->accountId())));
         return kick;
       },
       kAllianceNotAllowedText},
  };
  for (const Stale& c : afterLeave) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.sender->send(c.message()));
    ReceivedMessage refused = c.sender->receiveType(ServerErrorMessage::kMessageType);
    EXPECT_EQ(errorText(refused), c.text);
  }
  std::map<int64_t, int32_t> held = roles(*founder, alliance);
  EXPECT_EQ(held, (std::map<int64_t, int32_t>{{founder->accountId(), Alliance::kRoleLeader}}));
}

}  // namespace
}  // namespace varko::server::test
