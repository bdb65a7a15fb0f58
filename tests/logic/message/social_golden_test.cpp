// Golden bytes of the alliance, alliance stream, avatar stream and name, social, friend,
// chat and ranking messages: each encodes to its bytes, decodes back through the factory and
// encodes to the same bytes again, and every shorter body is dropped; release of every class.
#include <gtest/gtest.h>

#include "logic/message/alliance_messages.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/ranking_messages.h"
#include "logic/message/social_messages.h"
#include "tests/logic/message/message_test_support.h"
#include "tests/logic/message/social_test_support.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::GoldenCase;
using test::Wire;

using test::id;
using test::kFalse;
using test::kTrue;
using test::listOf;
using test::str;

// --- Alliance --------------------------------------------------------------------------------

AllianceHeaderEntry* oaksHeader() {
  // Builds a new header on each call, so no two messages in the cases below share one record;
  // kOaksHeader is its expected wire form.
  auto* h = new AllianceHeaderEntry();
  h->setAllianceId(id(0, 1));
  h->setName(str("Oaks"));
  h->setBadge(test::badge(test::kOakBadgeId));
  h->setAllianceType(AllianceType::kOpen);
  h->setMemberCount(2);
  h->setScore(1500);
  return h;
}
// A header's wire order: alliance id as its high int and then its low int, name, badge id,
// alliance type (kOpen goes out as 1), member count, score.
const Wire kOaksHeader = Wire().i(0).i(1).s("Oaks").i(test::kOakBadgeId).i(1).i(2).i(1500);

// The member of the documented example: the home id after the score.
AllianceMemberEntry* ann() {
  // Ann sets no extra text, so kAnn carries a null string between her id and her name; kAdmin goes
  // out as 3.
  auto* m = new AllianceMemberEntry();
  m->setAvatarId(id(0, 7));
  m->setName(str("Ann"));
  m->setRole(AllianceRole::kAdmin);
  m->setExpLevel(12);
  m->setScore(480);
  m->setHomeId(id(0, 9));
  return m;
}
const Wire kAnn = Wire().i(0).i(7).null().s("Ann").i(3).i(12).i(480).i(0).i(9);

AllianceMemberEntry* bob() {
  // Bob fills the extra text that Ann leaves empty, so the two members cover both the null and the
  // present string in that slot.
  auto* m = new AllianceMemberEntry();
  m->setAvatarId(id(0, 8));
  m->setExtraText(str("x"));
  m->setName(str("Bob"));
  m->setRole(AllianceRole::kLeader);
  m->setExpLevel(20);
  m->setScore(900);
  m->setHomeId(id(1, 10));
  return m;
}
// kLeader goes out as 2, and the home id (1, 10) shows the high int written before the low one.
const Wire kBob = Wire().i(0).i(8).s("x").s("Bob").i(2).i(20).i(900).i(1).i(10);

// Makes a message of type M and passes the id to the setter given, for the messages whose whole
// body is one id.
template <class M>
M* withId(LogicLong* value, void (M::*set)(LogicLong*)) {
  auto* m = new M();
  (m->*set)(value);
  return m;
}

