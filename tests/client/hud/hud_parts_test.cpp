// The HUD's small parts over the built art: the resource counters' count timing and bars, the
// experience bar's frames, the move arrows' layout, the name entry's filter, limits and the
// message it sends, and the home-under-attack box's seconds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/gui/gui_helpers.h"
#include "client/hud/money_hud.h"
#include "client/hud/move_building_hud.h"
#include "client/hud/xp_hud.h"
#include "client/popups/about_screen.h"
#include "client/popups/name_popup.h"
#include "client/popups/own_home_under_attack_box.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/touch.h"
#include "logic/data/logic_level_data.h"
#include "tests/client/hud/hud_test_support.h"
#include "tests/support/ui_recorders.h"

namespace ostrel::test {
namespace {

// Fixture over the art-backed HUD fixture, adding access to the player avatar and a way to get a
// home money HUD whose counters have already finished counting.
class HudPartsTest : public HudArtTest {
 protected:
  // The static_cast relies on the loaded level's player avatar being a LogicClientAvatar.
  LogicClientAvatar& player() {
    return *static_cast<LogicClientAvatar*>(game->getLevel()->getPlayerAvatar());
  }
  // The HUD of a home village with its counters settled.
  MoneyHUD& settledMoney() {
    // Each call loads a fresh home game and builds a new HUD, so a test that calls it more than
    // once must tear down and set up between calls.
    loadGame(LogicGameMode::kStateHome);
    makeHud();
    // Twelve updates of 0.1 s give 1.2 s, more than the one second a count may last at most, so
    // every counter has reached its value.
    for (int i = 0; i < 12; ++i) hudPtr->update(0.1f);
    return *hudPtr->getMoneyHUD();
  }
  // Converts to std::string so EXPECT_EQ can compare against plain literals and std::to_string
  // results.
  static std::string text(const TextField* field) { return field->getText().c_str(); }
};

// Rows are indexed by the resource data's instance ID, so the gold row sits at gold's ID.
const MoneyHUD::Row& goldRow(const MoneyHUD& money) {
  return money.getRows()[static_cast<size_t>(LogicDataTables::getGoldData()->getInstanceID())];
}

TEST_F(HudPartsTest, AnAmountCountsToItsNewValueWithinTheTimeItsDistanceAllows) {
  struct Case {
    int32_t change;
    float seconds;  // 0.06 s a unit, at most one second
  };
  // Duration is 0.06 s per unit of change, capped at one second: 10 gives 0.6 s, 17 gives 1.02
  // capped to 1.0, −5000 is capped to 1.0, and 1 gives 0.06. The sign of the change does not
  // shorten the count.
  for (const Case c : {Case{10, 0.6f}, Case{17, 1.0f}, Case{-5000, 1.0f}, Case{1, 0.06f}}) {
    MoneyHUD& money = settledMoney();
    const MoneyHUD::Row& gold = goldRow(money);
    ASSERT_NE(gold.clip, nullptr);
    const int32_t before = player().getResourceCount(LogicDataTables::getGoldData());
    // The amount is grouped in thousands with a space. For example, 2500 gives "2" + " " +
    // "1500".substr(1), which is "2 500". The expected text has this form only when the starting
    // gold has four to six digits.
    ASSERT_EQ(text(gold.text), std::to_string(before / 1000) + " " +
                                   std::to_string(before % 1000 + 1000).substr(1));
    const int32_t after = before + c.change;
    player().setResourceCount(LogicDataTables::getGoldData(), after);
    // A zero-length update is enough to see the new count and start counting; the row's clip jumps
    // to frame 1.
    hudPtr->update(0.0f);  // the change is seen: the count starts
    EXPECT_EQ(gold.clip->getCurrentFrame(), 1) << "the row pulses";
    // The count is linear. Halfway through, the value is within one of before plus half the
    // change; a change of 1 gives before + 0, which is still not the target.
    hudPtr->update(c.seconds * 0.5f);
    const int32_t halfway = gold.counter.getIntValue();
    EXPECT_NE(halfway, after) << c.change;
    EXPECT_NEAR(halfway, before + c.change / 2, 1) << c.change;
    // One millisecond short of the full duration the counter must not have arrived, and two
    // milliseconds later it must have. This pins the end of the count to the computed duration.
    hudPtr->update(c.seconds * 0.5f - 0.001f);
    EXPECT_NE(gold.counter.getIntValue(), after) << c.change << " ends early";
    hudPtr->update(0.002f);
    EXPECT_EQ(gold.counter.getIntValue(), after) << c.change;
    EXPECT_EQ(gold.text->getText(), goldRow(money).text->getText());
    // Resets the fixture by hand because each case loads its own game through settledMoney.
    TearDown();
    SetUp();
  }
}

// A change of 100 counts for the capped one second. After 0.5 s the counter shows about half the
// change.
TEST_F(HudPartsTest, AChangeInTheMiddleOfACountRestartsFromTheShownValue) {
  MoneyHUD& money = settledMoney();
  const MoneyHUD::Row& gold = goldRow(money);
  const int32_t before = player().getResourceCount(LogicDataTables::getGoldData());
  player().setResourceCount(LogicDataTables::getGoldData(), before + 100);
  hudPtr->update(0.0f);
  hudPtr->update(0.5f);
  const float shown = gold.counter.getValue();
  player().setResourceCount(LogicDataTables::getGoldData(), before);
  // The new target takes effect without moving the shown value; the next count starts from where
  // the counter stood.
  hudPtr->update(0.0f);
  EXPECT_FLOAT_EQ(gold.counter.getValue(), shown);
  // A full second ends any count, whatever its distance, so the counter is then back at the old
  // amount.
  hudPtr->update(1.0f);
  EXPECT_EQ(gold.counter.getIntValue(), before);
}

// The bar frame shows the free share of the storage: with 50 frames, a half-full storage shows
// frame 25 and a full one shows frame 0.
TEST_F(HudPartsTest, TheStorageBarShowsTheFreeShareAndTheDiamondRowHasNone) {
  MoneyHUD& money = settledMoney();
  const MoneyHUD::Row& gold = goldRow(money);
  ASSERT_NE(gold.bar, nullptr);
  const int32_t frames = gold.bar->getTotalFrames();
  const int32_t cap = player().getResourceCap(LogicDataTables::getGoldData());
  ASSERT_GT(cap, 0);
  player().setResourceCount(LogicDataTables::getGoldData(), cap / 2);
  // The updates let the count settle before the bar is read.
  for (int i = 0; i < 12; ++i) hudPtr->update(0.1f);
  EXPECT_EQ(gold.bar->getCurrentFrame(), frames / 2);
  player().setResourceCount(LogicDataTables::getGoldData(), cap);
  for (int i = 0; i < 12; ++i) hudPtr->update(0.1f);
  EXPECT_EQ(gold.bar->getCurrentFrame(), 0) << "a full storage";
  EXPECT_EQ(text(gold.capText), std::to_string(cap));

  const MoneyHUD::Row& diamonds =
      money.getRows()[static_cast<size_t>(LogicDataTables::getDiamondsData()->getInstanceID())];
  ASSERT_NE(diamonds.clip, nullptr);
  // The diamond row has a clip but no storage bar, so code touching the bar must handle null.
  EXPECT_EQ(diamonds.bar, nullptr);
  player().setDiamonds(250);
  for (int i = 0; i < 12; ++i) hudPtr->update(0.1f);
  // Below 1000 the text has no thousands group, so 250 reads "250".
  EXPECT_EQ(text(diamonds.text), "250");
}

// With a zero cap the free share cannot be computed. The row records the warning in capWarned and
// leaves the bar on its last frame, while the amount text still counts to 7.
TEST_F(HudPartsTest, AStorageCapOfZeroSkipsTheBarInsteadOfEndingTheGame) {
  MoneyHUD& money = settledMoney();
  const MoneyHUD::Row& gold = goldRow(money);
  const int32_t frame = gold.bar->getCurrentFrame();
  player().setResourceCap(LogicDataTables::getGoldData(), 0);
  player().setResourceCount(LogicDataTables::getGoldData(), 7);
  for (int i = 0; i < 12; ++i) hudPtr->update(0.1f);
  EXPECT_TRUE(gold.capWarned);
  EXPECT_EQ(gold.bar->getCurrentFrame(), frame);
  EXPECT_EQ(text(gold.text), "7") << "the amount still counts";
}

// The add-diamonds button exists in every state but is visible only in the home state.
TEST_F(HudPartsTest, TheAddDiamondsButtonShowsAtHomeOnly) {
  for (int32_t state : {LogicGameMode::kStateHome, LogicGameMode::kStateAttack,
                        LogicGameMode::kStateVisit}) {
    loadGame(state);
    makeHud();
    hudPtr->update(0.1f);
    ASSERT_NE(hudPtr->getMoneyHUD()->getAddDiamondsButton(), nullptr);
    EXPECT_EQ(hudPtr->getMoneyHUD()->getAddDiamondsButton()->isVisible(),
              state == LogicGameMode::kStateHome)
        << state;
    TearDown();
    SetUp();
  }
}

// Expected frames fit 49 − 50·points/needed in integer arithmetic, clamped to 0..frames−1, with a
// needed of zero or less giving 0. For 50/100: 49 − 25 = 24. For −10/100: 49 + 5 = 54, clamped to
// 49. A one-frame bar always shows 0.
TEST(XpHudBarTest, TheBarFrameFollowsThePointsAndStaysInRange) {
  struct Case {
    int32_t frames, points, needed, frame;
  };
  for (const Case c : {Case{50, 0, 100, 49}, Case{50, 50, 100, 24}, Case{50, 99, 100, 0},
                       Case{50, 100, 100, 0}, Case{50, 500, 100, 0}, Case{50, 5, 0, 0},
                       Case{50, 5, -3, 0}, Case{50, -10, 100, 49}, Case{1, 0, 30, 0}}) {
    EXPECT_EQ(XpHUD::barFrame(c.frames, c.points, c.needed), c.frame)
        << c.frames << " " << c.points << "/" << c.needed;
  }
}

TEST_F(HudPartsTest, TheExperienceCornerShowsTheNumbersAndTheBarOfTheLevel) {
  loadGame(LogicGameMode::kStateHome);
  makeHud();
  XpHUD* xp = hudPtr->getXpHUD();
  ASSERT_NE(xp, nullptr);
  ASSERT_NE(xp->getBar(), nullptr);
  // The art must have 50 frames for the expected frame below to match the bar formula.
  ASSERT_EQ(xp->getBar()->getTotalFrames(), 50);
  // The points needed come from the experience-level table's level 3 row; half of them should put
  // the bar near its middle.
  const int32_t needed = LogicDataTables::getExperienceLevel(3)->getExpPoints();
  player().setExpLevel(3);
  player().setExpPoints(needed / 2);
  hudPtr->update(0.1f);
  EXPECT_EQ(xp->getBar()->getCurrentFrame(), 49 - 50 * (needed / 2) / needed);
  EXPECT_EQ(text(xp->getLevelText()), "3");
  EXPECT_EQ(text(xp->getNameText()), "Owner");
  // A level past the table reads the last row rather than out of it.
  player().setExpLevel(100000);
  player().setExpPoints(0);
  hudPtr->update(0.1f);
  EXPECT_EQ(xp->getBar()->getCurrentFrame(), 49);
  EXPECT_EQ(text(xp->getLevelText()), "100000");
}

TEST_F(HudPartsTest, TheExperienceCornerHidesOutsideHomeAndALevelUpReplacesTheBadge) {
  loadGame(LogicGameMode::kStateVisit);
  makeHud();
  XpHUD* xp = hudPtr->getXpHUD();
  ASSERT_NE(xp, nullptr);
  player().setExpPoints(7);
  hudPtr->update(0.1f);
  // In visit state the experience corner is hidden but its values still follow the avatar.
  EXPECT_EQ(xp->getShownPoints(), 7) << "values keep updating while hidden";
  EXPECT_FALSE(hudPtr->getTopLeftClip()->getMovieClipByName("xp")->isVisible());

  xp->showLevelUp(4);
  MovieClip* first = xp->getLevelUpClip();
  ASSERT_NE(first, nullptr);
  // The level-up badge is placed on the effects layer, centred at x = 1136 / 2 = 568 and y = 256.
  EXPECT_EQ(first->getParent(), hudPtr->getLayer(HUD::kLayerEffects));
  EXPECT_FLOAT_EQ(first->getX(), 1136 / 2);
  EXPECT_FLOAT_EQ(first->getY(), 256);
  // A second level-up replaces the first badge rather than stacking another, so the effects layer
  // keeps one child.
  xp->showLevelUp(5);
  ASSERT_NE(xp->getLevelUpClip(), nullptr);
  EXPECT_EQ(hudPtr->getLayer(HUD::kLayerEffects)->getChildCount(), 1);
  // Stopping the badge's animation is enough for the next update to remove it from the layer and
  // clear the getter.
  xp->getLevelUpClip()->stop();
  hudPtr->update(0.1f);
  EXPECT_EQ(xp->getLevelUpClip(), nullptr);
  EXPECT_EQ(hudPtr->getLayer(HUD::kLayerEffects)->getChildCount(), 0);
}

// Positions are the middles of the footprint's four edges, with tile point (u,v) mapped to
// (28(u−v), 21(u+v)). For 2x4, the edge middle (2,2) gives (0,84) and (1,4) gives (−84,105).
TEST_F(HudArtTest, TheMoveArrowsSitAtTheMiddlesOfTheFootprintsEdges) {
  struct Case {
    float a, b;
    float x[4], y[4];
  };
  const Case cases[] = {
      {3, 3, {42, -42, 42, -42}, {31.5f, 31.5f, 94.5f, 94.5f}},
      {2, 4, {28, -56, 0, -84}, {21, 42, 84, 105}},
  };
  for (const Case& c : cases) {
    // The loader is called with each arrow's export name and may return null.
    MoveBuildingHUD arrows(c.a, c.b, [this](const char* exportName) {
      return clips->getMovieClip("sc/ui.sc", exportName);
    });
    EXPECT_EQ(arrows.getChildCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
      // kArrowExports[i] is the export name of the arrow in slot i; it labels a failure.
      ASSERT_NE(arrows.getArrow(i), nullptr) << MoveBuildingHUD::kArrowExports[i];
      EXPECT_FLOAT_EQ(arrows.getArrow(i)->getX(), c.x[i]) << c.a << "x" << c.b << " " << i;
      EXPECT_FLOAT_EQ(arrows.getArrow(i)->getY(), c.y[i]) << c.a << "x" << c.b << " " << i;
    }
  }
  // A missing clip leaves that arrow out and the others in place.
  MoveBuildingHUD partial(3, 3, [this](const char* exportName) -> MovieClip* {
    // Withholding "move_arrow_up_left" empties slot 1. The other three arrows are still added, and
    // slot 3 keeps its 3x3 position.
    if (std::string(exportName) == "move_arrow_up_left") return nullptr;
    return clips->getMovieClip("sc/ui.sc", exportName);
  });
  EXPECT_EQ(partial.getChildCount(), 3);
  EXPECT_EQ(partial.getArrow(1), nullptr);
  EXPECT_FLOAT_EQ(partial.getArrow(3)->getY(), 94.5f);
}

// --- The name entry -----------------------------------------------------------------------------

class NamePopupTest : public HudArtTest {
 protected:
  // The text lookup returns each ID unchanged, so error lines read as their TID strings. The
  // proposal is passed as the popup's alias.
  std::unique_ptr<NamePopup> open(const char* proposal = "") {
    const String alias(proposal);
    return std::make_unique<NamePopup>(sender, [](const char* id) { return String(id); }, &alias);
  }
  // Sets the editor's text and then notifies the input, in the order a keystroke would.
  static void type(NamePopup& popup, const char* text) {
    popup.getNameInput()->getKeyboard()->setText(text);
    popup.getNameInput()->textChanged(text);
  }
  static std::string error(const NamePopup& popup) { return popup.getErrorText()->getText().c_str(); }

