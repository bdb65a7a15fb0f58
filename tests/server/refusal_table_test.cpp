// The refusals the server sends against what the client shows for them: every reason the
// server's sessions refuse with has its row in the shared table (logic/message/refusals.h), the
// client shows each row's text for its answer and reason through its own readers (the message
// manager's and the alliance manager's), and every text is in the project's texts table.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/alliance/alliance_manager.h"
#include "client/gui/game_view.h"
#include "client/net/message_manager.h"
#include "client/net/server_connection.h"
#include "common/platform/host_platform.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/home_messages.h"
#include "logic/message/refusals.h"
#include "server/session_alliance.h"
#include "server/session_battle.h"
#include "tests/client/net/recording_services.h"
#include "tests/server/server_fixture.h"
#include "tests/support/project_texts.h"
#include "tests/support/ui_recorders.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

constexpr int32_t kAttack = AttackHomeFailedMessage::kMessageType;
constexpr int32_t kJoin = AllianceJoinFailedMessage::kMessageType;
constexpr int32_t kRequest = AllianceJoinRequestFailedMessage::kMessageType;
constexpr int32_t kInvitation = AllianceInvitationSendFailedMessage::kMessageType;
constexpr int32_t kServerError = ServerErrorMessage::kMessageType;

// The alliance manager's host: its HUD lines.
class LineHost final : public AllianceManagerHost {
 public:
  bool hasHud() override { return true; }
  AllianceWindowHooks* getOpenAllianceWindow() override { return nullptr; }
  AllianceStreamHooks* getStreamPanel() override { return nullptr; }
  void showMessage(const String& text, bool warning) override {
    lines.push_back(std::string(text.c_str()) + (warning ? " warning" : ""));
  }
  const LogicLong* getOwnAllianceId() override { return nullptr; }
  std::vector<std::string> lines;
};

// What the client shows for the answer and reason (a server error: the text as sent), as lines.
std::vector<std::string> shown(int32_t answer, int32_t reason, const char* serverErrorText) {
  if (answer == kJoin || answer == kRequest) {
    ostrel::test::RecordingMessageSender sent;
    LineHost host;
    AllianceManager manager(&sent, &host);
    if (answer == kJoin) {
      AllianceJoinFailedMessage failed;
      failed.setReason(reason);
      manager.receiveMessage(failed);
    } else {
      AllianceJoinRequestFailedMessage failed;
      failed.setReason(reason);
      manager.receiveMessage(failed);
    }
    return host.lines;
  }
  HostPlatform platform;
  ScopedPlatform scoped(&platform);
  ostrel::test::RecordingServices services;
  ServerConnection connection(services.services(), ServerConfig{});
  std::unique_ptr<PelagonMessage> message;
  if (answer == kAttack) {
    auto* failed = new AttackHomeFailedMessage();
    failed->setReason(reason);
    message.reset(failed);
  } else if (answer == kInvitation) {
    auto* failed = new AllianceInvitationSendFailedMessage();
    failed->setReason(reason);
    message.reset(failed);
  } else {
    auto* error = new ServerErrorMessage();
    error->setText(new String(serverErrorText));
    message.reset(error);
  }
  connection.getMessageManager()->receiveMessage(*message);
  message->destruct();
  return services.takeCalls();
}

