// The start-up end to end: the built shell runs headless over the project's content, shows its
// loading screen while the start-up mode loads, logs in to a test game server on loopback and
// enters the game with the home the server sends. The log shows the start-up steps in order;
// the server records the login; the frames are written as PNG for a person to look at. A second
// run plays the home for more than 10 s of game time with scripted taps and a drag: the server
// receives a client turn for every simulated second.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "tests/app/screen.h"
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
namespace screen = test_support::screen;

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

// Runs the shell headless until `frames` frames after the one that first showed the home,
// against `server` (its sandbox and log.txt in `dir`, PNG frames in `pngDir` when not empty,
// then the extra arguments, their frames counted from the home too) until it ends (180 s
// on a quiet machine, longer while its frames still come), sending `home` once the login
// arrived and its scripted answer was written (`homeDelay` makes the server slower). True when
// it ended by itself with status 0; the log in `text`; whether the login came in `loggedIn`.
bool RunShell(TestGameServer& server, const fs::path& dir, int frames, const fs::path& pngDir,
              std::vector<std::string> extra, ostrel::PelagonMessage* home, std::string* text,
              bool* loggedIn = nullptr,
              std::chrono::milliseconds homeDelay = std::chrono::milliseconds(0)) {
  const fs::path log = dir / "log.txt";
  extra.insert(extra.begin(), {"--frames", "home+" + std::to_string(frames)});
  ChildProcess shell(test_support::appArgs(server.port(), 0, pngDir, extra), log,
                     test_support::appSandbox(dir / "sandbox"));
  const bool login = server.waitForFrames(1, std::chrono::seconds(90));
  if (login) {
    // After the login's scripted answer (the test server records the login before its reader
    // thread writes the answer); `homeDelay` makes the server slower still.
    EXPECT_TRUE(server.waitForHandled(1, std::chrono::seconds(30)));
    if (homeDelay.count() > 0) std::this_thread::sleep_for(homeDelay);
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
  // A fresh sandbox: a new account. The display list is written once the home shows and a
  // second later.
  const fs::path shown = dir / "home.json";
  const fs::path later = dir / "home_60.json";
  const bool done = RunShell(
      server, dir, 61, png_dir,
      {"--dump-display", "home+0:" + shown.string(), "--dump-display", "home+60:" + later.string()},
      OwnHome(), &text, &logged_in);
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
      "[flow] own village shown",
      "[shell] home shown at frame ",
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

  // What the player saw: the loading screen (its slate blue) up to the frame before the home,
  // the village's grass from the home's first frame on; a second later the money HUD and the
  // tutorial's chief with his first text and its button.
  const int64_t home = screen::homeFrame(text);
  ASSERT_GT(home, 1) << text;
  const screen::Frame loading(screen::frameFile(png_dir, home - 1));
  const screen::Frame village(screen::frameFile(png_dir, home));
  ASSERT_TRUE(loading.ok() && village.ok()) << png_dir;
  const screen::Box topLeft{0, 0, 300, 80};
  auto slate = [](screen::Rgb c) { return c.b > c.r + 15 && c.b >= c.g && c.g < 100; };
  auto grass = [](screen::Rgb c) { return c.g > c.r + 30 && c.g > c.b + 30; };
  EXPECT_GT(loading.share(topLeft, slate), 0.9) << loading.path();
  EXPECT_GT(village.share(topLeft, grass), 0.9) << village.path();
  const screen::DisplayTree first = screen::DisplayTree::read(shown);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.seenExport("loading_screen"), nullptr) << "the loading screen is gone";
  const screen::DisplayTree second = screen::DisplayTree::read(later);
  ASSERT_TRUE(second.ok()) << second.error();
  const screen::DisplayNode* diamonds = second.seenTextIn("hud_diamonds", "text");
  ASSERT_NE(diamonds, nullptr) << second.seenTexts();
  EXPECT_EQ(*diamonds->text, "0");
  const screen::DisplayNode* chief = second.seenExport("bubble_chief");
  ASSERT_NE(chief, nullptr) << second.seenTexts();
  const screen::DisplayNode* words = second.seenTextIn("bubble", "text");
  ASSERT_NE(words, nullptr) << second.seenTexts();
  EXPECT_FALSE(words->text->empty());
  const screen::DisplayNode* okay = second.seenText("Okay");
  ASSERT_NE(okay, nullptr) << second.seenTexts();
  EXPECT_TRUE(second.isUnder(*okay, *chief));
  if (::testing::Test::HasFailure()) return;
  if (std::getenv("VARKO_KEEP_FRAMES") == nullptr) fs::remove_all(dir);
}


