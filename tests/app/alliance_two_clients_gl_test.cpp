// Alliances end to end with two clients against the project's game server (build/server/
// game-server on loopback, one database): two sandboxes of the built application, each its own
// account. First runs make the accounts as new players do: each plays the whole tutorial,
// rebuilds its alliance castle from the ruin the village starts with and buys 2,000 gold in the
// shop (an alliance's price is 1,000). Then, each run headless with scripted taps:
//   1. the first player opens the alliance window from the stream panel's info button, takes
//      the create tab, types a name and creates the alliance (the server keeps it, the player
//      leads it);
//   2. the second player opens the window on the joinable list, opens the alliance's page from
//      its row, joins it (the join opens the window on his alliance, which he closes), and
//      writes a chat line in the alliance stream;
//   3. the first player sees the line in his stream panel, opens his alliance's page, taps the
//      second player's row, promotes him to admin and confirms the question popup;
//   4. the first player asks to kick the second out and answers no (nothing changes), then
//      again and answers yes.
// After each run the server's stored alliance is checked, and what the player saw (the game's
// display list: the form, the alliance's page, the chat line, the member menu, the question).
// Scripted input counts its frames from the one that first showed the home. The frames are
// written as PNG (kept with VARKO_KEEP_FRAMES=1) for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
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
#include "tests/app/alliance_steps.h"
#include "tests/app/new_player.h"
#include "tests/app/screen.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

using test_support::appArgs;
using test_support::ChildProcess;
using test_support::startGameServer;
using test_support::alliance::asOptions;
using test_support::alliance::Inputs;
using test_support::alliance::membersOf;
using test_support::alliance::storedAlliances;
namespace screen = test_support::screen;
namespace steps = test_support::alliance;

class ShellAlliance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::builtProgramsExist());
    ASSERT_TRUE(data.load());
    dir = test_support::makeTempDirectory("varko_alliance");
    ASSERT_FALSE(dir.empty());
    db = dir / "game.sqlite";
  }

  // One headless run of player `who` (0 or 1) for `frames` frames after the home showed, with
  // the script (its frames counted from the home too); the game's display list is written
  // `dumpAt` frames after the home as dir/<name>_<frame>.json (see list()). True when the run
  // ended by itself.
  bool run(int who, const std::string& name, int frames, std::vector<std::string> script,
           const std::vector<int>& dumpAt = {}) {
    script.insert(script.begin(), {"--frames", "home+" + std::to_string(frames)});
    for (int frame : dumpAt) {
      script.push_back("--dump-display");
      script.push_back("home+" + std::to_string(frame) + ":" + listPath(name, frame).string());
    }
    std::unique_ptr<ChildProcess> server;
    const std::string port = startGameServer(&server, db, dir / (name + "_server.log"));
    if (port.empty()) {
      ADD_FAILURE() << ostrel::test::readFile(dir / (name + "_server.log"));
      return false;
    }
    ChildProcess shell(appArgs(port, 0, dir / name, script), dir / (name + ".log"),
                       test_support::appSandbox(dir / ("sandbox" + std::to_string(who))));
    const bool ended = shell.wait(300);
    server->stop();
    log = ostrel::test::readFile(dir / (name + ".log"));
    return ended;
  }

  fs::path listPath(const std::string& name, int frame) const {
    return dir / (name + "_" + std::to_string(frame) + ".json");
  }
  // The display list run `name` wrote `frame` frames after the home showed.
  screen::DisplayTree list(const std::string& name, int frame) const {
    return screen::DisplayTree::read(listPath(name, frame));
  }

  ostrel::test::ProjectDataSet data;
  fs::path dir;
  fs::path db;
  std::string log;
};

