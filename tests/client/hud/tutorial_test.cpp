// The tutorial over the project's data set and its built "sc/ui.sc": the character's state
// machine, the dialogue of a mission (opening texts advanced by taps, the task steps chosen from
// the world, the closing texts), the arrow of a build mission (shop -> accept -> building) and
// of a train mission ("7/20" beside the first train item, then 45 degrees at the finish
// button), the bubble button of the defend and attack missions, the mission overlay's one
// tutorial per active mission, and the steps that cannot show (no clip, no text), which are
// skipped with a warning instead of leaving the player waiting.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/flow/game_mode.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/text_box_base.h"
#include "client/gui/vantic_button.h"
#include "client/hud/combat_hud.h"
#include "client/hud/game_object_button.h"
#include "client/hud/game_object_menu.h"
#include "client/hud/mission_hud.h"
#include "client/hud/tutorial.h"
#include "client/hud/tutorial_character.h"
#include "client/units/train_item.h"
#include "client/units/train_screen.h"
#include "client/world/raid_camera.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/logic_tutorial_step.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/level/logic_mission.h"
#include "logic/level/logic_mission_manager.h"
#include "logic/message/home_messages.h"
#include "tests/client/hud/tutorial_test_support.h"
#include "tests/client/units/units_test_support.h"
#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel::test {
namespace {

// The arrow's pointer on the stage in each frame of its bobbing (the arrow left at its last).
std::vector<Rect> pointerFrames(MovieClip* arrow) {
  std::vector<Rect> boxes;
  DisplayObject* pointer = arrow->getChildByName("arrow");
  for (int32_t f = 0; pointer != nullptr && f < arrow->getTotalFrames(); ++f) {
    arrow->gotoAndStop(f);
    pointer->getBounds(&boxes.emplace_back());
  }
  return boxes;
}

bool meet(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string boxText(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// --- The character's state machine --------------------------------------------------------------

class TutorialCharacterTest : public TutorialTest {
 protected:
  void SetUp() override {
    TutorialTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(loadAt("Build Cannon Tower"));
    makeTutorialHud();
    character = std::make_unique<TutorialCharacter>(*hudPtr, nullptr);
    left1.setText(String("TID_TUT_WELCOME_1"));
    left2.setText(String("TID_TUT_WELCOME_2"));
    right.setText(String("TID_TUT_ATTACK"));
    right.setRightAlignedTextBox(true);
    for (LogicTutorialStep* step : {&left1, &left2}) step->setTextBox(String("text_box_left"));
    right.setTextBox(String("text_box_right"));
    for (LogicTutorialStep* step : {&left1, &left2, &right}) {
      step->setSpeechBubble(String("bubble_chief"));
      step->setButtonText(String("TID_BUTTON_OKAY"));
    }
  }
  void TearDown() override {
    character.reset();
    TutorialTest::TearDown();
  }
  void finishClips() {
    if (MovieClip* clip = character->getCharacterClip()) clip->stop();
    if (MovieClip* clip = character->getBubbleClip()) clip->stop();
  }
  // Brings the character into `state` showing left1, nothing pending and not leaving (for 2
  // and 3 the leave request that got it there is still set).
  void reach(int32_t state) {
    character->setStep(&left1);
    if (state == TutorialCharacter::kAppearing) return;
    if (state == TutorialCharacter::kCharacterLeaving) {
      character->setStep(nullptr);
      finishClips();
      character->update(0.01f);
      return;
    }
    finishClips();
    character->update(0.01f);
    if (state == TutorialCharacter::kSpeaking) return;
    character->setStep(nullptr);
    finishClips();
    character->update(0.01f);
  }

  std::unique_ptr<TutorialCharacter> character;
  LogicTutorialStep left1, left2, right;
};

TEST_F(TutorialCharacterTest, TheStateTableMovesOnOnceTheClipsHaveFinished) {
  enum Handed { kNothing, kSameBox, kOtherBox, kLeave };
  struct Case {
    int32_t from;
    Handed handed;
    bool finished;
    int32_t to;
    const char* shown;  // the current step's text after the update ("" none)
  };
  const Case cases[] = {
      {0, kNothing, false, 0, "TID_TUT_WELCOME_1"},
      {0, kNothing, true, 1, "TID_TUT_WELCOME_1"},
      {0, kSameBox, true, 1, "TID_TUT_WELCOME_2"},  // no bubble of the old text
      {0, kOtherBox, true, 3, "TID_TUT_WELCOME_1"},
      {0, kLeave, true, 3, "TID_TUT_WELCOME_1"},
      {1, kNothing, true, 1, "TID_TUT_WELCOME_1"},
      {1, kSameBox, false, 1, "TID_TUT_WELCOME_1"},
      {1, kSameBox, true, 2, "TID_TUT_WELCOME_1"},
      {1, kLeave, true, 2, "TID_TUT_WELCOME_1"},
      {2, kSameBox, true, 1, "TID_TUT_WELCOME_2"},
      {2, kOtherBox, true, 3, "TID_TUT_WELCOME_1"},
      {2, kNothing, true, 3, "TID_TUT_WELCOME_1"},  // still asked to leave
      {3, kOtherBox, true, 0, "TID_TUT_ATTACK"},
      {3, kNothing, false, 3, "TID_TUT_WELCOME_1"},
      {3, kNothing, true, 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " handed " << c.handed);
    character = std::make_unique<TutorialCharacter>(*hudPtr, nullptr);
    reach(c.from);
    ASSERT_EQ(character->getState(), c.from);
    if (c.handed == kSameBox) character->setStep(&left2);
    if (c.handed == kOtherBox) character->setStep(&right);
    if (c.handed == kLeave) character->setStep(nullptr);
    if (c.finished) finishClips();
    character->update(0.01f);
    EXPECT_EQ(character->getState(), c.to);
    const LogicTutorialStep* current = character->getCurrentStep();
    EXPECT_EQ(current != nullptr ? current->getText().c_str() : std::string(), c.shown);
  }
}

TEST_F(TutorialCharacterTest, ItStandsInItsCornerAndItsBubbleSaysTheTextWithAButton) {
  character->setStep(&right);
  EXPECT_EQ(character->getState(), TutorialCharacter::kAppearing);
  EXPECT_EQ(character->getX(), 1136.0f);  // the right-aligned corner
  EXPECT_EQ(character->getY(), 640.0f);
  finishClips();
  character->update(0.01f);
  ASSERT_EQ(character->getState(), TutorialCharacter::kSpeaking);
  MovieClip* bubble = character->getBubbleClip();
  ASSERT_NE(bubble, nullptr);
  DisplayObject* anchor = character->getCharacterClip()->getChildByName("bubble");
  EXPECT_EQ(bubble->getX(), std::floor(anchor->getX()));
  TextField* text = bubble->getMovieClipByName("bubble")->getTextFieldByName("text");
  EXPECT_EQ(std::string(text->getText().c_str()), "TID_TUT_ATTACK");
  ASSERT_NE(character->getBubbleButton(), nullptr);
  EXPECT_TRUE(character->getBubbleButton()->isVisible());

  // An empty button text: the button is there but invisible.
  right.setButtonText(String());
  character->setState(TutorialCharacter::kSpeaking);
  ASSERT_NE(character->getBubbleButton(), nullptr);
  EXPECT_FALSE(character->getBubbleButton()->isVisible());
}

// A tap on the speech bubble stays with the bubble (in a battle the world would place a troop
// behind it); a tap beside the character goes on to the world.
TEST_F(TutorialCharacterTest, ATapOnTheBubbleIsKeptFromTheWorld) {
  character->setStep(&right);
  finishClips();
  character->update(0.01f);
  ASSERT_EQ(character->getState(), TutorialCharacter::kSpeaking);
  ASSERT_NE(character->getBubbleClip(), nullptr);
  Rect bounds;
  character->getBubbleClip()->getBounds(&bounds);
  ASSERT_LT(bounds.left, bounds.right);
  Touch onBubble;
  onBubble.id = 1;
  onBubble.x = (bounds.left + bounds.right) * 0.5f;
  onBubble.y = (bounds.top + bounds.bottom) * 0.5f;
  EXPECT_TRUE(character->touchBegan(onBubble));
  EXPECT_TRUE(character->touchEnded(onBubble));
  Touch beside;
  beside.id = 2;
  beside.x = 5.0f;
  beside.y = 5.0f;
  EXPECT_FALSE(character->touchBegan(beside));
  EXPECT_FALSE(character->touchEnded(beside));
}

TEST_F(TutorialCharacterTest, ItFadesOutUnderAPopupAndStaysGoneOnceAskedToLeave) {
  reach(TutorialCharacter::kSpeaking);
  auto* window = new TutorialTestWindow(TextBoxBase::kTypeShop);
  ASSERT_TRUE(hudPtr->showPopup(window, true, true));
  character->update(0.125f);
  EXPECT_FLOAT_EQ(character->getFadeAlpha(), 0.5f);
  character->update(0.125f);
  EXPECT_FLOAT_EQ(character->getFadeAlpha(), 0.0f);
  EXPECT_FALSE(character->isVisible());
  EXPECT_FALSE(character->isHidden());  // only faded: it comes back
  character->setStep(nullptr);
  EXPECT_TRUE(character->isHidden());  // faded and asked to leave: hidden before state 4
  hudPtr->closePopups();
  for (int i = 0; i < 30; ++i) hudPtr->update(0.1f);
  character->update(0.1f);
  EXPECT_FLOAT_EQ(character->getFadeAlpha(), 0.0f);  // no fading back in
}

// --- The dialogue and the arrow -----------------------------------------------------------------

TEST_F(TutorialTest, ABuildMissionMovesTheArrowFromTheShopToAcceptToTheBuilding) {
  ASSERT_NO_FATAL_FAILURE(loadAt("Build Cannon Tower", villageOf(element("Town Hall", 20, 20) +
                                                                  "," + element("Worker Hut", 12, 26))));
  HUD& hud = makeTutorialHud();
  hud.update(0.1f);
  ASSERT_NE(tutorial(), nullptr);
  EXPECT_FALSE(tutorial()->isFinished());  // the row's 500 ms delay runs
  EXPECT_EQ(tutorial()->getCurrentStep(), Tutorial::kStepNone);
  frames(6);
  EXPECT_EQ(tutorial()->getCurrentStep(), Tutorial::kStepOpening);
  EXPECT_EQ(shownText(), "TID_TUT_WELCOME_1");
  EXPECT_EQ(fake->music, std::vector<std::string>{"music/tutorial.mp3"});
  EXPECT_EQ(fake->sounds, std::vector<std::string>{"sfx/chief_hello.wav"});
  EXPECT_TRUE(tutorial()->isDarkening());
  EXPECT_FALSE(hud.getShopButton()->isVisible());  // no arrow at it yet
  tap();
  EXPECT_EQ(tutorial()->getCurrentIndex(), 1);
  EXPECT_EQ(shownText(), "TID_TUT_WELCOME_2");
  tap();

  // Step 1: the shop button, shown because the arrow points at it.
  EXPECT_EQ(tutorial()->getCurrentStep(), 1);
  EXPECT_EQ(shownText(), "TID_TUT_CANNON_SHOP");
  bool rotate = true;
  EXPECT_EQ(tutorial()->getArrowTarget(&rotate), hud.getShopButton());
  EXPECT_FALSE(rotate);
  EXPECT_TRUE(hud.getShopButton()->isVisible());
  ASSERT_NE(tutorial()->getArrow(), nullptr);
  EXPECT_EQ(tutorial()->getArrow()->getParent(), hud.getLayer(HUD::kLayerTutorial));
  EXPECT_EQ(tutorial()->getArrow()->getChildIndexInParent(), 0);
  Rect shop;
  hud.getShopButton()->getBounds(&shop);
  EXPECT_EQ(tutorial()->getArrow()->getX(), std::floor(shop.left + shop.getWidth() * 0.5f));
  EXPECT_EQ(tutorial()->getArrow()->getY(), std::floor(shop.top + shop.getHeight() * 0.25f));
  // While the shop is open the arrow goes.
  auto* shopWindow = new TutorialTestWindow(TextBoxBase::kTypeShop);
  ASSERT_TRUE(hud.showPopup(shopWindow, true, true));
  frame(0.1f);
  EXPECT_EQ(tutorial()->getArrow(), nullptr);

  // Step 2: the buy tool's accept button (a move tool does not count).
  Sprite accept;
  root->addChild(&accept);
  FakeTool tool;
  tool.accept = &accept;
  tool.move = true;
  fake->tool = &tool;
  hud.closePopups();
  frames(5);
  EXPECT_EQ(tutorial()->getCurrentStep(), 1);
  tool.move = false;
  frame(0.1f);
  EXPECT_EQ(tutorial()->getCurrentStep(), 2);
  frames(10);  // the bubble swaps
  EXPECT_EQ(shownText(), "TID_TUT_PLACE_BUILDING");
  EXPECT_EQ(tutorial()->getArrowTarget(&rotate), &accept);
  EXPECT_FALSE(hud.getShopButton()->isVisible());

  // Step 3: the building under construction.
  fake->tool = nullptr;
  game->getCommandManager()->addCommand(
      new LogicBuyBuildingCommand(missionNamed("Build Cannon Tower")->getBuildBuilding(), 30, 30));
  runTicks(8);
  frame(0.1f);
  ASSERT_EQ(tutorial()->getCurrentStep(), 3);
  frames(10);
  EXPECT_EQ(shownText(), "TID_TUT_BUILDING_WORK");
  DisplayObject* target = tutorial()->getArrowTarget(&rotate);
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(fake->sprites.size(), 1u);
  EXPECT_EQ(target, fake->sprites.begin()->second.get());
  const LogicBuilding* building = static_cast<const LogicBuilding*>(fake->sprites.begin()->first);
  EXPECT_EQ(building->getData(), missionNamed("Build Cannon Tower")->getBuildBuilding());
  EXPECT_TRUE(building->isConstructing());
  root->removeChild(&accept);

  // Built: the closing text, then the tutorial ends and the next mission's begins.
  runTicks(61 * 60);
  frames(12);
  EXPECT_EQ(tutorial()->getCurrentStep(), Tutorial::kStepClosing);
  EXPECT_EQ(shownText(), "TID_TUT_CANNON_DONE");
  tap();
  frames(12);
  ASSERT_NE(tutorial(), nullptr);
  EXPECT_EQ(tutorial()->getMission()->getName(), String("Defend Village"));
}

TEST_F(TutorialTest, ATrainMissionCountsToTwentyThenPointsAtTheFinishButtonAt45Degrees) {
  ASSERT_NO_FATAL_FAILURE(loadAt("Train Troops"));
  HUD& hud = makeTutorialHud();
  auto* owner = static_cast<LogicClientAvatar*>(game->getLevel()->getHomeOwnerAvatar());
  owner->setUnitCount(characterNamed("Brawler"), 7);
  frames(2);
  ASSERT_NE(tutorial(), nullptr);
  EXPECT_EQ(tutorial()->getCurrentStep(), 1);  // no opening texts: the task at once
  EXPECT_EQ(shownText(), "TID_TUT_TRAIN");
  bool rotate = false;
  // The window is not open: the barracks.
  DisplayObject* target = tutorial()->getArrowTarget(&rotate);
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(fake->sprites.size(), 1u);
  EXPECT_EQ(static_cast<const LogicBuilding*>(fake->sprites.begin()->first)->getData()->getName(),
            String("Barracks"));

  UnitContextLog log;
  LogicBuilding* barracks = buildingNamed("Barracks");
  ASSERT_NE(barracks, nullptr);
  auto* menu = new UnitMenu(barracks, UnitMenu::kScreenTrain,
                            std::make_unique<TestUnitContext>(game.get(), &hud, &log));
  ASSERT_TRUE(hud.showPopup(menu, true, true));
  frames(3);
  auto* train = dynamic_cast<TrainScreen*>(menu->getCurrentScreen());
  ASSERT_NE(train, nullptr);
  EXPECT_EQ(tutorial()->getArrowTarget(&rotate), train->getFirstTrainItem());
  EXPECT_FALSE(rotate);
  EXPECT_EQ(std::string(tutorial()->getArrowCount().c_str()), "7/20");
  EXPECT_EQ(std::string(tutorial()->getArrowText().c_str()), "TID_TRAIN_TUTORIAL_ARROW");
  ASSERT_NE(tutorial()->getArrow(), nullptr);
  TextField* count = tutorial()->getArrow()->getTextFieldByName("Count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(std::string(count->getText().c_str()), "7/20");
  EXPECT_FLOAT_EQ(tutorial()->getArrow()->getMatrix().b, 0.0f);

  owner->setUnitCount(characterNamed("Brawler"), 20);
  frame(0.1f);
  EXPECT_EQ(tutorial()->getArrowTarget(&rotate), train->getFinishButton());
  EXPECT_TRUE(rotate);
  EXPECT_TRUE(tutorial()->getArrowCount().isEmpty());
  const Matrix2x3& m = tutorial()->getArrow()->getMatrix();
  EXPECT_NEAR(m.a, std::cos(3.14159265f / 4.0f), 1e-4);
  EXPECT_NEAR(std::fabs(m.b), std::sin(3.14159265f / 4.0f), 1e-4);
  Rect finish;
  train->getFinishButton()->getBounds(&finish);
  EXPECT_EQ(tutorial()->getArrow()->getX(), std::floor(finish.right - finish.getWidth() * 0.25f));
}

// The barracks with its "Train troops" label just above its top, where the arrow, which hangs
// above its tip, would cover it: on a tall building the arrow goes between the label and the
// building, its tip still in the building; on a short one it stands on the label's top. Always
// over the building's middle; without a label it points into the building as before.
TEST_F(TutorialTest, TheArrowKeepsClearOfTheLabelOverItsBuilding) {
  ASSERT_NO_FATAL_FAILURE(loadAt("Train Troops"));
  makeTutorialHud();
  frames(2);
  bool rotate = false;
  ASSERT_NE(tutorial()->getArrowTarget(&rotate), nullptr);
  ASSERT_EQ(fake->sprites.size(), 1u);
  const LogicGameObject* barracks = fake->sprites.begin()->first;
  Sprite* sprite = fake->sprites.begin()->second.get();
  root->addChild(sprite);
  sprite->setPixelXY(500.0f, 400.0f);
  struct Case {
    const char* name;
    float scale;  // of the building's picture
    bool between;
  };
  for (const Case& c : {Case{"tall", 3.0f, true}, Case{"short", 0.5f, false}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<MovieClip> body(clips->getMovieClip("sc/ui.sc", "big_bubble"));
    std::unique_ptr<MovieClip> label(clips->getMovieClip("sc/ui.sc", "big_bubble"));
    ASSERT_NE(body, nullptr);
    ASSERT_NE(label, nullptr);
    body->setScale(c.scale);
    sprite->addChild(body.get());
    Rect building;
    sprite->getBounds(&building);
    root->addChild(label.get());
    Rect over;
    label->getBounds(&over);
    // The label's bottom 10 points below the building's top, centred over it.
    label->setPixelXY(500.0f, std::floor(building.top + 10.0f - over.bottom + label->getY()));
    label->getBounds(&over);
    fake->labels[barracks] = label.get();

    frame(0.1f);
    MovieClip* arrow = tutorial()->getArrow();
    ASSERT_NE(arrow, nullptr);
    // Over every frame of its bobbing.
    const std::vector<Rect> drawn = pointerFrames(arrow);
    ASSERT_FALSE(drawn.empty());
    for (size_t f = 0; f < drawn.size(); ++f) {
      EXPECT_FALSE(meet(drawn[f], over))
          << "frame " << f << ": arrow " << boxText(drawn[f]) << "; label " << boxText(over);
    }
    EXPECT_EQ(arrow->getX(), std::floor(building.left + building.getWidth() * 0.5f));
    if (c.between) {
      EXPECT_GT(arrow->getY(), over.bottom);
      EXPECT_LE(arrow->getY(), building.bottom);
    } else {
      EXPECT_EQ(arrow->getY(), std::floor(over.top));
    }

    fake->labels.clear();
    frame(0.1f);
    EXPECT_EQ(arrow->getY(), std::floor(building.top + building.getHeight() * 0.25f));
    root->removeChild(label.get());
    sprite->removeChild(body.get());
  }
  root->removeChild(sprite);
}

// The arrow over a village object keeps clear of the labels of other objects too (the town
// hall's arrow under the barracks' "Train troops", both near the top of the view) and of the
// stage's top (a building whose top is above it, its own label pushed down to the top edge):
// its tip goes down in the object below each label it would cover, and the whole arrow shows.
TEST_F(TutorialTest, TheArrowKeepsClearOfOtherLabelsAndTheStagesTop) {
  ASSERT_NO_FATAL_FAILURE(loadAt("Train Troops"));
  makeTutorialHud();
  frames(2);
  bool rotate = false;
  ASSERT_NE(tutorial()->getArrowTarget(&rotate), nullptr);
  ASSERT_EQ(fake->sprites.size(), 1u);
  const LogicGameObject* barracks = fake->sprites.begin()->first;
  const LogicGameObject* other = buildingNamed("Town Hall");
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other, barracks);
  Sprite* sprite = fake->sprites.begin()->second.get();
  root->addChild(sprite);
  std::unique_ptr<MovieClip> body(clips->getMovieClip("sc/ui.sc", "big_bubble"));
  ASSERT_NE(body, nullptr);
  body->setScale(4.0f);  // a tall building, as the barracks is
  sprite->addChild(body.get());
  struct Case {
    const char* name;
    const LogicGameObject* labelled;  // whose label it is
    float buildingTop;                // where the building's top is put on the stage
    float labelBottomBelowTip;        // the label's bottom, from the unmoved arrow's tip
  };
  const Case cases[] = {
      {"another object's label over the arrow", other, 200.0f, -8.0f},
      {"another object's label around the tip", other, 200.0f, 10.0f},
      {"the building's top above the stage", nullptr, -60.0f, 0.0f},
      {"its own label pushed down to the stage's top", barracks, -60.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rect building;
    sprite->getBounds(&building);
    sprite->setPixelXY(500.0f, std::floor(sprite->getY() + c.buildingTop - building.top));
    sprite->getBounds(&building);
    const float tip = building.top + building.getHeight() * 0.25f;
    std::unique_ptr<MovieClip> label;
    Rect over;
    if (c.labelled != nullptr) {
      label.reset(clips->getMovieClip("sc/ui.sc", "big_bubble"));
      ASSERT_NE(label, nullptr);
      root->addChild(label.get());
      label->getBounds(&over);
      // Centred over the building; at the stage's top when it is the building's own.
      const float bottom = c.labelled == barracks ? over.getHeight() : tip + c.labelBottomBelowTip;
      label->setPixelXY(500.0f, std::floor(bottom - over.bottom + label->getY()));
      label->getBounds(&over);
      fake->labels[c.labelled] = label.get();
    }
    frame(0.1f);
    MovieClip* arrow = tutorial()->getArrow();
    ASSERT_NE(arrow, nullptr);
    const std::vector<Rect> drawn = pointerFrames(arrow);
    ASSERT_FALSE(drawn.empty());
    for (size_t f = 0; f < drawn.size(); ++f) {
      EXPECT_GE(drawn[f].top, 0.0f) << "frame " << f << ": the arrow is cut by the stage's top";
      EXPECT_FALSE(label != nullptr && meet(drawn[f], over))
          << "frame " << f << ": arrow " << boxText(drawn[f]) << "; label " << boxText(over);
    }
    EXPECT_GE(arrow->getY(), std::floor(building.top));
    EXPECT_LE(arrow->getY(), building.bottom) << "the tip is in the building";
    fake->labels.clear();
    if (label != nullptr) root->removeChild(label.get());
  }
  // Its own label at the stage's top over a building mostly above it, too short below the label
  // for the arrow: the tip at the building's bottom, where the arrow covers the least of the
  // label, whole on the stage.
  std::unique_ptr<MovieClip> label(clips->getMovieClip("sc/ui.sc", "big_bubble"));
  ASSERT_NE(label, nullptr);
  root->addChild(label.get());
  fake->labels[barracks] = label.get();
  {
    Rect over;
    label->getBounds(&over);
    label->setXY(500.0f, label->getY() - over.top);  // centred over it, at the stage's top
    label->getBounds(&over);
    Rect building;
    sprite->getBounds(&building);
    // The building's bottom 40 points below the label's: less than the arrow's height.
    sprite->setPixelXY(500.0f, std::floor(sprite->getY() + over.bottom + 40.0f - building.bottom));
    sprite->getBounds(&building);
    ASSERT_LT(building.top, 0.0f);
    frame(0.1f);
    MovieClip* arrow = tutorial()->getArrow();
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->getY(), std::floor(building.bottom)) << "the tip at the building's bottom";
    for (const Rect& drawn : pointerFrames(arrow)) EXPECT_GE(drawn.top, 0.0f);
  }
  // Its own label at the stage's top and the building between whole points (as a scrolled view
  // places them: the game hung here): in floats the arrow put just below the label may seem to
  // touch it still, and the placement ends all the same, the arrow below the label.
  sprite->setXY(323.6f, 200.3f);
  for (int32_t step = 0; step < 100; ++step) {
    SCOPED_TRACE(step);
    label->setXY(323.6f, 0.0f);
    Rect over;
    label->getBounds(&over);
    label->setY(-over.top + static_cast<float>(step) * 0.1f);
    label->getBounds(&over);
    frame(0.1f);
    MovieClip* arrow = tutorial()->getArrow();
    ASSERT_NE(arrow, nullptr);
    EXPECT_GE(arrow->getY(), std::floor(over.bottom));
  }
  fake->labels.clear();
  root->removeChild(label.get());
  sprite->removeChild(body.get());
  root->removeChild(sprite);
}

// The selected barracks' menu shows its name ("Barracks (level 1)") above its buttons, where the
// speech bubble's lower edge would cut it: the bubble rises until it clears the name, and goes
// back to its anchor once no name shows.
TEST_F(TutorialTest, TheSpeechBubbleKeepsClearOfTheSelectedObjectsName) {
  ASSERT_NO_FATAL_FAILURE(loadAt("Train Troops"));
  makeTutorialHud();
  frames(2);
  ASSERT_NE(tutorial(), nullptr);
  TutorialCharacter* character = tutorial()->getCharacter();
  ASSERT_NE(character, nullptr);
  for (int32_t i = 0; i < 100 && (character->getState() != TutorialCharacter::kSpeaking ||
                                  character->getBubbleClip()->isPlaying());
       ++i) {
    frame(0.1f);
  }
  ASSERT_EQ(character->getState(), TutorialCharacter::kSpeaking);
  MovieClip* bubble = character->getBubbleClip();
  ASSERT_NE(bubble, nullptr);
  const float home = bubble->getY();
  Rect drawn;
  bubble->getBounds(&drawn);
  GameObjectMenu* menu = hudPtr->getGameObjectMenu();
  ASSERT_NE(menu, nullptr);
  TextField* name = menu->getNameText();
  ASSERT_NE(name, nullptr);
  // The menu as it shows a selection (driven here, not by the HUD's update, which follows the
  // game's selection), its name moved so that the bubble's lower edge crosses its letters.
  menu->setVisible(true);
  menu->setAlpha(1.0f);
  name->setText(String("Barracks (level 1)"));
  name->setVisible(true);
  Rect letters;
  ASSERT_TRUE(GUIHelpers::shownTextBounds(name, &letters));
  name->setPixelXY(name->getX() + (drawn.left + drawn.right) * 0.5f -
                       (letters.left + letters.right) * 0.5f,
                   name->getY() + drawn.bottom - letters.top - letters.getHeight() * 0.5f);
  ASSERT_TRUE(GUIHelpers::shownTextBounds(name, &letters));
  ASSERT_LT(letters.top, drawn.bottom);
  ASSERT_GT(letters.bottom, drawn.bottom);
  frame(0.1f);
  bubble->getBounds(&drawn);
  EXPECT_LE(drawn.bottom, letters.top)
      << "bubble " << drawn.top << " - " << drawn.bottom << "; name " << letters.top << " - "
      << letters.bottom;
  EXPECT_GE(drawn.top, 0.0f);
  EXPECT_LT(bubble->getY(), home);

  // No name: the bubble is back at its anchor.
  name->setText(String());
  frame(0.1f);
  EXPECT_EQ(bubble->getY(), home);
}

// The selected barracks' Train button under the menu's name ("Barracks (level 1)"): the arrow,
// which hangs above its tip, would cover the name; it points at the button from the side away
// from the name instead (tilted), from either side for a button under the name's middle, and
// hangs upright again once no name shows. Its tip stays in the button.
TEST_F(TutorialTest, TheArrowAtAMenuButtonKeepsClearOfTheSelectedObjectsName) {
  ASSERT_NO_FATAL_FAILURE(loadAt("Train Troops"));
  makeTutorialHud();
  frames(2);
  GameObjectMenu* menu = hudPtr->getGameObjectMenu();
  ASSERT_NE(menu, nullptr);
  TextField* name = menu->getNameText();
  GameObjectButton* train = menu->getTrainButton();
  ASSERT_NE(name, nullptr);
  ASSERT_NE(train, nullptr);
  // The menu as it shows a selection (driven here, not by the HUD's update, which follows the
  // game's selection): its name, and the button a little below it.
  menu->setVisible(true);
  menu->setAlpha(1.0f);
  name->setText(String("Barracks (level 1)"));
  name->setVisible(true);
  train->setVisible(true);
  train->setAlpha(1.0f);
  Rect nameInMenu;
  name->getBounds(menu, &nameInMenu);
  const Rect face = GUIHelpers::ownBounds(train);
  const float w = face.getWidth();
  const std::vector<int32_t> row = gameObjectMenuLayout(3, w);
  struct Case {
    const char* name;
    float x;  // the button's, in the menu
    float rotation;
  };
  for (const Case& c : {Case{"right of the name", static_cast<float>(row[2]), 45.0f},
                        Case{"left of the name", static_cast<float>(row[0]), -45.0f},
                        Case{"under its middle", 0.0f, 45.0f}}) {
    SCOPED_TRACE(c.name);
    train->setPixelXY(c.x, std::floor(nameInMenu.bottom + 6.0f - face.top));
    tutorial()->update(0.1f);
    bool rotate = false;
    ASSERT_EQ(tutorial()->getArrowTarget(&rotate), train);
    MovieClip* arrow = tutorial()->getArrow();
    ASSERT_NE(arrow, nullptr);
    DisplayObject* pointer = arrow->getChildByName("arrow");
    ASSERT_NE(pointer, nullptr);
    // Where the name's letters are: its box's height across its text's width.
    Rect box;
    name->getBounds(&box);
    const float scale = box.getWidth() / (name->getRight() - name->getLeft());
    const float textWidth = name->getTextWidth() * scale;
    const Rect letters(box.left + (box.getWidth() - textWidth) * 0.5f, box.top,
                       box.left + (box.getWidth() + textWidth) * 0.5f, box.bottom);
    for (int32_t f = 0; f < arrow->getTotalFrames(); ++f) {
      arrow->gotoAndStop(f);
      Rect drawn;
      pointer->getBounds(&drawn);
      EXPECT_FALSE(drawn.left < letters.right && letters.left < drawn.right &&
                   drawn.top < letters.bottom && letters.top < drawn.bottom)
          << "frame " << f << ": arrow " << drawn.left << "," << drawn.top << " - " << drawn.right
          << "," << drawn.bottom << "; name " << letters.left << "," << letters.top << " - "
          << letters.right << "," << letters.bottom;
    }
    EXPECT_NEAR(std::atan2(arrow->getMatrix().b, arrow->getMatrix().a) * 180.0f / 3.14159265f,
                c.rotation, 0.01f);
    Rect button;
    train->getBounds(&button);
    EXPECT_GE(arrow->getX(), button.left);
    EXPECT_LE(arrow->getX(), button.right);
    EXPECT_GE(arrow->getY(), button.top);
    EXPECT_LE(arrow->getY(), button.bottom);
  }

  // No name over the buttons: the arrow hangs upright over the button's middle.
  name->setText(String());
  tutorial()->update(0.1f);
  ASSERT_NE(tutorial()->getArrow(), nullptr);
  EXPECT_FLOAT_EQ(tutorial()->getArrow()->getMatrix().b, 0.0f);
  Rect button;
  train->getBounds(&button);
  EXPECT_EQ(tutorial()->getArrow()->getX(), std::floor(button.left + button.getWidth() * 0.5f));
}

// Whether any point of the triangle (a, b, c) lies inside the box: a grid over the triangle.
bool triangleTouches(const float (&p)[3][2], const Rect& box) {
  constexpr int32_t kSteps = 60;
  for (int32_t i = 0; i <= kSteps; ++i) {
    for (int32_t j = 0; i + j <= kSteps; ++j) {
      const float u = static_cast<float>(i) / kSteps;
      const float v = static_cast<float>(j) / kSteps;
      const float w = 1.0f - u - v;
      const float x = p[0][0] * w + p[1][0] * u + p[2][0] * v;
      const float y = p[0][1] * w + p[1][1] * u + p[2][1] * v;
      if (x > box.left && x < box.right && y > box.top && y < box.bottom) return true;
    }
  }
  return false;
}

// The town hall being upgraded and selected: the arrow points at the menu's "Finish now" button,
// right of the name "Town Hall (level 1)". Tilted away from the name, its pointer (a triangle
// that narrows to its tip) covers neither the name nor the button's own text, in any frame of
// its bobbing, and its tip stays in the button.
TEST_F(TutorialTest, TheArrowAtFinishNowLeavesTheButtonsTextInView) {
  ASSERT_NO_FATAL_FAILURE(loadAt("Upgrade Town Hall"));
  makeTutorialHud();
  LogicBuilding* townHall = buildingNamed("Town Hall");
  ASSERT_NE(townHall, nullptr);
  townHall->startUpgrading();
  frames(2);
  ASSERT_NE(tutorial(), nullptr);
  fake->selected = townHall;
  GameObjectMenu* menu = hudPtr->getGameObjectMenu();
  ASSERT_NE(menu, nullptr);
  TextField* name = menu->getNameText();
  GameObjectButton* finish = menu->getSpeedUpButton();
  ASSERT_NE(name, nullptr);
  ASSERT_NE(finish, nullptr);
  // The menu as it shows the selection (driven here, not by the HUD's update, which follows the
  // game's selection): the name, and "Finish now" third of three buttons just below it.
  menu->setVisible(true);
  menu->setAlpha(1.0f);
  name->setText(String("Town Hall (level 1)"));
  name->setVisible(true);
  finish->setVisible(true);
  finish->setAlpha(1.0f);
  Rect nameInMenu;
  name->getBounds(menu, &nameInMenu);
  const Rect face = GUIHelpers::ownBounds(finish);
  const std::vector<int32_t> row = gameObjectMenuLayout(3, face.getWidth());
  finish->setPixelXY(static_cast<float>(row[2]), std::floor(nameInMenu.bottom + 6.0f - face.top));
  tutorial()->update(0.1f);
  bool rotate = false;
  ASSERT_EQ(tutorial()->getArrowTarget(&rotate), finish);

  std::vector<Rect> letters;
  Rect nameLetters;
  ASSERT_TRUE(GUIHelpers::shownTextBounds(name, &nameLetters));
  letters.push_back(nameLetters);
  std::vector<std::string> texts;
  for (const char* field : {"label", "amount"}) {
    auto* text = dynamic_cast<TextField*>(finish->getTextClip() != nullptr
                                              ? finish->getTextClip()->getChildByName(field)
                                              : nullptr);
    Rect box;
    if (text != nullptr && GUIHelpers::shownTextBounds(text, &box)) {
      letters.push_back(box);
      texts.push_back(text->getText().c_str());
    }
  }
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], "Finish now");

  MovieClip* arrow = tutorial()->getArrow();
  ASSERT_NE(arrow, nullptr);
  DisplayObject* pointer = arrow->getChildByName("arrow");
  ASSERT_NE(pointer, nullptr);
  EXPECT_NE(arrow->getMatrix().b, 0.0f) << "tilted away from the name";
  for (int32_t f = 0; f < arrow->getTotalFrames(); ++f) {
    arrow->gotoAndStop(f);
    // The drawn triangle: its point at the bottom middle of the pointer, its base along its top.
    const Rect own = GUIHelpers::ownBounds(pointer);
    const float local[3][2] = {
        {(own.left + own.right) * 0.5f, own.bottom}, {own.left, own.top}, {own.right, own.top}};
    float p[3][2];
    for (int32_t i = 0; i < 3; ++i) {
      pointer->localToGlobal(local[i][0], local[i][1], &p[i][0], &p[i][1]);
    }
    for (size_t i = 0; i < letters.size(); ++i) {
      EXPECT_FALSE(triangleTouches(p, letters[i]))
          << "frame " << f << ": the arrow (" << p[0][0] << "," << p[0][1] << " " << p[1][0]
          << "," << p[1][1] << " " << p[2][0] << "," << p[2][1] << ") covers "
          << (i == 0 ? std::string("the name") : "\"" + texts[i - 1] + "\"") << " at "
          << letters[i].left << "," << letters[i].top << " - " << letters[i].right << ","
          << letters[i].bottom;
    }
  }
  Rect button;
  finish->getBounds(&button);
  EXPECT_GE(arrow->getX(), button.left);
  EXPECT_LE(arrow->getX(), button.right);
  EXPECT_GE(arrow->getY(), button.top);
  EXPECT_LE(arrow->getY(), button.bottom);
}

// The troops mission's arrow turns to the barracks: where the barracks is out of view (past the
// stage's edge, or where the arrow's tip would be under the chief and his bubble) the camera is
// asked once to glide it to the middle of the view above the bubble; a barracks in view leaves
// the camera alone. Nothing happens while the view is not steady, and the arrow's next turn to
// the barracks (after the troop window) looks again.
TEST_F(TutorialTest, TheArrowsBuildingOutOfViewIsBroughtIntoViewOnce) {
  ASSERT_NO_FATAL_FAILURE(loadAt("Train Troops"));
  struct Case {
    const char* name;
    float x, y;  // the top-left corner of the barracks' picture on the 1136 x 640 stage
    bool glide;
  };
  // The picture is 150 x 54; the chief and his bubble cover (24, 310) - (710, 634).
  for (const Case& c : {Case{"past the left edge", -40.0f, 100.0f, true},
                        Case{"past the bottom", 900.0f, 600.0f, true},
                        Case{"its arrow's tip under the bubble", 400.0f, 300.0f, true},
                        Case{"in view", 900.0f, 120.0f, false},
                        Case{"in view beside the bubble", 800.0f, 450.0f, false}}) {
    SCOPED_TRACE(c.name);
    HUD& hud = makeTutorialHud();
    fake->viewSteady = false;
    frames(2);
    bool rotate = false;
    ASSERT_NE(tutorial()->getArrowTarget(&rotate), nullptr);
    ASSERT_EQ(fake->sprites.size(), 1u);
    Sprite* sprite = fake->sprites.begin()->second.get();
    std::unique_ptr<MovieClip> body(clips->getMovieClip("sc/ui.sc", "big_bubble"));
    ASSERT_NE(body, nullptr);
    sprite->addChild(body.get());
    root->addChild(sprite);
    // Its bounds' top-left corner at (x, y).
    Rect drawn;
    sprite->getBounds(&drawn);
    sprite->setPixelXY(c.x - drawn.left, c.y - drawn.top);
    // The chief has appeared and speaks.
    frames(12);
    EXPECT_TRUE(fake->glides.empty()) << "the view is not steady";
    fake->viewSteady = true;
    frame(0.1f);
    Rect building;
    sprite->getBounds(&building);
    if (!c.glide) {
      EXPECT_TRUE(fake->glides.empty());
    } else {
      ASSERT_EQ(fake->glides.size(), 1u);
      const FakeTutorialGame::Glide& glide = fake->glides[0];
      EXPECT_FLOAT_EQ(glide.fromX, building.left + building.getWidth() * 0.5f);
      EXPECT_FLOAT_EQ(glide.fromY, building.top + building.getHeight() * 0.5f);
      EXPECT_FLOAT_EQ(glide.toX, 1136.0f * 0.5f);
      EXPECT_FLOAT_EQ(glide.toY, 640.0f * RaidCamera::kFocusHeight);
      // Where it comes to, the bubble leaves the arrow's tip free.
      Rect speaker;
      tutorial()->getCharacter()->getBounds(&speaker);
      EXPECT_LT(glide.toY - building.getHeight() * 0.25f, speaker.top);
    }
    // Once: not again while the arrow stays on it (a player who moves the view keeps it).
    frames(5);
    EXPECT_EQ(fake->glides.size(), c.glide ? 1u : 0u);

    // The troop window turns the arrow away; closed, the arrow turns back and looks again.
    UnitContextLog log;
    auto* menu = new UnitMenu(buildingNamed("Barracks"), UnitMenu::kScreenTrain,
                              std::make_unique<TestUnitContext>(game.get(), &hud, &log));
    ASSERT_TRUE(hud.showPopup(menu, true, true));
    frames(3);
    EXPECT_NE(tutorial()->getArrowTarget(&rotate), sprite);
    hud.closePopups();
    frames(12);
    ASSERT_EQ(hud.getPopups().size(), 0u);
    EXPECT_EQ(tutorial()->getArrowTarget(&rotate), sprite);
    EXPECT_EQ(fake->glides.size(), c.glide ? 2u : 0u);

    root->removeChild(sprite);
    sprite->removeChild(body.get());
    hudPtr.reset();
  }
}

TEST_F(TutorialTest, TheBubbleButtonConfirmsADefenceAndStartsAnAttackOnlyWithTroops) {
  ASSERT_NO_FATAL_FAILURE(loadAt("Defend Village"));
  HUD& hud = makeTutorialHud();
  frames(25);  // the row's 1000 ms delay, then the character appears and speaks
  ASSERT_NE(tutorial(), nullptr);
  EXPECT_EQ(shownText(), "TID_TUT_RAID_COMING");
  VanticButton* button = tutorial()->getCharacter()->getBubbleButton();
  ASSERT_NE(button, nullptr);
  tutorial()->buttonClicked(button);
  runTicks(8);
  frames(12);
  EXPECT_EQ(game->getLevel()->getState(), LogicGameMode::kStateDefend);
  EXPECT_EQ(tutorial()->getCurrentStep(), 2);
  EXPECT_EQ(shownText(), "TID_TUT_RAID_WATCH");

  // The attack mission: no troops, a warning and nothing else; with troops, one request.
  hudPtr.reset();
  ASSERT_NO_FATAL_FAILURE(loadAt("First Attack"));
  makeTutorialHud();
  frames(12);
  ASSERT_NE(tutorial(), nullptr);
  EXPECT_EQ(shownText(), "TID_TUT_ATTACK");
  tutorial()->buttonClicked(nullptr);
  EXPECT_TRUE(fake->messages.empty());
  EXPECT_EQ(fake->transition, GameMode::kTransitionIdle);
  fake->units = 5;
  tutorial()->buttonClicked(nullptr);
  tutorial()->buttonClicked(nullptr);  // the transition runs: nothing more
  EXPECT_EQ(fake->messages, std::vector<int32_t>{AttackNpcMessage::kMessageType});
  EXPECT_EQ(fake->transition, GameMode::kTransitionAttack);
  (void)hud;
}

TEST_F(TutorialTest, TheNameMissionOpensOneNamePopup) {
  ASSERT_NO_FATAL_FAILURE(loadAt("Choose Name"));
  HUD& hud = makeTutorialHud();
  frames(3);
  ASSERT_NE(tutorial(), nullptr);
  EXPECT_EQ(fake->namePopups, 1);
  EXPECT_NE(hud.getNamePopup(), nullptr);
  frames(3);
  EXPECT_EQ(fake->namePopups, 1);
}

// --- Steps that cannot show ---------------------------------------------------------------------

TEST_F(TutorialTest, AStepWithoutItsClipOrTextIsSkippedWithAWarning) {
  ScopedLogDirectory log;
  ASSERT_NO_FATAL_FAILURE(loadAt("Build Cannon Tower"));
  makeTutorialHud();
  hudPtr->update(0.01f);
  ASSERT_NE(tutorial(), nullptr);
  view.missingTexts.insert("TID_TUT_WELCOME_1");
  view.missingClips.insert("text_box_left");
  // The second opening text's character clip is missing too: without a tap the tutorial goes
  // on to its task, where the arrow still points at the shop.
  frames(12);
  EXPECT_EQ(tutorial()->getCurrentStep(), 1);
  bool rotate = false;
  EXPECT_EQ(tutorial()->getArrowTarget(&rotate), hudPtr->getShopButton());
  const std::string text = log.readLog();
  EXPECT_NE(text.find("the text TID_TUT_WELCOME_1 cannot show (no clip \"text_box_left\")"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("the text TID_TUT_WELCOME_2 cannot show"), std::string::npos) << text;

  // A text id the string table lacks: the same.
  view.missingClips.clear();
  view.missingTexts.clear();
  hudPtr.reset();
  ASSERT_NO_FATAL_FAILURE(loadAt("Build Cannon Tower"));
  makeTutorialHud();
  hudPtr->update(0.01f);
  view.missingTexts.insert("TID_TUT_WELCOME_1");
  frames(12);
  EXPECT_EQ(tutorial()->getCurrentStep(), Tutorial::kStepOpening);
  EXPECT_EQ(tutorial()->getCurrentIndex(), 1);
  EXPECT_NE(log.readLog().find("no text \"TID_TUT_WELCOME_1\""), std::string::npos);
}

// --- The data set's steps -----------------------------------------------------------------------

TEST_F(TutorialTest, EveryStepOfTheDataSetHasItsClipsFrameLabelsAndTexts) {
  GameView running;  // the base view: the string table of the loaded data set
  const LogicDataTable* missions = LogicDataTables::getTable(LogicDataType::kMission);
  int32_t checked = 0;
  for (int32_t i = 0; i < missions->getItemCount(); ++i) {
    const auto* row = static_cast<const LogicMissionData*>(missions->getItemAt(i));
    std::vector<const LogicTutorialStep*> steps = {row->getTutorialStep1(), row->getTutorialStep2(),
                                                   row->getTutorialStep3()};
    for (int32_t j = 0; j < row->getOpeningTutorialStepCount(); ++j)
      steps.push_back(row->getOpeningTutorialStep(j));
    for (int32_t j = 0; j < row->getClosingTutorialStepCount(); ++j)
      steps.push_back(row->getClosingTutorialStep(j));
    // Every mission guides its first task.
    EXPECT_NE(row->getTutorialStep1(), nullptr) << row->getName().c_str();
    for (const LogicTutorialStep* step : steps) {
      if (step == nullptr) continue;
      SCOPED_TRACE(testing::Message() << row->getName().c_str() << " " << step->getText().c_str());
      EXPECT_TRUE(running.hasText(step->getText().c_str()));
      if (!step->getButtonText().isEmpty()) {
        EXPECT_TRUE(running.hasText(step->getButtonText().c_str()));
      }
      std::unique_ptr<MovieClip> box(clips->getMovieClip("sc/ui.sc", step->getTextBox().c_str()));
      std::unique_ptr<MovieClip> bubble(
          clips->getMovieClip("sc/ui.sc", step->getSpeechBubble().c_str()));
      ASSERT_NE(box, nullptr);
      ASSERT_NE(bubble, nullptr);
      for (const char* label : {"AppearStart", "AppearEnd", "DisappearStart", "DisappearEnd"}) {
        EXPECT_GE(box->getFrameIndex(label), 0) << label;
        EXPECT_GE(bubble->getFrameIndex(label), 0) << label;
      }
      EXPECT_NE(box->getChildByName("bubble"), nullptr);
      // The right-hand box is drawn left of its corner: it needs the right-aligned flag.
      EXPECT_EQ(step->getTextBox() == String("text_box_right"), step->isRightAlignedTextBox());
      ++checked;
    }
  }
  EXPECT_GE(checked, 20);
}

// --- The mission overlay ------------------------------------------------------------------------

// The first attack as the player goes through it, one village (and one HUD) after the other:
// at home "Attack!"; in the computer village the task text until the first troop goes in
// (although the logic completes the mission as soon as the attack is loaded), then nothing over
// the battle; back home the closing text,
// whose "Okay" starts no second attack, and then the name mission. A visit drops the carried
// tutorial.
TEST_F(TutorialTest, TheFirstAttacksTextsGoWithThePlayerIntoTheBattleAndBackHome) {
  ASSERT_NO_FATAL_FAILURE(loadAt("First Attack"));
  makeTutorialHud();
  frames(12);
  ASSERT_NE(tutorial(), nullptr);
  EXPECT_EQ(shownText(), "TID_TUT_ATTACK");
  fake->units = 5;
  tutorial()->buttonClicked(nullptr);
  EXPECT_EQ(fake->messages, std::vector<int32_t>{AttackNpcMessage::kMessageType});

  // The computer village arrives: a new game mode with a HUD of its own.
  hudPtr.reset();
  ASSERT_NO_FATAL_FAILURE(loadAttackAt("First Attack", "Mossy Ford"));
  makeTutorialHud();
  frames(12);
  ASSERT_NE(tutorial(), nullptr);
  EXPECT_EQ(tutorial()->getMission(), missionNamed("First Attack"));
  EXPECT_EQ(tutorial()->getCurrentStep(), 2);
  EXPECT_EQ(shownText(), "TID_TUT_ATTACK_DEPLOY");
  runTicks(120);
  EXPECT_EQ(game->getLevel()->getMissionManager()->getCurrentMissionData(),
            missionNamed("Choose Name"));
  frames(12);
  EXPECT_EQ(shownText(), "TID_TUT_ATTACK_DEPLOY");
  // The first troop sent in: the task is done, the chief and his bubble leave the battle, and
  // the tutorial stays to say its closing text at home.
  game->getCommandManager()->addCommand(
      new LogicPlaceAttackerCommand(characterNamed("Brawler"), 2 * 512 + 256, 2 * 512 + 256));
  runTicks(4);
  ASSERT_TRUE(game->getLevel()->getBattleLog()->hasUnits());
  frames(12);
  ASSERT_NE(tutorial(), nullptr);
  EXPECT_EQ(tutorial()->getCurrentStep(), Tutorial::kStepTaskDone);
  EXPECT_FALSE(tutorial()->isFinished());
  EXPECT_EQ(shownText(), "");
  EXPECT_TRUE(tutorial()->getCharacter()->isHidden());
  EXPECT_EQ(tutorial()->getCharacter()->getBubbleClip(), nullptr);
  // The battle's end screen: the character has made room for it already.
  game->getCommandManager()->addCommand(new LogicEndCombatCommand());
  runTicks(4);
  frames(40);
  ASSERT_NE(hudPtr->getCombatHUD(), nullptr);
  ASSERT_NE(hudPtr->getCombatHUD()->getEndScreen(), nullptr);
  EXPECT_EQ(tutorial()->getCharacter()->getAlpha(), 0.0f);
  EXPECT_FALSE(tutorial()->getCharacter()->isVisible());

  // Home again, the mission done: the closing text, then the name mission.
  hudPtr.reset();
  ASSERT_NO_FATAL_FAILURE(loadAt("Choose Name"));
  makeTutorialHud();
  frames(12);
  ASSERT_NE(tutorial(), nullptr);
  EXPECT_EQ(tutorial()->getMission(), missionNamed("First Attack"));
  EXPECT_EQ(tutorial()->getCurrentStep(), Tutorial::kStepClosing);
  EXPECT_EQ(shownText(), "TID_TUT_ATTACK_DONE");
  EXPECT_EQ(fake->namePopups, 0);
  tutorial()->buttonClicked(tutorial()->getCharacter()->getBubbleButton());
  EXPECT_TRUE(fake->messages.empty());
  EXPECT_EQ(fake->transition, GameMode::kTransitionIdle);
  frames(30);
  ASSERT_NE(tutorial(), nullptr);
  EXPECT_EQ(tutorial()->getMission(), missionNamed("Choose Name"));
  EXPECT_EQ(fake->namePopups, 1);

  // Leaving for a visit while the attack is offered: the visit shows no tutorial, and the home
  // after it starts the attack mission's tutorial afresh.
  hudPtr.reset();
  ASSERT_NO_FATAL_FAILURE(loadAt("First Attack"));
  makeTutorialHud();
  frames(12);
  hudPtr.reset();
  ASSERT_NO_FATAL_FAILURE(loadGame(LogicGameMode::kStateVisit, false, {}, tutorialVillage(), true));
  makeTutorialHud();
  frames(12);
  EXPECT_EQ(tutorial(), nullptr);
  EXPECT_EQ(carried, 0);
}


TEST_F(TutorialTest, TheOverlayMakesATutorialOnlyInTheHomeVillage) {
  ASSERT_NO_FATAL_FAILURE(loadGame(LogicGameMode::kStateHome));  // every mission done
  makeTutorialHud();
  frames(3);
  EXPECT_EQ(tutorial(), nullptr);

  hudPtr.reset();
  ASSERT_NO_FATAL_FAILURE(loadAt("Build Cannon Tower"));
  game->getLevel()->setState(LogicGameMode::kStateDefend);
  makeTutorialHud();
  frames(3);
  EXPECT_EQ(tutorial(), nullptr);
  game->getLevel()->setState(LogicGameMode::kStateHome);
  frame(0.1f);
  ASSERT_NE(tutorial(), nullptr);
  EXPECT_EQ(tutorial()->getMission(), missionNamed("Build Cannon Tower"));
  // A running tutorial keeps being updated outside the home state.
  game->getLevel()->setState(LogicGameMode::kStateDefend);
  frames(6);
  EXPECT_EQ(tutorial()->getCurrentStep(), Tutorial::kStepOpening);
}

}  // namespace
}  // namespace ostrel::test
