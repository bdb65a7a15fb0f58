// A new player's way through the game, end to end: the built application, headless, against
// the project's game server on loopback with a fresh database, played step by step from a fresh
// account as a player would (nothing is written into the database first): every tutorial
// mission, then the castle rebuilt from its ruin (whose upgrade window, asking for a higher town
// hall, shows its button grey, not green), an alliance founded, a chat line in its stream
// and the game log with the tutorial raid's battle row; a second player plays the same way and
// joins, requests troops from its castle and receives the first one's donation; the first
// leaves the alliance (matchmaking offers no member of one's own) and attacks the second from
// "Find a match"; the second's next login briefs it on the attack (and
// the report is kept as seen), its game log's newest row shows the stored battle's stars, and
// once it has trained new troops (the old ones fell with its army camps) it takes revenge from
// that row, which the server then keeps as used; each of these battles moves resources without
// making any (checked in the stored avatars and the defender's stored collectors), and no text
// the game shows is missing from its texts. The test waits for what the game logs (a tutorial
// step, a loaded village) or for what the server stores (a battle) before each tap, so the
// steps hold however long the login or a battle takes; the game runs kSpeed times faster than
// the clock (its frame time) and the server allows it.
//
// Every step's frame is written into the run's folder (NN_<step>.png); VARKO_KEEP_FRAMES=1 keeps
// the folder, a failing test keeps it and names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "logic/avatar/logic_client_avatar.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/home/logic_client_home.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "server/alliances.h"
#include "server/session_helpers.h"
#include "server/sqlite_storage.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/app/new_player.h"
#include "tests/app/screen.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"

namespace new_player_journey_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;
using test_support::ScriptedApp;
namespace screen = test_support::screen;

using namespace test_support::new_player;

// Game points (480 x 320) of what the journey taps besides the tutorial's (new_player.h).
constexpr Point kMenuFirstOfThree{191, 266};    // 1st of 3 (the rebuilt castle's Info)
constexpr Point kMenuSecondOfThree{240, 266};   // 2nd of 3 (the rebuilt castle's Upgrade)
constexpr Point kInfoWindowClose{446, 47};      // the information window's close button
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
constexpr Point kAllianceClose{409, 36};        // the alliance window's close button
constexpr Point kPanelGlobalTab{39, 57};        // the stream panel's global chat tab
constexpr Point kLogButton{94, 295};            // the HUD's game log button
constexpr Point kLogClose{383, 62};
constexpr Point kLogRow{235, 122};              // the game log's first row
constexpr Point kRanksButton{411, 293};         // the HUD's Ranks button
constexpr Point kRanksClose{409, 36};           // the Ranks window's close button
constexpr Point kJoinListFirst{150, 101};       // the alliance window's first joinable row
constexpr Point kJoinButton{364, 149};          // the alliance page's join button
constexpr Point kLeaveButton{364, 149};         // the own alliance's page: its leave button
constexpr Point kQuestionYes{190, 206};         // a question's yes button
constexpr Point kHudAttack{35, 280};            // the HUD's Attack! button
constexpr Point kFindMatch{410, 269};           // the campaign map's "Find a match"
constexpr Point kDonateBrawler{175, 80};       // the donate menu's brawler
constexpr Point kDonateClose{312, 38};          // the donate menu's close button
constexpr Point kRequestDonate{124, 101};       // the stream's request entry's Donate button
constexpr Point kLogFirstRow{235, 122};          // the game log's top row (the newest)
constexpr Point kRevenge{340, 168};             // the open top row's revenge button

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
  int32_t brawlers = 0;        // in the army camps
  int32_t castleBrawlers = 0;  // in the alliance castle
  std::vector<std::string> missionsOpen;  // not done
  std::string homeJson;
  int64_t savedAt = 0;
};

// The stored village's gold mine and elixir pump: what they hold that many seconds after the save.
struct Collectors {
  int32_t gold = 0;
  int32_t elixir = 0;
};

