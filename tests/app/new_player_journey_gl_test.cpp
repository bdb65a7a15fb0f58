// A new player's way through the game, end to end: the built application, headless, against
// the project's game server on loopback with a fresh database, played step by step from a fresh
// account as a player would (nothing is written into the database first): every tutorial
// mission, then the castle rebuilt from its ruin, an alliance founded, a chat line in its stream
// and the game log with the tutorial raid's battle row. The test waits for
// what the game logs (a tutorial step, a loaded village) or for what the server stores (a
// battle) before each tap, so the steps hold however long the login or a battle takes; the
// game runs kSpeed times faster than the clock (its frame time) and the server allows it.
//
// Every step's frame is written into the run's folder (NN_<step>.png); VARKO_KEEP_FRAMES=1 keeps
// the folder, a failing test keeps it and names it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "logic/message/alliance_stream.h"
#include "server/alliances.h"
#include "server/session_helpers.h"
#include "server/sqlite_storage.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"

namespace new_player_journey_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;
using test_support::ScriptedApp;

// Game seconds a frame advances, in 60ths: six times the clock (the most the game mode takes in
// one frame). The server's --turn-speed allows it.
constexpr int kSpeed = 6;

struct Point {
  float x;
  float y;
};

// Game points (480 x 320) of what the steps tap.
constexpr Point kBubbleButton{310, 216};       // the tutorial bubble's button, chief on the left
constexpr Point kAttackBubbleButton{340, 216};  // the same with the chief on the right
constexpr Point kMenuSecondOfTwo{264, 266};     // the selected building's buttons: 2nd of 2
constexpr Point kMenuThirdOfThree{289, 266};    // 3rd of 3 (Train, Finish now)
constexpr Point kTrainBrawler{81, 180};         // the training page's first troop
constexpr Point kCloseWindow{448, 52};          // a troop window's close button
constexpr Point kUpgradeButton{240, 270};       // the upgrade window's price button
constexpr Point kReturnHome{240, 234};          // the end screen's button (its lower edge)
constexpr Point kNameField{240, 75};
constexpr Point kNameOk{240, 116};
constexpr Point kDeployGrass{40, 120};          // grass of the first attack's village
// Buildings in the home view (homeView).
constexpr Point kBarracks{223, 50};
constexpr Point kTownHall{226, 125};
constexpr Point kCastleRuin{360, 175};        // the castle's ruin in the home view
constexpr Point kMenuFirstOfTwo{215, 265};      // the selected building's buttons: 1st of 2
constexpr Point kPopupButton{238, 207};         // a popup's price or confirm button
constexpr Point kShop{454, 294};                // the HUD's shop button
constexpr Point kShopTreasure{375, 105};        // the shop's treasure category
constexpr Point kGoldChest{75, 250};            // the treasure page's 2,000 gold
constexpr Point kPanelHandle{8, 150};           // the stream panel's handle (closed)
constexpr Point kPanelHandleOpen{171, 160};     // the same on the open panel
constexpr Point kPanelInfo{145, 25};            // the panel's alliance button
constexpr Point kPanelAllianceTab{102, 56};
constexpr Point kPanelField{60, 295};           // the chat line's field
constexpr Point kPanelSend{136, 295};
constexpr Point kCreateTab{235, 65};            // the alliance window's create tab
constexpr Point kCreateName{225, 101};
constexpr Point kCreateDescription{270, 142};
constexpr Point kCreateButton{354, 263};
constexpr Point kLogButton{94, 295};            // the HUD's game log button
constexpr Point kLogClose{383, 62};
constexpr Point kJoinListFirst{150, 101};       // the alliance window's first joinable row
constexpr Point kJoinButton{364, 149};          // the alliance page's join button

void tap(ScriptedApp& app, Point p) { app.tap(p.x, p.y); }

