// The HUD as the connection's message manager reaches it, over the built "sc/ui.sc": installed
// in the running connection while it lives and taken out when it goes; the server's messages
// then show through it on the HUD: a message by its text id as a warning line, the social
// network's already-bound answer as the modal question 16, an attack report list as the battle
// report box. Once it has gone, the same messages show nothing and the reports are released.
#include "client/flow/hud_services.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <utility>

#include "client/gui/text_box_base.h"
#include "client/hud/hud_print.h"
#include "client/net/message_manager.h"
#include "client/net/server_connection.h"
#include "client/popups/battle_report_box.h"
#include "client/popups/question_popup.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "logic/message/social_messages.h"
#include "tests/client/hud/hud_test_support.h"

namespace ostrel::test {
namespace {

AttackReportListMessage* reportList(std::initializer_list<const char*> names) {
  auto* list = new LogicArrayList<AttackReportEntry*>();
  int32_t minutes = 5;
  for (const char* name : names) {
    auto* report = new AttackReportEntry();
    report->setTime(minutes * 60);
    report->setName(new String(name));
    list->add(report);
    minutes += 5;
  }
  auto* message = new AttackReportListMessage();
  message->setReports(list);
  return message;
}

class GameHudServicesTest : public HudArtTest {
 protected:
  void SetUp() override {
    HudArtTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    loadGame(LogicGameMode::kStateHome);
    ServerConfig config;
    config.offlineMode = true;  // nothing is sent anywhere
    ServerConnection::createInstance(NetServices{}, config);
    connection = ServerConnection::getInstance();
    ASSERT_NE(connection, nullptr);
  }
  void TearDown() override {
    ServerConnection::destroyInstance();
    HudArtTest::TearDown();
  }

  // The running HUD (the instance), over this test's game, entered once.
  HUD& runningHud() {
    auto owned = std::make_unique<TestHudContext>();
    context = owned.get();
    context->game = game.get();
    context->root = root.get();
    HUD* hud = HUD::createInstance(std::move(owned));
    hud->init();
    return *hud;
  }

  // One server message through the connection's message manager.
  void receive(PelagonMessage* message) {
    connection->getMessageManager()->receiveMessage(*message);
    message->destruct();
    delete message;
  }

  ServerConnection* connection = nullptr;
};

TEST_F(GameHudServicesTest, InstalledWhileItLivesAndOnlyTakenOutByItself) {
  HUD& hud = runningHud();
  {
    GameHudServices services(hud);
    EXPECT_EQ(connection->services().hud, &services);
    EXPECT_TRUE(services.isInstalled());
    {
      // A second one (a new game mode's) replaces it; the first going later leaves it in place.
      GameHudServices next(hud);
      EXPECT_FALSE(services.isInstalled());
      EXPECT_TRUE(next.isInstalled());
    }
    EXPECT_EQ(connection->services().hud, nullptr);
  }
  EXPECT_EQ(connection->services().hud, nullptr);
  // Without a connection it installs nowhere and goes quietly.
  ServerConnection::destroyInstance();
  connection = nullptr;
  GameHudServices alone(hud);
  EXPECT_FALSE(alone.isInstalled());

  // Over a HUD that is not the running one (gone, or another game mode's): nothing is shown.
  HUD& other = makeHud();
  GameHudServices stale(other);
  stale.showQuestionPopup(QuestionPopUp::kFacebookBoundToOther);
  stale.showLocalizedMessage("TID_SHUTDOWN_STARTED", true);
  AttackReportListMessage* late = reportList({"Gone"});
  stale.showBattleReports(late->removeReports());  // released, not shown
  late->destruct();
  delete late;
  EXPECT_TRUE(other.getPopups().empty());
  ASSERT_NE(other.getHudPrint(), nullptr);
  EXPECT_TRUE(other.getHudPrint()->getLines().empty());
}

// A HUD made where a gone one was (the same address) is another HUD: the services of the gone
// one show nothing on it.
TEST_F(GameHudServicesTest, ANewHudAtTheAddressOfAGoneOneIsNotTakenForIt) {
  alignas(HUD) unsigned char storage[sizeof(HUD)];
  auto hudAt = [&]() -> HUD& {
    auto owned = std::make_unique<TestHudContext>();
    owned->game = game.get();
    owned->root = root.get();
    HUD* hud = new (storage) HUD(std::move(owned));
    EngineContext::current().lend(hud);  // the running HUD
    hud->init();
    return *hud;
  };
  HUD& gone = hudAt();
  GameHudServices stale(gone);
  gone.~HUD();
  HUD& next = hudAt();
  ASSERT_EQ(&next, &gone);
  ASSERT_EQ(HUD::getInstance(), &next);
  stale.showLocalizedMessage("TID_SHUTDOWN_STARTED", true);
  stale.showQuestionPopup(QuestionPopUp::kFacebookBoundToOther);
  ASSERT_NE(next.getHudPrint(), nullptr);
  EXPECT_TRUE(next.getHudPrint()->getLines().empty());
  EXPECT_TRUE(next.getPopups().empty());
  next.~HUD();
}

TEST_F(GameHudServicesTest, TheServersMessagesShowOnTheHud) {
  HUD& hud = runningHud();
  auto services = std::make_unique<GameHudServices>(hud);
  // A message by its text id: a warning line (the test's texts are their ids).
  receive(new ShutdownStartedMessage());
  ASSERT_NE(hud.getHudPrint(), nullptr);
  ASSERT_EQ(hud.getHudPrint()->getLines().size(), 1u);
  EXPECT_EQ(hud.getHudPrint()->getLines()[0].clip->getTextFieldByName("text")->getText(),
            String("TID_SHUTDOWN_STARTED"));
  EXPECT_EQ(services->getText("TID_GOLD"), String("TID_GOLD"));

  // An attack report list: the battle report box with both reports, in the message's order.
  receive(reportList({"Raider", "Brute"}));
  auto* box = dynamic_cast<BattleReportBox*>(hud.getOpenPopup(TextBoxBase::kTypeBattleReportBox));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isClosing());
  // An empty list opens no second box.
  receive(reportList({}));
  EXPECT_EQ(hud.getPopups().size(), 1u);

