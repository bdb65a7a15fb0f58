// The alliance stream's donation rules, the particulars of the records and entries (copies,
// takes, updates, flags), and hostile bodies of the alliance, stream, social and ranking
// messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/utf8_text.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/ranking_messages.h"
#include "logic/message/social_messages.h"
#include "tests/logic/message/message_test_support.h"
#include "tests/logic/message/social_test_support.h"
#include "tests/support/thread_state.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::MessagePtr;
using test::Wire;

// --- Donation rules --------------------------------------------------------------------------

class DonationRuleTest : public test::SocialDataTest {};

// MAX_TROOP_DONATION_COUNT is 5 in the test data; the requester is (0, 1).
TEST_F(DonationRuleTest, WhoMayDonateWhat) {
  // The donor's low id, the unit given, and how many times it is given.
  struct Donation {
    int32_t donor;
    int32_t unit;
    int32_t times;
  };
  // One row of the table: the castle's state, the donations made so far, who asks with which unit,
  // and the expected used capacity and answers.
  struct Case {
    const char* name;
    int32_t capacity, usedAtRequest;
    std::vector<Donation> donations;
    int32_t donor;  // who asks
    int32_t unit;   // what they would give
    bool offline;
    int32_t usedCapacity;
    bool canDonate, canDonateUnit;
  } cases[] = {
      // Capacity 20, 12 used, two units of 3 given: 18 used, 2 left.
      {"unit of space 2 fits the space left",
       20,
       12,
       {{2, test::kBruteId, 2}},
       3,
       test::kWispId,
       false,
       18,
       true,
       true},
      {"unit of space 3 does not",
       20,
       12,
       {{2, test::kBruteId, 2}},
       3,
       test::kBruteId,
       false,
       18,
       true,
       false},
      {"full castle refuses everyone",
       20,
       14,
       {{2, test::kBruteId, 2}},
       3,
       test::kWispId,
       false,
       20,
       false,
       false},
      {"full castle refuses offline too", 20, 20, {}, 3, test::kWispId, true, 20, false, false},
      {"donor at the donation limit",
       100,
       0,
       {{2, test::kWispId, 5}},
       2,
       test::kWispId,
       false,
       10,
       false,
       false},
      {"donor one below the limit",
       100,
       0,
       {{2, test::kWispId, 4}},
       2,
       test::kWispId,
       false,
       8,
       true,
       true},
      {"other donors do not count against the limit",
       100,
       0,
       {{2, test::kWispId, 5}},
       3,
       test::kWispId,
       false,
       10,
       true,
       true},
      {"own request online", 20, 0, {}, 1, test::kWispId, false, 0, false, false},
      {"own request offline may donate, not a unit",
       20,
       0,
       {},
       1,
       test::kWispId,
       true,
       0,
       true,
       false},
      {"exactly the space left", 20, 15, {}, 3, test::kSocialGiantId, false, 15, true, true},
  };
  // Each case builds its own entry, so no donation carries over from one case to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DonateStreamEntry entry;
    // The sender (0, 1) is the requester that the own-request cases ask as.
    entry.setSenderAvatarId(new LogicLong(0, 1));
    // Castle level 3, then the used space at request and the capacity.
    entry.setRequestValues(3, c.usedAtRequest, c.capacity);
    for (const Donation& d : c.donations) {
      // One id for each donor row; addDonation is called with its address as many times as the row
      // says.
      const LogicLong donor(0, d.donor);
      for (int32_t n = 0; n < d.times; ++n) entry.addDonation(&donor, test::troop(d.unit));
    }
    const LogicLong asking(0, c.donor);
    // Used capacity is the space at request plus the space of every unit given: 12 + 2 × 3 = 18 in
    // the first case, 0 + 5 × 2 = 10 at the limit.
    EXPECT_EQ(entry.getUsedCapacity(), c.usedCapacity);
    // canDonate turns false on a full castle, for a donor at the donation limit, and for the
    // requester asking online; offline, the requester passes.
    EXPECT_EQ(entry.canDonate(&asking, c.offline), c.canDonate);
    // canDonateUnit takes no offline flag and also needs the unit to fit: a Brute of 3 in 2 spare
    // fails, a giant of 5 in exactly 5 passes, and the requester fails both online and offline.
    EXPECT_EQ(entry.canDonateUnit(&asking, test::troop(c.unit)), c.canDonateUnit);
    // Releases the sender id and the donations before the next case.
    entry.destruct();
  }
}

TEST_F(DonationRuleTest, DonationsAreKeptPerDonorAndCounted) {
  // Level 2, nothing used, capacity 30.
  DonateStreamEntry entry;
  entry.setRequestValues(2, 0, 30);
  auto* donor = new LogicLong(0, 6);
  entry.addDonation(donor, test::troop(test::kBruteId));
  entry.addDonation(donor, test::troop(test::kBruteId));
  entry.addDonation(donor, test::troop(test::kWispId));
  delete donor;  // the entry copied the id
  const LogicLong same(0, 6);
  const LogicLong other(0, 7);
  // Three additions from one donor gather in one container, not three.
  ASSERT_EQ(entry.getDonations().size(), 1);
  EXPECT_EQ(*entry.getDonations().get(0)->getDonorAvatarId(), same);
  EXPECT_EQ(entry.getDonationCount(&same), 3);
  EXPECT_EQ(entry.getDonatedUnitCount(&same, test::troop(test::kBruteId)), 2);
  EXPECT_EQ(entry.getDonatedUnitCount(&same, test::troop(test::kSocialGiantId)), 0);
  // Two units of 3 and one of 2 give 8.
  EXPECT_EQ(entry.getDonatedHousingSpace(&same), 8);
  EXPECT_EQ(entry.getDonationCount(&other), 0);
  // A null id counts 0 rather than matching any donor.
  EXPECT_EQ(entry.getDonationCount(nullptr), 0);
  EXPECT_FALSE(entry.getDonations().get(0)->isFull());

  // A null unit adds nothing, but a new donor still gets an empty container.
  entry.addDonation(&other, nullptr);
  EXPECT_EQ(entry.getDonations().size(), 2);
  EXPECT_EQ(entry.getDonationCount(&other), 0);
  entry.destruct();
  // destruct empties the donation list.
  EXPECT_EQ(entry.getDonations().size(), 0);
}

