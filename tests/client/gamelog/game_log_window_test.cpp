// The game log's windows over the built art and the data set: battle rows read stars and loot
// from a battle-log JSON fixture (a text that does not parse gives an empty log, never a null),
// the window opens on the tab with strictly more new entries and marks what it lists seen, the
// briefing lists the four youngest new reports and sums all, the report box fills each item on
// its own, and a battle row's revenge and an invitation's removal ask the game through the
// action environment.
#include <gtest/gtest.h>

#include "client/gamelog/battle_briefing_screen.h"
#include "client/gamelog/game_log.h"
#include "client/gamelog/game_log_items.h"
#include "client/gamelog/game_log_manager.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/time_text.h"
#include "client/popups/battle_report_box.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/selectable_button.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "tests/client/hud/hud_test_support.h"
#include "tests/client/popups/action_test_support.h"

namespace ostrel {
namespace {

// Gold 1000, elixir 250 and a dark resource that the row ignores; the units are left out.
String battleLog(int32_t percent, bool townHall, int32_t defenderScore) {
  const int32_t gold = LogicDataTables::getGoldData()->getGlobalID();
  const int32_t elixir = LogicDataTables::getElixirData()->getGlobalID();
  return String::format(
      "{\"loot\":[[%d,1000],[%d,250]],\"units\":[],\"stats\":{\"townhallDestroyed\":%s,"
      "\"destructionPercentage\":%d,\"defenderScore\":%d,\"homeID\":[0,7]}}",
      gold, elixir, townHall ? "true" : "false", percent, defenderScore);
}

BattleReportStreamEntry* report(int32_t id, const String& json, int32_t age = 0,
                                bool isNew = true, const char* name = "Raider") {
  auto* entry = new BattleReportStreamEntry();
  entry->setId(id);
  entry->setSenderName(new String(name));
  entry->setSenderLevel(12);
  entry->setAgeSeconds(age);
  entry->setNew(isNew);
  entry->setBattleLog(new String(json));
  return entry;
}

AllianceInvitationAvatarStreamEntry* windowInvitation(int32_t id) {
  auto* entry = new AllianceInvitationAvatarStreamEntry();
  entry->setId(id);
  entry->setSenderName(new String("Chief"));
  entry->setNew(true);
  return entry;
}

String logRowFieldText(MovieClip* clip, const char* name) {
  TextField* field = clip != nullptr ? clip->getTextFieldByName(name) : nullptr;
  return field != nullptr ? field->getText() : String("<missing>");
}

class GameLogWindowTest : public test::HudArtTest {
 protected:
  void SetUp() override {
    test::HudArtTest::SetUp();
    if (!IsSkipped()) GUIHelpers::setLocale(LogicDataTables::getLocaleByName("EN", nullptr));
  }
  void TearDown() override {
    GUIHelpers::setLocale(nullptr);
    test::HudArtTest::TearDown();
  }
};

TEST_F(GameLogWindowTest, BattleRowsReadStarsAndLootFromTheBattleLog) {
  struct Case {
    int32_t percent;
    bool townHall;
    int32_t stars;
    const char* face;
  };
  for (const Case& c : {Case{100, false, 2, "lost"}, Case{49, false, 0, "win"},
                        Case{50, true, 2, "lost"}}) {
    std::unique_ptr<BattleReportStreamEntry> entry(report(1, battleLog(c.percent, c.townHall, -12)));
    BattleLogItem row(entry.get());
    EXPECT_EQ(row.getStars(), c.stars) << c.percent;
    EXPECT_EQ(row.isDefenceWon(), c.stars == 0);
    EXPECT_EQ(logRowFieldText(row.getMinimizedClip(), "loot_gold"), String("1000"));
    EXPECT_EQ(logRowFieldText(row.getMaximizedClip(), "loot_elixir"), String("250"));
    EXPECT_EQ(logRowFieldText(row.getMinimizedClip(), "points"), String("-12"));
    EXPECT_EQ(logRowFieldText(row.getMinimizedClip(), "player_name"), String("Raider"));
    // Three star clips on each face of a lost defence, none on a won one.
    EXPECT_EQ(row.getExtraClips().size(), c.stars > 0 ? 6u : 0u);
  }
  // The age text: empty below a minute, whole minutes after (3,599 s shows 59 minutes).
  EXPECT_EQ(streamEntryAgeText(59), String());
  EXPECT_EQ(streamEntryAgeText(3599),
            TimeText::formatDuration(3540, false) + String(" ago"));
}

TEST_F(GameLogWindowTest, ABattleLogThatDoesNotParseGivesAnEmptyRow) {
  for (const char* text : {"", "not json", "[1,2]", "{\"loot\":"}) {
    std::unique_ptr<BattleReportStreamEntry> entry(report(1, String(text)));
    BattleLogItem row(entry.get());
    EXPECT_EQ(row.getStars(), 0) << text;
    EXPECT_EQ(logRowFieldText(row.getMinimizedClip(), "loot_gold"), String("0")) << text;
  }
  std::unique_ptr<LogicBattleLog> none = loadBattleLog(nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->getStars(), 0);
}

TEST_F(GameLogWindowTest, TheWindowOpensOnTheTabWithMoreNewEntriesAndMarksThemSeen) {
  GameLogManager manager;
  manager.addEntry(report(1, battleLog(60, false, -5)));
  manager.addEntry(windowInvitation(2));
  manager.addEntry(windowInvitation(3));
  {
    GameLog window(&manager);
    EXPECT_EQ(window.getSelectedTab(), GameLog::kAllianceTab);
    EXPECT_EQ(window.getItems(GameLog::kBattleTab).size(), 1u);
    EXPECT_EQ(window.getItems(GameLog::kAllianceTab).size(), 2u);
    EXPECT_EQ(manager.getNewEntryCount(), 0);
    for (TextField* title : window.getColumnTitles()) EXPECT_FALSE(title->isVisible());
    // Back to the battle tab: the column titles show again.
    window.getTabButtonList()->select(window.getTabButton(GameLog::kBattleTab));
    window.update(0.016f);
    EXPECT_EQ(window.getSelectedTab(), GameLog::kBattleTab);
    for (TextField* title : window.getColumnTitles()) EXPECT_TRUE(title->isVisible());
  }
  // Equal new counts (one each) keep the battle tab; a removed entry is not listed.
  manager.addEntry(report(4, battleLog(10, false, 3)));
  manager.addEntry(windowInvitation(5));
  manager.findEntry(2)->markRemoved();
  GameLog again(&manager);
  EXPECT_EQ(again.getSelectedTab(), GameLog::kBattleTab);
  EXPECT_EQ(again.getItems(GameLog::kAllianceTab).size(), 2u);
  // An entry removed while the window is open leaves at the next frame of its tab.
  manager.findEntry(1)->markRemoved();
  again.update(0.016f);
  EXPECT_EQ(again.getItems(GameLog::kBattleTab).size(), 1u);
}

TEST_F(GameLogWindowTest, TheBriefingKeepsTheFourYoungestAndSumsAll) {
  GameLogManager manager;
  const int32_t ages[] = {500, 100, 300, 100, 50, 900};
  for (int32_t i = 0; i < 6; ++i) {
    manager.addEntry(report(i + 1, battleLog(10, false, -(i + 1)), ages[i]));
  }
  manager.addEntry(report(7, battleLog(10, false, -100), 10, false));  // not new: not counted
  manager.addEntry(windowInvitation(8));
  int32_t points = 0;
  std::vector<AvatarStreamEntry*> listed = BattleBriefingScreen::selectEntries(manager, points);
  EXPECT_EQ(points, -21);
  std::vector<int32_t> ids;
  for (AvatarStreamEntry* entry : listed) ids.push_back(entry->getId());
  EXPECT_EQ(ids, (std::vector<int32_t>{5, 2, 4, 3}));  // equal ages keep arrival order

  EXPECT_EQ(BattleBriefingScreen::pointsText(0), String("0"));
  EXPECT_EQ(BattleBriefingScreen::pointsText(-7), String("-7"));
  EXPECT_EQ(BattleBriefingScreen::pointsText(9), String("+9"));

  BattleBriefingScreen screen(&manager);
  EXPECT_EQ(screen.getEntryClips().size(), 4u);
  EXPECT_EQ(logRowFieldText(screen.getMovieClip(), "points"), String("-21"));
  EXPECT_EQ(screen.getPopupType(), 14);
}

TEST_F(GameLogWindowTest, TheReportBoxFillsEachItemOnItsOwn) {
  auto* list = new LogicArrayList<AttackReportEntry*>();
  for (const char* name : std::vector<const char*>{"<time>", "<name>", nullptr}) {
    auto* entry = new AttackReportEntry();
    entry->setTime(120);
    if (name != nullptr) entry->setName(new String(name));
    list->add(entry);
  }
  const String text = BattleReportBox::reportText(*list);
  const String minutes = TimeText::formatDuration(120, false);
  const String expected = String("<time> attacked your village ") + minutes + String(" ago.\n\n") +
                          String("<name> attacked your village ") + minutes + String(" ago.\n\n") +
                          String(" attacked your village ") + minutes + String(" ago.");
  EXPECT_EQ(text, expected);
  BattleReportBox box(list);  // takes and frees the list
  EXPECT_EQ(box.getPopupType(), 9);
}

// The revenge button: refused during the server's shutdown (a red line), ignored while another
// village change runs, refused without own troops (a red line and its tracking event); otherwise
// the attack transition.
// An invitation counts as removed while the player is in an alliance.
TEST_F(GameLogWindowTest, RevengeAndInvitationsAskTheGameThroughTheActionEnvironment) {
  struct Case {
    const char* name;
    bool shutdown;
    int32_t transition;
    int32_t troops;
    size_t lines;  // red HUD lines
    int32_t transitionAfter;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"shutdown", true, GameTransition::kIdle, 5, 1, GameTransition::kIdle, {}},
      {"another change runs", false, GameTransition::kVisit, 5, 0, GameTransition::kVisit, {}},
      {"no troops", false, GameTransition::kIdle, 0, 1, GameTransition::kIdle,
       {"Game.Battle.Attack revenge.no_troops"}},
      {"attack", false, GameTransition::kIdle, 5, 0, GameTransition::kAttack, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingActionEnv env;
    std::unique_ptr<LogicClientAvatar> player(test::clientAvatar("Player"));
    if (c.troops > 0) player->setUnitCount(test::characterNamed("Brawler"), c.troops);
    view.avatar = player.get();
    env.shutdown = c.shutdown;
    env.transition = c.transition;
    std::unique_ptr<BattleReportStreamEntry> entry(report(1, battleLog(60, false, -5)));
    BattleLogItem row(entry.get());
    ASSERT_NE(row.getRevengeButton(), nullptr);
    row.buttonClicked(row.getRevengeButton());
    EXPECT_EQ(env.lines.size(), c.lines);
    for (const std::string& line : env.lines) EXPECT_EQ(line.rfind("warn ", 0), 0u) << line;
    EXPECT_EQ(env.transition, c.transitionAfter);
    EXPECT_EQ(env.events, c.events);
    player->destruct();
  }

  test::RecordingActionEnv env;
  std::unique_ptr<LogicClientAvatar> player(test::clientAvatar("Player"));
  view.avatar = player.get();
  std::unique_ptr<AllianceInvitationAvatarStreamEntry> invitation(windowInvitation(2));
  InviteItem row(invitation.get());
  EXPECT_FALSE(row.isRemoved());
  player->setAllianceId(new LogicLong(0, 9));
  EXPECT_TRUE(row.isRemoved());
  player->destruct();
}

}  // namespace
}  // namespace ostrel
