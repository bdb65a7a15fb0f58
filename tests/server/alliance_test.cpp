// Alliances on the game server, played by two or three scripted clients: create, request to
// join, accept, promote, kick and leave, each change of a player's avatar coming as a server
// command that the client runs and sends back, the server's re-run accepting the turns after
// it; the alliance stream reaching the members online, chat and global chat; a troop request
// and a donation filling the requester's castle; the refusals of what a role does not allow, and
// each refusal's reason; every change made from a visit as from home; the rankings: the players
// with a name only, and an alliance's score that follows its members' stored trophies, an
// offline member's defence among them.
#include "tests/server/alliance_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_type.h"
#include "logic/message/refusals.h"
#include "server/request_rates.h"

namespace varko::server::test {
namespace {

TEST_F(AllianceTest, CreateRequestAcceptPromoteKickAndLeaveChangeTheAvatarsThroughCommands) {
  startServer();
  std::unique_ptr<ScriptedClient> leader = player(false, 0, 40000);
  std::unique_ptr<ScriptedClient> other = player(false, 0);
  const int32_t goldBefore = avatarOf(leader->accountId())->getResourceCount(
      LogicDataTables::getGoldData());

  const int64_t alliance = createAlliance(*leader, "Ravens", Alliance::kTypeInviteOnly);
  ASSERT_GT(alliance, 0);
  {
    Avatar stored_ = avatarOf(leader->accountId());
    ASSERT_NE(stored_->getAllianceId(), nullptr);
    EXPECT_EQ(stored_->getAllianceId()->getLowerInt(), alliance);
    EXPECT_EQ(stored_->getAllianceRole(), Alliance::kRoleLeader);
    EXPECT_LT(stored_->getResourceCount(LogicDataTables::getGoldData()), goldBefore)
        << "the creation cost is paid";
  }

  // An invite-only alliance takes no plain join; a request goes into its stream.
  auto* direct = new JoinAllianceMessage();
  direct->setAllianceId(new LogicLong(0, static_cast<int32_t>(alliance)));
  ASSERT_TRUE(other->send(direct));
  EXPECT_TRUE(other->receiveType(AllianceJoinFailedMessage::kMessageType));

  auto* request = new RequestJoinAllianceMessage();
  request->setAllianceId(new LogicLong(0, static_cast<int32_t>(alliance)));
  request->setMessage(new String("Let me in"));
  ASSERT_TRUE(other->send(request));
  EXPECT_TRUE(other->receiveType(AllianceJoinRequestOkMessage::kMessageType));
  ReceivedMessage pending = streamEntry(*leader, JoinRequestAllianceStreamEntry::kType);
  ASSERT_TRUE(pending);
  const auto& asked = static_cast<const JoinRequestAllianceStreamEntry&>(
      *as<AllianceStreamEntryMessage>(pending)->getStreamEntry());
  EXPECT_EQ(asked.getState(), 1);
  EXPECT_EQ(textOf(asked.getMessage()), "Let me in");
  EXPECT_EQ(asked.getSenderAvatarId()->getLowerInt(), other->accountId());

  // A second request while one is pending is refused.
  auto* again = new RequestJoinAllianceMessage();
  again->setAllianceId(new LogicLong(0, static_cast<int32_t>(alliance)));
  ASSERT_TRUE(other->send(again));
  EXPECT_TRUE(other->receiveType(AllianceJoinRequestFailedMessage::kMessageType));

  auto* accept = new RespondToAllianceJoinRequestMessage();
  accept->setStreamEntryId(asked.getId());
  accept->setAccepted(true);
  ASSERT_TRUE(leader->send(accept));
  ReceivedMessage answered = streamEntry(*leader, JoinRequestAllianceStreamEntry::kType);
  ASSERT_TRUE(answered);
  const auto& done = static_cast<const JoinRequestAllianceStreamEntry&>(
      *as<AllianceStreamEntryMessage>(answered)->getStreamEntry());
  EXPECT_EQ(done.getId(), asked.getId());
  EXPECT_EQ(done.getState(), 2);
  ReceivedMessage response = other->receiveType(AvatarStreamEntryMessage::kMessageType);
  ASSERT_TRUE(response) << "the requester's avatar stream keeps the answer";
  const auto* answer = static_cast<const JoinAllianceResponseAvatarStreamEntry*>(
      static_cast<AvatarStreamEntryMessage*>(response.get())->getStreamEntry());
  ASSERT_EQ(answer->getStreamEntryType(), JoinAllianceResponseAvatarStreamEntry::kType);
  EXPECT_EQ(answer->getAllianceId()->getLowerInt(), alliance);
  EXPECT_EQ(textOf(answer->getAllianceName()), "Ravens");
  ASSERT_TRUE(other->receiveType(AllianceJoinOkMessage::kMessageType));
  ASSERT_TRUE(runCommand(*other));
  EXPECT_EQ(avatarOf(other->accountId())->getAllianceRole(), Alliance::kRoleMember);
  EXPECT_EQ(avatarOf(other->accountId())->getAllianceId()->getLowerInt(), alliance);

  // A plain member may not kick nor promote; nothing changes.
  auto* kickLeader = new KickAllianceMemberMessage();
  kickLeader->setMemberId(new LogicLong(0, static_cast<int32_t>(leader->accountId())));
  ASSERT_TRUE(other->send(kickLeader));
  EXPECT_TRUE(nothingOf(*other, KickAllianceMemberOkMessage::kMessageType));
  EXPECT_EQ(roles(*leader, alliance).size(), 2u);

  auto* promote = new ChangeAllianceMemberRoleMessage();
  promote->setMemberId(new LogicLong(0, static_cast<int32_t>(other->accountId())));
  promote->setRole(Alliance::kRoleAdmin);
  ASSERT_TRUE(leader->send(promote));
  EXPECT_TRUE(leader->receiveType(ChangeAllianceMemberRoleOkMessage::kMessageType));
  ASSERT_TRUE(runCommand(*other));
  EXPECT_EQ(avatarOf(other->accountId())->getAllianceRole(), Alliance::kRoleAdmin);
  EXPECT_EQ(roles(*leader, alliance)[other->accountId()], Alliance::kRoleAdmin);

  // An admin may not kick the leader either.
  auto* kickUp = new KickAllianceMemberMessage();
  kickUp->setMemberId(new LogicLong(0, static_cast<int32_t>(leader->accountId())));
  ASSERT_TRUE(other->send(kickUp));
  EXPECT_TRUE(nothingOf(*other, KickAllianceMemberOkMessage::kMessageType));

  auto* kick = new KickAllianceMemberMessage();
  kick->setMemberId(new LogicLong(0, static_cast<int32_t>(other->accountId())));
  ASSERT_TRUE(leader->send(kick));
  EXPECT_TRUE(leader->receiveType(KickAllianceMemberOkMessage::kMessageType));
  ASSERT_TRUE(other->receiveType(AllianceLeaveOkMessage::kMessageType));
  ASSERT_TRUE(runCommand(*other));
  EXPECT_EQ(avatarOf(other->accountId())->getAllianceId(), nullptr);
  EXPECT_EQ(roles(*leader, alliance).size(), 1u);

  ASSERT_TRUE(leader->send(new LeaveAllianceMessage()));
  ASSERT_TRUE(leader->receiveType(AllianceLeaveOkMessage::kMessageType));
  ASSERT_TRUE(runCommand(*leader));
  EXPECT_EQ(avatarOf(leader->accountId())->getAllianceId(), nullptr);
  // The last one out removes the alliance.
  EXPECT_TRUE(nothingOf(*other, AllianceDataMessage::kMessageType));
  auto* ask = new AskForAllianceDataMessage();
  ask->setAllianceId(new LogicLong(0, static_cast<int32_t>(alliance)));
  ASSERT_TRUE(other->send(ask));
  EXPECT_TRUE(nothingOf(*other, AllianceDataMessage::kMessageType));
}

TEST_F(AllianceTest, LeaderLeavingHandsTheLeadOnAndTheAlliancesSurviveARestart) {
  startServer();
  std::unique_ptr<ScriptedClient> leader = player(false, 0, 40000);
  std::unique_ptr<ScriptedClient> member = player(false, 0);
  const int64_t alliance = createAlliance(*leader, "Herons", Alliance::kTypeOpen);
  ASSERT_GT(alliance, 0);
  join(*member, alliance);
  auto* chat = new ChatToAllianceStreamMessage();
  chat->setMessage(new String("first line"));
  ASSERT_TRUE(leader->send(chat));
  ASSERT_TRUE(streamEntry(*member, ChatStreamEntry::kType));

  ASSERT_TRUE(leader->send(new LeaveAllianceMessage()));
  ASSERT_TRUE(runCommand(*leader));
  ASSERT_TRUE(runCommand(*member));  // the new leader's role
  EXPECT_EQ(avatarOf(member->accountId())->getAllianceRole(), Alliance::kRoleLeader);

  const int64_t id = member->accountId();
  const std::string token = member->passToken();
  member.reset();
  leader.reset();
  stopServer();
  startServer();
  std::unique_ptr<ScriptedClient> back = connect();
  ASSERT_TRUE(back->login(id, token));
  ReceivedMessage stream = back->receiveType(AllianceStreamMessage::kMessageType);
  ASSERT_TRUE(stream) << "a member hears the stream at login";
  const auto* entries = as<AllianceStreamMessage>(stream)->getStreamEntries();
  ASSERT_EQ(entries->size(), 1);
  EXPECT_EQ(textOf(static_cast<const ChatStreamEntry*>(entries->get(0))->getMessage()),
            "first line");
  EXPECT_EQ(roles(*back, alliance)[id], Alliance::kRoleLeader);
}

TEST_F(AllianceTest, ChatReachesTheMembersOnlineAndGlobalChatEveryoneOnline) {
  startServer();
  std::unique_ptr<ScriptedClient> leader = player(false, 0, 40000);
  std::unique_ptr<ScriptedClient> member = player(false, 0);
  std::unique_ptr<ScriptedClient> outsider = player(false, 0);
  const int64_t alliance = createAlliance(*leader, "Otters", Alliance::kTypeOpen);
  join(*member, alliance);

  // A line is bounded and cleaned: control characters become spaces, 128 characters at most.
  std::string longLine = "hi\n%s%n";
  longLine += std::string(300, 'x');
  auto* chat = new ChatToAllianceStreamMessage();
  chat->setMessage(new String(longLine.c_str()));
  ASSERT_TRUE(member->send(chat));
  for (ScriptedClient* listener : {leader.get(), member.get()}) {
    ReceivedMessage line = streamEntry(*listener, ChatStreamEntry::kType);
    ASSERT_TRUE(line);
    const auto& entry =
        static_cast<const ChatStreamEntry&>(*as<AllianceStreamEntryMessage>(line)->getStreamEntry());
    const std::string text = textOf(entry.getMessage());
    EXPECT_EQ(text.size(), 128u);
    EXPECT_EQ(text.substr(0, 7), "hi %s%n");
    EXPECT_EQ(entry.getSenderAvatarId()->getLowerInt(), member->accountId());
  }
  EXPECT_TRUE(nothingOf(*outsider, AllianceStreamEntryMessage::kMessageType));
  // An empty line, or one from a player in no alliance, goes nowhere.
  auto* stray = new ChatToAllianceStreamMessage();
  stray->setMessage(new String("not a member"));
  ASSERT_TRUE(outsider->send(stray));
  auto* blank = new ChatToAllianceStreamMessage();
  blank->setMessage(new String("   "));
  ASSERT_TRUE(member->send(blank));
  EXPECT_TRUE(nothingOf(*leader, AllianceStreamEntryMessage::kMessageType));

  auto* global = new SendGlobalChatLineMessage();
  global->setMessage(new String("hello w\xc3\xb6rld \xe2\x9c\x93"));
  ASSERT_TRUE(leader->send(global));
  for (ScriptedClient* listener : {leader.get(), member.get(), outsider.get()}) {
    ReceivedMessage line = listener->receiveType(GlobalChatLineMessage::kMessageType);
    ASSERT_TRUE(line);
    auto* chatLine = as<GlobalChatLineMessage>(line);
    EXPECT_EQ(textOf(chatLine->getMessage()), "hello w\xc3\xb6rld \xe2\x9c\x93");
    EXPECT_EQ(chatLine->getAvatarId()->getLowerInt(), leader->accountId());
    ASSERT_NE(chatLine->getAllianceId(), nullptr);
    EXPECT_EQ(chatLine->getAllianceId()->getLowerInt(), alliance);
    EXPECT_EQ(textOf(chatLine->getAllianceName()), "Otters");
  }
  // A second line within the second is dropped.
  auto* flood = new SendGlobalChatLineMessage();
  flood->setMessage(new String("again"));
  ASSERT_TRUE(leader->send(flood));
  EXPECT_TRUE(nothingOf(*outsider, GlobalChatLineMessage::kMessageType));
}

// What the server says of a player (the global chat line's name, a join request's sender)
// follows the avatar as the player's last accepted turn left it, in the same session: a name
// chosen in a turn shows at once, without a new login.
TEST_F(AllianceTest, ANameChosenInATurnShowsInChatAndJoinRequestsAtOnce) {
  startServer();
  std::unique_ptr<ScriptedClient> leader = player(false, 0, 40000);
  const int64_t alliance = createAlliance(*leader, "Herons", Alliance::kTypeInviteOnly);
  std::unique_ptr<ScriptedClient> newcomer = player(false, 0);

  ASSERT_TRUE(chooseName(*newcomer, "Quill")) << "the name command runs in an accepted turn";

  auto* line = new SendGlobalChatLineMessage();
  line->setMessage(new String("hello"));
  ASSERT_TRUE(newcomer->send(line));
  ReceivedMessage heard = leader->receiveType(GlobalChatLineMessage::kMessageType);
  ASSERT_TRUE(heard);
  EXPECT_EQ(textOf(as<GlobalChatLineMessage>(heard)->getName()), "Quill");

  auto* request = new RequestJoinAllianceMessage();
  request->setAllianceId(new LogicLong(0, static_cast<int32_t>(alliance)));
  request->setMessage(new String("Room for one more?"));
  ASSERT_TRUE(newcomer->send(request));
  ASSERT_TRUE(newcomer->receiveType(AllianceJoinRequestOkMessage::kMessageType));
  ReceivedMessage pending = streamEntry(*leader, JoinRequestAllianceStreamEntry::kType);
  ASSERT_TRUE(pending);
  EXPECT_EQ(textOf(as<AllianceStreamEntryMessage>(pending)->getStreamEntry()->getSenderName()),
            "Quill");
}

TEST_F(AllianceTest, TroopRequestAndDonationFillTheRequestersCastle) {
  startServer();
  std::unique_ptr<ScriptedClient> asker = player(true, 0, 40000);
  std::unique_ptr<ScriptedClient> donor = player(false, 10, 0);
  const int64_t alliance = createAlliance(*asker, "Wolves", Alliance::kTypeOpen);
  join(*donor, alliance);

  asker->addCommand(new LogicRequestAllianceUnitsCommand());
  ASSERT_TRUE(playTurn(*asker));
  ReceivedMessage request = streamEntry(*donor, DonateStreamEntry::kType);
  ASSERT_TRUE(request) << "the request reaches the other member";
  const auto& entry =
      static_cast<const DonateStreamEntry&>(*as<AllianceStreamEntryMessage>(request)->getStreamEntry());
  EXPECT_EQ(entry.getSenderAvatarId()->getLowerInt(), asker->accountId());
  ASSERT_GT(entry.getCastleCapacity(), 0);
  const int32_t entryId = entry.getId();

  // The requester cannot fill their own castle.
  auto* own = new DonateAllianceUnitMessage();
  own->setUnit(brawler());
  own->setStreamEntryId(entryId);
  ASSERT_TRUE(asker->send(own));
  EXPECT_TRUE(nothingOf(*asker, AvailableServerCommandMessage::kMessageType));

  // More donations than a donor may give: only the allowed count is taken.
  for (int i = 0; i < 8; ++i) {
    auto* donate = new DonateAllianceUnitMessage();
    donate->setUnit(brawler());
    donate->setStreamEntryId(entryId);
    ASSERT_TRUE(donor->send(donate));
  }
  const int32_t allowed = std::min(5, entry.getCastleCapacity() / brawler()->getHousingSpace());
  int32_t updates = 0;
  int32_t lastCount = 0;
  const auto nextUpdate = [&](int timeoutMs) {
    ReceivedMessage update =
        asker->receiveType(AllianceStreamEntryMessage::kMessageType, timeoutMs);
    if (!update) return false;
    const auto& changed = static_cast<const DonateStreamEntry&>(
        *as<AllianceStreamEntryMessage>(update)->getStreamEntry());
    LogicLong donorId(0, static_cast<int32_t>(donor->accountId()));
    lastCount = changed.getDonationCount(&donorId);
    ++updates;
    return true;
  };
  // Each allowed donation updates the request (one answer has taken over half a second under a
  // sanitizer on a loaded machine); then no further update comes.
  while (updates < allowed && nextUpdate(5000)) {
  }
  while (nextUpdate(500)) {
  }
  EXPECT_EQ(updates, allowed);
  EXPECT_EQ(lastCount, allowed);
  // The commands ran when they arrived; the turns after them are the server's too.
  EXPECT_EQ(asker->serverCommandsRun(), 1 + allowed);  // the join, then each troop received
  ASSERT_TRUE(waitForCommands(*donor, 1 + allowed));  // the join, then each troop given
  ASSERT_TRUE(playTurn(*asker));
  ASSERT_TRUE(playTurn(*donor));
  EXPECT_EQ(avatarOf(asker->accountId())->getAllianceUnitCount(brawler()), allowed);
  EXPECT_EQ(avatarOf(donor->accountId())->getUnitCount(brawler()), 10 - allowed);
  EXPECT_EQ(asker->game()->getLevel()->getHomeOwnerAvatar()->getAllianceUnitCount(brawler()),
            allowed);
}

// The alliance window a visit offers (through the rankings) sends every change that the home
// does: each is stored as from home, and answered in the visit; what changes the player's own
// avatar (its alliance, its role, the creation's gold) comes as server commands at the next
// home, whose turn runs them.
TEST_F(AllianceTest, EveryChangeFromAVisitIsStoredAndTheAvatarsFollowAtTheNextHome) {
  startServer();
  std::unique_ptr<ScriptedClient> founder = player(false, 0, 40000);
  std::unique_ptr<ScriptedClient> member = player(false, 0);
  std::unique_ptr<ScriptedClient> guest = player(true, 0);
  const int32_t goldBefore =
      avatarOf(founder->accountId())->getResourceCount(LogicDataTables::getGoldData());
  // Each plays the home it comes back to itself: the commands are added once it has loaded.
  for (ScriptedClient* client : {founder.get(), member.get(), guest.get()}) {
    client->setRunServerCommands(false);
    auto* visit = new VisitHomeMessage();
    visit->setHomeId(new LogicLong(0, static_cast<int32_t>(
                                          client == founder.get() ? guest->accountId()
                                                                  : founder->accountId())));
    ASSERT_TRUE(client->send(visit));
    ASSERT_TRUE(client->receiveType(VisitedHomeDataMessage::kMessageType));
  }
  auto stored_ = [&](int64_t id) {
    std::optional<AllianceRecord> record = stored().loadAlliance(id);
    return record ? Alliance::decode(*record) : nullptr;
  };
  auto roleIn = [](const Alliance& alliance, int64_t account) {
    for (const AllianceMember& m : alliance.members) {
      if (m.account == account) return m.role;
    }
    return 0;
  };

  auto* create = new CreateAllianceMessage();
  create->setName(new String("Wayfarers"));
  create->setDescription(new String("We roam."));
  create->setAllianceType(Alliance::kTypeOpen);
  ASSERT_TRUE(founder->send(create));
  ReceivedMessage created = founder->receiveType(AllianceJoinOkMessage::kMessageType);
  ASSERT_TRUE(created) << "a create from a visit";
  const int64_t alliance = static_cast<const LogicJoinAllianceCommand*>(
                               as<AllianceJoinOkMessage>(created)->getCommand())
                               ->getAllianceId()
                               ->getLowerInt();
  ASSERT_TRUE(founder->sync());
  ASSERT_TRUE(stored_(alliance));
  EXPECT_EQ(roleIn(*stored_(alliance), founder->accountId()), Alliance::kRoleLeader);

  auto* join = new JoinAllianceMessage();
  join->setAllianceId(new LogicLong(0, static_cast<int32_t>(alliance)));
  ASSERT_TRUE(member->send(join));
  ASSERT_TRUE(member->receiveType(AllianceJoinOkMessage::kMessageType)) << "a join";
  ASSERT_TRUE(member->sync());
  EXPECT_EQ(roleIn(*stored_(alliance), member->accountId()), Alliance::kRoleMember);

  auto* promote = new ChangeAllianceMemberRoleMessage();
  promote->setMemberId(new LogicLong(0, static_cast<int32_t>(member->accountId())));
  promote->setRole(Alliance::kRoleAdmin);
  ASSERT_TRUE(founder->send(promote));
  ASSERT_TRUE(founder->receiveType(ChangeAllianceMemberRoleOkMessage::kMessageType))
      << "a promotion";
  ASSERT_TRUE(founder->sync());
  EXPECT_EQ(roleIn(*stored_(alliance), member->accountId()), Alliance::kRoleAdmin);

  const LogicData* badge = LogicDataTables::getTable(LogicDataType::kAllianceBadge)->getItemAt(1);
  auto* settings = new ChangeAllianceSettingsMessage();
  settings->setDescription(new String("Edited on the road."));
  settings->setBadge(badge);
  settings->setAllianceType(Alliance::kTypeInviteOnly);
  ASSERT_TRUE(founder->send(settings));
  ASSERT_TRUE(founder->sync());
  {
    std::unique_ptr<Alliance> edited = stored_(alliance);
    EXPECT_EQ(edited->description, "Edited on the road.") << "the settings";
    EXPECT_EQ(edited->type, Alliance::kTypeInviteOnly);
    EXPECT_EQ(edited->badge, badge->getGlobalID());
  }

  auto* invite = new SendAllianceInvitationMessage();
  invite->setAvatarId(new LogicLong(0, static_cast<int32_t>(guest->accountId())));
  ASSERT_TRUE(founder->send(invite));
  ASSERT_TRUE(founder->receiveType(AllianceInvitationSentOkMessage::kMessageType))
      << "an invitation";
  ReceivedMessage invitation = guest->receiveType(AvatarStreamEntryMessage::kMessageType);
  ASSERT_TRUE(invitation) << "the invited player hears of it in a visit too";
  auto* accept = new JoinAllianceUsingInvitationMessage();
  accept->setStreamEntryId(as<AvatarStreamEntryMessage>(invitation)->getStreamEntry()->getId());
  ASSERT_TRUE(guest->send(accept));
  ASSERT_TRUE(guest->receiveType(AllianceJoinOkMessage::kMessageType)) << "a join by invitation";
  ASSERT_TRUE(guest->sync());
  EXPECT_EQ(roleIn(*stored_(alliance), guest->accountId()), Alliance::kRoleMember);

  auto* kick = new KickAllianceMemberMessage();
  kick->setMemberId(new LogicLong(0, static_cast<int32_t>(guest->accountId())));
  ASSERT_TRUE(founder->send(kick));
  ASSERT_TRUE(founder->receiveType(KickAllianceMemberOkMessage::kMessageType)) << "a kick";
  ASSERT_TRUE(founder->sync());
  EXPECT_EQ(roleIn(*stored_(alliance), guest->accountId()), 0);

  auto* request = new RequestJoinAllianceMessage();
  request->setAllianceId(new LogicLong(0, static_cast<int32_t>(alliance)));
  request->setMessage(new String("Once more"));
  ASSERT_TRUE(guest->send(request));
  ASSERT_TRUE(guest->receiveType(AllianceJoinRequestOkMessage::kMessageType))
      << "a request to join";
  ReceivedMessage asked = streamEntry(*founder, JoinRequestAllianceStreamEntry::kType);
  ASSERT_TRUE(asked);
  auto* answer = new RespondToAllianceJoinRequestMessage();
  answer->setStreamEntryId(as<AllianceStreamEntryMessage>(asked)->getStreamEntry()->getId());
  answer->setAccepted(true);
  ASSERT_TRUE(founder->send(answer));
  ASSERT_TRUE(guest->receiveType(AllianceJoinOkMessage::kMessageType)) << "an answered request";
  ASSERT_TRUE(founder->sync());
  EXPECT_EQ(roleIn(*stored_(alliance), guest->accountId()), Alliance::kRoleMember);

  ASSERT_TRUE(member->send(new LeaveAllianceMessage()));
  ASSERT_TRUE(member->receiveType(AllianceLeaveOkMessage::kMessageType)) << "a leave";
  ASSERT_TRUE(member->sync());
  EXPECT_EQ(roleIn(*stored_(alliance), member->accountId()), 0);

  // Nothing of the avatars changed in the visit; the next home brings the commands.
  EXPECT_EQ(avatarOf(founder->accountId())->getAllianceId(), nullptr);
  struct Home {
    ScriptedClient* client;
    int32_t commands;  // given while away
  };
  // The founder: the join of its creation and the new badge; the member: the join, the
  // promotion, the badge and the leave; the guest: the join, the kick's leave and the join.
  for (const Home& back : {Home{founder.get(), 2}, Home{member.get(), 4}, Home{guest.get(), 3}}) {
    ScriptedClient& client = *back.client;
    SCOPED_TRACE(client.accountId());
    ASSERT_TRUE(client.send(new GoHomeMessage()));
    ReceivedMessage home = client.receiveType(OwnHomeDataMessage::kMessageType);
    ASSERT_TRUE(home);
    ASSERT_TRUE(client.loadFrom(*home));
    for (int32_t i = 0; i < back.commands; ++i) {
      ReceivedMessage given = client.receiveType(AvailableServerCommandMessage::kMessageType);
      ASSERT_TRUE(given) << "command " << i;
      client.addCommand(as<AvailableServerCommandMessage>(given)->removeCommand());
    }
    ASSERT_TRUE(playTurn(client));
    EXPECT_TRUE(stored().pendingCommands(client.accountId()).empty());
  }
  Avatar leader = avatarOf(founder->accountId());
  ASSERT_NE(leader->getAllianceId(), nullptr);
  EXPECT_EQ(leader->getAllianceId()->getLowerInt(), alliance);
  EXPECT_EQ(leader->getAllianceRole(), Alliance::kRoleLeader);
  EXPECT_EQ(leader->getAllianceBadge(), badge);
  EXPECT_LT(leader->getResourceCount(LogicDataTables::getGoldData()), goldBefore)
      << "the creation is paid at home";
  EXPECT_EQ(avatarOf(member->accountId())->getAllianceId(), nullptr);
  Avatar joined = avatarOf(guest->accountId());
  ASSERT_NE(joined->getAllianceId(), nullptr);
  EXPECT_EQ(joined->getAllianceId()->getLowerInt(), alliance);
  EXPECT_EQ(joined->getAllianceRole(), Alliance::kRoleMember);
}

TEST_F(AllianceTest, ServerCommandsComeBackOnceAndOnlyFromTheirPlayer) {
  startServer();
  std::unique_ptr<ScriptedClient> leader = player(false, 0, 40000);
  leader->setRunServerCommands(false);
  auto* create = new CreateAllianceMessage();
  create->setName(new String("Hawks"));
  create->setAllianceType(Alliance::kTypeOpen);
  ASSERT_TRUE(leader->send(create));
  ReceivedMessage given = leader->receiveType(AvailableServerCommandMessage::kMessageType);
  ASSERT_TRUE(given);
  const Bytes command = [&] {
    ByteStream stream;
    LogicCommandManager::encodeCommand(
        stream, const_cast<LogicCommand*>(as<AvailableServerCommandMessage>(given)->getCommand()));
    return Bytes(stream.getByteArray(), stream.getByteArray() + stream.getOffset());
  }();

  // Another player sending the command it was never given is out of sync.
  std::unique_ptr<ScriptedClient> thief = newPlayer();
  thief->addCommand(LogicCommandManager::decodeCommand(
      *streamOf(command.data(), command.size())));
  thief->advance(20);
  ASSERT_TRUE(thief->sendTurn());
  EXPECT_TRUE(thief->receiveType(OutOfSyncMessage::kMessageType));

  // The player runs it once; the same command a second time is out of sync.
  leader->addCommand(LogicCommandManager::decodeCommand(
      *streamOf(command.data(), command.size())));
  ASSERT_TRUE(playTurn(*leader));
  leader->addCommand(LogicCommandManager::decodeCommand(
      *streamOf(command.data(), command.size())));
  leader->advance(20);
  ASSERT_TRUE(leader->sendTurn());
  EXPECT_TRUE(leader->receiveType(OutOfSyncMessage::kMessageType));
}

// A refused create, join, join by invitation or request to join carries the most specific
// reason the server knows (the client shows a text for each): 1 refused, 2 full, 3 takes no
// joins, 4 already in an alliance, 5 gone, 6 too many requests now, 7 not enough resources.
TEST_F(AllianceTest, RefusalsAreAnsweredAsTheProtocolDoes) {
  startServer();
  std::unique_ptr<ScriptedClient> closedLeader = player(false, 0, 40000);
  std::unique_ptr<ScriptedClient> gatedLeader = player(false, 0, 40000);
  std::unique_ptr<ScriptedClient> crowdedLeader = player(false, 0, 40000);
  const int64_t closed = createAlliance(*closedLeader, "Closed", Alliance::kTypeClosed);
  const int64_t gated = createAlliance(*gatedLeader, "Gated", Alliance::kTypeInviteOnly);
  const int64_t crowded = createAlliance(*crowdedLeader, "Crowded", Alliance::kTypeOpen);
  {
    std::unique_lock<std::mutex> lock = server->context().alliances.lock();
    Alliance* full = server->context().alliances.find(crowded);
    ASSERT_NE(full, nullptr);
    for (int64_t filler = 1000; !full->isFull(); ++filler) {
      server->context().alliances.addMember(
          *full, AllianceMember{filler, Alliance::kRoleMember, "Filler", 1, 0});
    }
  }
  auto create = [](std::string name, int32_t type) {
    auto* message = new CreateAllianceMessage();
    message->setName(new String(name.c_str()));
    message->setAllianceType(type);
    return message;
  };
  auto join = [](int64_t alliance) {
    auto* message = new JoinAllianceMessage();
    message->setAllianceId(new LogicLong(0, static_cast<int32_t>(alliance)));
    return message;
  };
  auto request = [](int64_t alliance) {
    auto* message = new RequestJoinAllianceMessage();
    message->setAllianceId(new LogicLong(0, static_cast<int32_t>(alliance)));
    message->setMessage(new String("Let me in"));
    return message;
  };
  struct Case {
    const char* what;
    ScriptedClient* sender;  // null: a new player (2 to 15 characters, gold below the cost)
    std::function<PelagonMessage*()> message;
    int32_t answer;
    int32_t reason;
  };
  constexpr int32_t kJoinFailed = AllianceJoinFailedMessage::kMessageType;
  constexpr int32_t kRequestFailed = AllianceJoinRequestFailedMessage::kMessageType;
  const Case cases[] = {
      {"a name of one character", nullptr, [&] { return create("R", Alliance::kTypeOpen); },
       kJoinFailed, 1},
      {"a name of sixteen characters", nullptr,
       [&] { return create(std::string(16, 'n'), Alliance::kTypeOpen); }, kJoinFailed, 1},
      {"an unknown type", nullptr, [&] { return create("Ravens", 7); }, kJoinFailed, 1},
      {"no gold for the cost", nullptr, [&] { return create("Ravens", Alliance::kTypeOpen); },
       kJoinFailed, 7},
      {"a create from an alliance", closedLeader.get(),
       [&] { return create("Ravens", Alliance::kTypeOpen); }, kJoinFailed, 4},
      {"a join of no alliance", nullptr, [&] { return join(999); }, kJoinFailed, 5},
      {"a join of an invite-only one", nullptr, [&] { return join(gated); }, kJoinFailed, 3},
      {"a join of a closed one", nullptr, [&] { return join(closed); }, kJoinFailed, 3},
      {"a join of a full one", nullptr, [&] { return join(crowded); }, kJoinFailed, 2},
      {"a join from an alliance", closedLeader.get(), [&] { return join(crowded); },
       kJoinFailed, 4},
      {"an invitation that is not there", nullptr,
       [] {
         auto* message = new JoinAllianceUsingInvitationMessage();
         message->setStreamEntryId(12345);
         return message;
       },
       kJoinFailed, 1},
      {"a request to no alliance", nullptr, [&] { return request(999); }, kRequestFailed, 5},
      {"a request to a closed one", nullptr, [&] { return request(closed); }, kRequestFailed,
       3},
      {"a request to a full one", nullptr, [&] { return request(crowded); }, kRequestFailed, 2},
      {"a request from an alliance", closedLeader.get(), [&] { return request(gated); },
       kRequestFailed, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ScriptedClient> fresh = c.sender ? nullptr : newPlayer();
    ScriptedClient& sender = c.sender ? *c.sender : *fresh;
    ASSERT_TRUE(sender.send(c.message()));
    ReceivedMessage failed = sender.receiveType(c.answer);
    ASSERT_TRUE(failed);
    EXPECT_EQ(c.answer == kJoinFailed ? as<AllianceJoinFailedMessage>(failed)->getReason()
                                      : as<AllianceJoinRequestFailedMessage>(failed)->getReason(),
              c.reason);
  }
  // A second request while one waits: refused, saying the first still waits.
  std::unique_ptr<ScriptedClient> asker = newPlayer();
  ASSERT_TRUE(asker->send(request(gated)));
  ASSERT_TRUE(asker->receiveType(AllianceJoinRequestOkMessage::kMessageType));
  ASSERT_TRUE(asker->send(request(gated)));
  ReceivedMessage again = asker->receiveType(kRequestFailed);
  ASSERT_TRUE(again);
  EXPECT_EQ(as<AllianceJoinRequestFailedMessage>(again)->getReason(),
            AllianceJoinRefusal::kRequestPending);
  // Over the rate: too many requests now, whatever the request.
  std::unique_ptr<ScriptedClient> flood = newPlayer();
  const int32_t burst = RequestRates::rateOf(RequestKind::kAllianceMembership).burst;
  for (int32_t i = 0; i <= burst; ++i) ASSERT_TRUE(flood->send(join(999)));
  std::vector<int32_t> reasons;
  for (int32_t i = 0; i <= burst; ++i) {
    ReceivedMessage failed = flood->receiveType(kJoinFailed);
    ASSERT_TRUE(failed);
    reasons.push_back(as<AllianceJoinFailedMessage>(failed)->getReason());
  }
  std::vector<int32_t> expected(static_cast<size_t>(burst), 5);
  expected.push_back(6);
  EXPECT_EQ(reasons, expected);

  std::unique_ptr<ScriptedClient> poor = player(false, 0, 0);
  std::unique_ptr<ScriptedClient>& leader = closedLeader;
  // Invitations: no castle (3), already in an alliance (4), already invited (5), sent (ok).
  auto invite = [&](ScriptedClient& target) {
    auto* message = new SendAllianceInvitationMessage();
    message->setAvatarId(new LogicLong(0, static_cast<int32_t>(target.accountId())));
    EXPECT_TRUE(leader->send(message));
  };
  auto reason = [&]() {
    ReceivedMessage failed = leader->receiveType(AllianceInvitationSendFailedMessage::kMessageType);
    return failed ? as<AllianceInvitationSendFailedMessage>(failed)->getReason() : -1;
  };
  invite(*poor);
  EXPECT_EQ(reason(), 3);
  std::unique_ptr<ScriptedClient> keeper = player(true, 0, 40000);
  invite(*keeper);
  EXPECT_TRUE(leader->receiveType(AllianceInvitationSentOkMessage::kMessageType));
  invite(*keeper);
  EXPECT_EQ(reason(), 5);
  createAlliance(*keeper, "Keepers", Alliance::kTypeOpen);
  invite(*keeper);
  EXPECT_EQ(reason(), 4);
}

TEST_F(AllianceTest, InvitationJoinsAClosedAllianceAndListsAndRankingsShowTheServersState) {
  startServer();
  std::unique_ptr<ScriptedClient> leader = player(false, 0, 40000);
  std::unique_ptr<ScriptedClient> guest = player(true, 0);
  const int64_t closed = createAlliance(*leader, "Closed", Alliance::kTypeClosed);
  auto* invite = new SendAllianceInvitationMessage();
  invite->setAvatarId(new LogicLong(0, static_cast<int32_t>(guest->accountId())));
  ASSERT_TRUE(leader->send(invite));
  ASSERT_TRUE(leader->receiveType(AllianceInvitationSentOkMessage::kMessageType));
  ReceivedMessage live = guest->receiveType(AvatarStreamEntryMessage::kMessageType);
  ASSERT_TRUE(live) << "the invited player online hears of it";
  EXPECT_EQ(static_cast<AvatarStreamEntryMessage*>(live.get())->getStreamEntry()->getStreamEntryType(),
            AllianceInvitationAvatarStreamEntry::kType);

  ASSERT_TRUE(guest->send(new AskForAvatarStreamMessage()));
  ReceivedMessage stream = guest->receiveType(AvatarStreamMessage::kMessageType);
  ASSERT_TRUE(stream);
  const auto* entries = static_cast<AvatarStreamMessage*>(stream.get())->getStreamEntries();
  ASSERT_EQ(entries->size(), 1);
  const auto* invitation = static_cast<const AllianceInvitationAvatarStreamEntry*>(entries->get(0));
  ASSERT_EQ(invitation->getStreamEntryType(), AllianceInvitationAvatarStreamEntry::kType);
  EXPECT_EQ(invitation->getAllianceId()->getLowerInt(), closed);
  EXPECT_EQ(textOf(invitation->getAllianceName()), "Closed");

  auto* accept = new JoinAllianceUsingInvitationMessage();
  accept->setStreamEntryId(invitation->getId());
  ASSERT_TRUE(guest->send(accept));
  ASSERT_TRUE(guest->receiveType(AllianceJoinOkMessage::kMessageType));
  ASSERT_TRUE(runCommand(*guest));
  EXPECT_EQ(avatarOf(guest->accountId())->getAllianceId()->getLowerInt(), closed);

  // A closed alliance is not joinable; an open one is, with its members and score.
  std::unique_ptr<ScriptedClient> founder = player(false, 0, 40000);
  const int64_t open = createAlliance(*founder, "Open", Alliance::kTypeOpen);
  // Three players with a name; the loner never chose one.
  ASSERT_TRUE(chooseName(*leader, "Lead"));
  ASSERT_TRUE(chooseName(*guest, "Guest"));
  ASSERT_TRUE(chooseName(*founder, "Founder"));
  std::unique_ptr<ScriptedClient> loner = newPlayer();
  ASSERT_TRUE(loner->send(new AskForJoinableAlliancesListMessage()));
  ReceivedMessage list = loner->receiveType(JoinableAllianceListMessage::kMessageType);
  ASSERT_TRUE(list);
  const auto* headers = as<JoinableAllianceListMessage>(list)->getAlliances();
  ASSERT_EQ(headers->size(), 1);
  EXPECT_EQ(headers->get(0)->getAllianceId()->getLowerInt(), open);
  EXPECT_EQ(headers->get(0)->getMemberCount(), 1);

  ASSERT_TRUE(loner->send(new AskForAllianceRankingListMessage()));
  ReceivedMessage ranking = loner->receiveType(AllianceRankingListMessage::kMessageType);
  ASSERT_TRUE(ranking);
  EXPECT_EQ(static_cast<AllianceRankingListMessage*>(ranking.get())->getRankingList()->size(), 2);
  ASSERT_TRUE(loner->send(new AskForAvatarRankingListMessage()));
  ReceivedMessage players = loner->receiveType(AvatarRankingListMessage::kMessageType);
  ASSERT_TRUE(players);
  const auto* ranked = static_cast<AvatarRankingListMessage*>(players.get())->getRankingList();
  ASSERT_EQ(ranked->size(), 3) << "the players with a name";
  EXPECT_EQ(ranked->get(0)->getRank(), 1);
  int32_t inAlliance = 0;
  for (int32_t i = 0; i < ranked->size(); ++i) inAlliance += ranked->get(i)->getAllianceId() != nullptr;
  EXPECT_EQ(inAlliance, 3);
}

// A stored account whose avatar has that name ("": none chosen) and those trophies; its id.
int64_t storeRankedAccount(SqliteStorage& storage, const std::string& home, const std::string& name,
                           int32_t score) {
  const std::optional<int64_t> id = storage.createAccount("ranked", 0, home, [&](int64_t newId) {
    std::unique_ptr<LogicClientAvatar, LogicRelease<LogicClientAvatar>> avatar(
        LogicClientAvatar::getDefaultAvatar());
    avatar->setAvatarId(new LogicLong(0, static_cast<int32_t>(newId)));
    avatar->setHomeId(new LogicLong(0, static_cast<int32_t>(newId)));
    if (!name.empty()) avatar->setName(new String(name.c_str()));
    avatar->setScore(score);
    return encodeAvatar(avatar.get());
  });
  EXPECT_TRUE(id);
  return id.value_or(0);
}

// The players' ranking as a client receives it: (trophies, account) of each row, best first,
// each row with a name and its place.
std::vector<std::pair<int32_t, int64_t>> askRanking(ScriptedClient& client) {
  std::vector<std::pair<int32_t, int64_t>> listed;
  EXPECT_TRUE(client.send(new AskForAvatarRankingListMessage()));
  ReceivedMessage answer = client.receiveType(AvatarRankingListMessage::kMessageType);
  EXPECT_TRUE(answer);
  const auto* ranked = answer ? as<AvatarRankingListMessage>(answer)->getRankingList() : nullptr;
  EXPECT_NE(ranked, nullptr);
  for (int32_t i = 0; ranked != nullptr && i < ranked->size(); ++i) {
    EXPECT_FALSE(textOf(ranked->get(i)->getName()).empty()) << "row " << i;
    EXPECT_EQ(ranked->get(i)->getRank(), i + 1);
    listed.emplace_back(ranked->get(i)->getScore(), ranked->get(i)->getId()->getLowerInt());
  }
  return listed;
}

// The players' ranking lists the players it can show, those with a name: on a server of more
// accounts than the list holds, most of them never named (and each of those with more trophies
// than any named one), the list is every named player, best first.
TEST_F(AllianceTest, RanksListEveryNamedPlayerAndNoNamelessOne) {
  startServer();
  constexpr int32_t kAccounts = 162;
  const std::string home = projectContent().startingHomeJson();
  std::vector<std::pair<int32_t, int64_t>> named;  // (trophies, account)
  for (int32_t i = 0; i < kAccounts; ++i) {
    const bool hasName = i % 13 == 6;
    const int32_t score = hasName ? 100 + i : 1000 + i;
    const int64_t id =
        storeRankedAccount(stored(), home, hasName ? "Ranked " + std::to_string(i) : "", score);
    ASSERT_NE(id, 0);
    if (hasName) named.emplace_back(score, id);
  }
  std::sort(named.rbegin(), named.rend());
  ASSERT_EQ(named.size(), 12u);

  std::unique_ptr<ScriptedClient> asking = newPlayer();
  EXPECT_EQ(askRanking(*asking), named);
}

// The players' ranking is the best named players of every stored account, whatever their ids:
// more accounts than an older server's ranking read (20,000, in id order), most of them
// nameless with more trophies than any named one, named ones at the start and the best named
// ones stored last. The list follows later writes once its kept copy is dropped (as when its
// time is up): trophies stored by the storage's writes of a home and of an avatar alone, and a
// name chosen through the server's own turn.
TEST_F(AllianceTest, RanksTheBestNamedPlayersOfEveryStoredAccount) {
  startServer();
  constexpr int32_t kAccounts = 20500;
  constexpr int32_t kNamedFirst = 60;  // the first accounts: named, 100 to 159 trophies
  constexpr int32_t kNamedLast = 50;   // the last accounts: named, 2,000 to 2,049 trophies
  constexpr size_t kListed = 100;
  const std::string home = projectContent().startingHomeJson();
  std::map<int64_t, int32_t> named;  // account: trophies
  const auto made = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kAccounts; ++i) {
    const bool first = i < kNamedFirst;
    const bool last = i >= kAccounts - kNamedLast;
    const int32_t score = first ? 100 + i : last ? 2000 + (i - (kAccounts - kNamedLast)) : 5000;
    const std::string name = first || last ? "Ranked " + std::to_string(i) : "";
    const int64_t id = storeRankedAccount(stored(), home, name, score);
    ASSERT_NE(id, 0);
    if (!name.empty()) named[id] = score;
  }
  std::printf(
      "[ figures ] %d accounts stored in %.0f ms\n", kAccounts,
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - made).count());
  // The best `kListed` named ones: most trophies first, the lower id first among equals.
  auto best = [&] {
    std::vector<std::pair<int32_t, int64_t>> rows;
    for (const auto& [id, score] : named) rows.emplace_back(score, id);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    rows.resize(std::min(rows.size(), kListed));
    return rows;
  };

