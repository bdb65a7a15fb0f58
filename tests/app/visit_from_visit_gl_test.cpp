// A visit's buttons end to end: the built application, headless, against the project's game
// server on loopback with a fresh database, played from three fresh accounts as players would
// (nothing is written into the database): Ann, Bob and Cid play the tutorial at the same time;
// Ann and Bob rebuild their castles and Ann buys gold. Ann makes an alliance by taps and Bob
// joins it by taps. Then Ann, its leader:
//   1. at home opens Ranks, the players' list, Cid's row and visits him;
//   2. in Cid's village tries every button the visit's HUD shows: Friends and Settings open
//      their windows and close them; Ranks opens the rankings, her alliance's row its page, Bob's
//      row his menu, and Visit loads Bob's village (a visit from a visit);
//   3. in Bob's village opens her alliance again, kicks Bob out (the question answered yes),
//      sees the page with one member, edits the description and saves it;
//   4. goes home with the Home button.
// The server's stored alliance is checked after the kick and the save, and what the player saw
// in the game's display list (the visited player's name in the visit panel, the buttons of each
// HUD, the windows, the alliance page's members). The frames are kept for a person to look at
// (VARKO_KEEP_FRAMES=1 keeps the folder; a failing test keeps it and names it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/alliances.h"
#include "tests/app/alliance_steps.h"
#include "tests/app/new_player.h"
#include "tests/app/screen.h"
#include "tests/app/screen_steps.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"

