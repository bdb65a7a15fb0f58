// A request the game server does not answer in time, end to end: the built application,
// headless, against the project's game server on loopback with a fresh database, played from
// two fresh accounts as players would (nothing is written into the database). Ann and Bob play
// the tutorial at the same time. Then the server stops answering (SIGSTOP) just as Ann
//   - visits Bob from the rankings (Ranks, the players' tab, Bob's row, Visit), in one test,
//   - looks for a match (Attack!, "Find a match"), in the other.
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
#include "tests/app/screen_steps.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/thread_state.h"

namespace unanswered_request_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;
using test_support::ScriptedApp;
namespace screen = test_support::screen;
namespace screen_steps = test_support::screen_steps;

using screen_steps::lookUntil;
using screen_steps::playerMenuFromRanks;
using screen_steps::tapOn;

using namespace test_support::new_player;

constexpr int32_t kBrawler = 4000000;  // the data set's first troop, which trainBrawlers trains
constexpr Point kCampaignClose{458, 11};  // the campaign map's close button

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
  for (int i = 0; i < 1000; ++i) {
    if (test_support::allThreadsStopped(server.pid())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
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
    m_brawlersAfter = before.brawlers + 3;
    ASSERT_TRUE(pauseServer(*server));
    ask();
    app.wait(120);
    app.snap("waiting");  // the request under way, the village paused
    const bool popup = app.waitFor("[flow] error popup 2 (code 1)", 60);
    ASSERT_TRUE(server->signal(SIGCONT));
    ASSERT_TRUE(popup) << tail(app.log());
    // Headless, the popup is answered at once with its only button (the runtime's log line
    // follows the game's, and may reach the log a moment later).
    EXPECT_TRUE(app.waitFor("answered with button 0 \"Reconnect\"", 10)) << tail(app.log());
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

  // Ann and Bob play the tutorial; Ann logs in again and `play` asks the paused server (through
  // unansweredThenTrain); the next login keeps the three troops trained after the popup. No log
  // says "out of sync", and the server's says that it dropped the request of the closed client.
  void playNewAccountsThen(const std::function<void(ScriptedApp&)>& play) {
    const auto options = [&](const std::string& run) {
      return runOptions(port, dir / run, dir / "sandbox0");
    };
    ASSERT_TRUE(playNewAccounts(port, db, dir, {{"Ann", nullptr}, {"Bob", nullptr}}));
    {
      ScriptedApp app(options("paused"));
      ASSERT_TRUE(app.waitFor("logic state 1 loaded", 120)) << tail(app.log());
      app.wait(30);
      ASSERT_NO_FATAL_FAILURE(play(app));
      EXPECT_TRUE(app.quit());
    }
    {
      ScriptedApp app(options("again"));
      ASSERT_TRUE(app.waitFor("logic state 1 loaded", 120)) << tail(app.log());
      app.wait(60);
      expectHome(lookUntil(app, "home_again", [](const screen::DisplayTree& t) {
        return t.seenExport("loading_screen") == nullptr && t.seenText("Attack!") != nullptr;
      }));
      EXPECT_TRUE(app.sync() && app.quit());
    }
    EXPECT_EQ(storedAnn(db).brawlers, m_brawlersAfter);
    server->stop();
    for (const char* run : {"paused", "again"}) {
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

  int32_t m_brawlersAfter = -1;  // what unansweredThenTrain leaves stored
};

TEST_F(UnansweredRequestSession, AVisitToAPausedServerLosesNothingThePlayerDoesAfterward) {
  playNewAccountsThen([&](ScriptedApp& app) {
    const screen::DisplayTree menu = playerMenuFromRanks(app, "Bob", "bob_menu");
    const screen::DisplayNode* visit = menu.seenText("Visit");
    ASSERT_NE(visit, nullptr) << menu.seenTexts();
    ASSERT_NO_FATAL_FAILURE(unansweredThenTrain(app, [&] { tapOn(app, menu, visit, "Visit"); }));
  });
}

TEST_F(UnansweredRequestSession, FindingAMatchOnAPausedServerLosesNothingThePlayerDoesAfterward) {
  playNewAccountsThen([&](ScriptedApp& app) {
    // Fresh from the tutorial, Ann has no troops: the search says so and asks nothing.
    tap(app, kHudAttackButton);
    const screen::DisplayTree campaign = lookUntil(
        app, "campaign", [](const auto& t) { return t.seenText("Find a match") != nullptr; });
    ASSERT_TRUE(tapOn(app, campaign, campaign.seenText("Find a match"), "Find a match"));
    const screen::DisplayTree refused = lookUntil(app, "no_troops", [](const auto& t) {
      return t.seenText("You have no troops to attack with.") != nullptr;
    });
    EXPECT_NE(refused.seenText("You have no troops to attack with."), nullptr)
        << refused.seenTexts();
    tap(app, kCampaignClose);
    app.wait(30);
    const int32_t none = storedAnn(db).brawlers;
    trainBrawlers(app, 3);
    ASSERT_TRUE(untilStored(db, 1, [&](const varko::server::PlayerRecord&,
                                       ostrel::LogicClientAvatar& avatar) {
      return avatar.getUnitCount(static_cast<const ostrel::LogicCharacterData*>(
                 ostrel::LogicDataTables::getDataById(kBrawler))) == none + 3;
    })) << "the troops to search with are not stored";
    tap(app, kHudAttackButton);
    app.wait(60);
    app.snap("campaign_with_troops");
    ASSERT_NO_FATAL_FAILURE(unansweredThenTrain(app, [&] { tap(app, kFindAMatch); }));
  });
}

}  // namespace
}  // namespace unanswered_request_test