TEST_F(ShellAlliance, OneCreatesTheOtherJoinsChatsIsPromotedAndKicked) {
  // The two accounts (1 and 2) played at once against one server: the tutorial, the castle
  // rebuilt, the gold bought. The second starts once the first has its account.
  {
    namespace np = test_support::new_player;
    std::unique_ptr<ChildProcess> server;
    const std::string port = startGameServer(&server, db, dir / "tutorial_server.log",
                                             np::serverArgs());
    ASSERT_FALSE(port.empty()) << ostrel::test::readFile(dir / "tutorial_server.log");
    const bool played = np::playNewAccounts(
        port, db, dir, {{"Ann", np::castleAndGold(db, 1)}, {"Bob", np::castleAndGold(db, 2)}});
    server->stop();
    ASSERT_TRUE(played);
  }

  // Taps in game points (PNG pixels / 2), their frames counted from the one that first showed
  // the home; each run starts with the alliance window opened from the stream panel (frames 20
  // and 110).
  auto script = [&](const Inputs& inputs) { return asOptions(steps::openWindow() + inputs); };

  // 1. The create tab, the name field and the name, the description, the create button (frames
  //    140 to 230); once the server's join command has run, the window again: the own page.
  ASSERT_TRUE(run(
      0, "create", 370,
      script(steps::createAlliance("Oak Guard", "We hold the ford") + Inputs{{90, "tap 145,25"}}),
      {205, 365}))
      << log;
  auto alliances = storedAlliances(db);
  ASSERT_EQ(alliances.size(), 1u) << log;
  EXPECT_EQ(alliances[0]->name, "Oak Guard");
  EXPECT_EQ(alliances[0]->description, "We hold the ford");
  EXPECT_EQ(membersOf(*alliances[0]), "1:2 ");
  // The player saw the typed name and description in the form, then the alliance's own page:
  // its name, one member of fifty, himself its leader.
  {
    const screen::DisplayTree form = list("create", 205);
    ASSERT_TRUE(form.ok()) << form.error();
    const screen::DisplayNode* create = form.seenExport("alliance_create");
    ASSERT_NE(create, nullptr) << form.seenTexts();
    for (const char* typed : {"Oak Guard", "We hold the ford"}) {
      const screen::DisplayNode* field = form.seenText(typed);
      ASSERT_NE(field, nullptr) << typed << "\n" << form.seenTexts();
      EXPECT_TRUE(form.isUnder(*field, *create)) << typed;
    }
    const screen::DisplayTree page = list("create", 365);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(page.textIn("alliance_header", "alliance_name"), "Oak Guard") << page.seenTexts();
    EXPECT_EQ(page.textIn("alliance_header", "members"), "1/50") << page.seenTexts();
    EXPECT_EQ(page.textIn("member_item", "player_name"), "Ann") << page.seenTexts();
    EXPECT_EQ(page.textIn("member_item", "alliance_role"), "Leader") << page.seenTexts();
  }

  // 2. The joinable list's row, the page's join button; the joined alliance's window, which
  //    the join opens, closed (frames 140 to 200); then the alliance chat's field, the line, the
  //    send button.
  ASSERT_TRUE(
      run(1, "join", 390,
          script(steps::joinFirstJoinable() +
                 Inputs{{40, "tap 60,295"}, {10, "type Hello from the ford"}, {30, "tap 136,295"}}),
          {150, 385}))
      << log;
  alliances = storedAlliances(db);
  ASSERT_EQ(alliances.size(), 1u);
  EXPECT_EQ(membersOf(*alliances[0]), "1:2 2:1 ");
  bool chatStored = false;
  for (const auto& item : alliances[0]->stream) {
    auto* chat = dynamic_cast<ostrel::ChatStreamEntry*>(item.entry.get());
    if (chat != nullptr && chat->getMessage() != nullptr &&
        std::string(chat->getMessage()->c_str()) == "Hello from the ford") {
      chatStored = true;
    }
  }
  EXPECT_TRUE(chatStored) << log;
  // The second player saw the alliance's page with its join button, then his line in the
  // alliance's stream, written by him.
  {
    const screen::DisplayTree page = list("join", 150);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(page.textIn("alliance_header", "alliance_name"), "Oak Guard") << page.seenTexts();
    EXPECT_NE(page.seenText("Join"), nullptr) << page.seenTexts();
    const screen::DisplayTree stream = list("join", 385);
    ASSERT_TRUE(stream.ok()) << stream.error();
    EXPECT_EQ(stream.textIn("stream_entry_alliance", "Text"), "Hello from the ford")
        << stream.seenTexts();
    EXPECT_EQ(stream.textIn("stream_entry_alliance", "Name"), "You") << stream.seenTexts();
  }

  // 3. The first player (his stream shows the line): his page, the second player's row, the
  //    member menu's promote-to-admin button, the question's yes.
  ASSERT_TRUE(run(0, "promote", 270,
                  script({{40, "tap 323,193"}, {20, "tap 323,267"}, {30, "tap 190,205"}}),
                  {100, 165, 265}))
      << log;
  alliances = storedAlliances(db);
  ASSERT_EQ(alliances.size(), 1u);
  EXPECT_EQ(membersOf(*alliances[0]), "1:2 2:3 ");
  // The first player saw the second one's line in his stream, then the member menu of the
  // second player with its promotion.
  {
    const screen::DisplayTree stream = list("promote", 100);
    ASSERT_TRUE(stream.ok()) << stream.error();
    EXPECT_EQ(stream.textIn("stream_entry_alliance", "Text"), "Hello from the ford")
        << stream.seenTexts();
    EXPECT_EQ(stream.textIn("stream_entry_alliance", "Name"), "Bob") << stream.seenTexts();
    const screen::DisplayTree menu = list("promote", 165);
    ASSERT_TRUE(menu.ok()) << menu.error();
    EXPECT_EQ(menu.textIn("pop_up_player_actions", "player_name"), "Bob") << menu.seenTexts();
    EXPECT_NE(menu.seenText("Promote to Elder"), nullptr) << menu.seenTexts();
  }

  // 4. The same row, the kick button, no: nothing changes; again, yes: the second is out.
  ASSERT_TRUE(run(0, "kick", 390,
                  script({{40, "tap 323,193"},
                          {20, "tap 323,294"},
                          {30, "tap 290,205"},
                          {30, "tap 145,25"},
                          {30, "tap 323,193"},
                          {20, "tap 323,294"},
                          {30, "tap 190,205"},
                          {30, "tap 145,25"}}),
                  {175, 380}))
      << log;
  alliances = storedAlliances(db);
  ASSERT_EQ(alliances.size(), 1u);
  EXPECT_EQ(membersOf(*alliances[0]), "1:2 ");
  // The player saw the second one listed as elder and the question of the kick; after the kick
  // his page again: one member left, no row of the second player.
  {
    const screen::DisplayTree question = list("kick", 175);
    ASSERT_TRUE(question.ok()) << question.error();
    const auto roles = question.seen(
        [](const screen::DisplayNode& n) { return n.text && n.name == "alliance_role"; });
    ASSERT_EQ(roles.size(), 2u) << question.seenTexts();
    EXPECT_EQ(*roles[1]->text, "Elder") << question.seenTexts();
    EXPECT_NE(question.seenText("Kick Bob?"), nullptr) << question.seenTexts();
    const screen::DisplayTree page = list("kick", 380);
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(page.textIn("alliance_header", "members"), "1/50") << page.seenTexts();
    const auto names =
        page.seen([](const screen::DisplayNode& n) { return n.text && n.name == "player_name"; });
    ASSERT_EQ(names.size(), 1u) << page.seenTexts();
    EXPECT_EQ(*names[0]->text, "Ann");
  }

  test_support::keepOrRemoveRuns(dir, "alliance");
}

}  // namespace
}  // namespace shell_test
