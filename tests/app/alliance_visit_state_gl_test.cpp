// The player's own alliance and role in a visit, end to end: the built application, headless,
// against the project's game server on loopback with a fresh database, played from three fresh
// accounts as players would (nothing is written into the database). Ann, Bob and Cid play the
// tutorial at the same time and rebuild their castles; Ann and Bob buy gold. Bob founds Pine
// Watch and Cid joins it; Ann founds Oak Guard, which takes members by request only. Then Bob
// visits Cid and, in that one visit (his avatar changes only at his next home):
//   1. hands the lead of Pine Watch to Cid: the page lists him as an elder and offers Leave but
//      no Edit, and Cid's menu offers no leader's button;
//   2. leaves Pine Watch: the page lists Cid alone and offers Join, no Leave;
//   3. asks to join Oak Guard, and Ann (at home in her own application) accepts in her stream:
//      the page lists Bob and offers Leave, no Join;
//   4. goes home, where his castle shows Oak Guard.
// Each time the page's buttons are checked against its list (the display dump), and the
// server's stored alliances after each step. The frames are kept for a person to look at
// (VARKO_KEEP_FRAMES=1 keeps the folder; a failing test keeps it and names it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/alliances.h"
#include "tests/app/alliance_steps.h"
#include "tests/app/new_player.h"
#include "tests/app/screen.h"
#include "tests/app/screen_steps.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"