// The donor's unit of the row named goes, not whichever unit came last.
TEST_F(DonationRuleTest, RemoveDonationTakesBackTheUnitOfThatRow) {
  DonateStreamEntry entry;
  entry.setRequestValues(2, 0, 30);
  const LogicLong donor(0, 6);
  // The donor gives Brute, Wisp, Brute, Wisp, in that order.
  entry.addDonation(&donor, test::troop(test::kBruteId));
  entry.addDonation(&donor, test::troop(test::kWispId));
  entry.addDonation(&donor, test::troop(test::kBruteId));
  entry.addDonation(&donor, test::troop(test::kWispId));

  entry.removeDonation(&donor, test::troop(test::kBruteId));
  // Of Brute, Wisp, Brute, Wisp the later Brute is taken, leaving Brute, Wisp, Wisp: the other
  // units keep their order.
  const auto& units = entry.getDonations().get(0)->getUnits();
  ASSERT_EQ(units.size(), 3);
  EXPECT_EQ(units.get(0), test::troop(test::kBruteId));
  EXPECT_EQ(units.get(1), test::troop(test::kWispId));
  EXPECT_EQ(units.get(2), test::troop(test::kWispId));

  entry.removeDonation(&donor, test::troop(test::kSocialGiantId));  // none given: nothing changes
  // A null unit, and below a donor who gave nothing, leave the containers as they were, as the
  // count 3 shows.
  entry.removeDonation(&donor, nullptr);
  const LogicLong stranger(0, 9);
  entry.removeDonation(&stranger, test::troop(test::kWispId));
  EXPECT_EQ(entry.getDonationCount(&donor), 3);
  EXPECT_EQ(donor, LogicLong(0, 6));  // the caller's id stays with the caller
  entry.destruct();
}

// Capacity before used space on the wire: swapping them would change every check.
TEST_F(DonationRuleTest, DecodeReadsCapacityBeforeUsedSpaceAndReplacesTheDonations) {
  // Common fields (id 7, sender (0, 1), name, level 5, role 1, age 0, removed byte 0), then castle
  // level 3, capacity 25, used 10, and one donor (0, 6) with one giant.
  const Bytes body =
      Wire().i(7).i(0).i(1).s("Req").i(5).i(1).i(0).raw({0}).i(3).i(25).i(10).i(1).i(0).i(6).i(1).i(
          test::kSocialGiantId);
  DonateStreamEntry entry;
  const LogicLong old(0, 40);
  // A donation made before decode, which decode must replace rather than add to.
  entry.addDonation(&old, test::troop(test::kWispId));
  ByteStream stream;
  stream.setByteArray(new uint8_t[body.size()], static_cast<int32_t>(body.size()));
  // The body is copied into the stream's buffer, so the reads below see it.
  std::copy(body.begin(), body.end(), stream.getByteArray());
  entry.decode(stream);
  ASSERT_FALSE(stream.hasReadError());
  EXPECT_EQ(entry.getCastleLevel(), 3);
  EXPECT_EQ(entry.getCastleCapacity(), 25);
  EXPECT_EQ(entry.getUsedSpaceAtRequest(), 10);
  // 10 used at request plus the giant's 5 gives 15.
  EXPECT_EQ(entry.getUsedCapacity(), 15);
  ASSERT_EQ(entry.getDonations().size(), 1);
  // The old donor is gone: the one container is the decoded donor's.
  EXPECT_EQ(entry.getDonationCount(&old), 0);
  const LogicLong donor(0, 6);
  EXPECT_EQ(entry.getDonatedHousingSpace(&donor), 5);
  entry.destruct();
}

// --- Records and entries ---------------------------------------------------------------------

class SocialRecordTest : public test::SocialDataTest {};

TEST_F(SocialRecordTest, CanBeManagedByFollowsTheRoles) {
  struct Case {
    int32_t actor, member;
    bool manages;
  } cases[] = {
      {2, 1, true}, {2, 3, true}, {2, 2, false}, {3, 1, true}, {3, 3, false},
      {3, 2, false}, {1, 1, false}, {0, 1, false}, {1, 3, false},
  };
  // Role numbers as on the wire: a leader (2) manages members (1) and admins (3) but not another
  // leader; an admin manages members only; members and role 0 manage nobody.
  for (const Case& c : cases) {
    AllianceMemberEntry member;
    member.setRole(c.member);
    EXPECT_EQ(member.canBeManagedBy(c.actor), c.manages) << c.actor << " on " << c.member;
  }
}

