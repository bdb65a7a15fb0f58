// The object overlay above village objects: the bubble choice rule by rule, the rising texts
// (straight up first, then at an angle; at most 13; fading over their last 0.2 s), the name and
// level label with its fade, the collect bubble on an iso object of its own, the move arrows, and
// a defence's range marker that grows back when reselected and is deleted exactly once when its
// object goes (a test for the sanitizers).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "client/hud/area_of_effect_hud.h"
#include "client/hud/game_object_overlay.h"
#include "client/hud/hud.h"
#include "client/hud/hud_context.h"
#include "client/hud/hud_print.h"
#include "client/hud/move_building_hud.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/game_object_progress_bar.h"
#include "client/world/iso_engine.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object.h"
#include "tests/client/world/level_world_support.h"
#include "tests/support/project_paths.h"
#include "tests/support/project_texts.h"
#include "tests/support/ui_clip_source.h"
#include "tests/support/ui_recorders.h"

namespace ostrel::test {
namespace {

TEST(ObjectBubbleTest, TheFirstRuleThatAppliesChoosesTheBubble) {
  BubbleFacts mine;
  mine.producer = true;
  mine.producedMax = 1000;
  mine.produced = 21;
  BubbleFacts pump = mine;
  pump.producedResource = 1;
  BubbleFacts storage;
  storage.storage = true;
  storage.storesGold = true;
  BubbleFacts camp;
  camp.unitStorage = true;
  BubbleFacts barracks;
  barracks.unitProduction = true;

  struct Case {
    const char* what;
    BubbleFacts facts;
    int32_t bubble;
  };
  auto with = [](BubbleFacts f, auto change) {
    change(f);
    return f;
  };
  const Case cases[] = {
      {"a mine just above 2 %", mine, kBubbleCollectGold},
      {"a mine at exactly 2 %", with(mine, [](BubbleFacts& f) { f.produced = 20; }), kBubbleNone},
      {"a mine without capacity", with(mine, [](BubbleFacts& f) { f.producedMax = 0; }),
       kBubbleNone},
      {"a damaged mine", with(mine, [](BubbleFacts& f) { f.damaged = true; }), kBubbleNone},
      {"a pump", pump, kBubbleCollectElixir},
      {"a mine producing another resource",
       with(mine, [](BubbleFacts& f) { f.producedResource = 2; }), kBubbleNone},
      {"a mine, gold storages full", with(mine, [](BubbleFacts& f) { f.freeGold = 0; }),
       kBubbleCollectGoldFull},
      {"a mine, gold full, after a full collection",
       with(mine, [](BubbleFacts& f) { f.freeGold = 0; f.fullBubbleCooldown = 120.0f; }),
       kBubbleNone},
      {"a pump while the gold cool-down runs",
       with(pump, [](BubbleFacts& f) { f.freeGold = 0; f.fullBubbleCooldown = 120.0f; }),
       kBubbleCollectElixir},
      {"a pump, elixir storages full", with(pump, [](BubbleFacts& f) { f.freeElixir = 0; }),
       kBubbleCollectElixirFull},
      {"a tool is open", with(mine, [](BubbleFacts& f) { f.toolOpen = true; }), kBubbleNone},
      {"an attack", with(mine, [](BubbleFacts& f) { f.levelState = 2; }), kBubbleNone},
      {"the selected mine", with(mine, [](BubbleFacts& f) { f.selected = true; }), kBubbleNone},
      {"not a building", with(mine, [](BubbleFacts& f) { f.isBuilding = false; }), kBubbleNone},
      {"a mine being upgraded", with(mine, [](BubbleFacts& f) { f.constructing = true; }),
       kBubbleNone},
      {"a full gold storage", with(storage, [](BubbleFacts& f) { f.freeGold = 0; }), kBubbleFull},
      {"a gold storage, elixir full", with(storage, [](BubbleFacts& f) { f.freeElixir = 0; }),
       kBubbleNone},
      {"the town hall, both full",
       with(storage,
            [](BubbleFacts& f) {
              f.townHall = true;
              f.storesElixir = true;
              f.freeGold = 0;
              f.freeElixir = 0;
            }),
       kBubbleNone},
      {"a full army camp", with(camp, [](BubbleFacts& f) { f.unitStoragesFull = true; }),
       kBubbleFull},
      {"an army camp with room", camp, kBubbleNone},
      {"idle barracks, camps with room", barracks, kBubbleTrain},
      {"idle barracks, camps full",
       with(barracks, [](BubbleFacts& f) { f.unitStoragesFull = true; }), kBubbleNone},
      {"barracks training", with(barracks, [](BubbleFacts& f) { f.training = true; }),
       kBubbleNone},
      {"barracks with a troop that cannot leave",
       with(barracks, [](BubbleFacts& f) { f.blockedUnit = true; f.unitStoragesFull = true; }),
       kBubbleAlert},
      {"a plain building", BubbleFacts{}, kBubbleNone},
  };
  for (const Case& c : cases) EXPECT_EQ(chooseObjectBubble(c.facts), c.bubble) << c.what;
}

class OverlayServices : public WorldServices {
 public:
  GameObjectHUD* createGameObjectHUD(GameObject* object) override {
    return new GameObjectOverlay(object, *this);
  }
  bool hasActiveTool() override { return toolOpen; }
  String getText(const String& textId) override {
    if (textId == String("TID_LEVEL_NUM")) return String("Level <number>");
    return textId;
  }
  // The HUD's top bars, of the HUD a test hands in (none: nothing over the village).
  float getHudTopEdge(float left, float right) override {
    return hud != nullptr ? hud->getTopEdgeBottom(left, right) : 0.0f;
  }
  bool getHudMessageBand(Rect* out) override { return hud != nullptr && hud->getMessageBand(out); }
  bool toolOpen = false;
  HUD* hud = nullptr;
};

class OverlayHudContext : public HudContext {
 public:
  Sprite* getRootLayer() override { return &root; }
  Sprite root;
};

class ObjectOverlayTest : public LevelWorldTest<OverlayServices> {
 protected:
  ObjectOverlayTest() : LevelWorldTest(LogicLevelMode::kStateHome) {}
  void setUpServices() override {
    clips = UiClipSource::overBuiltContent({"sc/ui.sc", "sc/buildings.sc"});
    ASSERT_TRUE(clips->ok());
  }