// The village seen the same way whatever the camera did before: four drags carry the view
// into the map's corner, where it stops; once it has settled, two drags that rest before they
// lift (no fling) bring the village into the middle.
void homeView(ScriptedApp& app) {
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

const ostrel::LogicMissionData* missionAt(int32_t i) {
  return static_cast<const ostrel::LogicMissionData*>(
      ostrel::LogicDataTables::getTable(ostrel::LogicDataType::kMission)->getItemAt(i));
}

// What the server stores of a player (its committed state, read while it runs).
struct Stored {
  std::string name;
  bool nameSetByUser = false;
  int32_t gold = 0;
  int32_t elixir = 0;
  int32_t diamonds = 0;
  int32_t townHallLevel = 0;
  std::vector<std::string> missionsOpen;  // not done
  std::string homeJson;
};

std::optional<Stored> stored(const fs::path& db, int64_t account) {
  auto storage = varko::server::SqliteStorage::open(db.string(), false);
  if (storage == nullptr) return std::nullopt;
  auto player = storage->loadPlayer(account);
  if (!player) return std::nullopt;
  ostrel::LogicClientAvatar* avatar = varko::server::decodeAvatar(player->avatar);
  if (avatar == nullptr) return std::nullopt;
  Stored out;
  out.name = varko::server::nameOf(avatar);
  out.nameSetByUser = avatar->getNameSetByUser();
  out.gold = avatar->getResourceCount(ostrel::LogicDataTables::getGoldData());
  out.elixir = avatar->getResourceCount(ostrel::LogicDataTables::getElixirData());
  out.diamonds = avatar->getDiamonds();
  out.townHallLevel = avatar->getTownHallLevel();
  const int32_t missions =
      ostrel::LogicDataTables::getTable(ostrel::LogicDataType::kMission)->getItemCount();
  for (int32_t i = 0; i < missions; ++i) {
    if (!avatar->isMissionCompleted(missionAt(i))) {
      out.missionsOpen.push_back(missionAt(i)->getName().c_str());
    }
  }
  out.homeJson = player->homeJson;
  avatar->destruct();
  delete avatar;
  return out;
}

// The stored battles that `attacker` fought as the attacker (the battles of its home's
// defences, such as the tutorial's raid, are left out), newest first.
std::vector<varko::server::BattleRecord> attacksOf(const fs::path& db, int64_t attacker) {
  auto storage = varko::server::SqliteStorage::open(db.string(), false);
  if (storage == nullptr) return {};
  std::vector<varko::server::BattleRecord> out;
  for (varko::server::BattleRecord& battle : storage->battlesOf(attacker, 100)) {
    if (battle.attackerId == attacker) out.push_back(std::move(battle));
  }
  return out;
}

// Waits up to `seconds` for the server to store `count` attacks of `attacker`.
bool waitForAttacks(const fs::path& db, int64_t attacker, size_t count, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (attacksOf(db, attacker).size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// A line of the shell's own log, for the failure messages.
std::string tail(const std::string& log) {
  return log.size() > 6000 ? log.substr(log.size() - 6000) : log;
}

class NewPlayerJourney : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::builtProgramsExist());
    ASSERT_TRUE(data.load());
    dir = test_support::makeTempDirectory("varko_journey");
    ASSERT_FALSE(dir.empty());
    db = dir / "game.sqlite";
    port = test_support::startGameServer(&server, db, dir / "server.log",
                                         {"--turn-speed", std::to_string(kSpeed)});
    ASSERT_FALSE(port.empty()) << ostrel::test::readFile(dir / "server.log");
  }

  void TearDown() override {
    if (server) server->stop();
    const std::string serverLog = ostrel::test::readFile(dir / "server.log");
    // The server re-ran every turn of the journey and refused none.
    EXPECT_EQ(serverLog.find("refused (game at"), std::string::npos) << serverLog;
    EXPECT_EQ(serverLog.find("out of sync"), std::string::npos) << serverLog;
    EXPECT_EQ(serverLog.find("fatal error"), std::string::npos) << serverLog;
    if (HasFailure() || std::getenv("VARKO_KEEP_FRAMES") != nullptr) {
      std::printf("[journey] frames and logs in %s\n", dir.c_str());
    } else {
      fs::remove_all(dir);
    }
  }

  std::unique_ptr<ScriptedApp> newPlayer(const std::string& who) {
    ScriptedApp::Options options;
    options.port = port;
    options.dir = dir / who;
    options.sandbox = dir / (who + "_sandbox");
    options.speed = kSpeed;
    options.allFrames = std::getenv("VARKO_ALL_FRAMES") != nullptr;
    return std::make_unique<ScriptedApp>(options);
  }

  // A fresh account plays every mission of the tutorial: the raid's defence, the training, the
  // first attack, the name, the town hall's upgrade (hurried with diamonds). Answers whether it
  // got to the end; the frames of each step are in the player's folder.
  bool playTutorial(ScriptedApp& app, int64_t account, const std::string& name) {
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
    if (!app.waitFor("[tutorial] Train Troops: step 4", 60)) return fail(app, "not trained");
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
    if (!waitForAttacks(db, account, 1, 120)) return fail(app, "the battle is not stored");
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
    app.snap("upgrading");
    tap(app, kMenuThirdOfThree);
    if (!app.waitFor("[tutorial] Upgrade Town Hall: step 5", 30)) {
      return fail(app, "the upgrade did not finish");
    }
    app.wait(60);
    app.snap("tutorial_done");
    return app.sync();
  }

  // Past the tutorial: the castle rebuilt from its ruin (the ruin's information button, the
  // repair screen, its price button; the gold the tutorial leaves is short of the price, so the
  // missing gold is bought with diamonds as the game offers). Answers whether the server keeps
  // the castle unlocked.
  bool rebuildCastle(ScriptedApp& app, int64_t account) {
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
    for (int i = 0; i < 600; ++i) {
      std::optional<Stored> player = stored(db, account);
      if (player && player->homeJson.find("\"locked\"") == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return fail(app, "the castle is not rebuilt");
  }

  // Polls the stored state for up to a minute until `done` holds.
  template <typename Check>
  bool until(Check done) {
    for (int i = 0; i < 600; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The alliance: 2,000 gold bought in the shop (the castle took all the gold), the alliance
  // created from the stream panel's alliance window, a chat line in its stream, and the game log
  // with the tutorial raid's battle row.
  bool foundAlliance(ScriptedApp& app, int64_t account) {
    tap(app, kShop);
    app.wait(40);
    tap(app, kShopTreasure);
    app.wait(40);
    app.snap("treasure");
    tap(app, kGoldChest);
    app.wait(40);
    app.snap("buy_gold");
    tap(app, kPopupButton);
    if (!until([&] {
          std::optional<Stored> player = stored(db, account);
          return player && player->gold >= 2000;
        })) {
      return fail(app, "the gold is not bought");
    }
    app.wait(20);
    app.snap("gold_bought");

    tap(app, kPanelHandle);
    app.wait(30);
    tap(app, kPanelInfo);
    app.wait(60);
    app.snap("alliance_window");
    tap(app, kCreateTab);
    app.wait(30);
    tap(app, kCreateName);
    app.wait(10);
    app.type("Oak Guard");
    app.wait(10);
    tap(app, kCreateDescription);
    app.wait(10);
    app.type("We hold the ford");
    app.wait(20);
    app.snap("alliance_form");
    tap(app, kCreateButton);
    if (!until([&] { return allianceOf(account) != nullptr; })) {
      return fail(app, "the alliance is not created");
    }
    app.wait(60);
    app.snap("alliance_created");

    tap(app, kPanelAllianceTab);
    app.wait(20);
    tap(app, kPanelField);
    app.wait(10);
    app.type("Hello from the ford");
    app.wait(10);
    tap(app, kPanelSend);
    if (!until([&] {
          auto alliance = allianceOf(account);
          if (alliance == nullptr) return false;
          for (const auto& item : alliance->stream) {
            auto* chat = dynamic_cast<ostrel::ChatStreamEntry*>(item.entry.get());
            if (chat != nullptr && chat->getMessage() != nullptr &&
                std::string(chat->getMessage()->c_str()) == "Hello from the ford") {
              return true;
            }
          }
          return false;
        })) {
      return fail(app, "the chat line is not stored");
    }
    app.wait(60);
    app.snap("chat");

    tap(app, kPanelHandleOpen);
    app.wait(40);
    tap(app, kLogButton);
    if (!app.waitFor("[hud] battle log row", 30)) return fail(app, "no battle row in the log");
    app.wait(60);
    app.snap("game_log");
    tap(app, kLogClose);
    app.wait(30);
    return app.sync();
  }

  // A second player joins the first one's alliance: the stream panel's alliance window, the
  // joinable list's row, the page's join button.
  bool joinAlliance(ScriptedApp& app, int64_t account) {
    tap(app, kPanelHandle);
    app.wait(30);
    tap(app, kPanelInfo);
    app.wait(60);
    app.snap("joinable_alliances");
    tap(app, kJoinListFirst);
    app.wait(60);
    app.snap("alliance_page");
    tap(app, kJoinButton);
    if (!until([&] { return allianceOf(account) != nullptr; })) {
      return fail(app, "the alliance is not joined");
    }
    app.wait(60);
    app.snap("alliance_joined");
    return app.sync();
  }

  // The stored alliance whose member `account` is (null: none).
  std::unique_ptr<varko::server::Alliance> allianceOf(int64_t account) {
    auto storage = varko::server::SqliteStorage::open(db.string(), false);
    if (storage == nullptr) return nullptr;
    for (const varko::server::AllianceRecord& record : storage->listAlliances()) {
      if (record.removed) continue;
      auto alliance = varko::server::Alliance::decode(record);
      if (alliance == nullptr) continue;
      for (const varko::server::AllianceMember& m : alliance->members) {
        if (m.account == account) return alliance;
      }
    }
    return nullptr;
  }

  bool fail(ScriptedApp& app, const std::string& what) {
    app.snap("stuck");
    ADD_FAILURE() << app.dir().filename() << ": " << what << "\n" << tail(app.log());
    return false;
  }

  ostrel::test::ProjectDataSet data;
  fs::path dir;
  fs::path db;
  std::string port;
  std::unique_ptr<ChildProcess> server;
};

TEST_F(NewPlayerJourney, TheTutorialThenTheCastleAnAllianceAChatLineAndTheGameLog) {
  auto app = newPlayer("ansgar");
  const bool done = playTutorial(*app, 1, "Ansgar") && rebuildCastle(*app, 1) &&
                    foundAlliance(*app, 1);
  EXPECT_TRUE(app->quit());
  ASSERT_TRUE(done);

  std::optional<Stored> player = stored(db, 1);
  ASSERT_TRUE(player);
  EXPECT_TRUE(player->missionsOpen.empty()) << player->missionsOpen.front();
  EXPECT_EQ(player->name, "Ansgar");
  EXPECT_TRUE(player->nameSetByUser);
  EXPECT_EQ(player->townHallLevel, 1) << "the town hall at level 2";
  // The starting 250 diamonds, the first attack's 25 and the upgrade's 50, less the 51 that
  // hurried the upgrade, the 3 or 4 of the castle's missing gold (the first attack's loot
  // decides how much is missing) and the 7 of the gold chest.
  EXPECT_GE(player->diamonds, 250 + 25 + 50 - 51 - 4 - 7);
  EXPECT_LE(player->diamonds, 250 + 25 + 50 - 51 - 3 - 7);
  // The castle's 1,000 and the alliance's 1,000 paid from the chest's 2,000.
  EXPECT_EQ(player->gold, 1000);
  EXPECT_EQ(player->homeJson.find("\"locked\""), std::string::npos);
  auto alliance = allianceOf(1);
  ASSERT_NE(alliance, nullptr);
  EXPECT_EQ(alliance->name, "Oak Guard");

  // A second fresh player in the same server run: the tutorial, the castle, and the first
  // player's alliance joined.
  auto second = newPlayer("bertha");
  const bool joined = playTutorial(*second, 2, "Bertha") && rebuildCastle(*second, 2) &&
                      joinAlliance(*second, 2);
  EXPECT_TRUE(second->quit());
  ASSERT_TRUE(joined);
  alliance = allianceOf(2);
  ASSERT_NE(alliance, nullptr);
  EXPECT_EQ(alliance->name, "Oak Guard");
  EXPECT_EQ(alliance->members.size(), 2u);
  // The first attack: stored with its loot, which the attacker's gold and elixir hold.
  const auto battles = attacksOf(db, 1);
  ASSERT_EQ(battles.size(), 1u);
  EXPECT_GT(battles[0].npcId, 0);
}

}  // namespace
}  // namespace new_player_journey_test