Collectors storedCollectors(const std::string& json, int32_t secondsAfterSave) {
  auto* home = new ostrel::LogicClientHome();
  home->setHomeJSON(new ostrel::String(json.c_str(), static_cast<int32_t>(json.size())));
  ostrel::LogicGameMode game;
  Collectors out;
  if (!game.loadHomeState(home, ostrel::LogicClientAvatar::getDefaultAvatar(), secondsAfterSave)) {
    ADD_FAILURE() << "the stored village does not load";
    return out;
  }
  const ostrel::LogicGameObjectManager* objects = game.getLevel()->getGameObjectManager();
  const auto& buildings = objects->getGameObjects(0);
  for (int32_t i = 0; i < buildings.size(); ++i) {
    auto* building = dynamic_cast<ostrel::LogicBuilding*>(buildings.get(i));
    if (building == nullptr || building->getResourceProductionComponent() == nullptr) continue;
    const int32_t held = building->getResourceProductionComponent()->getResourceCount();
    if (building->getResourceProductionComponent()->getResourceData() ==
        ostrel::LogicDataTables::getGoldData()) {
      out.gold += held;
    } else {
      out.elixir += held;
    }
  }
  return out;
}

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
  const ostrel::LogicCharacterData* brawler =
      ostrel::LogicDataTables::getCharacterByName(ostrel::String("Brawler"), nullptr);
  out.brawlers = avatar->getUnitCount(brawler);
  out.castleBrawlers = avatar->getAllianceUnitCount(brawler);
  const int32_t missions =
      ostrel::LogicDataTables::getTable(ostrel::LogicDataType::kMission)->getItemCount();
  for (int32_t i = 0; i < missions; ++i) {
    if (!avatar->isMissionCompleted(missionAt(i))) {
      out.missionsOpen.push_back(missionAt(i)->getName().c_str());
    }
  }
  out.homeJson = player->homeJson;
  out.savedAt = player->savedAt;
  avatar->destruct();
  delete avatar;
  return out;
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
                                         serverArgs());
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

  // A fresh account plays every mission of the tutorial (new_player.h).
  bool playTutorial(ScriptedApp& app, int64_t account, const std::string& name) {
    return test_support::new_player::playTutorial(app, db, account, name);
  }

  // Past the tutorial: the castle rebuilt from its ruin (new_player.h).
  bool rebuildCastle(ScriptedApp& app, int64_t account) {
    return test_support::new_player::rebuildCastle(app, db, account);
  }

  // The rebuilt castle's information window (the castle still selected) tells what the castle
  // does, not to rebuild it; then the window is closed.
  bool castleInfo(ScriptedApp& app) {
    tap(app, kMenuFirstOfThree);
    if (!app.waitFor("[hud] information window of Clan Keep")) {
      return fail(app, "no information window of the castle");
    }
    app.wait(40);
    app.snap("castle_info");
    const screen::DisplayTree info = screen::DisplayTree::read(app.dump("castle_info"));
    const std::string description = info.textIn("upgrade_window", "text_area_2");
    EXPECT_EQ(description,
              "It holds the troops your alliance members send you. They defend your village and "
              "join your attacks.")
        << info.error() << info.seenTexts();
    EXPECT_EQ(description.find("Rebuild"), std::string::npos);
    tap(app, kInfoWindowClose);
    app.wait(30);
    return true;
  }

  // The rebuilt castle (still selected) asks for a higher town hall for its next level: its
  // upgrade window's button is greyed, and nothing of it is drawn green (the face and its coin
  // are grey; the price keeps its red for what the player cannot pay), then the window is
  // closed.
  bool castleUpgradeGreyed(ScriptedApp& app) {
    tap(app, kMenuSecondOfThree);
    if (!app.waitFor("[hud] upgrade window of Clan Keep")) {
      return fail(app, "no upgrade window of the castle");
    }
    app.wait(40);
    const fs::path frame = app.snap("castle_upgrade_greyed");
    int w = 0;
    int h = 0;
    const std::vector<uint8_t> pixels = ostrel::test::readPng(frame, &w, &h);
    if (pixels.empty()) return fail(app, "the castle's upgrade window was not written");
    const double scale = static_cast<double>(w) / 480.0;  // pixels a game point
    int green = 0;
    int count = 0;
    for (int y = static_cast<int>((kUpgradeButton.y - 10) * scale);
         y < static_cast<int>((kUpgradeButton.y + 10) * scale) && y < h; ++y) {
      for (int x = static_cast<int>((kUpgradeButton.x - 45) * scale);
           x < static_cast<int>((kUpgradeButton.x + 45) * scale) && x < w; ++x) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(w) +
                                    static_cast<size_t>(x)) * 4];
        if (p[1] > p[0] + 30 && p[1] > p[2] + 30) ++green;
        ++count;
      }
    }
    EXPECT_GT(count, 0);
    EXPECT_LT(green, count / 100) << "the castle's greyed upgrade button is drawn green ("
                                  << frame << ")";
    tap(app, kInfoWindowClose);
    app.wait(30);
    return true;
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

  // Whether the alliance form shows `text` (the start of a field's text: a field being typed in
  // ends with its cursor).
  static bool formShows(const screen::DisplayTree& form, const std::string& text) {
    return !form.seen([&](const screen::DisplayNode& n) {
                  if (!n.text || n.text->rfind(text, 0) != 0) return false;
                  for (int i = n.parent; i >= 0; i = form.nodes()[static_cast<size_t>(i)].parent) {
                    if (form.nodes()[static_cast<size_t>(i)].exportName == "alliance_create") {
                      return true;
                    }
                  }
                  return false;
                })
                .empty();
  }

  // The alliance: the form filled in from the stream panel's alliance window, which the castle
  // left short of the gold the alliance costs; the player leaves the window, buys 2,000 gold in
  // the shop (confirmed as added, the storage half full) and comes back to the form as he left
  // it; the alliance created, a chat line in its stream, and the game log with the tutorial
  // raid's battle row.
  bool foundAlliance(ScriptedApp& app, int64_t account) {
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
    tap(app, kCreateButton);  // short of the gold: nothing is sent
    app.wait(30);
    app.snap("alliance_gold_missing");
    tap(app, kAllianceClose);
    app.wait(30);
    tap(app, kPanelHandleOpen);
    app.wait(30);
    if (allianceOf(account) != nullptr) return fail(app, "an alliance founded without its gold");

    if (!buyGoldChest(app, db, account)) return false;
    {
      const screen::DisplayTree bought = screen::DisplayTree::read(app.dump("gold_bought"));
      EXPECT_NE(bought.seenText("The resources have been added to your storages."), nullptr)
          << bought.error() << bought.seenTexts();
      EXPECT_EQ(bought.seenText("Your storages have been filled."), nullptr);
    }

    tap(app, kPanelHandle);
    app.wait(30);
    tap(app, kPanelInfo);
    app.wait(60);
    tap(app, kCreateTab);
    app.wait(30);
    app.snap("alliance_form_kept");
    // The form as the player left it; the founding price shows with its gold icon, as every
    // other price.
    const screen::DisplayTree form = screen::DisplayTree::read(app.dump("alliance_form_kept"));
    EXPECT_TRUE(formShows(form, "Oak Guard")) << form.error() << form.seenTexts();
    EXPECT_TRUE(formShows(form, "We hold the ford")) << form.seenTexts();
    const auto priceIcon = [&](const char* icon) {
      return !form.seen([&](const screen::DisplayNode& n) {
                    if (n.name != icon) return false;
                    for (int i = n.parent; i >= 0; i = form.nodes()[static_cast<size_t>(i)].parent) {
                      if (form.nodes()[static_cast<size_t>(i)].name == "alliance_button_buy") {
                        return true;
                      }
                    }
                    return false;
                  }).empty();
    };
    EXPECT_TRUE(priceIcon("gold")) << form.error();
    EXPECT_FALSE(priceIcon("elixir"));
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
    // The player sees his line in the alliance's stream, under his own name.
    const screen::DisplayTree chat = screen::DisplayTree::read(app.dump("chat"));
    EXPECT_EQ(chat.textIn("stream_entry_alliance", "Text"), "Hello from the ford")
        << chat.error() << chat.seenTexts();
    EXPECT_EQ(chat.textIn("stream_entry_alliance", "Name"), "You") << chat.seenTexts();

    tap(app, kPanelHandleOpen);
    app.wait(40);
    tap(app, kLogButton);
    if (!app.waitFor("[hud] battle log row", 30)) return fail(app, "no battle row in the log");
    app.wait(60);
    app.snap("game_log");
    // The raid's row opened, the log closed: the badge of new entries has gone with what was
    // seen, in this session already.
    tap(app, kLogRow);
    app.wait(40);
    app.snap("game_log_row");
    tap(app, kLogClose);
    app.wait(60);
    app.snap("game_log_closed");
    const screen::DisplayTree closed = screen::DisplayTree::read(app.dump("game_log_closed"));
    EXPECT_TRUE(closed.ok()) << closed.error();
    EXPECT_TRUE(closed
                    .seen([](const screen::DisplayNode& n) { return n.name == "number_of_entrys"; })
                    .empty())
        << "the game log's badge still shows";

    // The Ranks window is titled for its leaderboards.
    tap(app, kRanksButton);
    app.wait(60);
    app.snap("ranks");
    const screen::DisplayTree ranks = screen::DisplayTree::read(app.dump("ranks"));
    EXPECT_EQ(ranks.textIn("alliance", "title"), "Rankings") << ranks.seenTexts();
    tap(app, kRanksClose);
    app.wait(30);
    return app.sync();
  }

  // The middle of what the node shows, in game points.
  static Point middleOf(const screen::DisplayNode& node) {
    const screen::Box& box = *node.bounds;
    return {static_cast<float>(box.left + box.right) / (2.0f * screen::kScale),
            static_cast<float>(box.top + box.bottom) / (2.0f * screen::kScale)};
  }

  // The second player (`guest`, in no alliance) writes a line in the global chat; the first
  // (`host`, who leads an alliance) opens the line's player menu on his global page and taps
  // "Invite": the server sends the invitation (stored in the guest's stream), "Invitation sent."
  // shows, and the menu has left the screen. Both panels are closed again.
  bool inviteFromGlobalChat(ScriptedApp& host, ScriptedApp& guest) {
    tap(guest, kPanelHandle);
    guest.wait(30);
    tap(guest, kPanelGlobalTab);
    guest.wait(20);
    tap(guest, kPanelField);
    guest.wait(10);
    guest.type("Any alliance for me?");
    guest.wait(10);
    tap(guest, kPanelSend);
    guest.wait(30);
    guest.snap("global_line");
    tap(guest, kPanelHandleOpen);
    guest.wait(30);
    if (!guest.sync()) return fail(guest, "the global line is not sent");

    tap(host, kPanelHandle);
    host.wait(30);
    tap(host, kPanelGlobalTab);
    host.wait(30);
    const screen::DisplayTree page = screen::DisplayTree::read(host.dump("global_page"));
    const screen::DisplayNode* line = page.seenText("Any alliance for me?");
    if (line == nullptr) return fail(host, "the global line did not come: " + page.seenTexts());
    tap(host, middleOf(*line));
    host.wait(30);
    host.snap("player_menu");
    const screen::DisplayTree menu = screen::DisplayTree::read(host.dump("player_menu"));
    const screen::DisplayNode* invite = menu.seenText("Invite");
    if (invite == nullptr) return fail(host, "no Invite in the player menu: " + menu.seenTexts());
    tap(host, middleOf(*invite));
    if (!until([&] {
          auto storage = varko::server::SqliteStorage::open(db.string(), false);
          if (storage == nullptr) return false;
          for (const auto& entry : storage->streamOf(2, 10)) {
            if (entry.type == ostrel::AllianceInvitationAvatarStreamEntry::kType) return true;
          }
          return false;
        })) {
      return fail(host, "the invitation is not stored");
    }
    host.wait(20);
    host.snap("invited");
    const screen::DisplayTree after = screen::DisplayTree::read(host.dump("invited"));
    EXPECT_NE(after.seenText("Invitation sent."), nullptr) << after.seenTexts();
    EXPECT_EQ(after.seenExport("pop_up_player_actions"), nullptr)
        << "the player menu stays after its invitation";
    tap(host, kPanelHandleOpen);
    host.wait(30);
    return host.sync();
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

  // Player 2 (account 2, in player 1's alliance) requests troops from its castle and trains
  // some; player 1 trains troops, donates to the request, then attacks player 2 from "Find a
  // match"; player 2 takes revenge from its game log. Each player battle moves resources and
  // makes none (checked in the stored state).
  void donationAttackAndRevenge() {
    auto b = again("bertha", "bertha_2");
    ASSERT_TRUE(b->waitFor("logic state 1 loaded", 120)) << tail(b->log());
    okayBriefing(*b);
    homeView(*b);
    tap(*b, kCastleRuin);
    b->wait(30);
    b->snap("castle_selected");
    tap(*b, kMenuSecondOfTwo);
    ASSERT_TRUE(until([&] { return openRequestOf(2) != 0; })) << "the request is not stored";
    b->wait(20);
    b->snap("troops_requested");
    trainBrawlers(*b, 10);
    ASSERT_TRUE(b->sync());
    quitClean(*b);

    auto a = again("ansgar", "ansgar_2");
    ASSERT_TRUE(a->waitFor("logic state 1 loaded", 120)) << tail(a->log());
    okayBriefing(*a);
    trainBrawlers(*a, 20);
    tap(*a, kPanelHandle);
    a->wait(30);
    tap(*a, kPanelAllianceTab);
    a->wait(30);
    a->snap("request_in_stream");
    tap(*a, kRequestDonate);
    a->wait(30);
    a->snap("donate_menu");
    for (int i = 0; i < 5; ++i) {
      tap(*a, kDonateBrawler);
      a->wait(10);
    }
    a->wait(30);
    a->snap("donated");
    tap(*a, kDonateClose);
    a->wait(20);
    tap(*a, kPanelHandleOpen);
    a->wait(30);
    ASSERT_TRUE(a->sync());
    const std::optional<Stored> donor = stored(db, 1);
    ASSERT_TRUE(donor);
    EXPECT_EQ(donor->brawlers, 15) << "five of twenty donated";

    // Matchmaking offers no member of the player's own alliance: player 1 leaves it first (the
    // stream panel's alliance window opens on its own alliance's page; the lead goes to
    // player 2).
    tap(*a, kPanelHandle);
    a->wait(30);
    tap(*a, kPanelInfo);
    a->wait(60);
    a->snap("own_alliance");
    tap(*a, kLeaveButton);
    a->wait(30);
    a->snap("leave_question");
    tap(*a, kQuestionYes);
    ASSERT_TRUE(until([&] { return allianceOf(1) == nullptr; })) << "the alliance is not left";
    a->wait(30);
    a->snap("alliance_left");
    tap(*a, kPanelHandleOpen);
    a->wait(30);
    ASSERT_TRUE(a->sync());

    // Player 1 attacks player 2 (offline) from "Find a match".
    const std::optional<Stored> p1Before = stored(db, 1);
    const std::optional<Stored> p2Before = stored(db, 2);
    tap(*a, kHudAttack);
    a->wait(60);
    a->snap("campaign");
    tap(*a, kFindMatch);
    ASSERT_TRUE(a->waitFor("logic state 2 loaded", 60)) << tail(a->log());
    a->wait(60);
    a->snap("match");
    a->hold(kDeployGrass.x, kDeployGrass.y, 90);
    a->wait(100);
    a->snap("attack_deployed");
    ASSERT_TRUE(waitForAttacks(db, 1, 2, 180)) << "the attack is not stored";
    ASSERT_TRUE(a->waitFor("[hud] battle end screen", 180)) << tail(a->log());
    a->wait(120);
    a->snap("attack_end");
    ASSERT_TRUE(attacksOf(db, 1)[0].defenderId == 2);
    expectBattleAddsUp(*p1Before, *p2Before, 1, 2, kSearchCost);
    bool home = false;
    for (int i = 0; i < 3 && !home; ++i) {
      tap(*a, kReturnHome);
      home = a->waitFor("logic state 1 loaded", 20);
    }
    EXPECT_TRUE(home);
    quitClean(*a);

    // Player 2 (its castle holds the donation) takes revenge from its game log. The attack
    // destroyed its army camps and the troops in them, so it trains new ones first (a revenge
    // without troops is refused with "You have no troops to attack with.").
    const std::optional<Stored> p1Mid = stored(db, 1);
    auto r = again("bertha", "bertha_3");
    ASSERT_TRUE(r->waitFor("logic state 1 loaded", 120)) << tail(r->log());
    // The login briefs the defender on the one attack, and lists its report as seen. The
    // report box comes with the server's reports a moment later: it waits for the briefing,
    // then opens; each is seen in turn, neither replaces the other.
    EXPECT_TRUE(r->waitFor("[hud] battle briefing: 1 attack listed", 10)) << tail(r->log());
    EXPECT_TRUE(r->waitFor("[hud] battle report box: 1 report(s)", 20)) << tail(r->log());
    r->wait(40);
    r->snap("briefing");
    {
      const screen::DisplayTree briefing = screen::DisplayTree::read(r->dump("briefing"));
      ASSERT_TRUE(briefing.ok()) << briefing.error();
      EXPECT_EQ(briefing.textIn("you_have_been_attacked", "attacker_name"), "Ansgar")
          << "the briefing is not seen: " << briefing.seenTexts();
      EXPECT_EQ(briefing.seenExport("pop_up_window"), nullptr) << "the report box is open already";
    }
    tap(*r, kBriefingOkay);
    r->wait(60);
    r->snap("battle_reports");
    {
      const screen::DisplayTree reports = screen::DisplayTree::read(r->dump("battle_reports"));
      ASSERT_TRUE(reports.ok()) << reports.error();
      EXPECT_EQ(reports.seenExport("you_have_been_attacked"), nullptr) << reports.seenTexts();
      EXPECT_NE(reports.textIn("pop_up_window", "text").find("Ansgar"), std::string::npos)
          << "the report box is not seen: " << reports.seenTexts();
    }
    tap(*r, kReportsOkay);
    r->wait(30);
    EXPECT_TRUE(until([&] {
      auto storage = varko::server::SqliteStorage::open(db.string(), false);
      if (storage == nullptr) return false;
      const auto entries = storage->streamOf(2, 10);
      return !entries.empty() && std::all_of(entries.begin(), entries.end(),
                                             [](const auto& entry) { return entry.seen; });
    })) << "the briefed report is not stored as seen";
    r->snap("home_after_defence");
    trainBrawlers(*r, 10);
    ASSERT_TRUE(r->sync());
    ASSERT_TRUE(until([&] {
      std::optional<Stored> p = stored(db, 2);
      return p && p->brawlers >= 10;
    })) << "the new troops are not stored";
    const std::optional<Stored> p2Mid = stored(db, 2);
    // The game log lists the newest battle on top: the defence against player 1 (with its
    // revenge) above the tutorial's raid.
    tap(*r, kLogButton);
    r->wait(40);
    r->snap("game_log");
    tap(*r, kLogFirstRow);
    r->wait(30);
    r->snap("defence_row");
    {
      // The open row names the attacker and offers the revenge.
      const screen::DisplayTree row = screen::DisplayTree::read(r->dump("defence_row"));
      EXPECT_FALSE(row.seen([](const screen::DisplayNode& n) {
                        return n.text && n.name == "player_name" && *n.text == "Ansgar";
                      })
                       .empty())
          << row.error() << row.seenTexts();
      EXPECT_NE(row.seenText("Revenge"), nullptr) << row.seenTexts();
    }
    {
      // The newest row (the largest entry id; the raid's report is older) shows the stars of
      // the battle the server stored.
      const std::string log = r->log();
      const std::regex rowLine(R"(\[hud\] battle log row (\d+): (\d) stars)");
      int newest = -1;
      int stars = -1;
      for (auto it = std::sregex_iterator(log.begin(), log.end(), rowLine);
           it != std::sregex_iterator(); ++it) {
        if (std::stoi((*it)[1].str()) > newest) {
          newest = std::stoi((*it)[1].str());
          stars = std::stoi((*it)[2].str());
        }
      }
      ASSERT_GE(newest, 0) << tail(log);
      EXPECT_EQ(stars, attacksOf(db, 1)[0].stars);
    }
    tap(*r, kRevenge);
    ASSERT_TRUE(r->waitFor("logic state 2 loaded", 60)) << tail(r->log());
    r->wait(60);
    r->snap("revenge");
    r->hold(kDeployGrass.x, kDeployGrass.y, 90);
    r->wait(100);
    r->snap("revenge_deployed");
    ASSERT_TRUE(waitForAttacks(db, 2, 2, 180)) << "the revenge is not stored";  // and the first attack
    ASSERT_TRUE(r->waitFor("[hud] battle end screen", 180)) << tail(r->log());
    r->wait(120);
    r->snap("revenge_end");
    ASSERT_EQ(attacksOf(db, 2)[0].defenderId, 1);
    expectBattleAddsUp(*p2Mid, *p1Mid, 2, 1, 0);
    // The revenge is used: the report keeps its flag and offers it no more.
    {
      auto storage = varko::server::SqliteStorage::open(db.string(), false);
      ASSERT_NE(storage, nullptr);
      int reports = 0;
      for (const varko::server::StreamEntryRecord& entry : storage->streamOf(2, 10)) {
        if (entry.type != ostrel::BattleReportStreamEntry::kType || entry.senderId != 1) continue;
        EXPECT_TRUE(entry.revengeUsed);
        ++reports;
      }
      EXPECT_EQ(reports, 1);
    }
    EXPECT_TRUE(until([&] {
      std::optional<Stored> p = stored(db, 2);
      return p && p->castleBrawlers == 5;
    })) << "the castle did not receive the donation";
    home = false;
    for (int i = 0; i < 3 && !home; ++i) {
      tap(*r, kReturnHome);
      home = r->waitFor("logic state 1 loaded", 20);
    }
    EXPECT_TRUE(home);
    quitClean(*r);
  }

  // Ends the run and checks that every text the game showed was found.
  void quitClean(ScriptedApp& app) {
    EXPECT_TRUE(app.quit());
    const std::string log = app.log();
    const size_t missing = log.find("Can't find TID");
    EXPECT_EQ(missing, std::string::npos)
        << app.dir().filename() << ": " << log.substr(missing, log.find('\n', missing) - missing);
  }

  // The gold "Find a match" costs at town hall 2.
  static constexpr int32_t kSearchCost = 50;

  // The stored attacker's gain equals the stored defender's loss (its avatar and its village's
  // collectors). The defender's collectors before are carried to the settlement: by the clock
  // up to the battle and by game time during it (kSpeed times the clock), so their production
  // lies between the clock's seconds and kSpeed times them.
  void expectBattleAddsUp(const Stored& attackerBefore, const Stored& defenderBefore,
                          int64_t attacker, int64_t defender, int32_t searchCost) {
    const std::optional<Stored> attackerAfter = stored(db, attacker);
    const std::optional<Stored> defenderAfter = stored(db, defender);
    ASSERT_TRUE(attackerAfter && defenderAfter);
    const auto seconds = static_cast<int32_t>(defenderAfter->savedAt - defenderBefore.savedAt);
    const Collectors least = storedCollectors(defenderBefore.homeJson, seconds);
    const Collectors most = storedCollectors(defenderBefore.homeJson, seconds * kSpeed);
    const Collectors after = storedCollectors(defenderAfter->homeJson, 0);
    const int32_t gold = attackerAfter->gold + defenderAfter->gold + after.gold + searchCost -
                         attackerBefore.gold - defenderBefore.gold;
    const int32_t elixir = attackerAfter->elixir + defenderAfter->elixir + after.elixir -
                           attackerBefore.elixir - defenderBefore.elixir;
    std::printf("[journey] battle %lld on %lld: gold %d (collectors %d..%d), elixir %d (%d..%d), "
                "attacker +%d gold +%d elixir\n",
                static_cast<long long>(attacker), static_cast<long long>(defender), gold,
                least.gold, most.gold, elixir, least.elixir, most.elixir,
                attackerAfter->gold + searchCost - attackerBefore.gold,
                attackerAfter->elixir - attackerBefore.elixir);
    EXPECT_GE(gold, least.gold - 3);
    EXPECT_LE(gold, most.gold + 3);
    EXPECT_GE(elixir, least.elixir - 3);
    EXPECT_LE(elixir, most.elixir + 3);
  }

  // The stored request of troops that `account` has open in its alliance's stream (0: none).
  int32_t openRequestOf(int64_t account) {
    auto alliance = allianceOf(account);
    if (alliance == nullptr) return 0;
    for (const auto& item : alliance->stream) {
      if (item.entry->getStreamEntryType() == ostrel::DonateStreamEntry::kType &&
          item.entry->getSenderAvatarId() != nullptr &&
          item.entry->getSenderAvatarId()->getLowerInt() == account) {
        return item.entry->getId();
      }
    }
    return 0;
  }

  // The same account played again in a new run of the application (its own folder).
  std::unique_ptr<ScriptedApp> again(const std::string& who, const std::string& run) {
    ScriptedApp::Options options;
    options.port = port;
    options.dir = dir / run;
    options.sandbox = dir / (who + "_sandbox");
    options.speed = kSpeed;
    options.allFrames = std::getenv("VARKO_ALL_FRAMES") != nullptr;
    return std::make_unique<ScriptedApp>(options);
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
  // The second fresh player starts once the first has its account (number 1) and plays its
  // tutorial and castle at the same time, on a thread of its own; it joins the first one's
  // alliance once that exists.
  ASSERT_TRUE(until([&] { return stored(db, 1).has_value(); })) << tail(app->log());
  auto second = newPlayer("bertha");
  bool secondPlayed = false;
  std::thread secondPlayer(
      [&] { secondPlayed = playTutorial(*second, 2, "Bertha") && rebuildCastle(*second, 2); });
  const bool done = playTutorial(*app, 1, "Ansgar") && rebuildCastle(*app, 1) &&
                    castleInfo(*app) && castleUpgradeGreyed(*app) && foundAlliance(*app, 1);
  secondPlayer.join();
  // Both online: the second player, in no alliance yet, writes in the global chat, and the
  // first invites him from the line's player menu.
  const bool invited = done && secondPlayed && inviteFromGlobalChat(*app, *second);
  quitClean(*app);
  ASSERT_TRUE(done);
  ASSERT_TRUE(secondPlayed);
  ASSERT_TRUE(invited);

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

  // The second player, its tutorial and castle done, joins the first player's alliance.
  const bool joined = joinAlliance(*second, 2);
  quitClean(*second);
  ASSERT_TRUE(joined);
  alliance = allianceOf(2);
  ASSERT_NE(alliance, nullptr);
  EXPECT_EQ(alliance->name, "Oak Guard");
  EXPECT_EQ(alliance->members.size(), 2u);
  // The first attack: stored with its loot, which the attacker's gold and elixir hold.
  const auto battles = attacksOf(db, 1);
  ASSERT_EQ(battles.size(), 1u);
  EXPECT_GT(battles[0].npcId, 0);

  // Then a donation between the two, an attack of one on the other and its revenge.
  donationAttackAndRevenge();
}


}  // namespace
}  // namespace new_player_journey_test