  // The village of these rows (name, x, y, level) loaded into the level.
  void load(const std::vector<std::tuple<const char*, int32_t, int32_t, int32_t>>& rows) {
    std::string buildings;
    for (const auto& [name, x, y, lvl] : rows) {
      const LogicData* row = LogicDataTables::getBuildingByName(String(name), nullptr);
      ASSERT_NE(row, nullptr) << name;
      if (!buildings.empty()) buildings += ",";
      buildings += "{\"data\":" + std::to_string(row->getGlobalID()) +
                   ",\"lvl\":" + std::to_string(lvl) + ",\"x\":" + std::to_string(x) +
                   ",\"y\":" + std::to_string(y) + "}";
    }
    const std::string json = "{\"buildings\":[" + buildings +
                             "],\"obstacles\":[],\"traps\":[],\"decos\":[],"
                             "\"respawnVars\":{\"secondsFromLastRespawn\":0,\"respawnSeed\":1,"
                             "\"obstacleClearCounter\":0}}";
    std::unique_ptr<LogicJSONObject> root(LogicJSONParser::parseObject(String(json.c_str())));
    ASSERT_TRUE(root && level->loadFromJSON(root.get()));
  }
  GameObject* object(const char* name) {
    for (GameObject* o : world.getGameObjectManager()->getObjects(LogicGameObject::kTypeBuilding)) {
      if (o->getLogicObject()->getData()->getName() == String(name)) return o;
    }
    ADD_FAILURE() << "no " << name;
    return nullptr;
  }
  static GameObjectOverlay* overlay(GameObject* o) {
    return dynamic_cast<GameObjectOverlay*>(o->getHUD());
  }
  // Scrolls the view (at zoom 1) so that `o`'s base point is at (x, y) of the stage.
  void putAt(GameObject* o, float x, float y) {
    IsoEngine* engine = world.getIsoEngine();
    float atX = 0.0f, atY = 0.0f;
    o->getIsoObject()->localToGlobal(0.0f, 0.0f, &atX, &atY);
    engine->setPositionAndScale(engine->getX() + x - atX, engine->getY() + y - atY, 1.0f);
  }