// Each case pairs a name, a maker that returns a newly filled message, and the body that message
// must encode to; Bytes{} marks a message with no fields at all.
std::vector<GoldenCase> allianceFamily() {
  return {
      {"CreateAlliance",
       [] {
         // Name, description, badge id and then type are written in that order, ending with kOpen
         // as 1.
         auto* m = new CreateAllianceMessage();
         m->setName(str("Oaks"));
         m->setDescription(str("We grow"));
         m->setBadge(test::badge(test::kOakBadgeId));
         m->setAllianceType(AllianceType::kOpen);
         return m;
       },
       Wire().s("Oaks").s("We grow").i(test::kOakBadgeId).i(1)},
      {"AskForAllianceData",
       [] { return withId(id(0, 42), &AskForAllianceDataMessage::setAllianceId); },
       Wire().i(0).i(42)},
      {"AskForJoinableAlliancesList", [] { return new AskForJoinableAlliancesListMessage(); },
       Bytes{}},
      {"JoinAlliance", [] { return withId(id(1, 2), &JoinAllianceMessage::setAllianceId); },
       Wire().i(1).i(2)},
      {"ChangeAllianceMemberRole",
       [] {
         // Member id, then the role as one int: kAdmin is 3 here, as in kAnn.
         auto* m = new ChangeAllianceMemberRoleMessage();
         m->setMemberId(id(0, 7));
         m->setRole(AllianceRole::kAdmin);
         return m;
       },
       Wire().i(0).i(7).i(3)},
      {"KickAllianceMember",
       [] { return withId(id(0, 8), &KickAllianceMemberMessage::setMemberId); },
       Wire().i(0).i(8)},
      {"LeaveAlliance", [] { return new LeaveAllianceMessage(); }, Bytes{}},
      {"ChangeAllianceSettings",
       [] {
         // No description is set, so the body opens with a null string before the badge id;
         // kInviteOnly goes out as 2.
         auto* m = new ChangeAllianceSettingsMessage();
         m->setBadge(test::badge(test::kPineBadgeId));
         m->setAllianceType(AllianceType::kInviteOnly);
         return m;
       },
       Wire().null().i(test::kPineBadgeId).i(2)},
      {"RequestJoinAlliance",
       [] {
         auto* m = new RequestJoinAllianceMessage();
         m->setAllianceId(id(0, 5));
         m->setMessage(str("let me in"));
         return m;
       },
       Wire().i(0).i(5).s("let me in")},
      {"SendAllianceInvitation",
       [] { return withId(id(3, 4), &SendAllianceInvitationMessage::setAvatarId); },
       Wire().i(3).i(4)},
      {"JoinAllianceUsingInvitation",
       [] {
         auto* m = new JoinAllianceUsingInvitationMessage();
         // The stream entry id is a single int, not a two-int id.
         m->setStreamEntryId(77);
         return m;
       },
       Wire().i(77)},
      {"AllianceData",
       [] {
         // The full entry writes the header, the description, then the members as a count (2)
         // followed by each member's form with no type tag in front of it.
         auto* full = new AllianceFullEntry();
         full->setHeader(oaksHeader());
         full->setDescription(str("We grow"));
         full->setMembers(listOf({ann(), bob()}));
         auto* m = new AllianceDataMessage();
         m->setAllianceFullEntry(full);
         return m;
       },
       Wire(kOaksHeader).s("We grow").i(2).raw(kAnn).raw(kBob)},
      {"AllianceDataWithoutMembers",
       [] {
         // With neither a description nor members, the body ends in a null string and the count
         // -1, the form of no list.
         auto* full = new AllianceFullEntry();
         full->setHeader(oaksHeader());
         auto* m = new AllianceDataMessage();
         m->setAllianceFullEntry(full);
         return m;
       },
       Wire(kOaksHeader).null().i(-1)},
      {"AllianceDataWithEmptyMemberList",
       [] {
         auto* full = new AllianceFullEntry();
         full->setHeader(oaksHeader());
         // An empty list, unlike no list, goes out as the count 0, so decode must keep the two
         // apart.
         full->setMembers(new LogicArrayList<AllianceMemberEntry*>());
         auto* m = new AllianceDataMessage();
         m->setAllianceFullEntry(full);
         return m;
       },
       Wire(kOaksHeader).null().i(0)},
      {"AllianceJoinFailed",
       [] {
         auto* m = new AllianceJoinFailedMessage();
         m->setReason(2);
         return m;
       },
       Wire().i(2)},
      {"JoinableAllianceList",
       [] {
         // Pines sets only id, type and member count: its name goes out as null, its badge and its
         // score as 0, and kClosed as 3.
         auto* pines = new AllianceHeaderEntry();
         pines->setAllianceId(id(0, 2));
         pines->setAllianceType(AllianceType::kClosed);
         pines->setMemberCount(50);
         auto* m = new JoinableAllianceListMessage();
         m->setAlliances(listOf({oaksHeader(), pines}));
         return m;
       },
       Wire().i(2).raw(kOaksHeader).i(0).i(2).null().i(0).i(3).i(50).i(0)},
      {"JoinableAllianceListNull", [] { return new JoinableAllianceListMessage(); },
       Wire().i(-1)},
      {"ChangeAllianceMemberRoleOk",
       [] {
         // kMember goes out as 1.
         auto* m = new ChangeAllianceMemberRoleOkMessage();
         m->setMemberId(id(0, 7));
         m->setRole(AllianceRole::kMember);
         return m;
       },
       Wire().i(0).i(7).i(1)},
      {"KickAllianceMemberOk",
       [] { return withId(id(0, 8), &KickAllianceMemberOkMessage::setMemberId); },
       Wire().i(0).i(8)},
      {"AllianceMember",
       [] {
         // The body is the member's own form, with no count or tag in front, so it equals kAnn.
         auto* m = new AllianceMemberMessage();
         m->setMember(ann());
         return m;
       },
       kAnn},
      {"AllianceMemberRemoved",
       [] { return withId(id(0, 8), &AllianceMemberRemovedMessage::setMemberId); },
       Wire().i(0).i(8)},
      {"AllianceJoinRequestOk", [] { return new AllianceJoinRequestOkMessage(); }, Bytes{}},
      {"AllianceJoinRequestFailed",
       [] {
         auto* m = new AllianceJoinRequestFailedMessage();
         // A negative reason is written unchanged, as the int -3.
         m->setReason(-3);
         return m;
       },
       Wire().i(-3)},
      {"AllianceInvitationSendFailed",
       [] {
         auto* m = new AllianceInvitationSendFailedMessage();
         // kAlreadyInAlliance goes out as 4.
         m->setReason(AllianceInvitationSendFailedMessage::kAlreadyInAlliance);
         return m;
       },
       Wire().i(4)},
      {"AllianceInvitationSentOk", [] { return new AllianceInvitationSentOkMessage(); }, Bytes{}},
  };
}

