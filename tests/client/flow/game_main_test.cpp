// The game's main object: the device-model tests of the start-up, the singleton's teardown
// mark, and the error popup's waiting and answer.
#include "client/flow/game_main.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(GameMainTest, TheOldTabletMatchIsTheWholeFamilyName) {
  struct Case {
    const char* machine;
    bool lowEnd;
    bool tablet;
  } cases[] = {
      {"iPad1,1", true, true},   {"IPAD1,1", true, true},    {"iPad11,2", false, true},
      {"iPad2,1", false, true},  {"iPhone5,1", false, false}, {"", false, false},
      {"x-ipad1,3", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    EXPECT_EQ(isLowEndMachine(String(c.machine)), c.lowEnd);
    EXPECT_EQ(isTabletMachine(String(c.machine)), c.tablet);
  }
}

TEST(GameMainTest, NoLateGetInstanceBuildsASecondGameAfterTheTeardown) {
  {
    GameMain game;
    EXPECT_EQ(GameMain::getInstance(), &game);
  }
  EXPECT_EQ(GameMain::getInstance(), nullptr);
  // A game made on purpose clears the mark.
  GameMain again;
  EXPECT_EQ(GameMain::getInstance(), &again);
}

TEST(GameMainTest, AnErrorPopupWaitsForTheStartupLoadingAndItsAnswerRestarts) {
  GameMain game;  // not initialised: no mode manager yet
  game.showErrorPopup(1, 0);
  EXPECT_TRUE(game.isErrorPopupPending());
  EXPECT_EQ(game.getErrorPopupType(), 1);
  game.showErrorPopup(3, 42);  // a newer one replaces the waiting one
  EXPECT_EQ(game.getErrorPopupCode(), 42);
  game.nativeDialogButtonClicked(0);
  EXPECT_EQ(game.getErrorPopupType(), 0);
  EXPECT_FALSE(game.isErrorPopupPending());
  EXPECT_TRUE(game.isRestartRequested());
}

TEST(GameMainTest, TheClientUpdatePopupWithAnAddressDoesNotRestart) {
  GameMain game;
  game.setUpdateUrl(String("http://127.0.0.1/update"));
  game.showErrorPopup(6, 8);
  game.nativeDialogButtonClicked(0);
  EXPECT_FALSE(game.isRestartRequested());
  game.setUpdateUrl(String());
  game.showErrorPopup(6, 8);
  game.nativeDialogButtonClicked(0);  // no address: a warning, then the restart
  EXPECT_TRUE(game.isRestartRequested());
  game.nativeDialogButtonClicked(0);  // nothing recorded: nothing happens
}

}  // namespace
}  // namespace ostrel