  // A 960 x 640 stage with the HUD over the village, as the running game has them, for one
  // test's body; the world forgets the HUD and the HUD goes when it ends.
  class StageWithHud {
   public:
    explicit StageWithHud(ObjectOverlayTest& test) : m_test(test) {
      test.clips->setStageSize(960, 640);
      m_view.stageWidth = 960;
      m_view.stageHeight = 640;
      hud = HUD::createInstance(std::make_unique<OverlayHudContext>());
      hud->init();
      test.world.hud = hud;
    }
    ~StageWithHud() {
      m_test.world.hud = nullptr;
      HUD::destroyInstance();
    }
    StageWithHud(const StageWithHud&) = delete;
    StageWithHud& operator=(const StageWithHud&) = delete;
    HUD* hud = nullptr;

   private:
    ObjectOverlayTest& m_test;
    FakeGameView m_view;
  };

  std::unique_ptr<UiClipSource> clips;
};

TEST_F(ObjectOverlayTest, RisingTextsGoUpFirstThenAtAnAngleAndFadeOut) {
  ASSERT_NO_FATAL_FAILURE(load({{"Gold Mine", 10, 10, 0}}));
  GameObjectOverlay* hud = overlay(object("Gold Mine"));
  ASSERT_NE(hud, nullptr);
  hud->addPrintText(String("120"), 1.0f, 0.8f, 0.2f);
  ASSERT_EQ(hud->getPrintCount(), 1u);
  EXPECT_FLOAT_EQ(hud->getPrintVelocityX(0), 0.0f);
  EXPECT_FLOAT_EQ(hud->getPrintVelocityY(0), -90.0f);
  MovieClip* first = hud->getPrintClip(0);
  EXPECT_EQ(first->getParent(), hud);
  EXPECT_EQ(first->getColorTransform().mulGreen, 204);
  EXPECT_STREQ(first->getTextFieldByName("text")->getText().c_str(), "120");
  // The next ones leave at -35..34 degrees, 90 points a second; a 14th while 13 fly is dropped.
  for (int32_t i = 1; i < 14; ++i) hud->addPrintText(String::valueOf(i), 1.0f, 1.0f, 1.0f);
  ASSERT_EQ(hud->getPrintCount(), 13u);
  for (size_t i = 1; i < hud->getPrintCount(); ++i) {
    const float vx = hud->getPrintVelocityX(i);
    const float vy = hud->getPrintVelocityY(i);
    EXPECT_NEAR(vx * vx + vy * vy, 8100.0f, 1.0f);
    EXPECT_LE(vx, 90.0f * 0.5736f + 0.01f);   // sin 35
    EXPECT_GE(vx, -90.0f * 0.5736f - 0.01f);
  }
  // 0.9 s old: half faded, moved 81 points up; older than 1 s: gone.
  const float y0 = first->getY();
  hud->update(0.9f);
  EXPECT_NEAR(first->getY(), y0 - 81.0f, 0.01f);
  EXPECT_NEAR(first->getAlpha(), 0.5f, 0.01f);
  hud->update(0.11f);
  EXPECT_EQ(hud->getPrintCount(), 0u);
}

TEST_F(ObjectOverlayTest, TheLabelShowsNameAndLevelAndFadesBeforeItGoes) {
  ASSERT_NO_FATAL_FAILURE(load({{"Gold Mine", 10, 10, 1}}));
  GameObject* mine = object("Gold Mine");
  GameObjectOverlay* hud = overlay(mine);
  mine->setSelected(true);
  ASSERT_NE(hud->getLabelClip(), nullptr);
  EXPECT_STREQ(hud->getNameText()->getText().c_str(),
               mine->getLogicObject()->getData()->getTID().c_str());
  EXPECT_STREQ(hud->getLevelText()->getText().c_str(), "Level 2");
  hud->update(0.1f);
  EXPECT_NEAR(hud->getLabelAlpha(), 0.4f, 1e-5f);
  // The move arrows of a selection fade in with it (the mine is movable at home).
  hud->showMoveArrows(true);
  hud->update(0.2f);
  ASSERT_NE(hud->getMoveArrows(), nullptr);
  EXPECT_EQ(hud->getMoveArrows()->getParent(), mine->getIsoObject());
  mine->setSelected(false);
  hud->showMoveArrows(false);
  hud->update(0.2f);
  EXPECT_NE(hud->getLabelClip(), nullptr);  // still fading
  hud->update(0.2f);
  EXPECT_EQ(hud->getLabelClip(), nullptr);
  EXPECT_EQ(hud->getMoveArrows(), nullptr);
}

// A ruin (a locked building) is labelled in its broken form, as its menu names it, with no level.
TEST_F(ObjectOverlayTest, ALockedBuildingsLabelShowsItsRuin) {
  const LogicData* row = LogicDataTables::getBuildingByName(String("Clan Keep"), nullptr);
  ASSERT_NE(row, nullptr);
  const std::string json = "{\"buildings\":[{\"data\":" + std::to_string(row->getGlobalID()) +
                           ",\"lvl\":0,\"x\":10,\"y\":10,\"locked\":true}],"
                           "\"obstacles\":[],\"traps\":[],\"decos\":[],"
                           "\"respawnVars\":{\"secondsFromLastRespawn\":0,\"respawnSeed\":1,"
                           "\"obstacleClearCounter\":0}}";
  std::unique_ptr<LogicJSONObject> root(LogicJSONParser::parseObject(String(json.c_str())));
  ASSERT_TRUE(root && level->loadFromJSON(root.get()));
  GameObject* keep = object("Clan Keep");
  ASSERT_NE(keep, nullptr);
  ASSERT_TRUE(static_cast<LogicBuilding*>(keep->getLogicObject())->isLocked());
  GameObjectOverlay* hud = overlay(keep);
  keep->setSelected(true);
  ASSERT_NE(hud->getLabelClip(), nullptr);
  EXPECT_STREQ(hud->getNameText()->getText().c_str(), keep->getDisplayName(true).c_str());
  EXPECT_STREQ(hud->getLevelText()->getText().c_str(), "");
}

// Every name the label can show fits its field in the shipped art, with the English texts and the
// built font: each building's and obstacle's name, and a lockable building's ruin ("<item>
// (broken)"), which is the longest.
TEST_F(ObjectOverlayTest, EveryNameTheLabelShowsFitsItsField) {
  std::map<std::string, std::string> texts = test_support::projectTexts();
  ASSERT_FALSE(texts["TID_ITEM_BROKEN"].empty());
  std::unique_ptr<MovieClip> label(clips->getMovieClip("sc/ui.sc", "building_name_and_level"));
  ASSERT_NE(label, nullptr);
  TextField* field = label->getTextFieldByName("building_name");
  ASSERT_NE(field, nullptr);
  const float room = field->getRight() - field->getLeft();
  std::vector<std::string> names;
  for (const int32_t type : {LogicDataType::kBuilding, LogicDataType::kObstacle}) {
    const LogicDataTable* table = LogicDataTables::getTable(type);
    for (int32_t i = 0; i < table->getItemCount(); ++i) {
      const LogicData* row = table->getItemAt(i);
      const std::string name = texts[row->getTID().c_str()];
      ASSERT_FALSE(name.empty()) << row->getTID().c_str();
      names.push_back(name);
      if (type == LogicDataType::kBuilding &&
          static_cast<const LogicBuildingData*>(row)->isLocked()) {
        std::string broken = texts["TID_ITEM_BROKEN"];
        broken.replace(broken.find("<item>"), 6, name);
        names.push_back(broken);
      }
    }
  }
  for (const std::string& name : names) {
    field->setText(String(name.c_str()));
    EXPECT_LE(field->getTextWidth(), room) << "\"" << name << "\" does not fit the label";
  }
}

// The HUD's own root; it reads a 960 x 640 stage over the loaded "sc/ui.sc", texts as their ids
// (the test's view).
// A selected building near the top of the screen keeps its name label on the stage and below
// the HUD's top edge (the shield and builder bar over it), near the left edge inside the stage;
// one in the middle of the screen keeps it just above itself.
TEST_F(ObjectOverlayTest, TheLabelStaysOnTheStageAndBelowTheHudsTopEdge) {
  ASSERT_NO_FATAL_FAILURE(load({{"Gold Mine", 10, 10, 0}}));
  const StageWithHud stage(*this);
  HUD* hud = stage.hud;
  GameObject* mine = object("Gold Mine");
  GameObjectOverlay* overlay = this->overlay(mine);
  mine->setSelected(true);
  // Puts the mine's base point at (x, y) of the stage and lets the label settle.
  auto place = [&](float x, float y) {
    putAt(mine, x, y);
    for (int32_t i = 0; i < 10; ++i) overlay->update(0.05f);
    Rect label;
    overlay->getLabelClip()->getBounds(&label);
    return label;
  };

  Rect label = place(420.0f, 30.0f);  // under the shield and builder bar
  const float edge = hud->getTopEdgeBottom(label.left, label.right);
  EXPECT_GT(edge, 20.0f) << "the top bar reaches over the label";
  EXPECT_GE(label.top, edge - 1.0f) << "drawn under the HUD's top bar";

  label = place(10.0f, 30.0f);  // at the left edge
  EXPECT_GE(label.left, -1.0f) << "cut off on the left";
  EXPECT_GE(label.top, hud->getTopEdgeBottom(label.left, label.right) - 1.0f);

  place(480.0f, 400.0f);  // in the middle: just above the building, as placed
  EXPECT_FLOAT_EQ(overlay->getLabelClip()->getX(), 0.0f);
  EXPECT_FLOAT_EQ(overlay->getLabelClip()->getY(), overlay->getProgressBar()->getTopY());
}

// A selected mine whose name label lies where the HUD's centre message lines show (a troop
// request's "sent" line while the castle is selected): while a line shows over it, the label
// goes below the lines, on the stage, and the time of a shown progress bar stays clear of it;
// once the lines have gone it is back above the building.
TEST_F(ObjectOverlayTest, TheSelectedLabelGoesBelowTheCentreMessageLines) {
  ASSERT_NO_FATAL_FAILURE(load({{"Gold Mine", 10, 10, 0}}));
  const StageWithHud stage(*this);
  HUD* hud = stage.hud;
  GameObject* mine = object("Gold Mine");
  GameObjectOverlay* overlay = this->overlay(mine);
  mine->setSelected(true);
  // The mine's base point where its label, above it, meets the lines (their bottom edge at 30 %
  // of the stage's height, 192), as the castle in the village's usual view.
  putAt(mine, 600.0f, 260.0f);
  auto settle = [&]() {
    for (int32_t i = 0; i < 10; ++i) overlay->update(0.05f);
    Rect label;
    overlay->getLabelClip()->getBounds(&label);
    return label;
  };
  const Rect placed = settle();
  const float placedY = overlay->getLabelClip()->getY();
  for (const int32_t lines : {1, 3}) {
    SCOPED_TRACE(std::to_string(lines) + " lines");
    for (int32_t i = 0; i < lines; ++i) {
      hud->showMessage(String("Troops requested from your alliance."), false);
    }
    Rect band;
    ASSERT_TRUE(hud->getMessageBand(&band));
    ASSERT_TRUE(placed.left < band.right && band.left < placed.right && placed.top < band.bottom &&
                band.top < placed.bottom)
        << "the label as placed lies under the lines (the case shown): label " << placed.left
        << "," << placed.top << " - " << placed.right << "," << placed.bottom << "; lines "
        << band.left << "," << band.top << " - " << band.right << "," << band.bottom;
    const Rect label = settle();
    EXPECT_FALSE(label.left < band.right && band.left < label.right && label.top < band.bottom &&
                 band.top < label.bottom)
        << "label " << label.top << " - " << label.bottom << "; lines " << band.top << " - "
        << band.bottom;
    EXPECT_LE(label.bottom, 641.0f);
  }
  // Six seconds later the lines have gone: the label is back in its place.
  hud->getHudPrint()->update(6.5f);
  Rect band;
  EXPECT_FALSE(hud->getMessageBand(&band));
  settle();
  EXPECT_FLOAT_EQ(overlay->getLabelClip()->getY(), placedY);
}

// A selected upgrading tower under the resource counters at the top right: its label, pushed
// down below the counters, would lie over its progress bar and hide the remaining time; it goes
// below the bar, the bar and its time in the clear.
TEST_F(ObjectOverlayTest, APushedDownLabelKeepsTheProgressBarsTimeInView) {
  ASSERT_NO_FATAL_FAILURE(load({{"Cannon Tower", 10, 10, 0}}));
  const StageWithHud stage(*this);
  HUD* hud = stage.hud;
  GameObject* tower = object("Cannon Tower");
  GameObjectOverlay* overlay = this->overlay(tower);
  static_cast<LogicBuilding*>(tower->getLogicObject())->startUpgrading();
  tower->setSelected(true);
  putAt(tower, 800.0f, 210.0f);
  for (int32_t i = 0; i < 10; ++i) overlay->update(0.05f);
  GameObjectProgressBar* bar = overlay->getProgressBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_GT(bar->getFadeAlpha(), 0.0f);
  ASSERT_NE(bar->getTimeText(), nullptr);
  Rect label, barBox, time;
  overlay->getLabelClip()->getBounds(&label);
  bar->getBounds(&barBox);
  bar->getTimeText()->getBounds(&time);
  const float edge = hud->getTopEdgeBottom(label.left, label.right);
  ASSERT_GT(edge + label.getHeight(), barBox.top)
      << "a label below the counters reaches into the bar (the case shown)";
  EXPECT_GE(label.top, edge - 1.0f) << "drawn under the counters";
  EXPECT_GE(label.top, barBox.bottom - 1.0f)
      << "label " << label.top << " - " << label.bottom << "; bar " << barBox.top << " - "
      << barBox.bottom << "; time " << time.top << " - " << time.bottom;
}

// An upgrading tower, not selected, near the top of the screen keeps its progress bar and the
// remaining time in it on the stage and below every top bar over it (the village is drawn under
// the HUD, so a bar left under the builder bar or the counters could not be read); selected, its
// name label stays clear of the bar; in the middle of the screen the bar sits at the top of the
// tower, as placed.
TEST_F(ObjectOverlayTest, TheProgressBarStaysOnTheStageAndBelowTheHudsTopBars) {
  ASSERT_NO_FATAL_FAILURE(load({{"Cannon Tower", 10, 10, 0}}));
  const StageWithHud stage(*this);
  HUD* hud = stage.hud;
  GameObject* tower = object("Cannon Tower");
  GameObjectOverlay* overlay = this->overlay(tower);
  static_cast<LogicBuilding*>(tower->getLogicObject())->startUpgrading();
  GameObjectProgressBar* bar = overlay->getProgressBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->getTimeText(), nullptr);
  // Puts the tower's base point at (x, y) of the stage and lets the bar settle.
  auto place = [&](float x, float y) {
    putAt(tower, x, y);
    for (int32_t i = 0; i < 10; ++i) overlay->update(0.05f);
  };
  struct Case {
    const char* where;
    float x;
    float y;
    bool underBar;  // a top bar reaches over the progress bar as placed
  };
  const Case cases[] = {
      {"under the builder bar", 480.0f, 60.0f, true},
      {"under the counters at the right", 860.0f, 90.0f, true},
      {"past the stage's left edge", 0.0f, 200.0f, false},
      {"above the stage's top", 480.0f, 0.0f, true},
  };
  for (const bool selected : {false, true}) {
    tower->setSelected(selected);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.where) + (selected ? ", selected" : ""));
      place(c.x, c.y);
      ASSERT_GT(bar->getFadeAlpha(), 0.0f);
      Rect box, time;
      bar->getBounds(&box);
      bar->getTimeText()->getBounds(&time);
      const float edge = hud->getTopEdgeBottom(box.left, box.right);
      if (c.underBar) {
        EXPECT_GT(edge, 20.0f) << "a top bar reaches over the progress bar";
      }
      EXPECT_GE(time.top, edge - 1.0f) << "the time is drawn under a top bar";
      EXPECT_GE(box.top, edge - 1.0f) << "the bar is drawn under a top bar";
      EXPECT_GE(box.left, -1.0f);
      EXPECT_LE(box.right, 961.0f);
      if (!selected) continue;
      Rect label;
      overlay->getLabelClip()->getBounds(&label);
      EXPECT_FALSE(label.top < box.bottom && box.top < label.bottom && label.left < box.right &&
                   box.left < label.right)
          << "the name label lies over the time";
    }
  }
  tower->setSelected(false);
  place(480.0f, 400.0f);  // in the middle: at the top of the tower, as placed
  EXPECT_FLOAT_EQ(bar->getY(), tower->getIsoObject()->getBoundsTop());
}

