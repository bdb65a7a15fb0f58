// The start-up end to end: the built shell runs headless over the project's content, shows its
// loading screen while the start-up mode loads, logs in to a test game server on loopback and
// enters the game with the home the server sends. The log shows the start-up steps in order;
// the server records the login; the frames are written as PNG for a person to look at. A second
// run plays the home for more than 10 s of game time with scripted taps and a drag: the server
// receives a client turn for every simulated second.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/data/logic_npc_data.h"
#include "logic/home/logic_client_home.h"
#include "logic/message/frame_codec.h"
#include "logic/message/home_messages.h"
#include "logic/message/pelagon_message.h"
#include "logic/message/login_messages.h"
#include "logic/message/avatar_stream.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_resource_data.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/app/stored_player.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/game_server/test_game_server.h"
#include "tests/support/project_paths.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;
using varko::test::TestGameServer;

using test_support::ChildProcess;

fs::path LoginShellBinary() { return fs::path(test_support::projectBuildDir()) / "app" / "varkorealm"; }

// The test server's answer to a login: account 5.
void AnswerLogins(TestGameServer& server) {
  server.setReply(ostrel::LoginMessage::kMessageType, [](const TestGameServer::Frame&) {
    auto* ok = new ostrel::LoginOkMessage();
    ok->setAccountId(new ostrel::LogicLong(0, 5));
    ok->setPassToken(new ostrel::String("token5"));
    ok->setContentVersion(3);
    return ok;
  });
}

// A town hall, a worker hut, a gold mine, an elixir pump, an army camp, a cannon tower (rows of
// the data set by index) and, with `wall`, a short wall, around the tile the camera starts on.
std::string SessionVillage(bool wall) {
  std::string village = "{\"buildings\":[";
  const struct {
    int32_t row, x, y;
  } buildings[] = {{0, 20, 20}, {1, 16, 16}, {2, 15, 21}, {3, 26, 21}, {6, 19, 26}, {10, 25, 16}};
  for (const auto& b : buildings) {
    village += std::string(village.back() == '[' ? "" : ",") + "{\"data\":" +
               std::to_string(1000000 + b.row) + ",\"lvl\":0,\"x\":" + std::to_string(b.x) +
               ",\"y\":" + std::to_string(b.y) + "}";
  }
  for (int32_t x = 18; wall && x < 25; ++x) {
    village += ",{\"data\":1000013,\"lvl\":0,\"x\":" + std::to_string(x) + ",\"y\":13}";
  }
  return village + "]}";
}

// The default home: the town hall alone.
constexpr const char* kLoneTownHall =
    "{\"buildings\":[{\"data\":1000000,\"lvl\":0,\"x\":20,\"y\":20}]}";

ostrel::PelagonMessage* OwnHome(const char* village = kLoneTownHall) {
  auto* message = new ostrel::OwnHomeDataMessage();
  message->setPassedTime(30);
  auto* home = new ostrel::LogicClientHome();
  home->setHomeJSON(new ostrel::String(village));
  message->setHome(home);
  auto* avatar = new ostrel::LogicClientAvatar();
  avatar->setAvatarId(new ostrel::LogicLong(0, 5));
  avatar->setHomeId(new ostrel::LogicLong(0, 5));
  avatar->setName(new ostrel::String("Chief"));
  message->setAvatar(avatar);
  return message;
}

// Runs the shell headless for `frames` frames against `server` (its sandbox and log.txt in
// `dir`, PNG frames in `pngDir` when not empty, then the extra arguments) until it ends (180 s
// on a quiet machine, longer while its frames still come), sending `home` once the login arrived and its scripted answer was written (the
// test server records the login before its reader thread writes the answer). True when it
// ended by itself with status 0; the log in `text`; whether the login came in `loggedIn`.
bool RunShell(TestGameServer& server, const fs::path& dir, int frames, const fs::path& pngDir,
              const std::vector<std::string>& extra, ostrel::PelagonMessage* home,
              std::string* text, bool* loggedIn = nullptr) {
  const fs::path log = dir / "log.txt";
  ChildProcess shell(test_support::appArgs(server.port(), frames, pngDir, extra), log,
                     test_support::appSandbox(dir / "sandbox"));
  const bool login = server.waitForFrames(1, std::chrono::seconds(90));
  if (login) {
    // After the login's scripted answer.
    EXPECT_TRUE(server.waitForHandled(1, std::chrono::seconds(30)));
    server.send(home);
  } else {
    home->destruct();
    delete home;
  }
  if (loggedIn != nullptr) *loggedIn = login;
  const bool done = shell.wait(180);
  *text = ostrel::test::readFile(log);
  return done;
}

