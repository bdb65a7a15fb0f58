// The game listener on the project's data set: every event gives its message, looked up by its
// text id in the data set's texts, or opens its popup with a copy of the pending command, and
// the calls that need a window, the combat HUD or a command do nothing harmful without one.
#include "client/world/game_listener.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_string_table.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/level/logic_level.h"
#include "tests/client/world/project_content_support.h"
#include "tests/client/world/recording_game_ui.h"

namespace ostrel {
namespace {

// Fixture for the listener tests. Each test gets a freshly loaded data set, an empty level and a
// recording UI, so expected messages and logs start from a known, empty state.
class GameListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp marks the test as skipped, and gtest then does not run its body.
    if (!test::kHaveProjectContent) GTEST_SKIP() << "built without the project's content";
    // A fatal failure here stops gtest from running the test body, so no test ever queries tables
    // that were not loaded.
    ASSERT_TRUE(data.load());
    // The expected texts below come from the loaded strings, so the string table singleton must
    // exist once loading is done.
    ASSERT_NE(LogicStringTable::getInstance(), nullptr);
    level = std::make_unique<LogicLevel>();
    // The UI keeps only a raw pointer. `level` is declared before `ui`, so it is destroyed after
    // it and the pointer never dangles while the UI lives.
    ui.level = level.get();
  }

  // Looks a row up by name in one of the data tables. T must match the table's row type, because
  // static_cast performs no check. Tests that go on to use the row assert that it is not null.
  template <typename T>
  const T* row(int32_t table, const char* name) {
    return static_cast<const T*>(
        LogicDataTables::getTable(table)->getDataByName(String(name), nullptr));
  }

  test::ProjectDataSet data;
  std::unique_ptr<LogicLevel> level;
  test::RecordingGameUi ui;
  // `listener` is built from a reference to `ui`. It must stay declared after `ui` so that `ui` is
  // constructed first and destroyed last.
  GameListener listener{ui};
};

// Each case raises one event and compares the first line the UI logged. The arguments are traced
// through: a level argument of 0 shows as "level 1", and an upgrade to 4 shows "level 5". A count
// of 1 picks the singular diamond text and 2 the plural. With nothing to name, allianceJoined
// leaves its placeholder empty, hence "You joined .".
TEST_F(GameListenerTest, MessagesAreTheirTextsWithTheirPlaceholdersFilledIn) {
  const auto* brawler = row<LogicCharacterData>(LogicDataType::kCharacter, "Brawler");
  const auto* pine = row<LogicObstacleData>(LogicDataType::kObstacle, "Pine Tree");
  ASSERT_NE(brawler, nullptr);
  ASSERT_NE(pine, nullptr);
  struct Case {
    std::function<void()> raise;
    const char* shown;
  } cases[] = {
      {[&] { listener.townHallLevelTooLow(0); }, "warning: Needs Town Hall level 1."},
      {[&] { listener.unitUpgradeCompleted(brawler, 4); }, "info: Your Brawler reached level 5!"},
      {[&] { listener.diamondsFound(pine, 1); }, "info: You found a diamond in the Pine Tree!"},
      {[&] { listener.diamondsFound(pine, 2); }, "info: You found 2 diamonds in the Pine Tree!"},
      {[&] { listener.allianceUnitReceived(String("Ada"), brawler); },
       "info: Ada sent you a Brawler."},
      {[&] { listener.shieldActivated(12); }, "info: A shield protects your village for 12 hours."},
      {[&] { listener.showMessage(String("TID_INVALID_PLACEMENT"), true); },
       "warning: Troops can't be placed here."},
      {[&] { listener.resourceBuyConfirmation(); },
       "info: The resources have been added to your storages."},
      {[&] { listener.shieldBuyConfirmation(); }, "info: Your shield is up."},
      {[&] { listener.unitSpeedUpSucceeded(); }, "info: Training finished!"},
      {[&] { listener.allianceCreated(); }, "info: Your alliance has been founded."},
      {[&] { listener.allianceJoined(); }, "info: You joined ."},
  };
  for (const Case& c : cases) {
    // The log is cleared per case, so front() is the first line of this event, not of an earlier
    // one.
    ui.log.clear();
    c.raise();
    // ASSERT leaves the test on an empty log, so front() below is never called on an empty vector.
    ASSERT_FALSE(ui.messages().empty()) << c.shown;
    EXPECT_EQ(ui.messages().front(), c.shown);
  }
}

// A fresh, empty level holds no Gold Mines, so the count in the text is 0. The build tool is then
// closed after the warning.
TEST_F(GameListenerTest, CapMessagesCountTheRowsObjectsAndCloseTheTool) {
  const auto* mine = row<LogicBuildingData>(LogicDataType::kBuilding, "Gold Mine");
  listener.buildingCapReached(mine);
  EXPECT_EQ(ui.log, (std::vector<std::string>{
                        "warning: You already have 0 of these. Upgrade your Town Hall to build "
                        "more.",
                        "clearTool"}));
}

