// "Next" on the combat HUD end to end: the built application, headless, against the project's
// game server on loopback with a fresh database, played from two fresh accounts as players
// would (nothing is written into the database): both play the tutorial (at the same time), the
// first trains troops. The second has left, so its village can be offered. The first then opens
// the map, finds a match (the second's village), and while scouting it taps the combat HUD's
// next-match button: the next village (the server's generated one: the scouted one is never
// offered again at once) loads into the attack screen with a fresh scouting time and the gold
// after both searches' costs; Next from there brings the second player's village again (its home
// was unlocked at once), and Next once more the generated one. The player ends the scouting and
// goes home. The server's stored state: the attacker paid each search's cost once, and the
// second player's home, avatar, protection, battles and stream are as they were. What the player saw is read from the game's display list (the
// opponent's name, the scouting time, the gold, the button's price) and the frames are kept for
// a person to look at (VARKO_KEEP_FRAMES=1 keeps the folder; a failing test keeps it and names
// it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "server/session_helpers.h"
#include "server/sqlite_storage.h"
#include "tests/app/new_player.h"
#include "tests/app/screen.h"
#include "tests/support/app_session.h"
#include "tests/support/content_folder.h"

namespace next_match_test {
namespace {

namespace fs = std::filesystem;

using test_support::ScriptedApp;
namespace screen = test_support::screen;

using namespace test_support::new_player;

constexpr Point kHudAttack{35, 280};  // the HUD's Attack! button
constexpr Point kFindMatch{410, 269};  // the campaign map's "Find a match"

// What the server stores of a player: its avatar's gold and the bytes of its record.
struct Stored {
  int32_t gold = 0;
  int32_t townHallLevel = 0;
  varko::server::PlayerRecord record;
  size_t battles = 0;  // the stored battles it fought, either side
  size_t stream = 0;   // the entries of its stream
};

std::optional<Stored> stored(const fs::path& db, int64_t account) {
  auto storage = varko::server::SqliteStorage::open(db.string(), false);
  if (storage == nullptr) return std::nullopt;
  std::optional<varko::server::PlayerRecord> player = storage->loadPlayer(account);
  if (!player) return std::nullopt;
  ostrel::LogicClientAvatar* avatar = varko::server::decodeAvatar(player->avatar);
  if (avatar == nullptr) return std::nullopt;
  Stored out;
  out.gold = avatar->getResourceCount(ostrel::LogicDataTables::getGoldData());
  out.townHallLevel = avatar->getTownHallLevel();
  avatar->destruct();
  delete avatar;
  out.record = *player;
  out.battles = storage->battlesOf(account, 1000).size();
  out.stream = storage->streamOf(account, 1000).size();
  return out;
}

// Polls the stored gold of `account` for up to a minute until it is `gold`.
bool untilGold(const fs::path& db, int64_t account, int32_t gold) {
  for (int i = 0; i < 600; ++i) {
    std::optional<Stored> p = stored(db, account);
    if (p && p->gold == gold) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The digits of a shown number or duration ("1,234" -> 1234, "26s" -> 26); -1 without any.
int32_t digitsOf(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) digits += c;
  }
  return digits.empty() ? -1 : std::stoi(digits);
}

// What the attack screen shows of a scouted village.
struct Seen {
  std::string owner;      // the opponent panel's name
  int32_t scouting = -1;  // seconds of scouting left on the timer
  int32_t gold = -1;      // the HUD's gold
  int32_t price = -1;     // the next-match button's price
  std::optional<Point> next;  // where the next-match button is, while it is seen
  std::optional<Point> endBattle;
  std::string texts;  // for the failure messages
};

Seen look(ScriptedApp& app, const std::string& step) {
  Seen seen;
  app.snap(step);
  const screen::DisplayTree tree = screen::DisplayTree::read(app.dump(step));
  EXPECT_TRUE(tree.ok()) << tree.error();
  seen.owner = tree.textIn("player_name", "name");
  seen.scouting = digitsOf(tree.textIn("attack_time", "time"));
  seen.gold = digitsOf(tree.textIn("hud_gold", "text"));
  const auto buttons = tree.seen(
      [](const screen::DisplayNode& n) { return n.cls == "CombatHUD::NextMatchButton" && n.bounds; });
  if (!buttons.empty()) {
    // Where a tap reaches the button (nothing drawn over it takes the tap).
    const Point centre = centreOf(*buttons.front());
    const screen::DisplayNode* tapped = tree.seenButtonAt(centre.x, centre.y);
    EXPECT_TRUE(tapped != nullptr && tapped->cls == "CombatHUD::NextMatchButton") << step;
    seen.next = centre;
    if (const screen::DisplayNode* cost = tree.seenTextUnder(*buttons.front(), "cost")) {
      seen.price = digitsOf(*cost->text);
    }
  }
  if (const screen::DisplayNode* end = tree.seenText("End Battle")) seen.endBattle = centreOf(*end);
  seen.texts = tree.seenTexts();
  return seen;
}

class NextMatchSession : public ServerSession {};

TEST_F(NextMatchSession, NextWhileScoutingBringsTheNextVillageAndEachSearchCostsOnce) {
  const auto options = [&](const std::string& run, const std::string& who) {
    return runOptions(port, dir / run, dir / (who + "_sandbox"));
  };

  // Two fresh players play the tutorial at the same time (the second starts once the first has
  // its account, number 1); the first then trains troops. Both leave.
  {
    ScriptedApp first(options("tutorial_ansgar", "ansgar"));
    bool accountMade = false;
    for (int i = 0; i < 1200 && !accountMade; ++i) {
      accountMade = stored(db, 1).has_value();
      if (!accountMade) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(accountMade) << tail(first.log());
    ScriptedApp second(options("tutorial_bertha", "bertha"));
    bool secondPlayed = false;
    std::thread secondPlayer([&] {
      secondPlayed = playTutorial(second, db, 2, "Bertha") && second.quit();
    });
    const bool firstPlayed = playTutorial(first, db, 1, "Ansgar");
    if (firstPlayed) trainBrawlers(first, 5);
    const bool firstLeft = firstPlayed && first.sync() && first.quit();
    secondPlayer.join();
    ASSERT_TRUE(firstPlayed && firstLeft);
    ASSERT_TRUE(secondPlayed);
  }
  const std::optional<Stored> attackerBefore = stored(db, 1);
  const std::optional<Stored> defenderBefore = stored(db, 2);
  ASSERT_TRUE(attackerBefore && defenderBefore);
  // The search's price at the attacker's town hall (the tutorial upgraded it to level 2).
  const int32_t cost =
      ostrel::LogicDataTables::getGlobals()->getAttackCost(attackerBefore->townHallLevel);
  ASSERT_GT(cost, 0);
  ASSERT_GE(attackerBefore->gold, 4 * cost) << "the tutorial leaves gold for four searches";
  const int32_t g0 = attackerBefore->gold;
  std::printf("[next match] attacker's gold %d, a search costs %d\n", g0, cost);

  ScriptedApp app(options("next_match", "ansgar"));
  ASSERT_TRUE(app.waitFor("logic state 1 loaded", 120)) << tail(app.log());
  okayBriefing(app);
  app.wait(30);

  // The map's "Find a match": the second player's village, scouted.
  tap(app, kHudAttack);
  app.wait(60);
  app.snap("campaign");
  tap(app, kFindMatch);
  ASSERT_TRUE(app.waitFor("logic state 2 loaded", 60)) << tail(app.log());
  app.wait(60);
  const Seen first = look(app, "first_village");
  EXPECT_EQ(first.owner, "Bertha") << first.texts;
  EXPECT_EQ(first.gold, g0 - cost) << first.texts;
  EXPECT_EQ(first.price, cost) << first.texts;
  ASSERT_TRUE(first.next) << "no next-match button: " << first.texts;
  // Some scouting time goes by before Next.
  app.wait(60);
  const Seen scouted = look(app, "before_next");
  EXPECT_LT(scouted.scouting, first.scouting) << scouted.texts;

  // Next: the scouted game's turn and the search; the next village in the same attack screen.
  tap(app, *first.next);
  ASSERT_TRUE(app.waitFor("[hud] next match: searching from the scouted village", 20))
      << tail(app.log());
  ASSERT_TRUE(app.waitFor("logic state 2 loaded", 60)) << tail(app.log());
  app.wait(60);
  const Seen next = look(app, "next_village");
  EXPECT_EQ(next.owner, "Wanderer") << next.texts;
  EXPECT_GT(next.scouting, scouted.scouting) << "a fresh scouting time: " << next.texts;
  EXPECT_EQ(next.gold, g0 - 2 * cost) << next.texts;
  EXPECT_EQ(next.price, cost) << next.texts;
  // The first search's cost is stored once with the skip.
  EXPECT_TRUE(untilGold(db, 1, g0 - cost)) << "stored gold " << stored(db, 1)->gold;
  ASSERT_TRUE(next.next) << "no next-match button: " << next.texts;

  // Next again: the second player's village is free again and comes back; and once more, the
  // village scouted is skipped again.
  tap(app, *next.next);
  ASSERT_TRUE(app.waitFor("[hud] next match: searching from the scouted village", 20))
      << tail(app.log());
  ASSERT_TRUE(app.waitFor("logic state 2 loaded", 60)) << tail(app.log());
  app.wait(60);
  const Seen third = look(app, "third_village");
  EXPECT_EQ(third.owner, "Bertha") << third.texts;
  EXPECT_EQ(third.gold, g0 - 3 * cost) << third.texts;
  EXPECT_TRUE(untilGold(db, 1, g0 - 2 * cost)) << "stored gold " << stored(db, 1)->gold;
  ASSERT_TRUE(third.next) << "no next-match button: " << third.texts;
  tap(app, *third.next);
  ASSERT_TRUE(app.waitFor("[hud] next match: searching from the scouted village", 20))
      << tail(app.log());
  ASSERT_TRUE(app.waitFor("logic state 2 loaded", 60)) << tail(app.log());
  app.wait(60);
  const Seen fourth = look(app, "fourth_village");
  EXPECT_EQ(fourth.owner, "Wanderer") << fourth.texts;
  EXPECT_EQ(fourth.gold, g0 - 4 * cost) << fourth.texts;
  EXPECT_TRUE(untilGold(db, 1, g0 - 3 * cost)) << "stored gold " << stored(db, 1)->gold;

  // No troop placed: the end-battle button goes home.
  ASSERT_TRUE(fourth.endBattle) << fourth.texts;
  bool home = false;
  for (int i = 0; i < 3 && !home; ++i) {
    tap(app, *fourth.endBattle);
    home = app.waitFor("logic state 1 loaded", 20);
  }
  EXPECT_TRUE(home) << tail(app.log());
  app.wait(30);
  app.snap("home_again");
  EXPECT_TRUE(app.sync());
  EXPECT_TRUE(app.quit());
  const std::string log = app.log();
  EXPECT_EQ(log.find("Can't find TID"), std::string::npos);

  // Each of the four searches' cost taken once. The second player, offered twice and skipped
  // twice, is stored as it was: no battle, no report, the same home, avatar and protection.
  EXPECT_TRUE(untilGold(db, 1, g0 - 4 * cost)) << "stored gold " << stored(db, 1)->gold;
  const std::optional<Stored> defenderAfter = stored(db, 2);
  ASSERT_TRUE(defenderAfter);
  EXPECT_EQ(defenderAfter->battles, defenderBefore->battles);
  EXPECT_EQ(defenderAfter->stream, defenderBefore->stream);
  EXPECT_TRUE(defenderAfter->record.avatar == defenderBefore->record.avatar);
  EXPECT_EQ(defenderAfter->record.homeJson, defenderBefore->record.homeJson);
  EXPECT_EQ(defenderAfter->record.savedAt, defenderBefore->record.savedAt);
  EXPECT_EQ(defenderAfter->record.shieldEnd, defenderBefore->record.shieldEnd);
  EXPECT_EQ(defenderAfter->record.guardEnd, defenderBefore->record.guardEnd);
  for (const varko::server::BattleRecord& battle : attacksOf(db, 1)) {
    EXPECT_NE(battle.defenderId, 2) << "a battle on the skipped village";
  }

  server->stop();
  const std::string serverLog = ostrel::test::readFile(dir / "server.log");
  // The server re-ran every turn and refused none.
  EXPECT_EQ(serverLog.find("refused (game at"), std::string::npos) << serverLog;
  EXPECT_EQ(serverLog.find("out of sync"), std::string::npos) << serverLog;
  EXPECT_EQ(serverLog.find("fatal error"), std::string::npos) << serverLog;
}

}  // namespace
}  // namespace next_match_test