// The bytes of a file (empty when it cannot be read).
std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A counted run is deterministic in what it shows: two runs of the same script against the same
// server show the same frames, loading screen and all, and the own village at the same frame,
// however fast the machine loaded the files each time.
TEST(ShellHeadless, TwoCountedRunsShowTheSameFramesUpToTheHome) {
  ASSERT_TRUE(fs::exists(LoginShellBinary())) << "no shell binary at " << LoginShellBinary();
  const fs::path dir = test_support::makeTempDirectory("varko_counted");
  ASSERT_FALSE(dir.empty());
  int64_t homeFrames[2] = {0, 0};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    TestGameServer server;
    AnswerLogins(server);
    const fs::path runDir = dir / ("run" + std::to_string(run));
    fs::create_directories(runDir);
    std::string text;
    ASSERT_TRUE(RunShell(server, runDir, 260, runDir / "frames", {}, OwnHome(), &text)) << text;
    homeFrames[run] = screen::homeFrame(text);
    ASSERT_GT(homeFrames[run], 0) << text;
  }
  EXPECT_EQ(homeFrames[0], homeFrames[1]);
  int differing = 0;
  for (int frame = 1; frame <= homeFrames[0]; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", frame);
    const std::string first = FileBytes(dir / "run0" / "frames" / name);
    ASSERT_FALSE(first.empty()) << name;
    if (first != FileBytes(dir / "run1" / "frames" / name)) {
      if (++differing <= 5) ADD_FAILURE() << "the runs differ at " << name;
    }
  }
  EXPECT_EQ(differing, 0);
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
  const bool done = RunShell(server, dir, 1350, png_dir,
                             {"--tap", "home+550:284,170", "--tap", "home+610:200,150",
                              "--dump-display", "home+640:" + (dir / "tap2.json").string(),
                              "--drag", "home+670:300,200:200,150", "--tap", "home+750:284,160"},
                             OwnHome(village.c_str()), &text);
  ASSERT_TRUE(done) << text;
  EXPECT_NE(text.find("[flow] game mode: logic state 1 loaded"), std::string::npos) << text;
  // The second tap selected the town hall: its menu names it and offers its information.
  const screen::DisplayTree selected = screen::DisplayTree::read(dir / "tap2.json");
  ASSERT_TRUE(selected.ok()) << selected.error();
  const screen::DisplayNode* name = selected.seenTextNamed("selected_name");
  ASSERT_NE(name, nullptr) << selected.seenTexts();
  EXPECT_EQ(*name->text, "Town Hall (level 1)");
  const screen::DisplayNode* info = selected.seenText("Info");
  ASSERT_NE(info, nullptr) << selected.seenTexts();

  // A turn for every simulated second, in order, through at least 10 s of game time.
  std::vector<int32_t> ticks;
  for (const TestGameServer::Frame& frame : server.frames()) {
    if (frame.type != ostrel::EndClientTurnMessage::kMessageType) continue;
    EXPECT_TRUE(frame.decoded);
    ticks.push_back(TurnTick(frame));
  }
  ASSERT_GE(ticks.size(), 10u) << text;
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], 60 * static_cast<int32_t>(i + 1));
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
  std::vector<std::string> args = {"--dump-display", "home+5:" + (dir / "hud.json").string(),
                                   "--tap",          "home+550:38,282",
                                   "--tap",          "home+610:115,236",
                                   "--dump-display", "home+940:" + (dir / "attack.json").string()};
  for (int32_t i = 0; i < 12; ++i) {
    args.push_back("--tap");
    args.push_back("home+" + std::to_string(950 + i * 4) + ":" + std::to_string(60 + i * 3) +
                   ",150");
  }
  // Then the end-battle button: the battle end screen follows.
  args.push_back("--tap");
  args.push_back("home+1250:240,54");
  args.push_back("--dump-display");
  args.push_back("home+1349:" + (dir / "end.json").string());
  std::string text;
  ASSERT_TRUE(RunShell(server, dir, 1350, png_dir, args, own_home(), &text)) << text;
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

  // What the player saw: the home HUD with the player's name and level; the attack's combat
  // HUD with the village's name, the first troop slot's count and the end-battle button; then
  // the battle's end screen with its way home.
  const screen::DisplayTree hud = screen::DisplayTree::read(dir / "hud.json");
  ASSERT_TRUE(hud.ok()) << hud.error();
  const screen::DisplayNode* chief = hud.seenTextIn("xp", "Name");
  ASSERT_NE(chief, nullptr) << hud.seenTexts();
  EXPECT_EQ(*chief->text, "Chief");
  const screen::DisplayNode* level = hud.seenTextIn("xp", "level");
  ASSERT_NE(level, nullptr) << hud.seenTexts();
  EXPECT_EQ(*level->text, "7");
  EXPECT_NE(hud.seenText("Attack!"), nullptr) << hud.seenTexts();
  const screen::DisplayTree attack = screen::DisplayTree::read(dir / "attack.json");
  ASSERT_TRUE(attack.ok()) << attack.error();
  const screen::DisplayNode* opponent = attack.seenTextIn("player_name", "name");
  ASSERT_NE(opponent, nullptr) << attack.seenTexts();
  EXPECT_EQ(*opponent->text, "Mossy Ford");
  EXPECT_NE(attack.seenText("x12"), nullptr) << "the first slot's 12 troops\n"
                                             << attack.seenTexts();
  EXPECT_NE(attack.seenText("End Battle"), nullptr) << attack.seenTexts();
  const screen::DisplayTree end = screen::DisplayTree::read(dir / "end.json");
  ASSERT_TRUE(end.ok()) << end.error();
  const screen::DisplayNode* screenNode = end.seenExport("end_of_battle_screen");
  ASSERT_NE(screenNode, nullptr) << end.seenTexts();
  const screen::DisplayNode* homeLabel = end.seenText("Return Home");
  ASSERT_NE(homeLabel, nullptr) << end.seenTexts();
  EXPECT_TRUE(end.isUnder(*homeLabel, *screenNode));
  EXPECT_EQ(end.seenText("End Battle"), nullptr) << "the battle is over";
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