// --- Alliance stream -------------------------------------------------------------------------

void fillBase(StreamEntry* e, int32_t entryId, int32_t sender, const char* name, int32_t level,
              int32_t role, int32_t age) {
  // Fills the fields that every alliance stream entry shares; on the wire they come as entry id,
  // sender id, sender name, level, role and age, followed by one byte for the removed flag.
  e->setId(entryId);
  e->setSenderAvatarId(id(0, sender));
  e->setSenderName(str(name));
  e->setSenderLevel(level);
  e->setSenderRole(role);
  e->setAgeSeconds(age);
}

StreamEntry* chatEntry() {
  auto* e = new ChatStreamEntry();
  fillBase(e, 1, 5, "Ann", 12, 2, 60);
  e->setMessage(str("hello"));
  return e;
}
// The kFalse byte is the removed flag of an entry never marked removed; the chat text follows it.
const Wire kChatEntry = Wire().i(1).i(0).i(5).s("Ann").i(12).i(2).i(60).raw(kFalse).s("hello");

StreamEntry* joinRequestEntry() {
  auto* e = new JoinRequestAllianceStreamEntry();
  fillBase(e, 2, 6, "Cid", 3, 1, 5);
  // Marked removed, so the flag byte after the common fields reads kTrue in kJoinRequestEntry.
  e->markRemoved();
  e->setSecondId(id(0, 99));
  e->setMessage(str("pls"));
  e->setResponderName(str("Ann"));
  // kAccepted goes out as 2.
  e->setState(JoinRequestAllianceStreamEntry::kAccepted);
  return e;
}
// The state after the responder name.
const Wire kJoinRequestEntry =
    Wire().i(2).i(0).i(6).s("Cid").i(3).i(1).i(5).raw(kTrue).i(0).i(99).s("pls").s("Ann").i(2);

StreamEntry* donateEntry() {
  auto* e = new DonateStreamEntry();
  fillBase(e, 3, 5, "Ann", 12, 2, 30);
  // The arguments are castle level, used space and capacity (2, 12, 20), while the wire puts
  // capacity before used space: 2, 20, 12.
  e->setRequestValues(2, 12, 20);
  // The donor id lives on this stack frame and the entry outlives it, so the entry must keep its
  // own copy rather than this pointer.
  const LogicLong donor(0, 6);
  e->addDonation(&donor, test::troop(test::kBruteId));
  e->addDonation(&donor, test::troop(test::kWispId));
  return e;
}
// Castle level, capacity, then the used space; one donor with two units.
const Wire kDonateEntry = Wire().i(3).i(0).i(5).s("Ann").i(12).i(2).i(30).raw(kFalse)
                              .i(2).i(20).i(12)
                              .i(1).i(0).i(6).i(2).i(test::kBruteId).i(test::kWispId);