TEST_F(SocialRecordTest, CloneIsADeepCopyThatOutlivesTheSource) {
  auto* source = new AllianceFullEntry();
  auto* header = new AllianceHeaderEntry();
  header->setAllianceId(new LogicLong(0, 1));
  header->setName(new String("Oaks"));
  header->setBadge(test::badge(test::kOakBadgeId));
  source->setHeader(header);
  source->setDescription(new String("We grow"));
  auto* members = new LogicArrayList<AllianceMemberEntry*>();
  // Three members with distinct ids, homes, names and scores, so each copied field can be checked
  // by its index.
  for (int32_t n = 0; n < 3; ++n) {
    auto* m = new AllianceMemberEntry();
    m->setAvatarId(new LogicLong(0, 10 + n));
    m->setHomeId(new LogicLong(0, 20 + n));
    m->setName(new String(String::format("m%d", n)));
    m->setScore(100 * n);
    members->add(m);
  }
  source->setMembers(members);

  // The copy is taken before the source is torn down and goes through RecordRelease when the test
  // ends.
  std::unique_ptr<AllianceFullEntry, RecordRelease<AllianceFullEntry>> copy(source->clone());
  // Kept only for its address, to show the copy holds members of its own; it is never read after
  // the delete.
  const AllianceMemberEntry* firstSource = source->getMembers()->get(0);
  // With the source released and deleted, any field the copy shared with it would now be freed
  // memory, which the reads below would touch.
  source->destruct();
  delete source;

  ASSERT_EQ(copy->getMembers()->size(), 3);
  for (int32_t n = 0; n < 3; ++n) {
    const AllianceMemberEntry* m = copy->getMembers()->get(n);
    EXPECT_NE(m, firstSource);
    EXPECT_EQ(*m->getAvatarId(), LogicLong(0, 10 + n));
    EXPECT_EQ(*m->getHomeId(), LogicLong(0, 20 + n));
    EXPECT_EQ(m->getScore(), 100 * n);
  }
  EXPECT_EQ(*copy->getDescription(), String("We grow"));
  EXPECT_EQ(copy->getHeader()->getBadge(), test::badge(test::kOakBadgeId));
}

// An entry that names the chat type but whose form is not a chat line's: the common fields
// alone (trailing < 0), or with a null message and `trailing` more ints after them.
class MisnamedChatEntry : public StreamEntry {
 public:
  // Keeps trailing for encode; decode and destruct do not use it.
  explicit MisnamedChatEntry(int32_t trailing) : m_trailing(trailing) {}
  void encode(ChecksumEncoder& encoder) const override {
    // fields() is one description of the common fields, walked here by a writer, in decode by a
    // reader and in destruct by a releaser.
    FieldWriter writer(encoder);
    // fields() is not const while encode is, hence the cast.
    const_cast<MisnamedChatEntry*>(this)->fields(writer);
    if (m_trailing < 0) return;
    encoder.writeString(nullptr);
    for (int32_t i = 0; i < m_trailing; ++i) encoder.writeInt(0);
  }
  // Reads the common fields only, whatever trailing was.
  void decode(ByteStream& stream) override {
    FieldReader reader(stream);
    fields(reader);
  }
  // Claims the chat type, 2, so the factory reads this form as a chat line.
  int32_t getStreamEntryType() const override { return ChatStreamEntry::kType; }
  // Releases the sender id and name that the test sets.
  void destruct() override {
    FieldReleaser releaser;
    fields(releaser);
  }

 private:
  int32_t m_trailing;
};

// A stream entry of each kind copies through its form into a deep copy of its own; one whose
// form does not read back (a text longer than any reader takes) gives no copy, with a warning.
TEST_F(SocialRecordTest, StreamEntriesCopyThroughTheirFormOrNotAtAll) {
  using EntryPtr = std::unique_ptr<StreamEntry, RecordRelease<StreamEntry>>;
  // Encodes an entry and returns the bytes written, up to the stream's offset, as the entry's
  // form.
  auto formOf = [](const StreamEntry& entry) {
    ByteStream stream;
    entry.encode(stream);
    const uint8_t* bytes = stream.getByteArray();
    return std::vector<uint8_t>(bytes, bytes + stream.getOffset());
  };
  // Fills the common fields with new objects, which the entry then holds.
  auto withSender = [](StreamEntry* entry) {
    entry->setId(7);
    entry->setSenderAvatarId(new LogicLong(0, 3));
    entry->setSenderName(new String("Ada"));
    entry->setSenderLevel(4);
    entry->setSenderRole(2);
    entry->setAgeSeconds(90);
    return entry;
  };
  auto* chat = new ChatStreamEntry();
  chat->setMessage(new String("hello"));
  auto* join = new JoinRequestAllianceStreamEntry();
  join->setSecondId(new LogicLong(0, 9));
  join->setMessage(new String("let me in"));
  join->setResponderName(new String("Bo"));
  join->setState(JoinRequestAllianceStreamEntry::kAccepted);
  auto* donate = new DonateStreamEntry();
  donate->setRequestValues(2, 5, 20);
  const LogicLong donor(0, 11);
  donate->addDonation(&donor, test::troop(test::kWispId));
  donate->addDonation(&donor, test::troop(test::kBruteId));
  // Each kind in turn: a chat line, an accepted join request, and a donation with two units.
  for (StreamEntry* made : {static_cast<StreamEntry*>(chat), static_cast<StreamEntry*>(join),
                            static_cast<StreamEntry*>(donate)}) {
    EntryPtr source(withSender(made));
    SCOPED_TRACE(source->getStreamEntryType());
    const std::vector<uint8_t> form = formOf(*source);
    // The copy is made from the source's encoded form.
    EntryPtr copy(StreamEntryFactory::copyStreamEntry(*source));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), source.get());
    EXPECT_EQ(copy->getStreamEntryType(), source->getStreamEntryType());
    // The copy's sender name is a String of its own, not the source's pointer.
    EXPECT_NE(copy->getSenderName(), source->getSenderName()) << "a text of its own";
    // The source is released before the copy is encoded, so the copy's form cannot rest on
    // anything the source held.
    source.reset();
    EXPECT_EQ(formOf(*copy), form);
  }
  // None of the three copies warns.
  EXPECT_EQ(takeWarnings(), std::vector<std::string>{});

  // A form that stops short of what its type reads, and one with bytes after it.
  for (const int32_t trailing : {-1, 1}) {
    SCOPED_TRACE(trailing);
    MisnamedChatEntry misnamed(trailing);
    withSender(&misnamed);
    // Either way no copy is made, and the last warning names the type.
    EXPECT_EQ(StreamEntryFactory::copyStreamEntry(misnamed), nullptr);
    const std::vector<std::string> warnings = takeWarnings();
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back(), "Stream entry of type 2 does not read back from its own form");
    // Releases the fields withSender set, since this entry lives on the stack.
    misnamed.destruct();
  }
}