// An idle barracks near the top of the screen keeps its "Train troops" bubble on the stage and
// below every top bar over it (the village is drawn under the HUD); in the middle of the screen
// the bubble stays at the top of the barracks.
TEST_F(ObjectOverlayTest, TheBubbleStaysOnTheStageAndBelowTheHudsTopBars) {
  ASSERT_NO_FATAL_FAILURE(load({{"Barracks", 10, 10, 0}, {"Army Camp", 20, 20, 0}}));
  const StageWithHud stage(*this);
  HUD* hud = stage.hud;
  GameObject* barracks = object("Barracks");
  GameObjectOverlay* overlay = this->overlay(barracks);
  // Puts the barracks' base point at (x, y) of the stage and lets the bubble settle.
  auto place = [&](float x, float y) {
    putAt(barracks, x, y);
    for (int32_t i = 0; i < 10; ++i) overlay->update(0.05f);
    Rect box;
    if (overlay->getBubble() != nullptr) overlay->getBubble()->getSprite()->getBounds(&box);
    return box;
  };

  struct Case {
    const char* where;
    float x;
    float y;
    bool underBar;  // a top bar reaches over the bubble as placed
  };
  const Case cases[] = {
      {"under the builder bar", 480.0f, 40.0f, true},
      {"under the counters at the right", 880.0f, 40.0f, true},
      {"past the stage's left edge", 0.0f, 40.0f, false},
      {"above the stage's top", 480.0f, -20.0f, true},
  };
  for (const Case& c : cases) {
    const Rect box = place(c.x, c.y);
    ASSERT_EQ(overlay->getBubbleKind(), kBubbleTrain) << c.where;
    ASSERT_GT(box.right, box.left) << c.where;
    const float edge = hud->getTopEdgeBottom(box.left, box.right);
    if (c.underBar) {
      EXPECT_GT(edge, 20.0f) << c.where << ": a top bar reaches over the bubble";
    }
    EXPECT_GE(box.top, edge - 1.0f) << c.where << ": drawn under a top bar";
    EXPECT_GE(box.left, -1.0f) << c.where;
    EXPECT_LE(box.right, 961.0f) << c.where;
  }

  place(480.0f, 400.0f);  // in the middle: at the top of the barracks, as placed
  DisplayObject* clip = overlay->getBubble()->getSprite();
  EXPECT_FLOAT_EQ(clip->getX(), 0.0f);
  EXPECT_FLOAT_EQ(clip->getY(), barracks->getIsoObject()->getBoundsTop());
}