namespace visit_from_visit_test {
namespace {

namespace fs = std::filesystem;

using test_support::ScriptedApp;
using test_support::alliance::membersOf;
using test_support::alliance::storedAlliances;
namespace screen = test_support::screen;
namespace steps = test_support::alliance;

using namespace test_support::new_player;
using namespace test_support::screen_steps;

constexpr const char* kAllianceName = "Oak Guard";
constexpr const char* kDescription = "We hold the ford";
constexpr const char* kMoreDescription = " and the hill";

// The one stored alliance once `done` holds for it (polled for up to a minute); null when there
// is not exactly one or `done` never holds.
std::unique_ptr<varko::server::Alliance> untilAlliance(
    const fs::path& db, const std::function<bool(const varko::server::Alliance&)>& done) {
  for (int i = 0; i < 600; ++i) {
    auto alliances = storedAlliances(db);
    if (alliances.size() == 1 && done(*alliances[0])) return std::move(alliances[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return nullptr;
}

// The labels of the HUD's buttons seen, sorted.
std::vector<std::string> hudButtons(const screen::DisplayTree& tree) {
  std::vector<std::string> out;
  for (const screen::DisplayNode* node : tree.seen([&](const screen::DisplayNode& n) {
         if (!n.text || n.name != "label") return false;
         for (int i = n.parent; i >= 0; i = tree.nodes()[static_cast<size_t>(i)].parent) {
           if (tree.nodes()[static_cast<size_t>(i)].cls == "HUDButton") return true;
         }
         return false;
       })) {
    out.push_back(*node->text);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The buttons of a visit's HUD (the visibility table of the HUD: Home, Friends, Ranks, Settings;
// no Attack!, Shop or Log).
const std::vector<std::string> kVisitButtons = {"Friends", "Home", "Ranks", "Settings"};

// A visited village as the player sees it once it has loaded: the owner's name in the visit
// panel, the name of the alliance over the castle ("" for a castle in ruins), the visit's HUD,
// no loading screen over it.
void expectVisitOf(const screen::DisplayTree& visit, const std::string& owner,
                   const std::string& castleAlliance) {
  ASSERT_TRUE(visit.ok()) << visit.error();
  EXPECT_EQ(visit.textIn("player_name", "name"), owner) << visit.seenTexts();
  EXPECT_EQ(visit.textIn("clan_keep_lvl1", "alliance_name"), castleAlliance) << visit.seenTexts();
  EXPECT_EQ(hudButtons(visit), kVisitButtons) << visit.seenTexts();
  EXPECT_EQ(visit.seenExport("loading_screen"), nullptr) << "a loading screen over the village";
}

// Whether a window of the class `window` is seen.
bool seenWindow(const screen::DisplayTree& tree, const std::string& window) {
  return !tree.seen([&](const screen::DisplayNode& n) { return n.cls == window; }).empty();
}

// The close button of the window of the class `window`, seen.
const screen::DisplayNode* closeButtonOf(const screen::DisplayTree& tree,
                                         const std::string& window) {
  const auto windows = tree.seen([&](const screen::DisplayNode& n) { return n.cls == window; });
  if (windows.empty()) return nullptr;
  for (const screen::DisplayNode* button :
       tree.seen([](const screen::DisplayNode& n) { return n.name == "close_button"; })) {
    if (tree.isUnder(*button, *windows.front())) return button;
  }
  return nullptr;
}

// In a visit: the HUD's button `label` opens a window of the class `window`, whose close button
// closes it.
void opensAndCloses(ScriptedApp& app, const std::string& label, const std::string& window) {
  const screen::DisplayTree before = look(app, "before_" + label);
  ASSERT_TRUE(before.ok()) << before.error();
  ASSERT_TRUE(tapOn(app, before, before.seenText(label), label));
  const screen::DisplayTree open =
      lookUntil(app, label + "_open",
                [&](const screen::DisplayTree& t) { return closeButtonOf(t, window) != nullptr; });
  ASSERT_TRUE(open.ok()) << open.error();
  ASSERT_TRUE(seenWindow(open, window)) << label << " opened no " << window << "\n"
                                        << open.seenTexts();
  ASSERT_TRUE(tapOn(app, open, closeButtonOf(open, window), window + "'s close button"));
  app.wait(40);
  const screen::DisplayTree closed = look(app, label + "_closed");
  ASSERT_TRUE(closed.ok()) << closed.error();
  EXPECT_FALSE(seenWindow(closed, window)) << window << " still open\n" << closed.seenTexts();
  EXPECT_EQ(hudButtons(closed), kVisitButtons) << closed.seenTexts();
}

class VisitSession : public ServerSession {};

TEST_F(VisitSession, FromAVisitTheAllianceIsManagedAnotherVisitLoadsAndEveryButtonWorks) {
  // The runs of account `who` + 1 in the sandbox playNewAccounts gave it.
  const auto options = [&](const std::string& run, int who) {
    return runOptions(port, dir / run, dir / ("sandbox" + std::to_string(who)));
  };

  // Three fresh players at once: Ann (account 1) with her castle and the gold for an alliance,
  // Bob (2) with his castle (a player without one cannot join), Cid (3) past the tutorial.
  ASSERT_TRUE(playNewAccounts(port, db, dir,
                              {{"Ann", castleAndGold(db, 1)},
                               {"Bob", [&](ScriptedApp& app) { return rebuildCastle(app, db, 2); }},
                               {"Cid", nullptr}}));

  // Ann makes the alliance, Bob joins it, each by taps in the alliance window.
  {
    ScriptedApp ann(options("create", 0));
    ASSERT_TRUE(ann.waitFor("logic state 1 loaded", 120)) << tail(ann.log());
    steps::play(ann, steps::openWindow() + steps::createAlliance(kAllianceName, kDescription));
    ASSERT_TRUE(untilAlliance(db, [](const auto& a) { return membersOf(a) == "1:2 "; }))
        << tail(ann.log());
    EXPECT_TRUE(ann.sync() && ann.quit());
  }
  {
    ScriptedApp bob(options("join", 1));
    ASSERT_TRUE(bob.waitFor("logic state 1 loaded", 120)) << tail(bob.log());
    steps::play(bob, steps::openWindow() + steps::joinFirstJoinable());
    ASSERT_TRUE(untilAlliance(db, [](const auto& a) { return membersOf(a) == "1:2 2:1 "; }))
        << tail(bob.log());
    EXPECT_TRUE(bob.sync() && bob.quit());
  }

  ScriptedApp app(options("visits", 0));
  ASSERT_TRUE(app.waitFor("logic state 1 loaded", 120)) << tail(app.log());
  app.wait(30);

  // 1. Home: Ranks, the players' tab, Cid's row, Visit.
  {
    const screen::DisplayTree menu = playerMenuFromRanks(app, "Cid", "cid_menu");
    ASSERT_TRUE(tapOn(app, menu, menu.seenText("Visit"), "Visit"));
    ASSERT_TRUE(app.waitFor("logic state 4 loaded", 60)) << tail(app.log());
    app.wait(60);
  }

  // 2. Cid's village: his name in the visit panel, the visit's buttons. Friends and Settings
  //    open and close their windows; Ranks leads to Bob, whose village loads.
  { expectVisitOf(look(app, "visit_cid"), "Cid", ""); }
  opensAndCloses(app, "Friends", "FriendMenu");
  opensAndCloses(app, "Settings", "SettingsScreen");
  {
    const screen::DisplayTree page = alliancePageFromRanks(app, "from_cid", kAllianceName);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(page.textIn("alliance_header", "members"), "2/50") << page.seenTexts();
    ASSERT_TRUE(
        tapOn(app, page, textUnder(page, "member_item", "player_name", "Bob"), "Bob's row"));
    const screen::DisplayTree menu = lookUntil(app, "bob_menu", [](const auto& t) {
      return t.textIn("pop_up_player_actions", "player_name") == "Bob";
    });
    ASSERT_EQ(menu.textIn("pop_up_player_actions", "player_name"), "Bob") << menu.seenTexts();
    EXPECT_NE(menu.seenText("Kick out"), nullptr) << menu.seenTexts();
    ASSERT_TRUE(tapOn(app, menu, menu.seenText("Visit"), "Visit"));
    ASSERT_TRUE(app.waitFor("logic state 4 loaded", 60)) << tail(app.log());
    app.wait(60);
  }

  // 3. Bob's village: his name in the visit panel. The alliance's page, Bob's row, Kick out,
  //    yes: the server keeps the alliance without him.
  { expectVisitOf(look(app, "visit_bob"), "Bob", kAllianceName); }
  {
    const screen::DisplayTree page = alliancePageFromRanks(app, "kick", kAllianceName);
    ASSERT_TRUE(page.ok()) << page.error();
    ASSERT_TRUE(
        tapOn(app, page, textUnder(page, "member_item", "player_name", "Bob"), "Bob's row"));
    const screen::DisplayTree menu = lookUntil(
        app, "kick_menu", [](const auto& t) { return t.seenText("Kick out") != nullptr; });
    ASSERT_TRUE(tapOn(app, menu, menu.seenText("Kick out"), "Kick out"));
    const screen::DisplayTree question = lookUntil(
        app, "kick_question", [](const auto& t) { return t.seenText("Kick Bob?") != nullptr; });
    ASSERT_NE(question.seenText("Kick Bob?"), nullptr) << question.seenTexts();
    ASSERT_TRUE(tapOn(app, question, question.seenText("Yes"), "Yes"));
    EXPECT_TRUE(untilAlliance(db, [](const auto& a) { return membersOf(a) == "1:2 "; }))
        << tail(app.log());
    app.wait(40);
  }
  // The page again: one member, Ann; its Edit, the description written on, Save.
  {
    const screen::DisplayTree page = alliancePageFromRanks(app, "after_kick", kAllianceName);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(page.textIn("alliance_header", "members"), "1/50") << page.seenTexts();
    EXPECT_EQ(memberNames(page), std::vector<std::string>{"Ann"}) << page.seenTexts();
    ASSERT_TRUE(tapOn(app, page, page.seenText("Edit"), "Edit"));
    const screen::DisplayTree form = lookUntil(app, "edit", [](const auto& t) {
      return t.seenText(kDescription) != nullptr && t.seenText("Save") != nullptr;
    });
    ASSERT_TRUE(tapOn(app, form, form.seenText(kDescription), "the description"));
    app.wait(10);
    app.type(kMoreDescription);
    app.wait(20);
    const screen::DisplayTree typed = look(app, "edit_typed");
    ASSERT_TRUE(typed.ok()) << typed.error();
    ASSERT_TRUE(tapOn(app, typed, typed.seenText("Save"), "Save"));
    const std::string description = std::string(kDescription) + kMoreDescription;
    EXPECT_TRUE(untilAlliance(db, [&](const auto& a) { return a.description == description; }))
        << "stored: \"" << (storedAlliances(db).empty() ? "" : storedAlliances(db)[0]->description)
        << "\"\n"
        << tail(app.log());
    app.wait(40);
    look(app, "saved");
  }

  // 4. Home: the own village and its HUD again.
  {
    const screen::DisplayTree visit = look(app, "before_home");
    ASSERT_TRUE(visit.ok()) << visit.error();
    ASSERT_TRUE(tapOn(app, visit, visit.seenText("Home"), "Home"));
    ASSERT_TRUE(app.waitFor("logic state 1 loaded", 60)) << tail(app.log());
    app.wait(60);
    const screen::DisplayTree home = look(app, "home_again");
    ASSERT_TRUE(home.ok()) << home.error();
    EXPECT_EQ(home.textIn("ui_top_left", "Name"), "Ann") << home.seenTexts();
    EXPECT_EQ(home.textIn("clan_keep_lvl1", "alliance_name"), kAllianceName) << home.seenTexts();
    const std::vector<std::string> buttons = hudButtons(home);
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), "Attack!"), buttons.end())
        << home.seenTexts();
    EXPECT_EQ(std::find(buttons.begin(), buttons.end(), "Home"), buttons.end()) << home.seenTexts();
    EXPECT_EQ(home.seenExport("loading_screen"), nullptr) << "a loading screen over the home";
  }
  EXPECT_TRUE(app.sync());
  EXPECT_TRUE(app.quit());

  const auto alliances = storedAlliances(db);
  ASSERT_EQ(alliances.size(), 1u);
  EXPECT_EQ(membersOf(*alliances[0]), "1:2 ");
  EXPECT_EQ(alliances[0]->description, std::string(kDescription) + kMoreDescription);
  server->stop();
  const std::string serverLog = ostrel::test::readFile(dir / "server.log");
  EXPECT_EQ(serverLog.find("out of its phase"), std::string::npos) << serverLog;
  EXPECT_EQ(serverLog.find("fatal error"), std::string::npos) << serverLog;
}

}  // namespace
}  // namespace visit_from_visit_test