TEST_F(SocialRecordTest, TakenBodiesBelongToTheCaller) {
  // Count 1, tag 2 for chat, entry id 4, sender (0, 5), then name, level, role, age, the removed
  // byte and the text.
  MessagePtr stream = test::decodeAs(
      AllianceStreamMessage::kMessageType,
      Wire().i(1).i(2).i(4).i(0).i(5).s("Ann").i(12).i(2).i(60).raw({0}).s("hello"));
  ASSERT_TRUE(stream);
  // The taken list now belongs to entries, which releases it at scope end.
  OwnedRecordList<StreamEntry> entries(test::as<AllianceStreamMessage>(stream)->takeStreamEntries());
  // Once taken, the message holds no list, so a second take gives null.
  EXPECT_EQ(test::as<AllianceStreamMessage>(stream)->takeStreamEntries(), nullptr);
  stream.reset();  // releases nothing of the taken list
  ASSERT_EQ(entries->size(), 1);
  const auto* chat = dynamic_cast<const ChatStreamEntry*>(entries->get(0));
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(*chat->getMessage(), String("hello"));
  EXPECT_EQ(chat->getId(), 4);

  // A count of 0 decodes to an empty list.
  MessagePtr ranking = test::decodeAs(AvatarRankingListMessage::kMessageType, Wire().i(0));
  ASSERT_TRUE(ranking);
  OwnedRecordList<AvatarRankingEntry> list(
      test::as<AvatarRankingListMessage>(ranking)->removeRankingList());
  ASSERT_NE(list, nullptr);  // count 0: an empty list, not none
  EXPECT_EQ(list->size(), 0);

  // List type 1, then -1 for no list, so there is nothing to remove.
  MessagePtr friends = test::decodeAs(FriendListMessage::kMessageType, Wire().i(1).i(-1));
  ASSERT_TRUE(friends);
  EXPECT_EQ(test::as<FriendListMessage>(friends)->getListType(), 1);
  EXPECT_EQ(test::as<FriendListMessage>(friends)->removeFriends(), nullptr);
}

TEST_F(SocialRecordTest, AvatarStreamEntriesStartNewAndUpdateOnlyRevenge) {
  BattleReportStreamEntry kept;
  AllianceInvitationAvatarStreamEntry invitation;
  JoinAllianceResponseAvatarStreamEntry response;
  // Each of the three kinds starts new and not removed.
  for (const AvatarStreamEntry* e : {static_cast<AvatarStreamEntry*>(&kept),
                                     static_cast<AvatarStreamEntry*>(&invitation),
                                     static_cast<AvatarStreamEntry*>(&response)}) {
    EXPECT_TRUE(e->isNew());
    EXPECT_FALSE(e->isRemoved());
  }
  BattleReportStreamEntry newer;
  newer.setRevengeUsed(true);
  newer.setBattleLog(new String("other"));
  // Updating from an entry of another kind leaves revenge as it was.
  kept.updateFrom(invitation);
  EXPECT_FALSE(kept.isRevengeUsed());
  // From another battle report only the revenge flag is taken; the battle log is not.
  kept.updateFrom(newer);
  EXPECT_TRUE(kept.isRevengeUsed());
  EXPECT_EQ(kept.getBattleLog(), nullptr);
  kept.setNew(false);
  kept.markRemoved();
  // destruct puts the flags back to their starting values: new again and revenge unused.
  kept.destruct();
  EXPECT_TRUE(kept.isNew());
  EXPECT_FALSE(kept.isRevengeUsed());
  newer.destruct();
}

