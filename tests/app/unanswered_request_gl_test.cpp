// A request the game server does not answer in time, end to end: the built application,
// headless, against the project's game server on loopback with a fresh database, played from
// two fresh accounts as players would (nothing is written into the database). Ann and Bob play
// the tutorial at the same time. Then the server stops answering (SIGSTOP) just as Ann
//   1. visits Bob from the rankings (Ranks, the players' tab, Bob's row, Visit), and, in a
//      second run,
//   2. looks for a match (Attack!, "Find a match").
// Each time, at the bound of the wait the game gives the connection up and its lost-connection
// popup says that the server did not answer (a headless run answers it at once with its button,
// Reconnect); the server goes on (SIGCONT) and the new login brings Ann home, where she trains
// troops. The server stores every troop trained after the popup, charges no search, starts no
// battle, and the player is never moved into a village without a tap; no "out of sync"
// anywhere. The frames (the wait before the popup, the home after the reconnect) are kept for a
// person to look at (VARKO_KEEP_FRAMES=1 keeps the folder; a failing test keeps it and names it).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "server/session_helpers.h"
#include "server/sqlite_storage.h"
#include "tests/app/new_player.h"
#include "tests/app/screen.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"

namespace unanswered_request_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;
using test_support::ScriptedApp;
namespace screen = test_support::screen;

using namespace test_support::new_player;

constexpr int32_t kBrawler = 4000000;  // the data set's first troop, which trainBrawlers trains

// What the server stores of Ann (account 1).
struct Stored {
  int32_t brawlers = -1;
  int32_t gold = -1;
  size_t attacks = 0;
};

Stored storedAnn(const fs::path& db) {
  Stored out;
  out.attacks = attacksOf(db, 1).size();
  auto storage = varko::server::SqliteStorage::open(db.string(), false);
  std::optional<varko::server::PlayerRecord> player =
      storage != nullptr ? storage->loadPlayer(1) : std::nullopt;
  if (!player) return out;
  ostrel::LogicClientAvatar* avatar = varko::server::decodeAvatar(player->avatar);
  if (avatar == nullptr) return out;
  out.brawlers = avatar->getUnitCount(
      static_cast<const ostrel::LogicCharacterData*>(ostrel::LogicDataTables::getDataById(kBrawler)));
  out.gold = avatar->getResourceCount(ostrel::LogicDataTables::getGoldData());
  avatar->destruct();
  delete avatar;
  return out;
}