// An idle barracks just behind the selected, upgrading town hall, both near the top of the
// screen: the barracks' "Train troops" bubble, the town hall's name label and its progress bar
// (the remaining time) are each pushed down below the HUD's top bars into the same band. The
// selection's label and bar come first: wherever the pair stands, a bubble that shows lies over
// neither, and where it would, it has faded out; once the town hall is deselected it is back.
TEST_F(ObjectOverlayTest, AnotherObjectsBubbleGivesWayToTheSelectedLabelAndItsTime) {
  ASSERT_NO_FATAL_FAILURE(
      load({{"Town Hall", 20, 20, 0}, {"Barracks", 16, 16, 0}, {"Army Camp", 30, 30, 0}}));
  const StageWithHud stage(*this);
  GameObject* townHall = object("Town Hall");
  GameObject* barracks = object("Barracks");
  GameObjectOverlay* hall = overlay(townHall);
  GameObjectOverlay* bubbleOwner = overlay(barracks);
  static_cast<LogicBuilding*>(townHall->getLogicObject())->startUpgrading();
  townHall->setSelected(true);
  auto settle = [&]() {
    for (int32_t i = 0; i < 10; ++i) {
      for (GameObject* o :
           world.getGameObjectManager()->getObjects(LogicGameObject::kTypeBuilding)) {
        o->getHUD()->update(0.05f);
      }
    }
  };
  int32_t gaveWay = 0;
  for (float y = -60.0f; y <= 300.0f; y += 10.0f) {
    putAt(townHall, 480.0f, y);
    settle();
    ASSERT_EQ(bubbleOwner->getBubbleKind(), kBubbleTrain) << y;
    ASSERT_NE(hall->getLabelClip(), nullptr);
    ASSERT_GT(hall->getProgressBar()->getFadeAlpha(), 0.0f);
    Rect bubble, label, bar;
    bubbleOwner->getBubble()->getSprite()->getBounds(&bubble);
    hall->getLabelClip()->getBounds(&label);
    hall->getProgressBar()->getBounds(&bar);
    auto meet = [](const Rect& a, const Rect& b) {
      return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    EXPECT_FALSE(meet(label, bar)) << "at " << y << ": the label lies over the time";
    if (meet(bubble, label) || meet(bubble, bar)) {
      ++gaveWay;
      EXPECT_EQ(bubbleOwner->getBubbleAlpha(), 0.0f)
          << "at " << y << ": the bubble " << bubble.top << " - " << bubble.bottom
          << " shows over the label " << label.top << " - " << label.bottom << " or the bar "
          << bar.top << " - " << bar.bottom;
      EXPECT_TRUE(bubbleOwner->isBubbleGivingWay()) << "at " << y;
      EXPECT_FALSE(bubbleOwner->getBubble()->isVisible()) << "at " << y;
    } else {
      EXPECT_EQ(bubbleOwner->getBubbleAlpha(), 1.0f) << "at " << y << ": a bubble in the clear";
      EXPECT_TRUE(bubbleOwner->getBubble()->isVisible()) << "at " << y;
    }
  }
  EXPECT_GT(gaveWay, 0) << "no placement where the bubble met the label or the bar";

  // Deselected: the bubble is back where it is.
  townHall->setSelected(false);
  settle();
  EXPECT_EQ(bubbleOwner->getBubbleAlpha(), 1.0f);
}

TEST_F(ObjectOverlayTest, IdleBarracksShowATrainBubbleThatASelectionFadesAway) {
  ASSERT_NO_FATAL_FAILURE(load({{"Barracks", 10, 10, 0}, {"Army Camp", 20, 20, 0}}));
  GameObject* barracks = object("Barracks");
  GameObjectOverlay* hud = overlay(barracks);
  hud->update(0.25f);
  EXPECT_FLOAT_EQ(hud->getBubbleAlpha(), 1.0f);
  ASSERT_EQ(hud->getBubbleKind(), kBubbleTrain);
  IsoObject* bubble = hud->getBubble();
  ASSERT_NE(bubble, nullptr);
  // Attached to the owner in iso layer 4, not touchable (only collect bubbles are).
  EXPECT_EQ(bubble->getParent(), world.getIsoLayer(4));
  EXPECT_FALSE(bubble->isInteractive());
  EXPECT_STREQ(static_cast<MovieClip*>(bubble->getSprite())
                   ->getTextFieldByName("Text")
                   ->getText()
                   .c_str(),
               "TID_BUILDING_TEXT_TRAIN");
  // No bubble while a tool is open: it fades out over 0.25 s and is deleted.
  world.toolOpen = true;
  hud->update(0.2f);
  EXPECT_EQ(hud->getBubbleKind(), kBubbleNone);
  EXPECT_EQ(hud->getBubble(), bubble);
  hud->update(0.1f);
  EXPECT_EQ(hud->getBubble(), nullptr);
  world.toolOpen = false;
  // A collect bubble takes taps, which reach the owner.
  hud->setBubble(kBubbleCollectGold);
  ASSERT_NE(hud->getBubble(), nullptr);
  EXPECT_TRUE(hud->getBubble()->isInteractive());
  EXPECT_EQ(hud->getBubble()->getListener(), barracks);
}

TEST_F(ObjectOverlayTest, ARangeMarkerGrowsBackWhenReselectedAndGoesOnceWithItsObject) {
  ASSERT_NO_FATAL_FAILURE(load({{"Cannon Tower", 10, 10, 0}}));
  GameObject* cannon = object("Cannon Tower");
  GameObjectOverlay* hud = overlay(cannon);
  cannon->setSelected(true);  // a Building with an attack range shows its marker
  AreaOfEffectHUD* marker = hud->getRangeMarker();
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->getIsoObject()->getParent(), world.getIsoLayer(1));
  hud->update(0.25f);
  EXPECT_FLOAT_EQ(marker->getProgress(), 1.0f);
  cannon->setSelected(false);
  hud->update(0.1f);
  EXPECT_TRUE(marker->isFadingOut());
  cannon->setSelected(true);
  EXPECT_EQ(hud->getRangeMarker(), marker);
  EXPECT_FALSE(marker->isFadingOut());
  hud->update(0.05f);
  EXPECT_NEAR(marker->getProgress(), 0.8f, 1e-5f);
  // The object goes while its marker, its bubble and its label exist: each is deleted once.
  hud->setBubble(kBubbleFull);
  cannon->getLogicObject()->setListener(nullptr);
}

}  // namespace
}  // namespace ostrel::test
