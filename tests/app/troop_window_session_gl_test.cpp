// The troop window end to end against the project's game server (build/server/game-server on
// loopback, a fresh database, a starting village with a laboratory): the built shell runs
// headless with scripted input: it selects the barracks and opens its troop window (as the
// barracks' train button does, --open-troop-window), trains with taps and a held press,
// cancels one unit with the slot's minus button, finishes the queue with diamonds, then
// selects the laboratory, opens its page, opens the brawler's information page and asks for the
// research, which this village cannot pay. The server re-runs every client turn: none is
// refused, and the avatar it stored holds the trained army and what it cost; the game's display
// list shows the queue, the cancel, the finish and the question for the missing elixir.
// Scripted input counts its frames from the one that first showed the home. The frames are
// written as PNG (kept with VARKO_KEEP_FRAMES=1) for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "server/sqlite_storage.h"
#include "tests/app/screen.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;
namespace screen = test_support::screen;

// The server's content: the project's tables and levels, its starting village with a
// laboratory added (the client's content is the build's; the server checks no master hash
// when its folder has no fingerprint).
// Veteran state: a laboratory in the village (town hall 3: beyond the journey in time).
bool MakeServerContent(const fs::path& folder) {
  const fs::path source = fs::path(test_support::projectSourceDir()) / "content";
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::create_directory_symlink(source / "csv", folder / "csv", ec);
  if (ec) return false;
  fs::copy(source / "level", folder / "level", fs::copy_options::recursive, ec);
  if (ec) return false;
  std::string home = ostrel::test::readFile(folder / "level" / "starting_home.json");
  const std::string key = "\"buildings\":[";
  const size_t at = home.find(key);
  if (at == std::string::npos) return false;
  const int32_t laboratory =
      ostrel::LogicDataTables::getBuildingByName(ostrel::String("Laboratory"), nullptr)
          ->getGlobalID();
  home.insert(at + key.size(),
              "{\"data\":" + std::to_string(laboratory) + ",\"lvl\":0,\"x\":10,\"y\":18},");
  std::ofstream(folder / "level" / "starting_home.json", std::ios::trunc) << home;
  return true;
}

const ostrel::LogicCharacterData* Brawler() {
  return static_cast<const ostrel::LogicCharacterData*>(
      ostrel::LogicDataTables::getTable(ostrel::LogicDataType::kCharacter)
          ->getDataByName(ostrel::String("Brawler"), nullptr));
}