// A join answer is the invitation's form and then whether the request was accepted (a byte of
// its own after the badge); the answer's form without that byte is no longer read.
TEST_F(SocialRecordTest, JoinResponseReadsItsAcceptedFlagAfterTheInvitationForm) {
  // The invitation's form: common fields with the flags byte 2, alliance id (0, 2), "Pines" and
  // the Pine badge id.
  const Bytes form =
      Wire().i(3).i(0).i(7).s("Cid").i(3).i(0).raw({2}).i(0).i(2).s("Pines").i(test::kPineBadgeId);
  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted);
    // Tag 3 reads the same form and then the accepted byte.
    MessagePtr response = test::decodeAs(AvatarStreamEntryMessage::kMessageType,
                                         Wire().i(3).raw(form).raw(accepted ? test::kTrue : test::kFalse));
    ASSERT_TRUE(response);
    const auto* answer = dynamic_cast<const JoinAllianceResponseAvatarStreamEntry*>(
        test::as<AvatarStreamEntryMessage>(response)->getStreamEntry());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->isAccepted(), accepted);
    EXPECT_EQ(answer->getAllianceBadge(), test::badge(test::kPineBadgeId));
  }
  // The same bytes under tag 4 read as an invitation, which takes nothing after the badge.
  MessagePtr invitation =
      test::decodeAs(AvatarStreamEntryMessage::kMessageType, Wire().i(4).raw(form));
  ASSERT_TRUE(invitation);
  EXPECT_NE(dynamic_cast<const AllianceInvitationAvatarStreamEntry*>(
                test::as<AvatarStreamEntryMessage>(invitation)->getStreamEntry()),
            nullptr);
  // Clears the warnings so the failing decode below starts from none.
  takeWarnings();
  // Under tag 3 the form lacks the accepted byte, so the message is dropped.
  EXPECT_FALSE(test::decodeAs(AvatarStreamEntryMessage::kMessageType, Wire().i(3).raw(form)));
  // Its warnings are cleared rather than checked.
  takeWarnings();
}

// A badge of 0, of no row, or of another table reads as no badge; a null id goes out as 0, 0.
TEST_F(SocialRecordTest, ForeignBadgesReadAsNoneAndMissingIdsAsZero) {
  // Badge ids: 0, a troop's id from another table, two values that name no row, and -1.
  for (int32_t id : {0, test::kBruteId, 13000099, 99000000, -1}) {
    MessagePtr m = test::decodeAs(AllianceRankingListMessage::kMessageType,
                                  Wire().i(1).i(0).i(1).s("A").i(1).i(2).i(id));
    ASSERT_TRUE(m) << id;
    EXPECT_EQ(test::as<AllianceRankingListMessage>(m)->getRankingList()->get(0)->getAllianceBadge(),
              nullptr)
        << id;
  }
  takeWarnings();
  JoinAllianceMessage join;
  // No id was set, so encode writes two zero ints and warns once.
  EXPECT_EQ(test::encodeBody(join), Bytes(Wire().i(0).i(0)));
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"JoinAllianceMessage without an id: written as 0, 0"});
  join.destruct();
}

// An alliance block travels only behind a present alliance id.
TEST_F(SocialRecordTest, AllianceBlocksNeedTheAllianceId) {
  GlobalChatLineMessage line;
  // The line gets an alliance name and badge but no alliance id, and no sender name or level.
  line.setMessage(new String("hi"));
  line.setAvatarId(new LogicLong(0, 5));
  line.setHomeId(new LogicLong(0, 6));
  line.setAllianceName(new String("Oaks"));
  line.setAllianceBadge(test::badge(test::kOakBadgeId));
  const Bytes body = test::encodeBody(line);
  // A null sender name, level 0, the two ids, then 0 for no alliance: the name and badge set above
  // are not written.
  EXPECT_EQ(body, Bytes(Wire().s("hi").null().i(0).i(0).i(5).i(0).i(6).raw({0})));
  MessagePtr received = test::decodeAs(GlobalChatLineMessage::kMessageType, body);
  ASSERT_TRUE(received);
  auto* chat = test::as<GlobalChatLineMessage>(received);
  EXPECT_EQ(chat->getAllianceId(), nullptr);
  EXPECT_EQ(chat->getAllianceName(), nullptr);
  EXPECT_EQ(chat->getAllianceBadge(), nullptr);
  // removeMessage hands the text to the caller and leaves the message without one.
  std::unique_ptr<String> text(chat->removeMessage());
  EXPECT_EQ(*text, String("hi"));
  EXPECT_EQ(chat->getMessage(), nullptr);
  line.destruct();

  // List type 1, one friend whose int after the gamecenter id is 9 and whose alliance flag is 0.
  MessagePtr friends = test::decodeAs(
      FriendListMessage::kMessageType,
      Wire().i(1).i(1).i(0).i(7).i(0).i(8).null().s("1001").null().i(9).i(3).i(10).raw({0}));
  ASSERT_TRUE(friends);
  const FriendEntry* lone = test::as<FriendListMessage>(friends)->getFriends()->get(0);
  EXPECT_EQ(lone->getAllianceId(), nullptr);
  EXPECT_EQ(lone->getAllianceName(), nullptr);
  EXPECT_EQ(lone->getAllianceBadge(), nullptr);
  EXPECT_EQ(lone->getAllianceRole(), 0);
  EXPECT_EQ(lone->getUnnamedValue(), 9);
  EXPECT_EQ(*lone->getFacebookId(), String("1001"));

  // A record read again over one that held an alliance keeps nothing of it.
  FriendEntry reused;
  // The record holds a full alliance before it reads the lone friend's body.
  reused.setAlliance(new LogicLong(0, 4), test::badge(test::kOakBadgeId), new String("Oaks"), 2);
  const Bytes loneBody =
      Wire().i(0).i(7).i(0).i(8).null().s("1001").null().i(9).i(3).i(10).raw({0});
  ByteStream in;
  auto* copy = new uint8_t[loneBody.size()];
  std::copy(loneBody.begin(), loneBody.end(), copy);
  in.setByteArray(copy, static_cast<int32_t>(loneBody.size()));
  // Decoding over the filled record must clear the alliance fields, not keep them from before.
  reused.decode(in);
  ASSERT_FALSE(in.hasReadError());
  EXPECT_EQ(reused.getAllianceId(), nullptr);
  EXPECT_EQ(reused.getAllianceName(), nullptr);
  EXPECT_EQ(reused.getAllianceBadge(), nullptr);
  EXPECT_EQ(reused.getAllianceRole(), 0);
  reused.destruct();
}