// Cases for the alliance stream messages and the entries they carry, built from the three entry
// makers above.
std::vector<GoldenCase> streamFamily() {
  return {
      {"AskForAllianceUnitDonations", [] { return new AskForAllianceUnitDonationsMessage(); },
       Bytes{}},
      {"DonateAllianceUnit",
       [] {
         auto* m = new DonateAllianceUnitMessage();
         // The unit id first, then the id of the stream entry the unit goes to.
         m->setUnit(test::troop(test::kSocialGiantId));
         m->setStreamEntryId(31);
         return m;
       },
       Wire().i(test::kSocialGiantId).i(31)},
      {"ChatToAllianceStream",
       [] {
         auto* m = new ChatToAllianceStreamMessage();
         m->setMessage(str("hi all"));
         return m;
       },
       Wire().s("hi all")},
      {"RespondToAllianceJoinRequest",
       [] {
         auto* m = new RespondToAllianceJoinRequestMessage();
         m->setStreamEntryId(12);
         // The accepted flag goes out as one byte after the entry id.
         m->setAccepted(true);
         return m;
       },
       Wire().i(12).raw(kTrue)},
      {"AllianceStream",
       [] {
         auto* m = new AllianceStreamMessage();
         // A list writes its count (3) and then each entry as its type tag followed by its form: 2
         // for chat, 3 for a join request, 1 for a donation.
         m->setStreamEntries(listOf({chatEntry(), joinRequestEntry(), donateEntry()}));
         return m;
       },
       Wire().i(3).i(2).raw(kChatEntry).i(3).raw(kJoinRequestEntry).i(1).raw(kDonateEntry)},
      {"AllianceStreamNull", [] { return new AllianceStreamMessage(); }, Wire().i(-1)},
      {"AllianceStreamEntryDonation",
       [] {
         auto* m = new AllianceStreamEntryMessage();
         // A single entry is its type tag and its form, with no count in front.
         m->setStreamEntry(donateEntry());
         return m;
       },
       Wire().i(1).raw(kDonateEntry)},
      {"AllianceStreamEntryJoinRequest",
       [] {
         auto* m = new AllianceStreamEntryMessage();
         m->setStreamEntry(joinRequestEntry());
         return m;
       },
       Wire().i(3).raw(kJoinRequestEntry)},
      {"AllianceStreamEntryRemoved",
       [] {
         auto* m = new AllianceStreamEntryRemovedMessage();
         // Only the id of the removed entry travels.
         m->setStreamEntryId(9);
         return m;
       },
       Wire().i(9)},
  };
}

// --- Avatar stream and name ------------------------------------------------------------------

void fillBase(AvatarStreamEntry* e, int32_t entryId, int32_t sender, const char* name,
              int32_t level, int32_t age) {
  // The avatar stream's common fields carry no sender role: entry id, sender id, name, level and
  // age, then one byte of flags.
  e->setId(entryId);
  e->setSenderAvatarId(id(0, sender));
  e->setSenderName(str(name));
  e->setSenderLevel(level);
  e->setAgeSeconds(age);
}

AvatarStreamEntry* battleReport() {
  // A fresh entry is new and not removed, which gives the flags byte 2 in kBattleReport.
  auto* e = new BattleReportStreamEntry();
  fillBase(e, 1, 5, "Ann", 12, 100);
  e->setBattleLog(str("{\"loot\":[]}"));
  return e;
}
// Removed false, new true share one byte (bit 1); then the log, then revenge used.
const Wire kBattleReport =
    Wire().i(1).i(0).i(5).s("Ann").i(12).i(100).raw({2}).s("{\"loot\":[]}").raw(kFalse);