TEST(TroopWindowSession, TrainsCancelsFinishesAndResearchesAndTheServerAcceptsEveryTurn) {
  const fs::path build = test_support::projectBuildDir();
  const fs::path shell = build / "app" / "varkorealm";
  const fs::path server = build / "server" / "game-server";
  ASSERT_TRUE(fs::exists(shell) && fs::exists(server)) << "build varkorealm and game-server";
  ostrel::test::ProjectDataSet data;
  ASSERT_TRUE(data.load());
  const fs::path dir = test_support::makeTempDirectory("varko_troops");
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(MakeServerContent(dir / "content"));
  const fs::path database = dir / "game.sqlite";
  const fs::path server_log = dir / "server.txt";
  std::unique_ptr<ChildProcess> game_server;
  const std::string port =
      test_support::startGameServer(&game_server, database, server_log,
                                    {"--content", (dir / "content").string(), "--http-port", "-1"});
  ASSERT_FALSE(port.empty()) << ostrel::test::readFile(server_log);

  // Game points: the map dragged down, the barracks at (256, 280) and the laboratory at
  // (105, 250); in the training page the brawler's tile at (81, 180), the head slot's minus
  // button at (334, 83) and the finish button at (410, 125); in the laboratory the brawler's
  // tile at (81, 177) and the information page's research button at (97, 260).
  const fs::path frames = dir / "frames";
  fs::create_directories(frames);
  // Frames counted from the one that first showed the home. The display list is written with
  // the queue trained, after the cancel, after the finish and on the laboratory's pages.
  auto list = [&](const char* name) { return (dir / (std::string(name) + ".json")).string(); };
  // One step of the script a line.
  // clang-format off
  const std::vector<std::string> args = test_support::appArgs(port, 0, frames, {
      "--frames", "home+660",
      "--drag", "home+60:240,60:240,210", "--tap", "home+110:256,280",
      "--open-troop-window", "home+135:0",
      "--tap", "home+160:81,180", "--tap", "home+166:81,180", "--tap", "home+172:81,180",
      "--hold", "home+190:81,180:120", "--dump-display", "home+315:" + list("queued"),
      "--tap", "home+320:334,83", "--dump-display", "home+335:" + list("cancelled"),
      "--tap", "home+340:410,125", "--dump-display", "home+375:" + list("finished"),
      "--tap", "home+380:105,250", "--open-troop-window", "home+400:2",
      "--dump-display", "home+425:" + list("laboratory"), "--tap", "home+430:81,177",
      "--dump-display", "home+455:" + list("research"), "--tap", "home+460:97,260",
      "--dump-display", "home+500:" + list("asked"), "--tap", "home+530:448,52"});
  // clang-format on
  const fs::path shell_log = dir / "shell.txt";
  ChildProcess app(args, shell_log, test_support::appSandbox(dir / "sandbox"));
  const bool ended = app.wait(240);
  const std::string shell_text = ostrel::test::readFile(shell_log);
  EXPECT_TRUE(ended) << shell_text;
  EXPECT_NE(shell_text.find("[shell] presented "), std::string::npos) << shell_text;

  game_server->stop();
  const std::string server_text = ostrel::test::readFile(server_log);
  long long turns = -1;
  long long refused = -1;
  const size_t summary = server_text.find("[server] turns ");
  ASSERT_NE(summary, std::string::npos) << server_text;
  ASSERT_EQ(std::sscanf(server_text.c_str() + summary, "[server] turns %lld, refused %lld",
                        &turns, &refused),
            2);
  EXPECT_GE(turns, 10);
  EXPECT_EQ(refused, 0) << server_text;

  // The stored avatar: 20 brawlers queued (the barracks' capacity), one cancelled and
  // refunded, 19 finished into the army camp for diamonds; the research of the brawler's
  // second level is priced above what the village's elixir storage holds, so its button asks
  // for the missing elixir and the troop stays at its first level.
  std::unique_ptr<varko::server::SqliteStorage> storage =
      varko::server::SqliteStorage::open(database.string());
  ASSERT_TRUE(storage);
  std::optional<varko::server::PlayerRecord> player = storage->loadPlayer(1);
  ASSERT_TRUE(player);
  ostrel::ByteStream in;
  auto* bytes = new uint8_t[player->avatar.size()];
  std::copy(player->avatar.begin(), player->avatar.end(), bytes);
  in.setByteArray(bytes, static_cast<int32_t>(player->avatar.size()));
  ostrel::LogicClientAvatar avatar;
  avatar.decode(in);
  EXPECT_EQ(avatar.getUnitCount(Brawler()), 19);
  EXPECT_GT(Brawler()->getUpgradeCost(0),
            avatar.getResourceCap(ostrel::LogicDataTables::getElixirData()));
  EXPECT_EQ(avatar.getUnitUpgradeLevel(Brawler()), 0);
  const int32_t elixir = avatar.getResourceCount(ostrel::LogicDataTables::getElixirData());
  EXPECT_EQ(elixir, 750 - 19 * Brawler()->getTrainingCost(0));
  EXPECT_LT(avatar.getDiamonds(), 250);
  EXPECT_GT(avatar.getDiamonds(), 200);
  avatar.destruct();

  // What the player saw: the training window's queue full (20 of 20), one fewer after the
  // cancel, the window gone and no training left over the barracks after the finish, then the
  // laboratory's question for the elixir the research misses.
  auto seen = [&](const char* name) { return screen::DisplayTree::read(list(name)); };
  const screen::DisplayTree queued = seen("queued");
  ASSERT_TRUE(queued.ok()) << queued.error();
  EXPECT_EQ(queued.textIn("train_troops_background", "title"), "Train troops 20/20")
      << queued.seenTexts();
  EXPECT_EQ(queued.textIn("active_slot", "count"), "20x") << queued.seenTexts();
  const screen::DisplayTree cancelled = seen("cancelled");
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_EQ(cancelled.textIn("train_troops_background", "title"), "Train troops 19/20")
      << cancelled.seenTexts();
  EXPECT_EQ(cancelled.textIn("active_slot", "count"), "19x") << cancelled.seenTexts();
  const screen::DisplayTree finished = seen("finished");
  ASSERT_TRUE(finished.ok()) << finished.error();
  EXPECT_EQ(finished.textIn("train_troops_background", "title"), "") << finished.seenTexts();
  EXPECT_EQ(finished.seenExport("building_progress_bar"), nullptr) << "nothing left to train";
  EXPECT_EQ(finished.textIn("building_menu", "selected_name"), "Barracks (level 1)")
      << finished.seenTexts();
  const screen::DisplayTree asked = seen("asked");
  ASSERT_TRUE(asked.ok()) << asked.error();
  const std::string missing = std::to_string(Brawler()->getUpgradeCost(0) - elixir);
  EXPECT_EQ(asked.textIn("pop_up_gem_purchase", "title"), "Missing " + missing + " Elixir")
      << asked.seenTexts();

  std::printf("troop window session frames: %s\n", frames.c_str());
  if (::testing::Test::HasFailure()) return;
  if (std::getenv("VARKO_KEEP_FRAMES") == nullptr) fs::remove_all(dir);
}

}  // namespace
}  // namespace shell_test