// Stops the server (SIGSTOP) and waits until every thread of it has stopped: what the game
// sends from then on waits in the kernel.
bool pauseServer(ChildProcess& server) {
  if (!server.signal(SIGSTOP)) return false;
  const fs::path tasks = "/proc/" + std::to_string(server.pid()) + "/task";
  for (int i = 0; i < 1000; ++i) {
    bool all = true;
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
      std::ifstream stat(task.path() / "stat");
      std::string line;
      std::getline(stat, line);
      const size_t name = line.rfind(')');
      all = all && name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'T';
    }
    if (all && !error) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Looks every 30 frames, up to 20 times, until `done` holds for what the player sees; the last
// look (its frame written as <step>.png).
screen::DisplayTree lookUntil(ScriptedApp& app, const std::string& step,
                              const std::function<bool(const screen::DisplayTree&)>& done) {
  screen::DisplayTree tree = screen::DisplayTree::read(app.dump(step));
  for (int i = 0; i < 20 && !(tree.ok() && done(tree)); ++i) {
    app.wait(30);
    tree = screen::DisplayTree::read(app.dump(step));
  }
  app.snap(step);
  return tree;
}

// Taps the middle of `node`, where a button must take the tap; false (a failure recorded) when
// there is no such node or no button there.
bool tapButton(ScriptedApp& app, const screen::DisplayTree& tree, const screen::DisplayNode* node,
               const std::string& what) {
  if (node == nullptr) {
    ADD_FAILURE() << "no " << what << " to tap\n" << tree.seenTexts();
    return false;
  }
  const Point centre = centreOf(*node);
  if (tree.seenButtonAt(centre.x, centre.y) == nullptr) {
    ADD_FAILURE() << "nothing takes a tap on " << what << "\n" << tree.seenTexts();
    return false;
  }
  tap(app, centre);
  return true;
}

// The player's row named `name` in the rankings' players' list.
const screen::DisplayNode* playerRow(const screen::DisplayTree& tree, const std::string& name) {
  for (const screen::DisplayNode* node : tree.seenTextsIn("player_rank_item", "player_name")) {
    if (*node->text == name) return node;
  }
  return nullptr;
}

// The own village as the player sees it: Ann's name, the home's Attack! button, no Home
// button, no loading screen over it.
void expectHome(const screen::DisplayTree& home) {
  ASSERT_TRUE(home.ok()) << home.error();
  EXPECT_EQ(home.textIn("ui_top_left", "Name"), "Ann") << home.seenTexts();
  EXPECT_NE(home.seenText("Attack!"), nullptr) << home.seenTexts();
  EXPECT_EQ(home.seenText("Home"), nullptr) << home.seenTexts();
  EXPECT_EQ(home.seenExport("loading_screen"), nullptr) << "a loading screen over the home";
}

class UnansweredRequestSession : public ServerSession {
 protected:
  // A stopped server keeps SIGTERM pending: it goes on first, whatever failed.
  void TearDown() override {
    if (server != nullptr) server->signal(SIGCONT);
    ServerSession::TearDown();
  }

  // The request is sent (`ask` taps it) while the server is stopped; at the wait's bound the
  // popup, then the server goes on and the reconnect brings the home, where three troops are
  // trained. Checks what the player saw and what the server stored after each step.
  void unansweredThenTrain(ScriptedApp& app, const std::function<void()>& ask) {
    const Stored before = storedAnn(db);
    ASSERT_GE(before.brawlers, 0) << "Ann's avatar does not read";
    ASSERT_TRUE(pauseServer(*server));
    ask();
    app.wait(120);
    app.snap("waiting");  // the request under way, the village paused
    const bool popup = app.waitFor("[flow] error popup 2 (code 1)", 60);
    ASSERT_TRUE(server->signal(SIGCONT));
    ASSERT_TRUE(popup) << tail(app.log());
    // Headless, the popup is answered at once with its only button.
    EXPECT_NE(app.log().find("answered with button 0 \"Reconnect\""), std::string::npos)
        << tail(app.log());
    const size_t afterPopup = app.log().size();
    ASSERT_TRUE(app.waitFor("logic state 1 loaded", 120)) << tail(app.log());
    app.wait(60);
    expectHome(lookUntil(app, "home_after_reconnect", [](const screen::DisplayTree& t) {
      return t.seenExport("loading_screen") == nullptr && t.seenText("Attack!") != nullptr;
    }));

    trainBrawlers(app, 3);
    EXPECT_TRUE(untilStored(db, 1, [&](const varko::server::PlayerRecord&,
                                       ostrel::LogicClientAvatar& avatar) {
      return avatar.getUnitCount(static_cast<const ostrel::LogicCharacterData*>(
                 ostrel::LogicDataTables::getDataById(kBrawler))) == before.brawlers + 3;
    })) << "the training is not stored: " << storedAnn(db).brawlers << " brawlers";
    ASSERT_TRUE(app.sync());
    // Nothing moved the player after the request: the only village loaded since is the home.
    const std::string since = app.log().substr(afterPopup);
    EXPECT_EQ(since.find("logic state 2 loaded"), std::string::npos) << since;
    EXPECT_EQ(since.find("logic state 4 loaded"), std::string::npos) << since;
    const Stored after = storedAnn(db);
    EXPECT_EQ(after.gold, before.gold) << "a search charged";
    EXPECT_EQ(after.attacks, before.attacks) << "a battle started";
  }
};

TEST_F(UnansweredRequestSession, NothingThePlayerDoesAfterTheServerDidNotAnswerIsLost) {
  const auto options = [&](const std::string& run) {
    return runOptions(port, dir / run, dir / "sandbox0");
  };
  ASSERT_TRUE(playNewAccounts(port, db, dir, {{"Ann", nullptr}, {"Bob", nullptr}}));
  const int32_t tutorialBrawlers = storedAnn(db).brawlers;
  ASSERT_GE(tutorialBrawlers, 0);

  // 1. A visit from the rankings.
  {
    ScriptedApp app(options("visit"));
    ASSERT_TRUE(app.waitFor("logic state 1 loaded", 120)) << tail(app.log());
    app.wait(30);
    const screen::DisplayTree home = lookUntil(app, "home", [](const screen::DisplayTree& t) {
      return t.seenText("Ranks") != nullptr;
    });
    ASSERT_TRUE(tapButton(app, home, home.seenText("Ranks"), "Ranks"));
    const screen::DisplayTree ranks =
        lookUntil(app, "rankings", [](const auto& t) { return t.seenText("Players") != nullptr; });
    ASSERT_TRUE(tapButton(app, ranks, ranks.seenText("Players"), "the players' tab"));
    const screen::DisplayTree players = lookUntil(
        app, "players", [](const auto& t) { return playerRow(t, "Bob") != nullptr; });
    ASSERT_TRUE(tapButton(app, players, playerRow(players, "Bob"), "Bob's row"));
    const screen::DisplayTree menu = lookUntil(app, "bob_menu", [](const auto& t) {
      return t.textIn("pop_up_player_actions", "player_name") == "Bob";
    });
    const screen::DisplayNode* visit = menu.seenText("Visit");
    ASSERT_NE(visit, nullptr) << menu.seenTexts();
    ASSERT_NO_FATAL_FAILURE(
        unansweredThenTrain(app, [&] { tapButton(app, menu, visit, "Visit"); }));
    EXPECT_TRUE(app.quit());
  }

  // 2. "Find a match", in the next login (which loads what the first run stored).
  {
    ScriptedApp app(options("match"));
    ASSERT_TRUE(app.waitFor("logic state 1 loaded", 120)) << tail(app.log());
    app.wait(30);
    tap(app, kHudAttackButton);
    app.wait(60);
    app.snap("campaign");
    ASSERT_NO_FATAL_FAILURE(unansweredThenTrain(app, [&] { tap(app, kFindAMatch); }));
    EXPECT_TRUE(app.quit());
  }

  // The next login keeps every troop trained after the popups, three and three.
  {
    ScriptedApp app(options("again"));
    ASSERT_TRUE(app.waitFor("logic state 1 loaded", 120)) << tail(app.log());
    app.wait(60);
    expectHome(lookUntil(app, "home_again", [](const screen::DisplayTree& t) {
      return t.seenExport("loading_screen") == nullptr && t.seenText("Attack!") != nullptr;
    }));
    EXPECT_TRUE(app.sync() && app.quit());
  }
  EXPECT_EQ(storedAnn(db).brawlers, tutorialBrawlers + 6);
  server->stop();
  for (const char* run : {"visit", "match", "again"}) {
    const std::string log = ostrel::test::readFile(dir / run / "app.log");
    EXPECT_EQ(log.find("out of sync"), std::string::npos) << run << "\n" << tail(log);
    EXPECT_EQ(log.find("Can't find TID"), std::string::npos) << run;
  }
  const std::string serverLog = ostrel::test::readFile(dir / "server.log");
  EXPECT_EQ(serverLog.find("out of sync"), std::string::npos) << serverLog;
  EXPECT_EQ(serverLog.find("fatal error"), std::string::npos) << serverLog;
  EXPECT_NE(serverLog.find("after its client closed the connection; not carried out"),
            std::string::npos)
      << serverLog;
}

}  // namespace
}  // namespace unanswered_request_test