TEST_F(SocialRecordTest, TextListsAboveTenThousandReadAsNone) {
  // 10,001: no list, and the texts are not read.
  MessagePtr over = test::decodeAs(AskForPlayingFacebookFriendsMessage::kMessageType,
                                   Wire().i(10001).s("x"));
  // The list reads as none and the "x" after the count is not read, yet the message still decodes.
  ASSERT_TRUE(over);
  EXPECT_EQ(test::as<AskForPlayingFacebookFriendsMessage>(over)->getFriendIds(), nullptr);
  // 0x7fffffff is past the bound as well, so it reads as none though no texts follow.
  MessagePtr huge = test::decodeAs(AskForPlayingGamecenterFriendsMessage::kMessageType,
                                   Wire().i(0x7fffffff));
  ASSERT_TRUE(huge);
  // 10,000 texts are read.
  Wire many = Wire().i(10000);
  // 10,000 empty strings, exactly at the bound.
  for (int32_t n = 0; n < 10000; ++n) many.s("");
  MessagePtr limit = test::decodeAs(AskForPlayingFacebookFriendsMessage::kMessageType, many);
  ASSERT_TRUE(limit);
  EXPECT_EQ(test::as<AskForPlayingFacebookFriendsMessage>(limit)->getFriendIds()->size(), 10000);
}

// --- Hostile bodies --------------------------------------------------------------------------

class SocialMalformedTest : public test::SocialDataTest {};

// A record-list count below -1 is no list, as -1 is, in the alliance, stream and ranking
// lists; the donations of a request and a donor's units read as none. The friend and text
// lists, sized from the count, still drop the message (below).
TEST_F(SocialMalformedTest, NegativeRecordCountsAreNoList) {
  // A donation entry's common fields, then level 2, capacity 20 and used 12, just before the donor
  // count.
  const Wire donateBase = Wire().i(3).i(0).i(5).s("Ann").i(12).i(2).i(30).raw({0}).i(2).i(20)
                              .i(12);
  // Both counts are below -1, so each list must read as none.
  for (int32_t count : {-7, INT32_MIN}) {
    SCOPED_TRACE(count);
    takeWarnings();
    // A stream whose body is the count alone.
    MessagePtr stream = test::decodeAs(AllianceStreamMessage::kMessageType, Wire().i(count));
    ASSERT_TRUE(stream);
    EXPECT_EQ(test::as<AllianceStreamMessage>(stream)->takeStreamEntries(), nullptr);
    MessagePtr avatar = test::decodeAs(AvatarStreamMessage::kMessageType, Wire().i(count));
    ASSERT_TRUE(avatar);
    EXPECT_EQ(test::as<AvatarStreamMessage>(avatar)->takeStreamEntries(), nullptr);
    MessagePtr joinable =
        test::decodeAs(JoinableAllianceListMessage::kMessageType, Wire().i(count));
    ASSERT_TRUE(joinable);
    EXPECT_EQ(test::as<JoinableAllianceListMessage>(joinable)->getAlliances(), nullptr);
    // Header (0, 1), "Oaks", badge 0, type 1, member count 2, score 3, a null description, then
    // the member list count.
    MessagePtr alliance =
        test::decodeAs(AllianceDataMessage::kMessageType,
                       Wire().i(0).i(1).s("Oaks").i(0).i(1).i(2).i(3).null().i(count));
    ASSERT_TRUE(alliance);
    const AllianceFullEntry* entry = test::as<AllianceDataMessage>(alliance)->getAllianceFullEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getMembers(), nullptr);
    MessagePtr ranking = test::decodeAs(AllianceRankingListMessage::kMessageType, Wire().i(count));
    ASSERT_TRUE(ranking);
    EXPECT_EQ(test::as<AllianceRankingListMessage>(ranking)->getRankingList(), nullptr);

    MessagePtr noDonations = test::decodeAs(AllianceStreamEntryMessage::kMessageType,
                                            Wire().i(1).raw(donateBase).i(count));
    ASSERT_TRUE(noDonations);
    // Tag 1 is a donation, so the entry can be cast to DonateStreamEntry.
    auto donationsOf = [](const MessagePtr& m) -> const LogicArrayList<DonationContainer*>& {
      return static_cast<const DonateStreamEntry*>(
                 test::as<AllianceStreamEntryMessage>(m)->getStreamEntry())
          ->getDonations();
    };
    EXPECT_EQ(donationsOf(noDonations).size(), 0);
    // One donor (0, 6) whose unit count is the bad one.
    MessagePtr noUnits = test::decodeAs(AllianceStreamEntryMessage::kMessageType,
                                        Wire().i(1).raw(donateBase).i(1).i(0).i(6).i(count));
    ASSERT_TRUE(noUnits);
    ASSERT_EQ(donationsOf(noUnits).size(), 1);
    EXPECT_EQ(donationsOf(noUnits).get(0)->getUnits().size(), 0);
    // No list here is not an error, so nothing is warned.
    EXPECT_EQ(takeWarnings(), std::vector<std::string>{});
  }
}

