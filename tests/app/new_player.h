// A new player's first steps in the built application, for the end-to-end tests: a fresh
// account plays every mission of the tutorial (the raid's defence, the training, the first
// attack, the name, the town hall's upgrade) as a player would, against the project's game
// server, with nothing written into the database. The journey test walks it first; the tests
// of what a player does after the tutorial start from such an account instead of one whose
// stored missions were marked done.
//
// The game runs kSpeed times faster than the clock (its frame time) and the server allows it
// ("--turn-speed"). Each step waits for what the game logs (a tutorial step, a loaded village)
// or for what the server stores (a battle) before its tap.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_tables.h"
#include "server/session_helpers.h"
#include "server/sqlite_storage.h"
#include "tests/app/screen.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"

namespace test_support::new_player {

// Game seconds a frame advances, in 60ths: six times the clock (the most the game mode takes in
// one frame). The server's --turn-speed allows it.
constexpr int kSpeed = 6;

// The game server's options for these runs: turns kSpeed times faster than the clock, and a
// margin so long that the server never settles the battle of a client that a busy machine
// slows down. The server settles a battle once its time and the margin have passed at kSpeed;
// with the default 5 s that was half a minute, and a client presenting 5 frames a second (its
// game at half the clock's pace) had its tutorial attack settled half-way, with a tenth of
// its loot.
inline std::vector<std::string> serverArgs() {
  return {"--turn-speed", std::to_string(kSpeed), "--turn-margin", "7200"};
}

struct Point {
  float x;
  float y;
};

inline void tap(ScriptedApp& app, Point p) { app.tap(p.x, p.y); }

// The centre, in game points, of a node's box.
inline Point centreOf(const screen::DisplayNode& node) {
  const screen::Box& b = *node.bounds;
  return Point{static_cast<float>(b.left + b.right) / 2.0f / screen::kScale,
               static_cast<float>(b.top + b.bottom) / 2.0f / screen::kScale};
}

// A scripted run of these tests against the game server on 127.0.0.1:`port` at kSpeed: its
// folder `dir` (log, script, frames; every frame also in `dir`/all when VARKO_ALL_FRAMES is
// set) and the account's sandbox `sandbox`.
inline ScriptedApp::Options runOptions(const std::string& port, const std::filesystem::path& dir,
                                       const std::filesystem::path& sandbox) {
  ScriptedApp::Options options;
  options.port = port;
  options.dir = dir;
  options.sandbox = sandbox;
  options.speed = kSpeed;
  options.allFrames = std::getenv("VARKO_ALL_FRAMES") != nullptr;
  return options;
}

// Game points (480 x 320) of what the tutorial's steps tap.
constexpr Point kBubbleButton{310, 216};       // the tutorial bubble's button, chief on the left
constexpr Point kAttackBubbleButton{340, 216};  // the same with the chief on the right
constexpr Point kMenuSecondOfTwo{264, 266};     // the selected building's buttons: 2nd of 2
constexpr Point kMenuThirdOfThree{289, 266};    // 3rd of 3 (Train, Finish now)
constexpr Point kTrainBrawler{81, 180};         // the training page's first troop
constexpr Point kCloseWindow{448, 52};          // a troop window's close button
constexpr Point kUpgradeButton{240, 270};       // the upgrade window's price button
constexpr Point kReturnHome{240, 234};          // the end screen's button
constexpr Point kNameField{240, 75};
constexpr Point kNameOk{240, 116};
constexpr Point kDeployGrass{40, 120};          // grass of the first attack's village
// Past the tutorial.
constexpr Point kMenuFirstOfTwo{215, 265};      // the selected building's buttons: 1st of 2
constexpr Point kMenuFourthOfFour{313, 265};    // the barracks' Train once it can be sold
constexpr Point kFinishTraining{410, 124};      // the training window's "Finish training now"
constexpr Point kPopupButton{238, 207};         // a popup's price or confirm button
constexpr Point kShop{454, 294};                // the HUD's shop button
constexpr Point kShopTreasure{375, 105};        // the shop's treasure category
constexpr Point kGoldChest{75, 250};            // the treasure page's 2,000 gold
constexpr Point kBriefingOkay{240, 235};        // "You have been attacked!": Okay
constexpr Point kReportsOkay{240, 225};         // the battle report box's Okay
constexpr Point kHudAttackButton{35, 280};      // the HUD's Attack! button
constexpr Point kFindAMatch{410, 269};          // the campaign map's "Find a match"
// Buildings in the home view (homeView).
constexpr Point kBarracks{223, 50};
constexpr Point kTownHall{226, 125};
constexpr Point kCastleRuin{360, 175};          // the castle's ruin

// The village seen the same way whatever the camera did before: four drags carry the view
// into the map's corner, where it stops; once it has settled, two drags that rest before they
// lift (no fling) bring the village into the middle.
inline void homeView(ScriptedApp& app) {
  for (int i = 0; i < 4; ++i) {
    app.drag(100, 100, 400, 300);
    app.wait(12);
  }
  app.wait(60);
  app.drag(400, 250, 100, 50, 6);
  app.wait(18);
  app.drag(400, 250, 139, 50, 6);
  app.wait(30);
}

// The last part of the shell's log, for the failure messages.
inline std::string tail(const std::string& log) {
  return log.size() > 6000 ? log.substr(log.size() - 6000) : log;
}

// Snaps the frame where the run got stuck, records the failure and answers false.
inline bool fail(ScriptedApp& app, const std::string& what) {
  app.snap("stuck");
  ADD_FAILURE() << app.dir().filename() << ": " << what << "\n" << tail(app.log());
  return false;
}

// The stored battles that `attacker` fought as the attacker (the battles of its home's
// defences, such as the tutorial's raid, are left out), newest first.
inline std::vector<varko::server::BattleRecord> attacksOf(const std::filesystem::path& db,
                                                          int64_t attacker) {
  auto storage = varko::server::SqliteStorage::open(db.string(), false);
  if (storage == nullptr) return {};
  std::vector<varko::server::BattleRecord> out;
  for (varko::server::BattleRecord& battle : storage->battlesOf(attacker, 100)) {
    if (battle.attackerId == attacker) out.push_back(std::move(battle));
  }
  return out;
}

// Waits up to `seconds` for the server to store `count` attacks of `attacker`.
inline bool waitForAttacks(const std::filesystem::path& db, int64_t attacker, size_t count,
                           int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (attacksOf(db, attacker).size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Whether two boxes of the frame share a pixel.
inline bool meet(const screen::Box& a, const screen::Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The town hall selected while it is upgraded, just below the idle barracks at the top of the
// home view: the barracks' "Train troops" bubble, the town hall's name label and its progress
// bar (the remaining time) lie clear of each other, and the tutorial's arrow, tilted at "Finish
// now" under the name, leaves that text in view (none of the arrow's yellow in its letters).
inline void expectTopEdgeInTheClear(const std::filesystem::path& frame,
                                    const std::filesystem::path& dump) {
  const screen::DisplayTree tree = screen::DisplayTree::read(dump);
  ASSERT_TRUE(tree.ok()) << tree.error();
  const screen::DisplayNode* label = tree.seenExport("building_name_and_level");
  const screen::DisplayNode* bar = tree.seenExport("building_progress_bar");
  ASSERT_NE(label, nullptr) << "no name label over the selected town hall; " << tree.seenTexts();
  ASSERT_NE(bar, nullptr) << "no progress bar over the upgrading town hall";
  EXPECT_FALSE(meet(*label->bounds, *bar->bounds)) << "the name label lies over the time";
  for (const screen::DisplayNode* bubble :
       tree.seen([](const screen::DisplayNode& n) { return n.exportName == "big_bubble"; })) {
    const screen::DisplayNode* text = tree.seenTextUnder(*bubble, "Text");
    EXPECT_FALSE(meet(*bubble->bounds, *label->bounds) || meet(*bubble->bounds, *bar->bounds))
        << "the bubble \"" << (text != nullptr ? *text->text : "") << "\" at "
        << bubble->bounds->left << "," << bubble->bounds->top << " lies over the name label ("
        << label->bounds->left << "," << label->bounds->top << ") or the time ("
        << bar->bounds->left << "," << bar->bounds->top << "): " << frame;
  }
  const screen::DisplayNode* finish = tree.seenText("Finish now");
  ASSERT_NE(finish, nullptr) << tree.seenTexts();
  const screen::Frame pixels(frame);
  ASSERT_TRUE(pixels.ok()) << frame;
  // The arrow is yellow with a dark brown rim; the button green with white letters.
  const double arrow = pixels.share(*finish->bounds, [](screen::Rgb c) {
    return (c.r > 200 && c.g > 160 && c.b < 110) || (c.r > 80 && c.r < 140 && c.g < 80 && c.b < 40);
  });
  EXPECT_EQ(arrow, 0.0) << "the tutorial arrow covers \"Finish now\": " << frame;
}

// A fresh account (`account` in the server's database `db`) plays every mission of the
// tutorial: the raid's defence, the training, the first attack, the name, the town hall's
// upgrade (hurried with diamonds). Answers whether it got to the end; the frames of each step
// are in the run's folder.
inline bool playTutorial(ScriptedApp& app, const std::filesystem::path& db, int64_t account,
                         const std::string& name) {
  // The raid: announced, started with "Ready", watched, over; "Okay".
  if (!app.waitFor("[tutorial] Defend Village: step 1", 180)) return fail(app, "no raid");
  app.wait(30);
  app.snap("raid_announced");
  tap(app, kBubbleButton);
  if (!app.waitFor("[tutorial] Defend Village: step 2")) return fail(app, "raid not started");
  app.wait(100);
  app.snap("raid");
  if (!app.waitFor("[tutorial] Defend Village: step 4", 120)) return fail(app, "raid not over");
  app.wait(30);
  app.snap("raid_over");
  tap(app, kBubbleButton);

  // Five troops trained in the barracks.
  if (!app.waitFor("[tutorial] Train Troops: step 1")) return fail(app, "no training");
  app.wait(30);
  homeView(app);
  app.snap("train_troops");
  tap(app, kBarracks);
  app.wait(30);
  app.snap("barracks_selected");
  tap(app, kMenuThirdOfThree);
  app.wait(40);
  for (int i = 0; i < 5; ++i) {
    tap(app, kTrainBrawler);
    app.wait(6);
  }
  app.wait(20);
  app.snap("training");
  tap(app, kCloseWindow);
  // The five troops train for 96 s of game time: 16 s at the game's speed, but on a loaded
  // machine the frames come slower than the clock (12 a second has been seen).
  if (!app.waitFor("[tutorial] Train Troops: step 4", 240)) return fail(app, "not trained");
  app.wait(30);
  app.snap("trained");
  tap(app, kBubbleButton);

  // The first attack: the bubble's attack button, troops held onto the grass, the battle to
  // its end (the server stores it), the end screen's button home, the closing text.
  if (!app.waitFor("[tutorial] First Attack: step 1")) return fail(app, "no first attack");
  app.wait(30);
  app.snap("first_attack");
  tap(app, kAttackBubbleButton);
  if (!app.waitFor("logic state 2 loaded")) return fail(app, "no attack village");
  app.wait(40);
  app.snap("attack_village");
  app.hold(kDeployGrass.x, kDeployGrass.y, 90);
  app.wait(100);
  app.snap("troops_deployed");
  {
    // The troops are in: the chief's bubble has left the battle.
    const screen::DisplayTree battle = screen::DisplayTree::read(app.dump("troops_deployed"));
    EXPECT_TRUE(battle.ok()) << battle.error();
    EXPECT_EQ(battle.seenText("Tap the ground to send in your troops."), nullptr)
        << battle.seenTexts();
  }
  if (!waitForAttacks(db, account, 1, 120)) return fail(app, "the battle is not stored");
  // The end screen, once the battle is over (however many frames a busy machine took).
  if (!app.waitFor("[hud] battle end screen", 180)) return fail(app, "no end screen");
  app.wait(120);
  app.snap("end_screen");
  // The button shows once the end screen has come in; a tap before that lands on the battle
  // (and the next touch is minutes away: the game's idle limit would end the session).
  bool home = false;
  for (int i = 0; i < 3 && !home; ++i) {
    tap(app, kReturnHome);
    home = app.waitFor("logic state 1 loaded", 20);
  }
  if (!home) return fail(app, "not home again");
  if (app.waitFor("[tutorial] First Attack: step 4", 20)) {
    app.wait(30);
    app.snap("first_attack_done");
    tap(app, kBubbleButton);
  } else {
    ADD_FAILURE() << "the first attack's closing text did not show";
  }

  // The name: typed into the modal window and answered by the server.
  if (!app.waitFor("[tutorial] Choose Name: step 1")) return fail(app, "no name entry");
  app.wait(40);
  app.snap("choose_name");
  tap(app, kNameField);
  app.wait(10);
  // A lone blank first, sent: too short, and the field is empty again (a blank left in it
  // would start the name typed next, which the server refuses).
  app.type(" ");
  app.wait(5);
  tap(app, kNameOk);
  app.wait(20);
  app.snap("name_too_short");
  {
    const screen::DisplayTree entry = screen::DisplayTree::read(app.dump("name_too_short"));
    if (!entry.ok()) return fail(app, "no display list of the name entry: " + entry.error());
    EXPECT_EQ(entry.textIn("name_popup", "invalid_name"), "The name is too short.")
        << entry.seenTexts();
    const std::string field = entry.textIn("name_popup", "name_field");
    EXPECT_TRUE(field.empty() || field == "|") << "the name field holds \"" << field << "\"";
  }
  app.type(name);
  app.wait(10);
  app.snap("name_typed");
  tap(app, kNameOk);
  if (!app.waitFor("[tutorial] Choose Name: step 5", 30)) {
    return fail(app, "the name entry is not answered");
  }

  // The town hall's upgrade (the gold vault of the next mission stands already): selected,
  // upgraded from its window, hurried with "Finish now".
  if (!app.waitFor("[tutorial] Upgrade Town Hall: step 1")) return fail(app, "no upgrade");
  app.wait(30);
  homeView(app);
  app.snap("upgrade_town_hall");
  tap(app, kTownHall);
  app.wait(30);
  tap(app, kMenuSecondOfTwo);
  if (!app.waitFor("[hud] upgrade window of Town Hall")) return fail(app, "no upgrade window");
  app.wait(40);
  app.snap("upgrade_window");
  tap(app, kUpgradeButton);
  if (!app.waitFor("[tutorial] Upgrade Town Hall: step 2")) return fail(app, "not upgrading");
  app.wait(30);
  {
    const std::filesystem::path frame = app.snap("upgrading");
    expectTopEdgeInTheClear(frame, app.dump("upgrading"));
  }
  tap(app, kMenuThirdOfThree);
  if (!app.waitFor("[tutorial] Upgrade Town Hall: step 5", 30)) {
    return fail(app, "the upgrade did not finish");
  }
  app.wait(60);
  app.snap("tutorial_done");
  return app.sync();
}

// The stored player `account` once `done` holds for it (polled for up to a minute); false when
// it never does.
inline bool untilStored(const std::filesystem::path& db, int64_t account,
                        const std::function<bool(const varko::server::PlayerRecord&,
                                                 ostrel::LogicClientAvatar&)>& done) {
  for (int i = 0; i < 600; ++i) {
    auto storage = varko::server::SqliteStorage::open(db.string(), false);
    std::optional<varko::server::PlayerRecord> player =
        storage != nullptr ? storage->loadPlayer(account) : std::nullopt;
    if (player) {
      ostrel::LogicClientAvatar* avatar = varko::server::decodeAvatar(player->avatar);
      const bool held = avatar != nullptr && done(*player, *avatar);
      if (avatar != nullptr) {
        avatar->destruct();
        delete avatar;
      }
      if (held) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Past the tutorial: the castle rebuilt from its ruin (the ruin's information button, the
// repair screen, its price button; the gold the tutorial leaves is short of the price, so the
// missing gold is bought with diamonds as the game offers). Answers whether the server keeps
// the castle unlocked; the castle stays selected.
inline bool rebuildCastle(ScriptedApp& app, const std::filesystem::path& db, int64_t account) {
  homeView(app);
  app.snap("village_after_tutorial");
  tap(app, kCastleRuin);
  app.wait(30);
  app.snap("ruin_selected");
  tap(app, kMenuFirstOfTwo);
  app.wait(40);
  app.snap("repair_screen");
  tap(app, kPopupButton);
  app.wait(40);
  app.snap("missing_gold");
  tap(app, kPopupButton);
  app.wait(40);
  app.snap("castle_rebuilt");
  if (!untilStored(db, account, [](const varko::server::PlayerRecord& player,
                                   ostrel::LogicClientAvatar&) {
        return player.homeJson.find("\"locked\"") == std::string::npos;
      })) {
    return fail(app, "the castle is not rebuilt");
  }
  return true;
}

// 2,000 gold bought in the shop's treasure page with diamonds; answers whether the server keeps
// at least that much.
inline bool buyGoldChest(ScriptedApp& app, const std::filesystem::path& db, int64_t account) {
  tap(app, kShop);
  app.wait(40);
  tap(app, kShopTreasure);
  app.wait(40);
  app.snap("treasure");
  tap(app, kGoldChest);
  app.wait(40);
  app.snap("buy_gold");
  tap(app, kPopupButton);
  if (!untilStored(db, account,
                   [](const varko::server::PlayerRecord&, ostrel::LogicClientAvatar& avatar) {
                     return avatar.getResourceCount(ostrel::LogicDataTables::getGoldData()) >=
                            2000;
                   })) {
    return fail(app, "the gold is not bought");
  }
  app.wait(20);
  app.snap("gold_bought");
  return true;
}

// Troops trained in the barracks (its fourth button once the tutorial is over) and finished at
// once with diamonds.
inline void trainBrawlers(ScriptedApp& app, int count) {
  homeView(app);
  tap(app, kBarracks);
  app.wait(30);
  tap(app, kMenuFourthOfFour);
  app.wait(40);
  for (int i = 0; i < count; ++i) {
    tap(app, kTrainBrawler);
    app.wait(6);
  }
  app.wait(20);
  app.snap("training");
  tap(app, kFinishTraining);
  app.wait(30);
  app.snap("training_finished");
  tap(app, kCloseWindow);
  app.wait(30);
}

// "You have been attacked!" at a login, when it shows: its Okay; then the battle report box of
// the same reports (the server's answer brings it a moment after the briefing, and it waits for
// the briefing to close): its Okay.
inline void okayBriefing(ScriptedApp& app) {
  if (!app.waitFor("[hud] battle briefing", 10)) return;
  // Waited for before anything else moves past its log line.
  const bool reports = app.waitFor("[hud] battle report box", 20);
  app.wait(40);
  app.snap("briefing");
  tap(app, kBriefingOkay);
  app.wait(30);
  if (reports) {
    app.wait(30);
    app.snap("battle_reports");
    tap(app, kReportsOkay);
    app.wait(30);
  }
}

// A fresh account plays: the application runs on the sandbox `sandbox` against the game server
// on 127.0.0.1:`port` (which allows kSpeed), logs in as a fresh account (number `account` of the
// database `db`) and plays the whole tutorial, naming itself `name`; `then` plays on in the same
// run once the tutorial is done (the castle rebuilt, troops trained, ...); then the run ends.
// The player comes back once more, as a player does: that login briefs it on the tutorial's
// raid (once), and it closes the briefing. The runs' logs and frames are in
// `dir`/tutorial_<name> and `dir`/return_<name>. False when a step did not come.
inline bool playNewAccount(const std::string& port, const std::filesystem::path& db,
                           const std::filesystem::path& sandbox, const std::filesystem::path& dir,
                           int64_t account, const std::string& name,
                           const std::function<bool(ScriptedApp&)>& then = nullptr) {
  ScriptedApp::Options options = runOptions(port, dir / ("tutorial_" + name), sandbox);
  {
    ScriptedApp app(options);
    if (!(playTutorial(app, db, account, name) && (then == nullptr || then(app)) &&
          app.sync() && app.quit())) {
      return false;
    }
  }
  options.dir = dir / ("return_" + name);
  ScriptedApp again(options);
  if (!again.waitFor("logic state 1 loaded", 120)) return fail(again, "no village on return");
  okayBriefing(again);
  return again.sync() && again.quit();
}

// What a player does after the tutorial to afford an alliance: the castle rebuilt, then 2,000
// gold bought (an alliance's price is 1,000).
inline std::function<bool(ScriptedApp&)> castleAndGold(const std::filesystem::path& db,
                                                       int64_t account) {
  return [db, account](ScriptedApp& app) {
    return rebuildCastle(app, db, account) && buyGoldChest(app, db, account);
  };
}

// A new player of playNewAccounts: its name and what it does once its tutorial is done.
struct NewAccount {
  std::string name;
  std::function<bool(ScriptedApp&)> then;
};

// Fresh accounts play at once against the game server on 127.0.0.1:`port` (playNewAccount),
// each on a thread of its own with the sandbox `dir`/sandbox<i> (i from 0); each starts once the
// one before it has its account, so players[i] is account i + 1 of `db`. Answers whether every
// one played to the end.
inline bool playNewAccounts(const std::string& port, const std::filesystem::path& db,
                            const std::filesystem::path& dir,
                            const std::vector<NewAccount>& players) {
  std::vector<std::thread> threads;
  std::vector<char> played(players.size(), 0);
  bool started = true;
  for (size_t i = 0; i < players.size() && started; ++i) {
    const int64_t account = static_cast<int64_t>(i) + 1;
    threads.emplace_back([&, i, account] {
      played[i] = playNewAccount(port, db, dir / ("sandbox" + std::to_string(i)), dir, account,
                                 players[i].name, players[i].then)
                      ? 1
                      : 0;
    });
    started = untilStored(
        db, account,
        [](const varko::server::PlayerRecord&, ostrel::LogicClientAvatar&) { return true; });
    if (!started) ADD_FAILURE() << players[i].name << " got no account";
  }
  for (std::thread& thread : threads) thread.join();
  bool all = started;
  for (char one : played) all = all && one != 0;
  return all;
}

// A session test's set-up: the built programs, the project's data set (to read what the server
// stores), a fresh folder named after the suite with a fresh database `db`, and the game server
// over it for these runs (serverArgs) on 127.0.0.1:`port`, its log in `dir`/server.log. At the
// end the server is stopped and the folder kept when the test failed or VARKO_KEEP_FRAMES is set
// (keepOrRemoveRuns), removed otherwise.
class ServerSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(builtProgramsExist());
    ASSERT_TRUE(data.load());
    suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    dir = makeTempDirectory("varko_" + suite);
    ASSERT_FALSE(dir.empty());
    db = dir / "game.sqlite";
    port = startGameServer(&server, db, dir / "server.log", serverOptions());
    ASSERT_FALSE(port.empty()) << ostrel::test::readFile(dir / "server.log");
  }
  void TearDown() override {
    if (server != nullptr) server->stop();
    if (!dir.empty()) keepOrRemoveRuns(dir, suite);
  }
  // The game server's options (serverArgs, and what a test adds).
  virtual std::vector<std::string> serverOptions() const { return serverArgs(); }
  ostrel::test::ProjectDataSet data;
  std::string suite;
  std::filesystem::path dir;
  std::filesystem::path db;
  std::unique_ptr<ChildProcess> server;
  std::string port;
};

// The same with a game server of its own over `db` (its log beside the run's folder), stopped
// at the end.
inline bool makeAccountThroughTutorial(
    const std::filesystem::path& db, const std::filesystem::path& sandbox,
    const std::filesystem::path& dir, int64_t account, const std::string& name,
    const std::function<bool(ScriptedApp&)>& then = nullptr) {
  std::unique_ptr<ChildProcess> server;
  const std::string port =
      startGameServer(&server, db, dir / ("server_tutorial_" + name + ".txt"), serverArgs());
  if (port.empty()) {
    ADD_FAILURE() << "the server did not start";
    return false;
  }
  const bool played = playNewAccount(port, db, sandbox, dir, account, name, then);
  server->stop();
  return played;
}

}  // namespace test_support::new_player
