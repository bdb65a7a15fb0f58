// The alliance record the game server stores: its bytes written out by hand (a format number,
// the alliance's fields, its members, then its stream with each entry's type and creation
// time), read back into the same alliance, and refused whole when the format, a count or an
// entry type is wrong or the record is cut short.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/message/alliance_stream.h"
#include "server/alliances.h"
#include "tests/logic/message/message_test_support.h"

namespace varko::server {
namespace {

using ostrel::ChatStreamEntry;
using ostrel::LogicLong;
using ostrel::String;
using ostrel::test::Wire;

constexpr int64_t kWideAccount = (int64_t{3} << 32) | 9;  // both halves of the long in use

std::unique_ptr<Alliance> sampleAlliance() {
  auto alliance = std::make_unique<Alliance>();
  alliance->id = 7;
  alliance->name = "Oaks";
  alliance->description = "Tall";
  alliance->badge = 13000001;
  alliance->type = Alliance::kTypeInviteOnly;
  alliance->nextEntryId = 4;
  alliance->members.push_back(AllianceMember{5, Alliance::kRoleLeader, "Ann", 9, 120});
  alliance->members.push_back(AllianceMember{kWideAccount, Alliance::kRoleMember, "Bo", 1, 0});
  StreamEntryPtr chat(new ChatStreamEntry());
  chat->setId(3);
  chat->setSenderAvatarId(new LogicLong(0, 5));
  chat->setSenderName(new String("Ann"));
  chat->setSenderLevel(9);
  chat->setSenderRole(Alliance::kRoleLeader);
  static_cast<ChatStreamEntry&>(*chat).setMessage(new String("hi"));
  alliance->stream.push_back(AllianceStreamItem{std::move(chat), 1700000000});
  return alliance;
}

// The record's bytes up to the stream's count.
Wire recordHead() {
  return Wire()
      .i(1)  // the format
      .s("Oaks")
      .s("Tall")
      .i(13000001)
      .i(Alliance::kTypeInviteOnly)
      .i(4)
      .i(2)  // members
      .i(0).i(5).i(Alliance::kRoleLeader).s("Ann").i(9).i(120)
      .i(3).i(9).i(Alliance::kRoleMember).s("Bo").i(1).i(0);
}

Bytes sampleBytes() {
  return recordHead()
      .i(1)  // stream entries
      .i(ChatStreamEntry::kType)
      .i(0).i(1700000000)  // created at
      .i(3).i(0).i(5).s("Ann").i(9).i(Alliance::kRoleLeader).i(0).raw({0}).s("hi");
}

std::unique_ptr<Alliance> decoded(const Bytes& bytes) {
  AllianceRecord record;
  record.id = 7;
  record.version = 12;
  record.record = bytes;
  return Alliance::decode(record);
}

TEST(AllianceRecordTest, TheRecordIsItsFieldsMembersAndStreamInOrder) {
  EXPECT_EQ(sampleAlliance()->encode(), sampleBytes());

  std::unique_ptr<Alliance> alliance = decoded(sampleBytes());
  ASSERT_NE(alliance, nullptr);
  EXPECT_EQ(alliance->id, 7);
  EXPECT_EQ(alliance->version, 12);
  EXPECT_EQ(alliance->name, "Oaks");
  EXPECT_EQ(alliance->description, "Tall");
  EXPECT_EQ(alliance->badge, 13000001);
  EXPECT_EQ(alliance->type, Alliance::kTypeInviteOnly);
  EXPECT_EQ(alliance->nextEntryId, 4);
  ASSERT_EQ(alliance->members.size(), 2u);
  EXPECT_EQ(alliance->members[0].account, 5);
  EXPECT_EQ(alliance->members[0].role, Alliance::kRoleLeader);
  EXPECT_EQ(alliance->members[0].name, "Ann");
  EXPECT_EQ(alliance->members[0].expLevel, 9);
  EXPECT_EQ(alliance->members[0].score, 120);
  EXPECT_EQ(alliance->members[1].account, kWideAccount);
  ASSERT_EQ(alliance->stream.size(), 1u);
  EXPECT_EQ(alliance->stream[0].createdAt, 1700000000);
  const auto* chat = dynamic_cast<const ChatStreamEntry*>(alliance->stream[0].entry.get());
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->getId(), 3);
  EXPECT_EQ(std::string(chat->getMessage()->c_str()), "hi");
  EXPECT_EQ(alliance->encode(), sampleBytes());
}

TEST(AllianceRecordTest, ABadRecordIsRefusedWhole) {
  const Bytes good = sampleBytes();
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"another format", Wire().i(2).raw(Bytes(good.begin() + 4, good.end()))},
      {"negative member count", Wire().i(1).s("Oaks").s("Tall").i(0).i(1).i(1).i(-2).i(0)},
      {"member count beyond the bytes", Wire().i(1).s("Oaks").s("Tall").i(0).i(1).i(1).i(500)},
      {"unknown entry type", recordHead().i(1).i(9).i(0).i(0).i(3)},
      {"negative entry count", recordHead().i(-2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decoded(c.bytes), nullptr);
  }
  for (size_t cut = 0; cut < good.size(); ++cut) {
    EXPECT_EQ(decoded(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))),
              nullptr)
        << cut;
  }
}

}  // namespace
}  // namespace varko::server