// A script timed from the home waits for it: the server answers the login with the home 20 s
// late (the loading screen stays up meanwhile), and the tap 30 frames after the home showed
// still selects the town hall, whose menu the player then sees. A script counted from the run's
// start would have tapped the loading screen.
TEST(ShellHeadless, InputTimedFromTheHomeWaitsForASlowLogin) {
  ASSERT_TRUE(fs::exists(LoginShellBinary())) << "no shell binary at " << LoginShellBinary();
  const fs::path dir = test_support::makeTempDirectory("varko_slow_login");
  ASSERT_FALSE(dir.empty());
  ostrel::test::ProjectDataSet data;
  ASSERT_TRUE(data.load());
  TestGameServer server;
  AnswerLogins(server);
  const fs::path png_dir = dir / "frames";
  const fs::path selected = dir / "selected.json";
  std::string text;
  ASSERT_TRUE(RunShell(server, dir, 61, png_dir,
                       {"--tap", "home+30:200,150", "--dump-display",
                        "home+60:" + selected.string()},
                       SeasonedHome(), &text, nullptr, std::chrono::seconds(20)))
      << text;
  const int64_t home = screen::homeFrame(text);
  ASSERT_GT(home, 0) << text;
  // The loading screen filled the wait, up to the frame before the home.
  const screen::Frame loading(screen::frameFile(png_dir, home - 1));
  ASSERT_TRUE(loading.ok()) << loading.path();
  EXPECT_GT(loading.share({0, 0, 300, 80},
                          [](screen::Rgb c) { return c.b > c.r + 15 && c.b >= c.g && c.g < 100; }),
            0.9)
      << loading.path();
  const screen::DisplayTree seen = screen::DisplayTree::read(selected);
  ASSERT_TRUE(seen.ok()) << seen.error();
  EXPECT_EQ(seen.textIn("building_menu", "selected_name"), "Town Hall (level 1)")
      << seen.seenTexts();
  if (::testing::Test::HasFailure()) return;
  if (std::getenv("VARKO_KEEP_FRAMES") == nullptr) fs::remove_all(dir);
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
  ASSERT_TRUE(RunShell(server, dir, 750, png_dir,
                       {"--dump-display", "home+340:" + (dir / "briefing.json").string(), "--tap",
                        "home+350:240,240", "--tap", "home+470:94,295", "--tap", "home+570:235,122",
                        "--dump-display", "home+749:" + (dir / "row.json").string()},
                       SeasonedHome(), &text))
      << text;
  EXPECT_TRUE(sent) << text;
  // What the player saw: the briefing on the attack (the attacker, the trophies lost, its
  // Okay); later the game log's row of the report, opened by its tap: the attacker, the loot
  // lost and the revenge button.
  const screen::DisplayTree briefing = screen::DisplayTree::read(dir / "briefing.json");
  ASSERT_TRUE(briefing.ok()) << briefing.error();
  EXPECT_NE(briefing.seenText("You have been attacked!"), nullptr) << briefing.seenTexts();
  const screen::DisplayNode* attacker =
      briefing.seenTextIn("you_have_been_attacked", "attacker_name");
  ASSERT_NE(attacker, nullptr) << briefing.seenTexts();
  EXPECT_EQ(*attacker->text, "Wanderer");
  const screen::DisplayNode* trophies = briefing.seenTextIn("you_have_been_attacked", "points");
  ASSERT_NE(trophies, nullptr) << briefing.seenTexts();
  EXPECT_EQ(*trophies->text, "-14");
  EXPECT_NE(briefing.seenText("Okay"), nullptr) << briefing.seenTexts();
  const screen::DisplayTree row = screen::DisplayTree::read(dir / "row.json");
  ASSERT_TRUE(row.ok()) << row.error();
  EXPECT_EQ(row.seenText("You have been attacked!"), nullptr) << "the briefing was closed";
  const screen::DisplayNode* opened = row.seenExport("maximized_lost");
  ASSERT_NE(opened, nullptr) << "the row is not open\n" << row.seenTexts();
  for (const auto& [field, value] : std::vector<std::pair<std::string, std::string>>{
           {"player_name", "Wanderer"}, {"loot_gold", "1200"}, {"loot_elixir", "800"}}) {
    const screen::DisplayNode* underRow = row.seenTextUnder(*opened, field);
    ASSERT_NE(underRow, nullptr) << field << "\n" << row.seenTexts();
    EXPECT_EQ(*underRow->text, value) << field;
  }
  EXPECT_NE(row.seenText("Revenge"), nullptr) << row.seenTexts();
  if (std::getenv("VARKO_KEEP_FRAMES") == nullptr) fs::remove_all(dir);
}

}  // namespace
}  // namespace shell_test