  // Records every message the popup sends, with its type and body bytes, for the tests to inspect.
  RecordingMessageSender sender;
};

TEST_F(NamePopupTest, ForbiddenStringsAreRefusedAndAnyChangeClearsTheError) {
  auto popup = open();
  ASSERT_NE(popup->getNameInput()->getTextField(), nullptr);
  ASSERT_NE(popup->getErrorText(), nullptr);
  EXPECT_TRUE(popup->isModal());
  // Popup type 8 and the modal flag decide how the HUD treats this window among other popups.
  EXPECT_EQ(popup->getPopupType(), 8);
  EXPECT_TRUE(popup->getNameInput()->isKeyboardVisible());
  struct Step {
    const char* typed;
    const char* kept;
  };
  // A text with two blanks in a row, a tab or a newline is refused, and the field keeps its last
  // accepted text. "A  bc" and "A\tbc" both leave "A b".
  for (const Step s : {Step{"A", "A"}, Step{"A ", "A "}, Step{"A  ", "A "}, Step{"A \t", "A "},
                       Step{"A \n", "A "}, Step{"A b", "A b"}, Step{"A  bc", "A b"},
                       Step{"A\tbc", "A b"}}) {
    type(*popup, s.typed);
    EXPECT_STREQ(popup->getNameInput()->getText().c_str(), s.kept) << s.typed;
  }
  type(*popup, "A");
  popup->getNameInput()->submitName();
  // Submitting a one-character name sets the too-short error and sends nothing.
  EXPECT_EQ(error(*popup), "TID_NAME_TOO_SHORT");
  EXPECT_TRUE(sender.entries.empty()) << "a refused name is never sent";
  type(*popup, "Ab");
  EXPECT_EQ(error(*popup), "") << "typing clears the error line";
}

TEST_F(NamePopupTest, ANameOfTwoCharactersIsSentOnceAsTheNameMessageUntilItsAnswer) {
  auto popup = open();
  // The length is counted in characters, not bytes: this two-byte sequence is one character and is
  // refused.
  type(*popup, "\xC3\xA9");  // one character of two bytes: still too short
  EXPECT_FALSE(popup->getNameInput()->submitName());
  EXPECT_TRUE(sender.entries.empty());
  type(*popup, "Ab");
  popup->getNameInput()->returnPressed();
  ASSERT_EQ(sender.entries.size(), 1u);
  EXPECT_EQ(sender.entries[0].type, 10212);
  // The body is a four-byte big-endian length (2), the name's bytes, then a final byte 1.
  const std::vector<uint8_t> body = {0, 0, 0, 2, 'A', 'b', 1};
  EXPECT_EQ(sender.entries[0].body, body);
  // Until an answer arrives, neither Return nor the OK button sends again.
  popup->getNameInput()->returnPressed();
  popup->buttonClicked(popup->getOkButton());
  EXPECT_EQ(sender.entries.size(), 1u) << "no second name while the first waits for its answer";
  // Setting an error ID stands for the server's refusal and allows a new submit.
  popup->setErrorTextId("TID_INVALID_NAME");  // the server refused it
  type(*popup, "Abc");
  popup->buttonClicked(popup->getOkButton());
  EXPECT_EQ(sender.entries.size(), 2u) << "after a refusal the OK button submits again";
  popup->setErrorTextId("TID_INVALID_NAME");
  // Once the popup is closing, Return sends nothing.
  popup->close();
  popup->getNameInput()->returnPressed();
  EXPECT_EQ(sender.entries.size(), 2u) << "a closing name entry sends nothing";
}

TEST_F(NamePopupTest, BlanksAtTheEndsAreTakenOffAndTheFieldShowsWhatIsLeft) {
  // The server refuses a name with a blank at either end: the entry never sends one, and the
  // field (its editor too, where the next keys go) holds what was checked.
  struct Case {
    const char* typed;
    const char* left;  // in the field and its editor after the submit
    bool sent;         // false: "TID_NAME_TOO_SHORT"
  } const cases[] = {
      {" ", "", false},
      {"   ", "", false},
      {" A", "A", false},
      {" Abcdefghijklmn", "Abcdefghijklmn", true},  // a blank first, then 14 characters
      {"Ab ", "Ab", true},
      {" Ab c ", "Ab c", true},
  };
  for (const Case& c : cases) {
    sender.entries.clear();
    auto popup = open();
    type(*popup, c.typed);
    EXPECT_EQ(popup->getNameInput()->submitName(), c.sent) << '"' << c.typed << '"';
    EXPECT_STREQ(popup->getNameInput()->getText().c_str(), c.left) << '"' << c.typed << '"';
    EXPECT_EQ(popup->getNameInput()->getKeyboard()->getText(), c.left) << '"' << c.typed << '"';
    // A name left with fewer than two characters after trimming is refused with the too-short
    // error and never sent.
    if (!c.sent) {
      EXPECT_EQ(error(*popup), "TID_NAME_TOO_SHORT") << '"' << c.typed << '"';
      EXPECT_TRUE(sender.entries.empty()) << '"' << c.typed << '"';
      continue;
    }
    ASSERT_EQ(sender.entries.size(), 1u) << '"' << c.typed << '"';
    const std::string name = c.left;
    // Names here are shorter than 256 bytes, so only the fourth length byte is non-zero.
    std::vector<uint8_t> body = {0, 0, 0, static_cast<uint8_t>(name.size())};
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(1);
    EXPECT_EQ(sender.entries[0].body, body) << '"' << c.typed << '"';
  }

  // The player's path: a lone blank is too short and leaves the field empty, so the good name
  // typed next is sent as typed.
  sender.entries.clear();
  auto popup = open();
  type(*popup, " ");
  EXPECT_FALSE(popup->getNameInput()->submitName());
  // After the refused lone blank, the editor is empty. Appending 14 letters gives a name of
  // exactly 14 characters, which the length byte checks; a kept blank would have made it 15.
  type(*popup, (popup->getNameInput()->getKeyboard()->getText() + "Abcdefghijklmn").c_str());
  EXPECT_TRUE(popup->getNameInput()->submitName());
  ASSERT_EQ(sender.entries.size(), 1u);
  EXPECT_EQ(sender.entries[0].body[3], 14u);
}

TEST_F(NamePopupTest, TheLimitIsFifteenCharactersOrTheFieldsWidth) {
  // When the flag is true the limit is 15 whatever the first argument; otherwise it is the smaller
  // of the argument and 15 (9 stays 9, 20 becomes 15).
  EXPECT_EQ(NamePopup::maxLengthFor(3, true), 15);
  EXPECT_EQ(NamePopup::maxLengthFor(9, false), 9);
  EXPECT_EQ(NamePopup::maxLengthFor(20, false), 15);
  auto popup = open();
  auto* editor = dynamic_cast<PlainTextInputEditor*>(popup->getNameInput()->getKeyboard());
  ASSERT_NE(editor, nullptr);
  type(*popup, "abc");
  // The limit is recomputed in update, after the text has changed.
  popup->update(0.1f);
  EXPECT_EQ(editor->getMaxLength(), 15) << "a narrow text";
  // Wide letters fill the field before 15 characters: typing stops at the count reached.
  std::string wide;
  // W is added one at a time until the limit drops below 15. The loop also stops at 15 characters,
  // so it cannot run forever.
  while (popup->getNameInput()->getText().length() < 15) {
    wide += "W";
    type(*popup, wide.c_str());
    popup->update(0.1f);
    if (editor->getMaxLength() < 15) break;
  }
  EXPECT_LT(editor->getMaxLength(), 15) << "the field is full before 15 characters";
  // The limit settles at the number of characters already typed, so no further key is accepted.
  EXPECT_EQ(editor->getMaxLength(), popup->getNameInput()->getText().length());
}

TEST_F(NamePopupTest, OnlyAnAliasThatFitsIsProposed) {
  EXPECT_STREQ(open("Chief")->getNameInput()->getText().c_str(), "Chief");
  // A proposal is shown only if it fits. Sixteen characters exceed the limit of 15, and the
  // three-byte character cannot be drawn, so both leave the field empty.
  EXPECT_STREQ(open("ABCDEFGHIJKLMNOP")->getNameInput()->getText().c_str(), "")
      << "16 characters";
  EXPECT_STREQ(open("\xE4\xB8\xAD")->getNameInput()->getText().c_str(), "")
      << "a character the font lacks";
}

TEST_F(NamePopupTest, TheServersRefusalReachesTheOpenNameEntryThroughTheHud) {
  loadGame(LogicGameMode::kStateHome);
  HUD& hud = makeHud();
  // With no name popup open the error is dropped, without failing.
  hud.setNamePopupError("TID_INVALID_NAME");  // no name entry open: nothing happens
  // release() hands ownership to the HUD through showPopup.
  NamePopup* popup = open().release();
  ASSERT_TRUE(hud.showPopup(popup, true, false));
  EXPECT_EQ(hud.getNamePopup(), popup);
  hud.setNamePopupError("TID_INVALID_NAME");
  EXPECT_EQ(error(*popup), "TID_INVALID_NAME");
  popup->close();
  // A closing popup is no longer returned by the getter, even before it is deleted.
  EXPECT_EQ(hud.getNamePopup(), nullptr) << "a closing name entry is not found";
}

// --- The about screen ---------------------------------------------------------------------------

class AboutScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clips = UiClipSource::overBuiltContent({"sc/loading.sc"});
    // The test is skipped rather than failed when the built content cannot be loaded.
    if (!clips->ok()) GTEST_SKIP() << "no built content";
    clips->setStageSize(960, 640);
  }
  std::unique_ptr<UiClipSource> clips;
};