TEST_F(SocialMalformedTest, BadCountsUnknownEntriesAndUnitsDropTheMessage) {
  // Chat common fields with entry id 1; each case adds its own tag before it and text after it.
  const Wire chatBase = Wire().i(1).i(0).i(5).s("Ann").i(12).i(2).i(60).raw({0});
  const Wire donateBase = Wire().i(3).i(0).i(5).s("Ann").i(12).i(2).i(30).raw({0}).i(2).i(20)
                              .i(12);
  // Avatar common fields with the flags byte 2.
  const Wire avatarBase = Wire().i(1).i(0).i(5).s("Ann").i(12).i(100).raw({2});
  struct Case {
    const char* name;
    int32_t type;
    Bytes body;
    const char* warning;  // the first warning, before the drop
  } cases[] = {
      {"stream count 0x7fffffff", AllianceStreamMessage::kMessageType,
       Wire().i(0x7fffffff).i(2).raw(chatBase).s("x"), nullptr},
      {"stream entry of unknown type", AllianceStreamMessage::kMessageType,
       Wire().i(1).i(9).raw(chatBase).s("x"), "Unknown stream entry type 9"},
      {"unknown type after a good entry", AllianceStreamMessage::kMessageType,
       Wire().i(2).i(2).raw(chatBase).s("x").i(0).raw(chatBase).s("y"),
       "Unknown stream entry type 0"},
      {"single stream entry of unknown type", AllianceStreamEntryMessage::kMessageType,
       Wire().i(4).raw(chatBase), "Unknown stream entry type 4"},
      {"donation count 0x7fffffff", AllianceStreamEntryMessage::kMessageType,
       Wire().i(1).raw(donateBase).i(0x7fffffff), nullptr},
      {"donated unit that is no troop", AllianceStreamEntryMessage::kMessageType,
       Wire().i(1).raw(donateBase).i(1).i(0).i(6).i(1).i(test::kOakBadgeId),
       "DonationContainer::decode() character data is NULL"},
      {"donated unit of no row", AllianceStreamEntryMessage::kMessageType,
       Wire().i(1).raw(donateBase).i(1).i(0).i(6).i(1).i(0),
       "DonationContainer::decode() character data is NULL"},
      {"avatar stream count 0x7fffffff", AvatarStreamMessage::kMessageType,
       Wire().i(0x7fffffff).i(2).raw(avatarBase), nullptr},
      {"avatar entry of type 1", AvatarStreamMessage::kMessageType,
       Wire().i(1).i(1).raw(avatarBase).null().raw({0}), "Unknown avatar stream entry type 1"},
      {"single avatar entry of type 5", AvatarStreamEntryMessage::kMessageType,
       Wire().i(5).raw(avatarBase), "Unknown avatar stream entry type 5"},
      {"joinable list count 0x7fffffff", JoinableAllianceListMessage::kMessageType,
       Wire().i(0x7fffffff), nullptr},
      {"member count 0x7fffffff", AllianceDataMessage::kMessageType,
       Wire().i(0).i(1).s("Oaks").i(0).i(1).i(2).i(3).null().i(0x7fffffff), nullptr},
      {"friend count -7", FriendListMessage::kMessageType, Wire().i(1).i(-7), nullptr},
      {"friend count 0x7fffffff", FriendListMessage::kMessageType, Wire().i(2).i(0x7fffffff),
       nullptr},
      {"addable friend count -7", AddableFriendsMessage::kMessageType, Wire().i(-7), nullptr},
      {"text list count -7", AskForPlayingFacebookFriendsMessage::kMessageType, Wire().i(-7),
       nullptr},
      {"text list longer than the body", AskForAddableFriendsMessage::kMessageType,
       Wire().i(3).s("a"), nullptr},
      {"alliance ranking count 0x7fffffff", AllianceRankingListMessage::kMessageType,
       Wire().i(0x7fffffff).i(0).i(1), nullptr},
      {"avatar ranking count 0x7fffffff", AvatarRankingListMessage::kMessageType,
       Wire().i(0x7fffffff), nullptr},
      {"chat line name length -7", GlobalChatLineMessage::kMessageType, Wire().s("hi").i(-7),
       nullptr},
      {"chat line alliance block cut", GlobalChatLineMessage::kMessageType,
       Wire().s("hi").s("A").i(1).i(0).i(5).i(0).i(6).raw({1}).i(0), nullptr},
  };
  // Every body must drop the message; the last warning names the type and the body's length.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    takeWarnings();
    EXPECT_FALSE(test::decodeAs(c.type, c.body));
    const std::vector<std::string> warnings = takeWarnings();
    // Even a case with no first warning named must warn at least once.
    ASSERT_FALSE(warnings.empty());
    // A null warning leaves the first warning unchecked.
    if (c.warning != nullptr) {
      EXPECT_EQ(warnings.front(), c.warning);
    }
    EXPECT_EQ(warnings.back(), "Malformed body of message type " + std::to_string(c.type) +
                                   " (" + std::to_string(c.body.size()) + " bytes) dropped");
  }
}