AvatarStreamEntry* invitation() {
  auto* e = new AllianceInvitationAvatarStreamEntry();
  fillBase(e, 2, 6, "Bob", 20, 7);
  e->markRemoved();
  e->setNew(false);
  e->setAllianceId(id(0, 1));
  e->setAllianceName(str("Oaks"));
  e->setAllianceBadge(test::badge(test::kOakBadgeId));
  return e;
}
// Removed and not new gives the flags byte 1: removed is the low bit, new the bit worth 2; the
// alliance id, name and badge id follow.
const Wire kInvitationBody =
    Wire().i(2).i(0).i(6).s("Bob").i(20).i(7).raw({1}).i(0).i(1).s("Oaks").i(test::kOakBadgeId);

AvatarStreamEntry* joinResponse(bool accepted) {
  auto* e = new JoinAllianceResponseAvatarStreamEntry();
  // Age 0 and no badge set, so the badge id goes out as 0; the entry stays new and not removed,
  // giving the flags byte 2.
  fillBase(e, 3, 7, "Cid", 3, 0);
  e->setAllianceId(id(0, 2));
  e->setAllianceName(str("Pines"));
  e->setAccepted(accepted);
  return e;
}
// The alliance fields, then whether the request was accepted, in a byte of its own.
Wire joinResponseBody(bool accepted) {
  // Shared by the accepted and the declined case, which differ only in the last byte.
  return Wire().i(3).i(0).i(7).s("Cid").i(3).i(0).raw({2}).i(0).i(2).s("Pines").i(0).raw(
      accepted ? kTrue : kFalse);
}

// Cases for the avatar name messages and the avatar stream, whose entries carry type tags of their
// own.
std::vector<GoldenCase> avatarStreamFamily() {
  return {
      {"ChangeAvatarName",
       [] {
         // The name, then the flag as one byte.
         auto* m = new ChangeAvatarNameMessage();
         m->setName(str("Neo"));
         m->setFlag(true);
         return m;
       },
       Wire().s("Neo").raw(kTrue)},
      {"AskForAvatarStream", [] { return new AskForAvatarStreamMessage(); }, Bytes{}},
      {"RemoveAvatarStreamEntry",
       [] {
         auto* m = new RemoveAvatarStreamEntryMessage();
         m->setStreamEntryId(4);
         return m;
       },
       Wire().i(4)},
      {"AvatarNameChangeFailed",
       [] {
         auto* m = new AvatarNameChangeFailedMessage();
         m->setReason(1);
         return m;
       },
       Wire().i(1)},
      {"AvatarStream",
       [] {
         auto* m = new AvatarStreamMessage();
         // Count 3, then tag 2 for the battle report, 4 for the invitation and 3 for the join
         // answer, each before its form.
         m->setStreamEntries(listOf({battleReport(), invitation(), joinResponse(true)}));
         return m;
       },
       Wire().i(3).i(2).raw(kBattleReport).i(4).raw(kInvitationBody).i(3).raw(
           joinResponseBody(true))},
      {"AvatarStreamEmpty",
       [] {
         auto* m = new AvatarStreamMessage();
         // An empty list set on purpose writes the count 0 rather than -1.
         m->setStreamEntries(new LogicArrayList<AvatarStreamEntry*>());
         return m;
       },
       Wire().i(0)},
      {"AvatarStreamEntry",
       [] {
         auto* m = new AvatarStreamEntryMessage();
         // A single avatar entry is its tag (4 for an invitation) and its form.
         m->setStreamEntry(invitation());
         return m;
       },
       Wire().i(4).raw(kInvitationBody)},
      {"AvatarStreamEntryJoinDeclined",
       [] {
         auto* m = new AvatarStreamEntryMessage();
         m->setStreamEntry(joinResponse(false));
         return m;
       },
       Wire().i(3).raw(joinResponseBody(false))},
      {"AvatarStreamEntryRemoved",
       [] {
         auto* m = new AvatarStreamEntryRemovedMessage();
         m->setStreamEntryId(3);
         return m;
       },
       Wire().i(3)},
  };
}

// --- Social, friends and chat ----------------------------------------------------------------