TEST_F(AboutScreenTest, TheCreditsScrollUpFromBelowTheScreenAndCloseWhenTheyHaveLeftIt) {
  AboutScreen about(0, [](const char*) { return String("Varkorealm <version>\ncredits"); });
  EXPECT_EQ(about.getPopupType(), 17);
  ASSERT_NE(about.getCreditsText(), nullptr);
  // The "<version>" placeholder is replaced by "1.70.0" for the argument 0, the form versionText
  // gives: 412 becomes "1.70.412".
  EXPECT_STREQ(about.getCreditsText()->getText().c_str(), "Varkorealm 1.70.0\ncredits");
  EXPECT_STREQ(AboutScreen::versionText(412).c_str(), "1.70.412");
  const float start = about.getScrollY();
  EXPECT_FLOAT_EQ(about.getCreditsText()->getY(), start);
  // The seconds the credits need to travel from their start to the end position at the scroll
  // speed.
  const float seconds = (start - about.getEndY()) / AboutScreen::kScrollSpeed;
  about.update(0.5f);
  // 40 units in half a second, so the text scrolls 80 units per second.
  EXPECT_FLOAT_EQ(about.getCreditsText()->getY(), start - 40.0f);
  float shown = 0.5f;
  // The extra second bounds the loop if closing never happens. The 0.11 tolerance below allows for
  // one 0.1 s step of overshoot.
  while (!about.isClosing() && shown < seconds + 1.0f) {
    about.update(0.1f);
    shown += 0.1f;
  }
  EXPECT_TRUE(about.isClosing());
  EXPECT_NEAR(shown, seconds, 0.11f);
}