  // A player to name later, with more trophies than any named one (stored while offline).
  std::unique_ptr<ScriptedClient> namer = newPlayer();
  const int64_t namerId = namer->accountId();
  const std::string namerToken = namer->passToken();
  namer.reset();
  ASSERT_TRUE(eventually([&] { return !server->context().registry.isOnline(namerId); }));
  ASSERT_NO_FATAL_FAILURE(storeScore(namerId, 4000));

  std::unique_ptr<ScriptedClient> asking = newPlayer();
  const auto asked = std::chrono::steady_clock::now();
  const std::vector<std::pair<int32_t, int64_t>> listed = askRanking(*asking);
  std::printf(
      "[ figures ] the players' ranking of %d stored accounts built and sent in %.1f ms\n",
      kAccounts + 2,
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
  ASSERT_EQ(best().size(), kListed);
  EXPECT_EQ(listed, best());

  // The worst named one listed and the last named one (the best) change places, through a
  // home's write and an avatar's write; the namer chooses a name in a turn the server stores.
  const int64_t worstListed = best().back().second;
  const int64_t bestStored = best().front().second;
  ASSERT_NO_FATAL_FAILURE(storeScore(worstListed, 3000));
  named[worstListed] = 3000;
  {
    Avatar avatar = avatarOf(bestStored);
    avatar->setScore(0);
    StorageBatch batch;
    batch.avatars.emplace_back(bestStored, encodeAvatar(avatar.avatar.get()));
    ASSERT_TRUE(stored().apply(batch));
    named[bestStored] = 0;
  }
  namer = connect();
  ASSERT_TRUE(namer->login(namerId, namerToken));
  ASSERT_TRUE(chooseName(*namer, "Namer"));
  named[namerId] = 4000;
  server->context().playerRanking.clear();
  EXPECT_EQ(askRanking(*asking), best());
}

// An alliance's score is its members' stored trophies: a defence made while the member is
// offline moves it at once, in the ranking and the alliance's data, not at the member's next
// login.
TEST_F(AllianceTest, AnOfflineMembersDefenceMovesTheAlliancesScore) {
  startServer();
  constexpr int32_t kTrophies = 500;
  std::unique_ptr<ScriptedClient> leader = player(false, 0, 40000);
  const int64_t alliance = createAlliance(*leader, "Oak Ford", Alliance::kTypeOpen);
  // The member and the attacker with trophies (stored while offline), past newbie protection.
  std::vector<std::pair<int64_t, std::string>> accounts;
  for (int32_t brawlers : {0, 20}) {
    std::unique_ptr<ScriptedClient> made = player(false, brawlers, -1, true);
    accounts.emplace_back(made->accountId(), made->passToken());
  }
  PlayerRegistry& registry = server->context().registry;
  for (const auto& [id, token] : accounts) {
    ASSERT_TRUE(eventually([&, id = id] { return !registry.isOnline(id); }));
    ASSERT_NO_FATAL_FAILURE(storeScore(id, kTrophies));
  }
  const int64_t memberId = accounts[0].first;
  {
    std::unique_ptr<ScriptedClient> member = connect();
    ASSERT_TRUE(member->login(memberId, accounts[0].second));
    ASSERT_NO_FATAL_FAILURE(join(*member, alliance));
  }
  ASSERT_TRUE(eventually([&] { return !registry.isOnline(memberId); }));

  std::unique_ptr<ScriptedClient> attacker = connect();
  ASSERT_TRUE(attacker->login(accounts[1].first, accounts[1].second));
  ASSERT_EQ(matchedAttackOn(*attacker, memberId), 0);
  ASSERT_NO_FATAL_FAILURE(fight(*attacker, 20));
  const int32_t defended = avatarOf(memberId)->getScore();
  ASSERT_NE(defended, kTrophies) << "the defence moved the member's trophies";
  const int32_t leaderScore = avatarOf(leader->accountId())->getScore();

  ASSERT_TRUE(leader->send(new AskForAllianceRankingListMessage()));
  ReceivedMessage ranking = leader->receiveType(AllianceRankingListMessage::kMessageType);
  ASSERT_TRUE(ranking);
  const auto* rows = as<AllianceRankingListMessage>(ranking)->getRankingList();
  ASSERT_EQ(rows->size(), 1);
  EXPECT_EQ(rows->get(0)->getScore(), leaderScore + defended) << "in the ranking";
  ReceivedMessage data = allianceData(*leader, alliance);
  ASSERT_TRUE(data);
  const AllianceFullEntry* full = as<AllianceDataMessage>(data)->getAllianceFullEntry();
  EXPECT_EQ(full->getHeader()->getScore(), leaderScore + defended) << "in the alliance's data";
  const auto* members = full->getMembers();
  for (int32_t i = 0; i < members->size(); ++i) {
    if (members->get(i)->getAvatarId()->getLowerInt() == memberId) {
      EXPECT_EQ(members->get(i)->getScore(), defended) << "the member's row";
    }
  }
}

// The answer to a join request is new at the first login that brings it and no longer at the
// next one (as a battle report is): the game log's badge counts what the player has not been
// shown, not the same answer at every login.
TEST_F(AllianceTest, AJoinAnswerIsNewAtTheFirstLoginThatBringsItOnly) {
  startServer();
  std::unique_ptr<ScriptedClient> leader = player(false, 0, 40000);
  std::unique_ptr<ScriptedClient> other = player(false, 0);
  const int64_t alliance = createAlliance(*leader, "Ravens", Alliance::kTypeInviteOnly);
  ASSERT_GT(alliance, 0);
  auto* request = new RequestJoinAllianceMessage();
  request->setAllianceId(new LogicLong(0, static_cast<int32_t>(alliance)));
  request->setMessage(new String("Let me in"));
  ASSERT_TRUE(other->send(request));
  ASSERT_TRUE(other->receiveType(AllianceJoinRequestOkMessage::kMessageType));
  const int64_t otherId = other->accountId();
  const std::string token = other->passToken();
  other.reset();  // the answer comes while it is away
  ReceivedMessage pending = streamEntry(*leader, JoinRequestAllianceStreamEntry::kType);
  ASSERT_TRUE(pending);
  auto* refuse = new RespondToAllianceJoinRequestMessage();
  refuse->setStreamEntryId(as<AllianceStreamEntryMessage>(pending)->getStreamEntry()->getId());
  refuse->setAccepted(false);
  ASSERT_TRUE(leader->send(refuse));
  ASSERT_TRUE(streamEntry(*leader, JoinRequestAllianceStreamEntry::kType));

  for (const bool fresh : {true, false}) {
    SCOPED_TRACE(fresh ? "the first login after the answer" : "the login after that");
    std::unique_ptr<ScriptedClient> client = connect();
    ASSERT_TRUE(client->login(otherId, token));
    ASSERT_NE(client->loginStream(), nullptr);
    const auto* entries =
        static_cast<const AvatarStreamMessage*>(client->loginStream())->getStreamEntries();
    ASSERT_NE(entries, nullptr);
    int answers = 0;
    for (int32_t i = 0; i < entries->size(); ++i) {
      const AvatarStreamEntry* entry = entries->get(i);
      if (entry->getStreamEntryType() != JoinAllianceResponseAvatarStreamEntry::kType) continue;
      ++answers;
      EXPECT_EQ(entry->isNew(), fresh);
    }
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(playTurn(*client));  // the login's storage batch is written
    client->disconnect();
  }
}

}  // namespace
}  // namespace varko::server::test