TEST(ShellHeadless, TheGameLoadsShowsItsLoadingScreenAndLogsInToTheGameServer) {
  const fs::path binary = LoginShellBinary();
  ASSERT_TRUE(fs::exists(binary)) << "no shell binary at " << binary;
  const fs::path dir = test_support::makeTempDirectory("varko_login");
  ASSERT_FALSE(dir.empty());

  TestGameServer server;
  AnswerLogins(server);

  const fs::path png_dir = dir / "frames";
  bool logged_in = false;
  std::string text;
  // A fresh sandbox: a new account.
  const bool done = RunShell(server, dir, 300, png_dir, {}, OwnHome(), &text, &logged_in);
  ASSERT_TRUE(logged_in) << text;
  ASSERT_TRUE(done) << "the shell did not end with status 0\n" << text;

  // The server's record: the login was the first frame, and it decoded.
  const std::vector<TestGameServer::Frame> frames = server.frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0].type, ostrel::LoginMessage::kMessageType);
  EXPECT_TRUE(frames[0].decoded);

  // The start-up steps, in order.
  const char* steps[] = {
      "[flow] init: tracking",
      "[flow] init: server connection to " ,
      "[flow] init: resources",
      "[flow] init: stage",
      "[flow] init: layers",
      "[flow] init: touch manager",
      "[flow] init: mode manager",
      "[flow] mode 2 in force (loading the start-up mode)",
      "[flow] init: touch listeners: first mode, game, stage",
      "[flow] init: third-party packages: none are served",
      "[flow] start-up: content fingerprint loaded",
      "[flow] start-up: data tables loaded",
      "[flow] start-up: locale EN",
      "[flow] mode 3 in force",
      // (No "logged in, entering the game" here: the own home arrives while the intro still
      // holds the modes, so the server's request changes the mode before the start-up mode
      // asks for it.)
      "[flow] game mode: state to load: logic state 1, a village, passed time 30 s",
      "[flow] mode 1 in force",
  };
  size_t at = 0;
  for (const char* step : steps) {
    const size_t found = text.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << text;
    at = found;
  }
  EXPECT_NE(text.find("127.0.0.1:" + server.port()), std::string::npos);
  // The start-up mode asked for the game once.
  const std::string entering = "entering the game";
  EXPECT_EQ(text.find(entering, text.find(entering) + 1), std::string::npos);

  // Frames were written: one from the loading and the last one.
  EXPECT_TRUE(fs::exists(png_dir / "frame_00005.png"));
  EXPECT_TRUE(fs::exists(png_dir / "frame_00299.png"));
  if (::testing::Test::HasFailure()) return;
  if (std::getenv("VARKO_KEEP_FRAMES") == nullptr) fs::remove_all(dir);
}

// The sub-tick at the front of a received client turn's body.
int32_t TurnTick(const TestGameServer::Frame& frame) {
  if (frame.body.size() < 4) return -1;
  return static_cast<int32_t>((uint32_t{frame.body[0]} << 24) | (uint32_t{frame.body[1]} << 16) |
                              (uint32_t{frame.body[2]} << 8) | uint32_t{frame.body[3]});
}

TEST(ShellHeadless, AHomeSessionPlaysWithTapsAndSendsATurnEverySecond) {
  ASSERT_TRUE(fs::exists(LoginShellBinary())) << "no shell binary at " << LoginShellBinary();
  const fs::path dir = test_support::makeTempDirectory("varko_session");
  ASSERT_FALSE(dir.empty());
  TestGameServer server;
  AnswerLogins(server);
  const std::string village = SessionVillage(true);
  const fs::path png_dir = dir / "frames";
  std::string text;
  const bool done = RunShell(server, dir, 1500, png_dir,
                             {"--tap", "700:284,170", "--tap", "760:200,150", "--drag",
                              "820:300,200:200,150", "--tap", "900:284,160"},
                             OwnHome(village.c_str()), &text);
  ASSERT_TRUE(done) << text;
  EXPECT_NE(text.find("[flow] game mode: logic state 1 loaded"), std::string::npos) << text;

  // A turn for every simulated second, in order, through at least 10 s of game time.
  std::vector<int32_t> ticks;
  for (const TestGameServer::Frame& frame : server.frames()) {
    if (frame.type != ostrel::EndClientTurnMessage::kMessageType) continue;
    EXPECT_TRUE(frame.decoded);
    ticks.push_back(TurnTick(frame));
  }
  ASSERT_GE(ticks.size(), 10u) << text;
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], 60 * static_cast<int32_t>(i + 1));
  EXPECT_TRUE(fs::exists(png_dir / "frame_01499.png"));
  if (::testing::Test::HasFailure()) return;
  if (std::getenv("VARKO_KEEP_FRAMES") == nullptr) fs::remove_all(dir);
}