TEST_F(GameListenerTest, MissingResourcesOpenThePurchaseWithACopyOfTheCommand) {
  const auto* gold = row<LogicResourceData>(LogicDataType::kResource, "Gold");
  const auto* brawler = row<LogicCharacterData>(LogicDataType::kCharacter, "Brawler");
  LogicTrainUnitCommand command(7, brawler, 3);
  listener.notEnoughResources(gold, 900, &command);
  ASSERT_EQ(ui.popups.size(), 1u);
  EXPECT_EQ(ui.popups[0].type, GameUi::kPopupBuyResources);
  auto* buy = dynamic_cast<LogicBuyResourcesCommand*>(ui.popups[0].command.get());
  ASSERT_NE(buy, nullptr);
  // Its body starts with the resource and the missing amount (no player avatar: all of it).
  ByteStream body;
  buy->encode(body);
  // The stream was just written. Its offset is rewound so the reads start at the first encoded
  // value.
  body.resetOffset();
  EXPECT_EQ(body.readInt(), gold->getGlobalID());
  EXPECT_EQ(body.readInt(), 900);
  // It holds a copy of the pending command, not the command itself.
  ASSERT_NE(buy->getCommand(), nullptr);
  // A different address from the local command shows the popup's command owns its own copy.
  EXPECT_NE(buy->getCommand(), &command);
  EXPECT_EQ(buy->getCommand()->getCommandType(), LogicTrainUnitCommand::kType);

  // Without a command: the message, the tool closed, no popup.
  ui.log.clear();
  listener.notEnoughResources(gold, 900, nullptr);
  // With no command to wrap, the warning names the resource and the tool is closed. The popup
  // count staying at 1 shows nothing new was opened.
  EXPECT_EQ(ui.log, (std::vector<std::string>{"warning: Not enough Gold!", "clearTool"}));
  EXPECT_EQ(ui.popups.size(), 1u);

  // The premium currency opens the diamonds popup, whatever the command.
  const auto* diamonds = row<LogicResourceData>(LogicDataType::kResource, "Diamonds");
  ASSERT_NE(diamonds, nullptr);
  // This is a precondition on the data set: the popup choice below depends on Diamonds being
  // flagged as the premium currency.
  ASSERT_TRUE(diamonds->isPremiumCurrency());
  listener.notEnoughResources(diamonds, 10, &command);
  ASSERT_EQ(ui.popups.size(), 2u);
  EXPECT_EQ(ui.popups[1].type, GameUi::kPopupNotEnoughDiamonds);
  // The diamonds popup carries no command, even though one was passed in.
  EXPECT_EQ(ui.popups[1].command, nullptr);
}

// The free-worker popup wraps a copy of the pending command, as the purchase popup does. A null
// command adds no second popup.
TEST_F(GameListenerTest, NoFreeWorkerWrapsACopyAndANullCommandOpensNothing) {
  const auto* brawler = row<LogicCharacterData>(LogicDataType::kCharacter, "Brawler");
  LogicTrainUnitCommand command(7, brawler, 1);
  listener.noFreeWorker(&command);
  ASSERT_EQ(ui.popups.size(), 1u);
  EXPECT_EQ(ui.popups[0].type, GameUi::kPopupFreeWorker);
  auto* free = dynamic_cast<LogicFreeWorkerCommand*>(ui.popups[0].command.get());
  ASSERT_NE(free, nullptr);
  ASSERT_NE(free->getCommand(), nullptr);
  EXPECT_EQ(free->getCommand()->getCommandType(), LogicTrainUnitCommand::kType);
  listener.noFreeWorker(nullptr);
  EXPECT_EQ(ui.popups.size(), 1u);
}

// Only a current track equal to the planning music is replaced. Once combat music plays, a second
// call leaves it alone. With home music playing, nothing starts, so the start count stays at 1
// across all three calls.
TEST_F(GameListenerTest, OnlyThePlanningMusicGivesWayToTheCombatMusic) {
  ui.music = "music/combat_planning_music.mp3";
  listener.combatStateChanged();
  EXPECT_EQ(ui.music, "music/combat_music.mp3");
  EXPECT_EQ(ui.musicStarts, 1);
  listener.combatStateChanged();  // a second deployment never restarts it
  ui.music = "music/home_music.mp3";
  listener.combatStateChanged();
  EXPECT_EQ(ui.musicStarts, 1);
}

// gemBuyConfirmation logs its message, then the collect sound, then closes the shop, in that
// order.
TEST_F(GameListenerTest, WindowsSoundAndTrackingReactionsWithAndWithoutTheirWindows) {
  listener.gemBuyConfirmation();
  EXPECT_EQ(ui.log, (std::vector<std::string>{"info: Thank you! Your diamonds have arrived.",
                                              "sound sfx/collect_diamonds_01.wav", "closeShop"}));
  ui.log.clear();
  // Outside an attack there is no combat HUD: the delay is not set, nothing breaks.
  listener.attackEnded();
  // With hasCombatHud false, the recorder logs "endOfBattleDelay none", showing the listener asked
  // for the delay and got no HUD back.
  EXPECT_EQ(ui.log, (std::vector<std::string>{"event Game/Battle/attack ending/by_player",
                                              "endOfBattleDelay none"}));
  ui.hasCombatHud = true;
  ui.log.clear();
  listener.attackEnded();
  // With a combat HUD present, the end-of-battle delay is set to 2.0.
  EXPECT_EQ(ui.log.back(), "endOfBattleDelay 2.0");
  ui.log.clear();
  listener.buildingUpgradeStarted();
  // A null unit row still closes the unit info screen.
  listener.unitUpgradeStarted(nullptr, 1);
  listener.avatarNameChanged();
  listener.levelUp(7);
  listener.mapScreenRequested();
  listener.allianceStreamChanged();
  // Each of the six calls leaves exactly one entry, in call order.
  EXPECT_EQ(ui.log, (std::vector<std::string>{"closeGameObjectInfo", "closeUnitInfoScreen",
                                              "closeNamePopup", "levelUp 7", "refreshMapScreen",
                                              "clearAllianceStream"}));
}

}  // namespace
}  // namespace ostrel