TEST_F(AboutScreenTest, ATapClosesItAndTheTextStopsWhereItWas) {
  AboutScreen about(3, [](const char*) { return String("<version>"); });
  about.update(1.0f);
  const float y = about.getCreditsText()->getY();
  Touch touch{};
  // A zeroed touch is enough: any ended touch closes the screen, and the text stops moving from
  // then on.
  about.touchEnded(touch);
  EXPECT_TRUE(about.isClosing());
  about.update(0.5f);
  EXPECT_FLOAT_EQ(about.getCreditsText()->getY(), y);
}

TEST(OwnHomeUnderAttackBoxTest, TheBoxNeverShowsZeroSeconds) {
  struct Case {
    float waiting;
    int32_t shown;
  };
  // The waiting time is truncated to whole seconds with a floor of 1: 1.9 shows 1, 3700.5 shows
  // 3700, and zero or negative waits show 1.
  for (const Case c : {Case{0.4f, 1}, Case{0.0f, 1}, Case{-3.0f, 1}, Case{1.9f, 1},
                       Case{2.0f, 2}, Case{3700.5f, 3700}}) {
    EXPECT_EQ(OwnHomeUnderAttackBox::shownSeconds(c.waiting), c.shown) << c.waiting;
  }
}

// The box the loading screen shows while the player's village is attacked: every text it shows
// (its title, "Your village is being attacked." and the waiting time, short and long) within its
// field, and every field within the box's background, measured with the built font.
TEST_F(HudPartsTest, TheHomeUnderAttackBoxShowsItsTextsInsideItsWindow) {
  // The duration's units in English, as the game shows them.
  GUIHelpers::setLocale(LogicDataTables::getLocaleByName("EN", nullptr));
  // 5 s, one second under an hour and one second under a day give a short, a middle and a long
  // duration text.
  for (const float waiting : {5.0f, 3599.0f, 86399.0f}) {
    SCOPED_TRACE(waiting);
    // The box reads the waiting time from this function on each update, so update(0) fills its
    // texts.
    OwnHomeUnderAttackBox box([waiting] { return waiting; });
    box.update(0.0f);
    MovieClip* clip = box.getMovieClip();
    ASSERT_NE(clip, nullptr);
    DisplayObject* background = clip->getChildByName("background");
    ASSERT_NE(background, nullptr);
    Rect window;
    // The background bounds are taken in the box clip's own space, the same space the field bounds
    // use below.
    background->getBounds(clip, &window);
    int32_t fields = 0;
    for (int32_t i = 0; i < clip->getChildCount(); ++i) {
      auto* field = dynamic_cast<TextField*>(clip->getChildAt(i));
      if (field == nullptr) continue;
      ++fields;
      const std::string text = field->getText().c_str();
      SCOPED_TRACE("\"" + text + "\"");
      EXPECT_FALSE(text.empty());
      // Multiline fields are checked on height and single-line fields on width.
      if (field->isMultiline()) {
        EXPECT_LE(field->getTextHeight(), field->getBottom() - field->getTop());
      } else {
        EXPECT_LE(field->getTextWidth(), field->getRight() - field->getLeft());
      }
      Rect inClip;
      field->getBounds(clip, &inClip);
      EXPECT_TRUE(inClip.left >= window.left && inClip.right <= window.right &&
                  inClip.top >= window.top && inClip.bottom <= window.bottom)
          << "the field lies outside the window";
    }
    // Exactly three text fields are expected: the title, the message and the waiting time.
    EXPECT_EQ(fields, 3);
  }
  // Resets the locale so later tests do not run with English durations.
  GUIHelpers::setLocale(nullptr);
}

}  // namespace
}  // namespace ostrel::test