LogicArrayList<String*>* texts(std::initializer_list<const char*> items) {
  // Builds a list of new strings; an empty initializer list gives an empty list, which writes the
  // count 0, not -1.
  auto* list = new LogicArrayList<String*>();
  for (const char* item : items) list->add(str(item));
  return list;
}

FriendEntry* allianceFriend() {
  // Ann is a friend in an alliance, which adds the alliance block after a kTrue flag.
  auto* f = new FriendEntry();
  f->setAvatarId(id(0, 5));
  f->setHomeId(id(0, 6));
  f->setName(str("Ann"));
  f->setGamecenterId(str("G:1"));
  f->setExpLevel(12);
  f->setScore(480);
  f->setAlliance(id(0, 1), test::badge(test::kOakBadgeId), str("Oaks"), AllianceRole::kLeader);
  return f;
}
// Wire order: avatar id, home id, name, Facebook id (null here), gamecenter id, an int this entry
// leaves at 0, level, score, the flag, then alliance id, badge id, name, and the role with kLeader
// as 2.
const Wire kAllianceFriend = Wire().i(0).i(5).i(0).i(6).s("Ann").null().s("G:1").i(0).i(12)
                                 .i(480).raw(kTrue).i(0).i(1).i(test::kOakBadgeId).s("Oaks").i(2);

FriendEntry* loneFriend() {
  // The lone friend has no name, no gamecenter id and no alliance, so those go out as null strings
  // and a single kFalse.
  auto* f = new FriendEntry();
  f->setAvatarId(id(0, 7));
  f->setHomeId(id(0, 8));
  f->setFacebookId(str("1001"));
  f->setExpLevel(3);
  f->setScore(10);
  return f;
}
// Up to the score, then one false flag.
const Wire kLoneFriend =
    Wire().i(0).i(7).i(0).i(8).null().s("1001").null().i(0).i(3).i(10).raw(kFalse);

GlobalChatLineMessage* chatLine() {
  // Without an alliance the line is kChatLine and a kFalse flag; GlobalChatLineWithAlliance adds
  // to this same message.
  auto* m = new GlobalChatLineMessage();
  m->setMessage(str("hi"));
  m->setName(str("Ann"));
  m->setExpLevel(12);
  m->setAvatarId(id(0, 5));
  m->setHomeId(id(0, 6));
  return m;
}
// Message, sender name, level, avatar id, home id, in that order.
const Wire kChatLine = Wire().s("hi").s("Ann").i(12).i(0).i(5).i(0).i(6);