  // The social network's account is bound elsewhere: question 16, modal, over the box (which
  // the question's opening closes).
  receive(new FacebookAccountAlreadyBoundMessage());
  auto* question = dynamic_cast<QuestionPopUp*>(hud.getQuestionPopUp());
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->getQuestionType(), QuestionPopUp::kFacebookBoundToOther);
  EXPECT_TRUE(question->isModal());
  EXPECT_TRUE(box->isClosing());
  // The named question through the same service (the social network's manager asks it).
  // A second modal question is not refused by the first.
  services->showQuestionPopupWithName(QuestionPopUp::kBindNewFacebook, String("Bo"));
  auto* named = dynamic_cast<QuestionPopUp*>(hud.getPopups().back());
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->getQuestionType(), QuestionPopUp::kBindNewFacebook);

  // Gone: the HUD shows nothing more, the reports are released with the message.
  services.reset();
  const size_t popups = hud.getPopups().size();
  receive(reportList({"Late"}));
  receive(new ShutdownStartedMessage());
  EXPECT_EQ(hud.getPopups().size(), popups);
  EXPECT_EQ(hud.getHudPrint()->getLines().size(), 1u);
}

// A login after an attack: the briefing ("You have been attacked!") opens, and the server's
// attack reports come a moment later. The report box waits for the briefing to close and then
// opens; a briefing that comes while the report box is read waits for it the same way. Neither
// closes the other, and each opens once.
TEST_F(GameHudServicesTest, TheAttackBriefingAndTheReportBoxAreEachSeenInTurn) {
  struct BriefedContext : TestHudContext {
    bool takeBriefingRequest() override { return std::exchange(briefing, false); }
    bool briefing = false;
  };
  auto owned = std::make_unique<BriefedContext>();
  BriefedContext* briefed = owned.get();
  briefed->game = game.get();
  briefed->root = root.get();
  HUD& hud = *HUD::createInstance(std::move(owned));
  hud.init();
  GameHudServices services(hud);
  const auto settle = [&] {
    for (int32_t i = 0; i < 20; ++i) hud.update(0.05f);
  };
  const auto open = [&](int32_t type) {
    TextBoxBase* popup = hud.getOpenPopup(type);
    return popup != nullptr && !popup->isClosing() ? popup : nullptr;
  };
  for (const bool briefingFirst : {true, false}) {
    SCOPED_TRACE(briefingFirst ? "the briefing first" : "the report box first");
    const int32_t first =
        briefingFirst ? TextBoxBase::kTypeBattleBriefingScreen : TextBoxBase::kTypeBattleReportBox;
    const int32_t second =
        briefingFirst ? TextBoxBase::kTypeBattleReportBox : TextBoxBase::kTypeBattleBriefingScreen;
    const auto bring = [&](int32_t type) {
      if (type == TextBoxBase::kTypeBattleBriefingScreen) {
        briefed->briefing = true;
      } else {
        receive(reportList({"Raider"}));
      }
      settle();
    };
    bring(first);
    ASSERT_NE(open(first), nullptr);
    bring(second);
    EXPECT_NE(open(first), nullptr) << "the first window is replaced";
    EXPECT_EQ(hud.getOpenPopup(second), nullptr);
    hud.showPopup(open(first), false, false);  // its button
    settle();
    EXPECT_EQ(hud.getOpenPopup(first), nullptr);
    TextBoxBase* then = open(second);
    ASSERT_NE(then, nullptr) << "the second window does not open";
    EXPECT_EQ(hud.getPopups().size(), 1u);
    hud.showPopup(then, false, false);
    settle();
    EXPECT_TRUE(hud.getPopups().empty());
  }
}

}  // namespace
}  // namespace ostrel::test
