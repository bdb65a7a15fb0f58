// The troop window end to end against the project's game server (build/server/game-server on
// loopback, a fresh database, a starting village with a laboratory): the built shell runs
// headless with scripted input: it selects the barracks and opens its troop window (as the
// barracks' train button does, --open-troop-window), trains with taps and a held press,
// cancels one unit with the slot's minus button, finishes the queue with diamonds, then
// selects the laboratory, opens its page, opens the brawler's information page and asks for the
// research, which this village cannot pay. The server re-runs every client turn: none is
// refused, and the avatar it stored holds the trained army and what it cost. The frames are written as PNG
// (kept with VARKO_KEEP_FRAMES=1) for a person to look at.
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
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_data_table.h"
#include "server/sqlite_storage.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

using test_support::ChildProcess;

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
  // The village shows after the intro and the loading screen, about 140 frames in.
  const std::vector<std::string> args = test_support::appArgs(port, 800, frames, {
      "--drag", "200:240,60:240,210", "--tap", "250:256,280", "--open-troop-window", "275:0",
      "--tap", "300:81,180", "--tap", "306:81,180", "--tap", "312:81,180",
      "--hold", "330:81,180:120", "--tap", "460:334,83", "--tap", "480:410,125",
      "--tap", "520:105,250", "--open-troop-window", "540:2", "--tap", "570:81,177",
      "--tap", "600:97,260", "--tap", "670:448,52"});
  const fs::path shell_log = dir / "shell.txt";
  ChildProcess app(args, shell_log, test_support::appSandbox(dir / "sandbox"));
  const bool ended = app.wait(240);
  const std::string shell_text = ostrel::test::readFile(shell_log);
  EXPECT_TRUE(ended) << shell_text;
  EXPECT_NE(shell_text.find("presented 800 frames"), std::string::npos) << shell_text;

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

  std::printf("troop window session frames: %s\n", frames.c_str());
  if (::testing::Test::HasFailure()) return;
  if (std::getenv("VARKO_KEEP_FRAMES") == nullptr) fs::remove_all(dir);
}

}  // namespace
}  // namespace shell_test