// The avatar with every mission of the data set completed, troops and resources, so that the
// HUD shows without a tutorial (the data tables are loaded).
// Veteran state: three kinds of troops (barracks 3), 50,000-gold storages: beyond the journey.
ostrel::LogicClientAvatar* SeasonedAvatar(ostrel::LogicClientAvatar* avatar) {
  using ostrel::LogicDataTables;
  using ostrel::LogicDataType;
  test_support::completeEveryMission(*avatar);
  const ostrel::LogicDataTable* units = LogicDataTables::getTable(LogicDataType::kCharacter);
  for (int32_t i = 0; i < units->getItemCount() && i < 3; ++i) {
    avatar->setUnitCount(static_cast<const ostrel::LogicCharacterData*>(units->getItemAt(i)),
                         12 - 4 * i);
  }
  for (const ostrel::LogicResourceData* resource :
       {LogicDataTables::getGoldData(), LogicDataTables::getElixirData()}) {
    avatar->setResourceCap(resource, 50000);
    avatar->setResourceCount(resource, 12345);
  }
  return avatar;
}

// The HUD end to end: a seasoned player (every mission done, troops, resources) sees the home
// HUD; the fight button opens the map, whose attack button asks the server for the computer
// village, which the server sends; the attack shows the combat HUD (countdown, troop bar), placed troops start the battle,
// and the end-battle button ends it with the battle end screen. The frames are written as PNG;
// VARKO_KEEP_FRAMES keeps them.
TEST(ShellHeadless, TheHomeHudAndABattlesCombatHud) {
  ASSERT_TRUE(fs::exists(LoginShellBinary())) << "no shell binary at " << LoginShellBinary();
  const fs::path dir = test_support::makeTempDirectory("varko_hud");
  ASSERT_FALSE(dir.empty());
  ostrel::test::ProjectDataSet data;
  ASSERT_TRUE(data.load());
  TestGameServer server;
  AnswerLogins(server);
  const std::string village = SessionVillage(false);
  auto player = [](const char* name) {
    auto* avatar = new ostrel::LogicClientAvatar();
    avatar->setAvatarId(new ostrel::LogicLong(0, 5));
    avatar->setHomeId(new ostrel::LogicLong(0, 5));
    avatar->setName(new ostrel::String(name));
    avatar->setExpLevel(7);
    avatar->setScore(1240);
    avatar->setDiamonds(250);
    return avatar;
  };
  auto own_home = [&]() {
    auto* message = new ostrel::OwnHomeDataMessage();
    message->setPassedTime(30);
    auto* home = new ostrel::LogicClientHome();
    home->setHomeJSON(new ostrel::String(village.c_str()));
    message->setHome(home);
    message->setAvatar(SeasonedAvatar(player("Chief")));
    return message;
  };
  // The computer village the map's attack button asks for: the same village, the first npcs row
  // with a map place as its owner.
  server.setReply(ostrel::AttackNpcMessage::kMessageType,
                  [&](const TestGameServer::Frame&) -> ostrel::PelagonMessage* {
                    auto* npc = new ostrel::NpcDataMessage();
                    npc->setPassedTime(0);
                    npc->setHomeJSON(new ostrel::String(village.c_str()));
                    npc->setAvatar(SeasonedAvatar(player("Chief")));
                    npc->setNpcAvatar(ostrel::LogicNpcAvatar::create(
                        static_cast<const ostrel::LogicNpcData*>(
                            ostrel::LogicDataTables::getTable(ostrel::LogicDataType::kNpc)
                                ->getDataByName(ostrel::String("Mossy Ford"), nullptr))));
                    return npc;
                  });
  const fs::path png_dir = dir / "frames";
  // Game points (480 x 320): the fight button's middle opens the map, whose selected village's
  // attack button asks for it; then troops on the grass left of the village.
  std::vector<std::string> args = {"--tap", "700:38,282", "--tap", "760:115,236"};
  for (int32_t i = 0; i < 12; ++i) {
    args.push_back("--tap");
    args.push_back(std::to_string(1100 + i * 4) + ":" + std::to_string(60 + i * 3) + ",150");
  }
  // Then the end-battle button: the battle end screen follows.
  args.push_back("--tap");
  args.push_back("1400:240,54");
  std::string text;
  ASSERT_TRUE(RunShell(server, dir, 1500, png_dir, args, own_home(), &text)) << text;
  EXPECT_NE(text.find("[flow] game mode: logic state 1 loaded"), std::string::npos) << text;
  bool asked = false;
  for (const TestGameServer::Frame& frame : server.frames()) {
    asked |= frame.type == ostrel::AttackNpcMessage::kMessageType;
  }
  EXPECT_TRUE(asked) << text;
  EXPECT_NE(text.find("[flow] game mode: logic state 2 loaded"), std::string::npos) << text;
  // The battle's turns reached the server: the troops placed and the end-battle button's command.
  int32_t placed = 0;
  int32_t ended = 0;
  for (const TestGameServer::Frame& frame : server.frames()) {
    if (frame.type != ostrel::EndClientTurnMessage::kMessageType) continue;
    ostrel::PelagonMessage* message = ostrel::decodeFrameMessage(
        frame.type, frame.version, frame.body.data(), static_cast<int32_t>(frame.body.size()));
    ASSERT_NE(message, nullptr);
    const auto* turn = static_cast<ostrel::EndClientTurnMessage*>(message);
    for (int32_t i = 0; i < turn->getCommands()->size(); ++i) {
      const int32_t type = turn->getCommands()->get(i)->getCommandType();
      placed += type == ostrel::LogicPlaceAttackerCommand::kType;
      ended += type == ostrel::LogicEndCombatCommand::kType;
    }
    message->destruct();
    delete message;
  }
  EXPECT_GT(placed, 0) << text;
  EXPECT_EQ(ended, 1) << text;
  EXPECT_TRUE(fs::exists(png_dir / "frame_01499.png"));
  if (::testing::Test::HasFailure()) return;
  if (std::getenv("VARKO_KEEP_FRAMES") == nullptr) {
    fs::remove_all(dir);
  } else {
    std::printf("[hud frames] %s\n", png_dir.c_str());
  }
}