bool showsText(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos && line.find("warning") != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(RefusalTable, EveryReasonTheServerSendsShowsItsTextOnTheClient) {
  // The reasons the server's sessions refuse with, by the names their code uses.
  struct Sent {
    int32_t answer;
    int32_t reason;
    const char* serverErrorText;  // a server error's: its text
  };
  const Sent fromServer[] = {
      {kAttack, AttackRefusal::kNoMatch, nullptr},
      {kAttack, AttackRefusal::kBattleStarted, nullptr},
      {kAttack, AttackRefusal::kShutdown, nullptr},
      {kAttack, AttackRefusal::kSourceRefused, nullptr},
      {kAttack, AttackRefusal::kOwnerOnline, nullptr},
      {kAttack, AttackRefusal::kUnderAttack, nullptr},
      {kAttack, AttackRefusal::kShielded, nullptr},
      {kAttack, AttackRefusal::kNewbieProtected, nullptr},
      {kAttack, AttackRefusal::kNoResources, nullptr},
      {kJoin, AllianceJoinRefusal::kRefused, nullptr},
      {kJoin, AllianceJoinRefusal::kFull, nullptr},
      {kJoin, AllianceJoinRefusal::kClosed, nullptr},
      {kJoin, AllianceJoinRefusal::kAlreadyInAlliance, nullptr},
      {kJoin, AllianceJoinRefusal::kGone, nullptr},
      {kJoin, AllianceJoinRefusal::kTryLater, nullptr},
      {kJoin, AllianceJoinRefusal::kNoResources, nullptr},
      {kRequest, AllianceJoinRefusal::kRefused, nullptr},
      {kRequest, AllianceJoinRefusal::kFull, nullptr},
      {kRequest, AllianceJoinRefusal::kClosed, nullptr},
      {kRequest, AllianceJoinRefusal::kAlreadyInAlliance, nullptr},
      {kRequest, AllianceJoinRefusal::kGone, nullptr},
      {kRequest, AllianceJoinRefusal::kTryLater, nullptr},
      {kRequest, AllianceJoinRefusal::kRequestPending, nullptr},
      {kInvitation, InvitationRefusal::kNoCastle, nullptr},
      {kInvitation, InvitationRefusal::kAlreadyInAlliance, nullptr},
      {kInvitation, InvitationRefusal::kAlreadyInvited, nullptr},
      {kServerError, 0, kAllianceNotMemberText},
      {kServerError, 0, kAllianceNotAllowedText},
  };
  ASSERT_NE(loadedProjectContent(), nullptr);  // the data tables a text's placeholder reads
  const std::map<std::string, std::string> texts = test_support::projectTexts();
  ASSERT_FALSE(texts.empty());
  std::set<const RefusalRow*> covered;
  for (const Sent& s : fromServer) {
    SCOPED_TRACE(testing::Message() << s.answer << " reason " << s.reason << " "
                                    << (s.serverErrorText ? s.serverErrorText : ""));
    const RefusalRow* row = nullptr;
    for (const RefusalRow& candidate : refusalRows()) {
      if (candidate.messageType == s.answer && candidate.reason == s.reason &&
          (s.serverErrorText == nullptr || std::string(candidate.textId) == s.serverErrorText)) {
        row = &candidate;
      }
    }
    ASSERT_NE(row, nullptr) << "the shared table has no row for it";
    covered.insert(row);
    EXPECT_EQ(texts.count(row->textId), 1u) << row->textId << " is not in texts.csv";
    // The client shows the row's text (by id, or looked up with its placeholder filled).
    const std::string text = GameView::current().getText(row->textId).c_str();
    const std::vector<std::string> lines = shown(s.answer, s.reason, s.serverErrorText);
    EXPECT_TRUE(showsText(lines, row->textId) || (!text.empty() && showsText(lines, text)))
        << testing::PrintToString(lines);
  }
  // Every row is one the server sends, save those of refusals it leaves to no path yet: none.
  for (const RefusalRow& row : refusalRows()) {
    if (row.messageType == kAttack &&
        (row.reason == AttackRefusal::kSameAlliance || row.reason == AttackRefusal::kLevelGap)) {
      continue;  // reasons of the protocol the server never sends (its matchmaking avoids them)
    }
    EXPECT_EQ(covered.count(&row), 1u) << row.label << " " << row.textId;
  }
  // One row per answer and reason (server errors: one per text).
  std::set<std::pair<int32_t, std::string>> keys;
  for (const RefusalRow& row : refusalRows()) {
    const std::string key = row.messageType == kServerError ? row.textId
                                                            : std::to_string(row.reason);
    EXPECT_TRUE(keys.insert({row.messageType, key}).second) << row.textId;
  }
}

}  // namespace
}  // namespace varko::server::test