// Cases for the social, friend and global chat messages.
std::vector<GoldenCase> socialFamily() {
  return {
      {"AskForAddableFriends",
       [] {
         auto* m = new AskForAddableFriendsMessage();
         // Only the first list is set, so the second still goes out as the count -1.
         m->setFirstList(texts({"a", "b"}));
         return m;
       },
       Wire().i(2).s("a").s("b").i(-1)},
      {"AskForPlayingGamecenterFriends",
       [] {
         auto* m = new AskForPlayingGamecenterFriendsMessage();
         m->setFriendIds(texts({"G:1", "G:2"}));
         return m;
       },
       Wire().i(2).s("G:1").s("G:2")},
      {"AskForPlayingFacebookFriendsNull", [] { return new AskForPlayingFacebookFriendsMessage(); },
       Wire().i(-1)},
      {"AskForPlayingFacebookFriendsEmpty",
       [] {
         auto* m = new AskForPlayingFacebookFriendsMessage();
         // An empty list gives the count 0, where the list never set gives -1 in the case above.
         m->setFriendIds(texts({}));
         return m;
       },
       Wire().i(0)},
      // force first, in a byte of its own.
      {"BindFacebookAccount",
       [] {
         auto* m = new BindFacebookAccountMessage();
         m->setForce(true);
         m->setFacebookId(str("12"));
         m->setAccessToken(str("abc"));
         return m;
       },
       Wire().raw(kTrue).s("12").s("abc")},
      {"UnbindFacebookAccount", [] { return new UnbindFacebookAccountMessage(); }, Bytes{}},
      {"BindGamecenterAccount",
       [] {
         // Force is left false, but its byte still leads the body.
         auto* m = new BindGamecenterAccountMessage();
         m->setGamecenterId(str("G:1"));
         return m;
       },
       Wire().raw(kFalse).s("G:1")},
      {"SendGlobalChatLine",
       [] {
         auto* m = new SendGlobalChatLineMessage();
         m->setMessage(str("hey"));
         return m;
       },
       Wire().s("hey")},
      // The list type first, then the friends.
      {"FriendList",
       [] {
         auto* m = new FriendListMessage();
         m->setListType(2);
         m->setFriends(listOf({allianceFriend(), loneFriend()}));
         return m;
       },
       Wire().i(2).i(2).raw(kAllianceFriend).raw(kLoneFriend)},
      {"FriendListNull",
       [] {
         auto* m = new FriendListMessage();
         // No friends set: the list type and then -1.
         m->setListType(1);
         return m;
       },
       Wire().i(1).i(-1)},
      {"AddableFriends",
       [] {
         auto* e = new AddableFriendEntry();
         // Numbers 1, 2, 3 go into slots 0 to 2; the body's order differs from the slot order:
         // number 0, number 1, text 2, number 2, then texts 0 and 1.
         for (int32_t n = 0; n < 3; ++n) e->setNumber(n, n + 1);
         e->setText(0, str("t1"));
         e->setText(1, str("t2"));
         e->setText(2, str("t3"));
         auto* m = new AddableFriendsMessage();
         m->setFriends(listOf({e}));
         return m;
       },
       Wire().i(1).i(1).i(2).s("t3").i(3).s("t1").s("t2")},
      {"FacebookAccountBound", [] { return new FacebookAccountBoundMessage(); }, Wire().i(-1)},
      {"GamecenterAccountBound",
       [] {
         auto* m = new GamecenterAccountBoundMessage();
         // The value is the whole body, one int.
         m->setValue(5);
         return m;
       },
       Wire().i(5)},
      {"FacebookAccountUnbound", [] { return new FacebookAccountUnboundMessage(); }, Bytes{}},
      {"GlobalChatLine", [] { return chatLine(); }, Wire(kChatLine).raw(kFalse)},
      {"GlobalChatLineWithAlliance",
       [] {
         GlobalChatLineMessage* m = chatLine();
         // The alliance block here is id, name and then badge id, the other way round from the
         // friend entry, whose badge comes before the name.
         m->setAllianceId(id(0, 1));
         m->setAllianceName(str("Oaks"));
         m->setAllianceBadge(test::badge(test::kPineBadgeId));
         return m;
       },
       Wire(kChatLine).raw(kTrue).i(0).i(1).s("Oaks").i(test::kPineBadgeId)},
  };
}

// --- Rankings --------------------------------------------------------------------------------