// The home of a player who has done every mission (so the home HUD shows its buttons).
// No database (a scripted server); the journey plays this briefing and log from fresh accounts.
ostrel::PelagonMessage* SeasonedHome() {
  auto* message = static_cast<ostrel::OwnHomeDataMessage*>(OwnHome(SessionVillage(false).c_str()));
  auto* avatar = new ostrel::LogicClientAvatar();
  avatar->setAvatarId(new ostrel::LogicLong(0, 5));
  avatar->setHomeId(new ostrel::LogicLong(0, 5));
  avatar->setName(new ostrel::String("Chief"));
  avatar->setExpLevel(7);
  message->setAvatar(SeasonedAvatar(avatar));
  return message;
}

// The defender's side of a battle end to end: after the home, the server sends the stream with
// a new battle report (75 %, the town hall destroyed: 2 stars; 1,200 gold and 800 elixir lost,
// 14 trophies lost). The HUD opens the battle briefing over it; its OK button closes it, and the
// battle-log button opens the game log with the report's row. VARKO_KEEP_FRAMES keeps the frames.
TEST(ShellHeadless, TheDefenderSeesTheBriefingAndTheBattleLog) {
  ASSERT_TRUE(fs::exists(LoginShellBinary())) << "no shell binary at " << LoginShellBinary();
  const fs::path dir = test_support::makeTempDirectory("varko_gamelog");
  ASSERT_FALSE(dir.empty());
  ostrel::test::ProjectDataSet data;
  ASSERT_TRUE(data.load());
  TestGameServer server;
  AnswerLogins(server);
  const std::string json = "{\"loot\":[[" +
                           std::to_string(ostrel::LogicDataTables::getGoldData()->getGlobalID()) +
                           ",1200],[" +
                           std::to_string(ostrel::LogicDataTables::getElixirData()->getGlobalID()) +
                           ",800]],\"units\":[],\"stats\":{\"townhallDestroyed\":true,"
                           "\"destructionPercentage\":75,\"defenderScore\":-14,\"homeID\":[0,9]}}";
  bool sent = false;
  server.setReply(ostrel::EndClientTurnMessage::kMessageType,
                  [&](const TestGameServer::Frame&) -> ostrel::PelagonMessage* {
                    if (sent) return nullptr;
                    sent = true;
                    auto* report = new ostrel::BattleReportStreamEntry();
                    report->setId(1);
                    report->setSenderName(new ostrel::String("Wanderer"));
                    report->setSenderLevel(9);
                    report->setAgeSeconds(300);
                    report->setNew(true);
                    report->setBattleLog(new ostrel::String(json.c_str()));
                    auto* list = new ostrel::LogicArrayList<ostrel::AvatarStreamEntry*>();
                    list->add(report);
                    auto* stream = new ostrel::AvatarStreamMessage();
                    stream->setStreamEntries(list);
                    return stream;
                  });
  const fs::path png_dir = dir / "frames";
  std::string text;
  ASSERT_TRUE(RunShell(server, dir, 900, png_dir,
                       {"--tap", "500:240,240", "--tap", "620:94,295", "--tap", "720:235,122"},
                       SeasonedHome(), &text))
      << text;
  EXPECT_TRUE(sent) << text;
  EXPECT_TRUE(fs::exists(png_dir / "frame_00899.png"));
  if (std::getenv("VARKO_KEEP_FRAMES") == nullptr) fs::remove_all(dir);
}

}  // namespace
}  // namespace shell_test