namespace alliance_visit_state_test {
namespace {

namespace fs = std::filesystem;

using test_support::ScriptedApp;
using test_support::alliance::membersOf;
using test_support::alliance::storedAlliances;
namespace screen = test_support::screen;
namespace steps = test_support::alliance;

using namespace test_support::new_player;
using namespace test_support::screen_steps;

constexpr const char* kPine = "Pine Watch";
constexpr const char* kOak = "Oak Guard";

// The stored alliance named `name` once `done` holds for its members ("account:role ", in
// joining order), polled for up to a minute; its members then, or what they were last.
// The page's member names, sorted (the page sorts them by score).
std::vector<std::string> sortedMembers(const screen::DisplayTree& page) {
  std::vector<std::string> names = memberNames(page);
  std::sort(names.begin(), names.end());
  return names;
}

std::string untilMembers(const fs::path& db, const std::string& name,
                         const std::function<bool(const std::string&)>& done) {
  std::string members = "<none>";
  for (int i = 0; i < 600; ++i) {
    for (const auto& alliance : storedAlliances(db)) {
      if (alliance->name == name) members = membersOf(*alliance);
    }
    if (done(members)) return members;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return members;
}

// Closes the open alliance window by its close button.
void closeWindow(ScriptedApp& app, const screen::DisplayTree& tree) {
  const auto windows =
      tree.seen([](const screen::DisplayNode& n) { return n.cls == "AllianceMenu"; });
  ASSERT_FALSE(windows.empty()) << tree.seenTexts();
  for (const screen::DisplayNode* button :
       tree.seen([](const screen::DisplayNode& n) { return n.name == "close_button"; })) {
    if (tree.isUnder(*button, *windows.front())) {
      ASSERT_TRUE(tapOn(app, tree, button, "the window's close button"));
      app.wait(40);
      return;
    }
  }
  ADD_FAILURE() << "no close button on the alliance window\n" << tree.seenTexts();
}

// A member's row on the page, its menu, one of its buttons, the question's Yes.
void answerYesTo(ScriptedApp& app, const std::string& step, const std::string& button,
                 const std::string& question) {
  const screen::DisplayTree asked =
      lookUntil(app, step, [&](const auto& t) { return t.seenText(question) != nullptr; });
  ASSERT_NE(asked.seenText(question), nullptr) << button << "\n" << asked.seenTexts();
  ASSERT_TRUE(tapOn(app, asked, asked.seenText("Yes"), "Yes"));
  app.wait(40);
}

class AllianceVisitState : public ServerSession {};

TEST_F(AllianceVisitState, InOneVisitLeaveBeAcceptedAndHandOverTheLeadThePageMatchesItsList) {
  const auto options = [&](const std::string& run, int who) {
    return runOptions(port, dir / run, dir / ("sandbox" + std::to_string(who)));
  };
  // Ann (account 1) and Bob (2) with castles and gold for an alliance; Cid (3) with a castle.
  ASSERT_TRUE(playNewAccounts(
      port, db, dir,
      {{"Ann", castleAndGold(db, 1)},
       {"Bob", castleAndGold(db, 2)},
       {"Cid", [&](ScriptedApp& app) { return rebuildCastle(app, db, 3); }}}));

  // Bob founds Pine Watch (open), Cid joins it from the joinable list, by taps.
  {
    ScriptedApp bob(options("found_pine", 1));
    ASSERT_TRUE(bob.waitFor("logic state 1 loaded", 120)) << tail(bob.log());
    steps::play(bob, steps::openWindow() + steps::createAlliance(kPine, "We watch the pines"));
    EXPECT_EQ(untilMembers(db, kPine, [](const auto& m) { return m == "2:2 "; }), "2:2 ")
        << tail(bob.log());
    EXPECT_TRUE(bob.sync() && bob.quit());
  }
  {
    ScriptedApp cid(options("join_pine", 2));
    ASSERT_TRUE(cid.waitFor("logic state 1 loaded", 120)) << tail(cid.log());
    steps::play(cid, steps::openWindow() + steps::joinFirstJoinable());
    ASSERT_EQ(untilMembers(db, kPine, [](const auto& m) { return m == "2:2 3:1 "; }),
              "2:2 3:1 ")
        << tail(cid.log());
    EXPECT_TRUE(cid.sync() && cid.quit());
  }
  // Ann founds Oak Guard, set to take members by request ("Invite only") in the form.
  {
    ScriptedApp ann(options("found_oak", 0));
    ASSERT_TRUE(ann.waitFor("logic state 1 loaded", 120)) << tail(ann.log());
    steps::Inputs form = steps::openWindow() + steps::createAlliance(kOak, "We hold the ford");
    const steps::Input create = form.back();
    form.pop_back();
    steps::play(ann, form);
    const screen::DisplayTree filled = lookUntil(ann, "oak_form", [](const auto& t) {
      return t.seenTextNamed("alliance_type") != nullptr;
    });
    const auto next = filled.seen(
        [](const screen::DisplayNode& n) { return n.name == "alliance_type_next"; });
    ASSERT_FALSE(next.empty()) << filled.seenTexts();
    ASSERT_TRUE(tapOn(ann, filled, next.front(), "the type's next button"));
    const screen::DisplayTree gated = lookUntil(ann, "oak_form_invite_only", [](const auto& t) {
      return t.seenText("Invite only") != nullptr;
    });
    ASSERT_NE(gated.seenText("Invite only"), nullptr) << gated.seenTexts();
    steps::play(ann, {create});
    EXPECT_EQ(untilMembers(db, kOak, [](const auto& m) { return m == "1:2 "; }), "1:2 ")
        << tail(ann.log());
    look(ann, "oak_founded");
    EXPECT_TRUE(ann.sync() && ann.quit());
  }

  // Ann at home with her stream panel open, to answer Bob's request when it comes.
  ScriptedApp ann(options("answers", 0));
  ASSERT_TRUE(ann.waitFor("logic state 1 loaded", 120)) << tail(ann.log());
  ann.wait(30);
  ann.send("tap 8,150");  // the stream panel's handle
  ann.wait(60);

  // Bob visits Cid from the players' ranking.
  ScriptedApp bob(options("visit", 1));
  ASSERT_TRUE(bob.waitFor("logic state 1 loaded", 120)) << tail(bob.log());
  bob.wait(30);
  {
    const screen::DisplayTree menu = playerMenuFromRanks(bob, "Cid", "cid_menu");
    ASSERT_TRUE(tapOn(bob, menu, menu.seenText("Visit"), "Visit"));
    ASSERT_TRUE(bob.waitFor("logic state 4 loaded", 60)) << tail(bob.log());
    bob.wait(60);
  }

  // The page as Bob leads it: Leave and Edit.
  {
    const screen::DisplayTree page = alliancePageFromRanks(bob, "pine_led", kPine);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(sortedMembers(page), (std::vector<std::string>{"Bob", "Cid"})) << page.seenTexts();
    EXPECT_EQ(pageButtons(page), (std::vector<std::string>{"Edit", "Leave"})) << page.seenTexts();

    // 1. The lead to Cid: his row, Promote to Leader, yes.
    ASSERT_TRUE(
        tapOn(bob, page, textUnder(page, "member_item", "player_name", "Cid"), "Cid's row"));
    const screen::DisplayTree menu = lookUntil(bob, "cid_member_menu", [](const auto& t) {
      return t.seenText("Promote to Leader") != nullptr;
    });
    ASSERT_TRUE(tapOn(bob, menu, menu.seenText("Promote to Leader"), "Promote to Leader"));
    answerYesTo(bob, "handover_question", "Promote to Leader", "Make Cid leader?");
    EXPECT_EQ(untilMembers(db, kPine, [](const auto& m) { return m == "2:3 3:2 "; }), "2:3 3:2 ")
        << tail(bob.log());
  }
  {
    const screen::DisplayTree page = alliancePageFromRanks(bob, "pine_handed_over", kPine);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(sortedMembers(page), (std::vector<std::string>{"Bob", "Cid"})) << page.seenTexts();
    EXPECT_EQ(pageButtons(page), std::vector<std::string>{"Leave"}) << page.seenTexts();
    // Cid, the leader now: his menu offers a visit and nothing an elder may not do.
    ASSERT_TRUE(
        tapOn(bob, page, textUnder(page, "member_item", "player_name", "Cid"), "Cid's row"));
    const screen::DisplayTree menu = lookUntil(bob, "cid_leader_menu", [](const auto& t) {
      return t.textIn("pop_up_player_actions", "player_name") == "Cid";
    });
    EXPECT_NE(menu.seenText("Visit"), nullptr) << menu.seenTexts();
    EXPECT_EQ(menu.seenText("Kick out"), nullptr) << menu.seenTexts();
    EXPECT_EQ(menu.seenText("Promote to Leader"), nullptr) << menu.seenTexts();

    // 2. Leave (the tap on the window closes the menu too), yes.
    ASSERT_TRUE(tapOn(bob, menu, menu.seenText("Leave"), "Leave"));
    answerYesTo(bob, "leave_question", "Leave", "Leave alliance?");
    EXPECT_EQ(untilMembers(db, kPine, [](const auto& m) { return m == "3:2 "; }), "3:2 ")
        << tail(bob.log());
  }
  {
    const screen::DisplayTree page = alliancePageFromRanks(bob, "pine_left", kPine);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(sortedMembers(page), std::vector<std::string>{"Cid"}) << page.seenTexts();
    EXPECT_EQ(pageButtons(page), std::vector<std::string>{"Join"}) << page.seenTexts();
    closeWindow(bob, page);
  }

  // 3. Oak Guard: Join (by request), Send; Ann accepts in her stream.
  {
    const screen::DisplayTree page = alliancePageFromRanks(bob, "oak_asked", kOak);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(sortedMembers(page), std::vector<std::string>{"Ann"}) << page.seenTexts();
    EXPECT_EQ(pageButtons(page), std::vector<std::string>{"Join"}) << page.seenTexts();
    ASSERT_TRUE(tapOn(bob, page, page.seenText("Join"), "Join"));
    const screen::DisplayTree popup =
        lookUntil(bob, "join_request", [](const auto& t) { return t.seenText("Send") != nullptr; });
    ASSERT_TRUE(tapOn(bob, popup, popup.seenText("Send"), "Send"));
    bob.wait(40);
    look(bob, "join_request_sent");

    const screen::DisplayTree stream = lookUntil(
        ann, "ann_stream_request", [](const auto& t) { return t.seenText("Accept") != nullptr; });
    ASSERT_TRUE(tapOn(ann, stream, stream.seenText("Accept"), "Accept"));
    EXPECT_EQ(untilMembers(db, kOak, [](const auto& m) { return m == "1:2 2:1 "; }), "1:2 2:1 ")
        << tail(ann.log());
    ann.wait(40);
    look(ann, "ann_stream_accepted");
    bob.wait(40);
  }
  {
    const screen::DisplayTree page = alliancePageFromRanks(bob, "oak_accepted", kOak);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(sortedMembers(page), (std::vector<std::string>{"Ann", "Bob"})) << page.seenTexts();
    EXPECT_EQ(pageButtons(page), std::vector<std::string>{"Leave"}) << page.seenTexts();
    closeWindow(bob, page);
  }

  // 4. Home: the castle shows Oak Guard.
  {
    const screen::DisplayTree visit = look(bob, "before_home");
    ASSERT_TRUE(visit.ok()) << visit.error();
    ASSERT_TRUE(tapOn(bob, visit, visit.seenText("Home"), "Home"));
    ASSERT_TRUE(bob.waitFor("logic state 1 loaded", 60)) << tail(bob.log());
    bob.wait(90);
    const screen::DisplayTree home = look(bob, "home_again");
    ASSERT_TRUE(home.ok()) << home.error();
    EXPECT_EQ(home.textIn("clan_keep_lvl1", "alliance_name"), kOak) << home.seenTexts();
  }
  EXPECT_TRUE(bob.sync() && bob.quit());
  EXPECT_TRUE(ann.sync() && ann.quit());

  server->stop();
  const std::string serverLog = ostrel::test::readFile(dir / "server.log");
  EXPECT_EQ(serverLog.find("out of its phase"), std::string::npos) << serverLog;
  EXPECT_EQ(serverLog.find("fatal error"), std::string::npos) << serverLog;
}

}  // namespace
}  // namespace alliance_visit_state_test
