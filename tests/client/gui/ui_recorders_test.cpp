// The UI test kit's recorders: a queued command keeps its wire form (type id first), a sent
// message its type and encoded body, and the message manager and a command manager are what
// windows send through.
#include "tests/support/ui_recorders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/command/logic_resource_commands.h"
#include "logic/message/avatar_stream.h"

namespace ostrel {
namespace {

std::vector<uint8_t> bigEndian(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)};
}

TEST(UiRecordersTest, CommandsKeepTheirWireFormAndMessagesTheirBody) {
  test::RecordingCommandQueue commands;
  CommandQueue& queue = commands;
  queue.addCommand(new LogicCollectResourcesCommand(0x01020304));
  queue.addCommand(nullptr);
  ASSERT_EQ(commands.entries.size(), 1u);
  EXPECT_EQ(commands.entries[0].type, LogicCollectResourcesCommand::kType);
  const std::vector<uint8_t>& bytes = commands.entries[0].bytes;
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
            bigEndian(LogicCollectResourcesCommand::kType));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8), bigEndian(0x01020304));

  test::RecordingMessageSender messages;
  MessageSender& sender = messages;
  auto* message = new ChangeAvatarNameMessage();
  message->setName(new String("Varko"));
  message->setFlag(true);
  sender.sendMessage(message);
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].type, 10212);
  const std::string body(messages.entries[0].body.begin(), messages.entries[0].body.end());
  EXPECT_NE(body.find("Varko"), std::string::npos);

  // Without a command manager, the game's queue releases what it is given.
  LogicCommandQueue none(nullptr);
  none.addCommand(new LogicCollectResourcesCommand(1));
}

}  // namespace
}  // namespace ostrel