std::vector<GoldenCase> rankingFamily() {
  return {
      {"AskForAllianceRankingList", [] { return new AskForAllianceRankingListMessage(); },
       Bytes{}},
      {"AskForAvatarRankingList", [] { return new AskForAvatarRankingListMessage(); }, Bytes{}},
      {"AllianceRankingList",
       [] {
         // A ranking entry writes id, name, rank, score and badge id; Pines sets no badge, so its
         // last int is 0.
         auto* oaks = new AllianceRankingEntry();
         oaks->setId(id(0, 1));
         oaks->setName(str("Oaks"));
         oaks->setRank(1);
         oaks->setScore(1500);
         oaks->setAllianceBadge(test::badge(test::kOakBadgeId));
         auto* pines = new AllianceRankingEntry();
         pines->setId(id(0, 2));
         pines->setName(str("Pines"));
         pines->setRank(2);
         pines->setScore(1200);
         auto* m = new AllianceRankingListMessage();
         m->setRankingList(listOf({oaks, pines}));
         return m;
       },
       Wire().i(2).i(0).i(1).s("Oaks").i(1).i(1500).i(test::kOakBadgeId).i(0).i(2).s("Pines")
           .i(2).i(1200).i(0)},
      {"AllianceRankingListNull", [] { return new AllianceRankingListMessage(); }, Wire().i(-1)},
      {"AvatarRankingList",
       [] {
         // An avatar ranking entry writes id, name, rank, score, level and home id, then a flag
         // and, behind kTrue, the alliance id, name and badge id.
         auto* ann = new AvatarRankingEntry();
         ann->setId(id(0, 5));
         ann->setName(str("Ann"));
         ann->setRank(1);
         ann->setScore(2000);
         ann->setExpLevel(30);
         ann->setHomeId(id(0, 6));
         ann->setAllianceId(id(0, 1));
         ann->setAllianceName(str("Oaks"));
         auto* bob = new AvatarRankingEntry();
         bob->setId(id(0, 7));
         bob->setName(str("Bob"));
         bob->setRank(2);
         bob->setScore(1900);
         bob->setExpLevel(25);
         bob->setHomeId(id(0, 8));
         // This alliance name has no alliance id behind it, so Bob's record stops at kFalse and
         // the text is never sent.
         bob->setAllianceName(str("dropped without an alliance id"));
         auto* m = new AvatarRankingListMessage();
         m->setRankingList(listOf({ann, bob}));
         return m;
       },
       // An alliance without a badge writes the id 0; no alliance id, no alliance block.
       Wire().i(2).i(0).i(5).s("Ann").i(1).i(2000).i(30).i(0).i(6).raw(kTrue).i(0).i(1)
           .s("Oaks").i(0)
           .i(0).i(7).s("Bob").i(2).i(1900).i(25).i(0).i(8).raw(kFalse)},
  };
}

// Fixture from the social test support, run once for each GoldenCase in the five families
// instantiated at the end of the file.
class SocialGoldenTest : public test::SocialDataTest,
                         public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(SocialGoldenTest, EncodesToTheGoldenBytesAndDecodesBack) {
  test::checkGoldenCase(GetParam());
}

TEST_P(SocialGoldenTest, EveryTruncatedBodyFailsToDecode) {
  test::checkTruncatedBodiesFail(GetParam());
}

// Every class, filled and decoded, survives destruct twice and then a delete; a message
// deleted without destruct frees what it holds (AddressSanitizer's leak check watches).
TEST_P(SocialGoldenTest, DestructTwiceThenDeleteAndPlainDeleteAreClean) {
  const GoldenCase& c = GetParam();
  PelagonMessage* made = c.make();
  // The type is read first, so the decode below, which runs after this message is gone, asks for
  // the same class.
  const int32_t type = made->getMessageType();
  // Encoding gives the message a byte stream, so destruct has a stream to release as well as
  // fields; the null check below shows that it did.
  made->encode();
  made->destruct();
  // The second destruct must find every field already released and do nothing.
  made->destruct();
  EXPECT_EQ(made->getByteStream(), nullptr);
  delete made;
  // A second message, never encoded, is deleted without destruct, leaving its fields to the
  // destructor alone.
  delete c.make();
  // The decoded message holds what decode allocated rather than what the maker set, so its
  // destruct is exercised too.
  test::MessagePtr decoded = test::decodeAs(type, c.body, c.version);
  ASSERT_TRUE(decoded);
  decoded->destruct();
}

// Each family becomes an instantiation of its own, and goldenCaseName gives each case its test
// name.
INSTANTIATE_TEST_SUITE_P(Alliance, SocialGoldenTest, ::testing::ValuesIn(allianceFamily()),
                         test::goldenCaseName);
INSTANTIATE_TEST_SUITE_P(AllianceStream, SocialGoldenTest, ::testing::ValuesIn(streamFamily()),
                         test::goldenCaseName);
INSTANTIATE_TEST_SUITE_P(AvatarStream, SocialGoldenTest,
                         ::testing::ValuesIn(avatarStreamFamily()), test::goldenCaseName);
INSTANTIATE_TEST_SUITE_P(Social, SocialGoldenTest, ::testing::ValuesIn(socialFamily()),
                         test::goldenCaseName);
INSTANTIATE_TEST_SUITE_P(Ranking, SocialGoldenTest, ::testing::ValuesIn(rankingFamily()),
                         test::goldenCaseName);

}  // namespace
}  // namespace ostrel