// A chat line read from a peer is the line as a whole read and made well-formed would be, cut
// to its bound (128 characters, 4 bytes a character); only the bytes the cut can keep are
// looked at. A line of 250,000 continuation bytes (each read as U+FFFD) was made well-formed
// whole before it was cut: tens of times the work of reading a line of plain text as long, on
// the worker of every player beside the one who sent it.
TEST(SocialTextBoundTest, ALineFarPastItsBoundIsCutLookingOnlyAtWhatTheCutKeeps) {
  // One character of four bytes.
  const std::string four = "\xF0\x9F\x99\x82";  // a character of 4 bytes
  std::string fours;
  // 127 of them, 508 bytes, one character short of the 128 a line keeps.
  for (int i = 0; i < 127; ++i) fours += four;
  struct Case {
    const char* what;
    std::string line;
  };
  const Case cases[] = {
      {"within the bound", "We hold the ford."},
      {"continuation bytes far past it", std::string(250000, '\x80')},
      {"plain text far past it", std::string(250000, 'a')},
      {"127 characters of 4 bytes and a fourth", fours + four + "tail"},
      {"127 characters of 4 bytes and one cut short", fours + "\xF0\x9F\x99" + "zz"},
      {"characters of 3 bytes across the bytes looked at", [] {
         // 400 characters of 3 bytes, 1,200 bytes in all, more than 128 characters of the cut
         // keep.
         std::string euros;
         for (int i = 0; i < 400; ++i) euros += "\xE2\x82\xAC";
         return euros;
       }()},
      {"a NUL within the bound", "abc" + std::string(1, '\0') + std::string(1000, 'd')},
      {"a NUL past the bytes looked at", std::string(600, 'e') + std::string(1, '\0') + "f"},
  };
  // Each line is sent as one string and read back as a chat to the alliance stream.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessagePtr message = test::decodeAs(ChatToAllianceStreamMessage::kMessageType, Wire().s(c.line));
    ASSERT_TRUE(message);
    const String* text = test::as<ChatToAllianceStreamMessage>(message)->getMessage();
    ASSERT_NE(text, nullptr);
    // The line up to a NUL, made well-formed whole, then cut.
    const std::string line = c.line.substr(0, c.line.find('\0'));
    // Up to 3 bytes for each byte, since each bad byte can become the 3-byte U+FFFD.
    const std::string whole = boundedUtf8(line, line.size(), line.size() * 3);
    // Then the bound: kLineText.maxChars characters of at most 4 bytes each.
    const std::string want = boundedUtf8(whole, kLineText.maxChars, kLineText.maxChars * 4);
    // The received text must hold exactly those bytes.
    EXPECT_EQ(std::string(text->c_str(), static_cast<size_t>(text->getByteLength())), want);
    // Its length in characters must match as well.
    EXPECT_EQ(static_cast<size_t>(text->length()), utf8Characters(want));
  }
  // The continuation bytes cost what plain text as long does (the body's copy, the bytes
  // looked at): the fastest of a few reads of each, in the thread's CPU time.
  const Bytes broken = Wire().s(std::string(250000, '\x80'));
  const Bytes plain = Wire().s(std::string(250000, 'a'));
  // Start high, so the first read sets each minimum.
  double brokenSeconds = 1e9;
  double plainSeconds = 1e9;
  // 15 rounds, alternating the two bodies so any slowdown falls on both.
  for (int i = 0; i < 15; ++i) {
    for (const auto& [body, fastest] :
         {std::pair<const Bytes*, double*>{&broken, &brokenSeconds}, {&plain, &plainSeconds}}) {
      // The CPU time of this thread only, so other threads do not count.
      const double start = test_support::threadCpuSeconds();
      MessagePtr message = test::decodeAs(ChatToAllianceStreamMessage::kMessageType, *body);
      *fastest = std::min(*fastest, test_support::threadCpuSeconds() - start);
      ASSERT_TRUE(message);
    }
  }
  ::testing::Test::RecordProperty("continuation_bytes_us", std::to_string(brokenSeconds * 1e6));
  ::testing::Test::RecordProperty("plain_text_us", std::to_string(plainSeconds * 1e6));
  // The continuation bytes may cost at most 4 times plain text of the same length.
  EXPECT_LT(brokenSeconds, 4 * plainSeconds)
      << brokenSeconds * 1e6 << " us against " << plainSeconds * 1e6 << " us";
}

// Without data tables, references read as none; donations then cannot be decoded.
class SocialWithoutTablesTest : public test::WarningLogTest {};

TEST_F(SocialWithoutTablesTest, ReferencesReadAsNoneAndDonationsAreDropped) {
  test::ScopedFatalThrow fatal;
  // Precondition: no data tables are loaded in this fixture.
  ASSERT_FALSE(LogicDataTables::isInitialized());
  // The badge id 13000000 cannot be looked up without tables and reads as none.
  MessagePtr ranking = test::decodeAs(AllianceRankingListMessage::kMessageType,
                                      Wire().i(1).i(0).i(1).s("A").i(1).i(2).i(13000000));
  ASSERT_TRUE(ranking);
  EXPECT_EQ(test::as<AllianceRankingListMessage>(ranking)->getRankingList()->get(0)
                ->getAllianceBadge(),
            nullptr);
  // The donated unit 4000000 cannot be found without tables, so the whole message is dropped.
  EXPECT_FALSE(test::decodeAs(
      AllianceStreamEntryMessage::kMessageType,
      Wire().i(1).i(3).i(0).i(5).s("Ann").i(12).i(2).i(30).raw({0}).i(2).i(20).i(12).i(1).i(0)
          .i(6).i(1).i(4000000)));
}

}  // namespace
}  // namespace ostrel
