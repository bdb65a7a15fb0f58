// The attack troop selector's slots: a tap selects its slot in the bar's radio group (and keeps
// it selected when tapped again), the count follows the visitor's troops and greys the slot out
// at 0 without making it unselectable, and an empty slot has no data and counts 0. A slot shows
// its troop's icon in the face's "icon" place and its count in "text", its "unit_selected"
// highlight exactly while selected, with face and highlight starting at the slot's origin; the
// alliance portal's slot counts 1 while castle troops are held and no portal stands.
#include <gtest/gtest.h>

#include "client/gui/data_icon.h"
#include "client/gui/gui_helpers.h"
#include "client/hud/unit_placement_item.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/selectable_button.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_small_data.h"
#include "tests/client/hud/hud_test_support.h"

namespace ostrel {
namespace {

class UnitPlacementItemTest : public test::HudArtTest {
 protected:
  std::unique_ptr<UnitPlacementItem> slot(const LogicData* row, SelectableButtonList* list) {
    return std::make_unique<UnitPlacementItem>(
        row, list, game->getLevel(),
        [this](const char* name) { return clips->getMovieClip("sc/ui.sc", name); });
  }
  std::unique_ptr<UnitPlacementItem> slot(const char* troop, SelectableButtonList* list) {
    return slot(troop != nullptr ? test::characterNamed(troop) : nullptr, list);
  }
  static bool highlighted(const UnitPlacementItem& item) {
    return item.getSelectionHighlight() != nullptr && item.getSelectionHighlight()->isVisible();
  }
};

TEST_F(UnitPlacementItemTest, SelectionMovesWithTapsAndCountsFollowTheTroops) {
  loadGame(LogicGameMode::kStateAttack, false, {{"Brawler", 3}, {"Golem", 1}});
  SelectableButtonList list;
  std::unique_ptr<UnitPlacementItem> brawlers = slot("Brawler", &list);
  std::unique_ptr<UnitPlacementItem> golems = slot("Golem", &list);
  std::unique_ptr<UnitPlacementItem> empty = slot(static_cast<const char*>(nullptr), nullptr);
  EXPECT_EQ(brawlers->getAvailableCount(), 3);
  EXPECT_EQ(golems->getAvailableCount(), 1);
  EXPECT_EQ(empty->getAvailableCount(), 0);
  EXPECT_EQ(empty->getData(), nullptr);

  golems->notifyClicked();
  EXPECT_TRUE(golems->isSelected());
  EXPECT_FALSE(brawlers->isSelected());
  EXPECT_EQ(list.getSelectedIndex(), 1);
  golems->notifyClicked();  // a selected slot stays selected
  EXPECT_TRUE(golems->isSelected());
  brawlers->notifyClicked();
  EXPECT_TRUE(brawlers->isSelected());
  EXPECT_FALSE(golems->isSelected());

  // The last golem placed: count 0, grey, still selectable.
  LogicAvatar* visitor = game->getLevel()->getVisitorAvatar();
  visitor->setUnitCount(test::characterNamed("Golem"), 0);
  golems->update(0.0f);
  EXPECT_EQ(golems->getAvailableCount(), 0);
  EXPECT_NE(golems->getRenderFlags() & RenderFlags::kGreyscale, 0u);
  golems->notifyClicked();
  EXPECT_TRUE(golems->isSelected());
  brawlers->update(0.0f);
  EXPECT_EQ(brawlers->getRenderFlags() & RenderFlags::kGreyscale, 0u);
}

// What a slot shows: the troop's icon where the face's "icon" was, the count in "text", the
// highlight above the face while selected (the one selected before loses it), both starting
// at the slot's origin; an empty slot shows "unit_empty", no icon, never grey, and takes no
// touch.
TEST_F(UnitPlacementItemTest, ASlotShowsItsTroopsIconCountAndSelectionHighlight) {
  loadGame(LogicGameMode::kStateAttack, false, {{"Brawler", 3}, {"Golem", 1}});
  SelectableButtonList list;
  std::unique_ptr<UnitPlacementItem> brawlers = slot("Brawler", &list);
  std::unique_ptr<UnitPlacementItem> golems = slot("Golem", &list);
  std::unique_ptr<UnitPlacementItem> empty = slot(static_cast<const char*>(nullptr), nullptr);

  for (const UnitPlacementItem* item : {brawlers.get(), golems.get()}) {
    SCOPED_TRACE(item->getData()->getName().c_str());
    DataIcon* icon = item->getIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getData(), item->getData());
    EXPECT_NE(icon->getIconClip(), nullptr) << "the troop's icon export exists";
    auto* face = static_cast<MovieClip*>(item->getFace());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(icon->getParent(), face);
    EXPECT_EQ(face->getChildByName("icon"), nullptr) << "the placeholder is replaced";
    ASSERT_NE(item->getCountText(), nullptr);
    EXPECT_EQ(item->getCountText()->getParent(), face);
    EXPECT_EQ(face->getParent(), item);
    ASSERT_NE(item->getSelectionHighlight(), nullptr);
    EXPECT_EQ(item->getSelectionHighlight()->getParent(), item);
    EXPECT_GT(item->getChildIndex(item->getSelectionHighlight()), item->getChildIndex(face))
        << "drawn above the face";
    for (DisplayObject* part : {static_cast<DisplayObject*>(face),
                                static_cast<DisplayObject*>(item->getSelectionHighlight())}) {
      Rect bounds;
      part->getBounds(const_cast<UnitPlacementItem*>(item), &bounds);
      EXPECT_FLOAT_EQ(bounds.left, 0.0f);
      EXPECT_FLOAT_EQ(bounds.top, 0.0f);
    }
  }
  EXPECT_STREQ(brawlers->getCountText()->getText().c_str(), "x3");
  EXPECT_STREQ(golems->getCountText()->getText().c_str(), "x1");

  // The first slot of the list starts selected; the highlight follows every selection.
  EXPECT_TRUE(highlighted(*brawlers));
  EXPECT_FALSE(highlighted(*golems));
  golems->notifyClicked();
  EXPECT_TRUE(highlighted(*golems));
  EXPECT_FALSE(highlighted(*brawlers));
  list.select(brawlers.get());
  EXPECT_TRUE(highlighted(*brawlers));
  EXPECT_FALSE(highlighted(*golems));

  EXPECT_EQ(empty->getIcon(), nullptr);
  EXPECT_EQ(empty->getCountText(), nullptr);
  EXPECT_FALSE(empty->isInteractive());
  EXPECT_FALSE(highlighted(*empty));
  empty->update(0.0f);
  EXPECT_EQ(empty->getRenderFlags() & RenderFlags::kGreyscale, 0u);
}

// The alliance portal's slot (the data set's row the bar asks for by name): its icon, count 1
// while castle troops are held, 0 (grey) without them.
TEST_F(UnitPlacementItemTest, ThePortalCountsOnceWhileCastleTroopsAreHeld) {
  // The portal's icon is its village clip.
  clips.reset();
  clips = test::UiClipSource::overBuiltContent({"sc/ui.sc", "sc/troops.sc", "sc/buildings.sc"});
  ASSERT_TRUE(clips->ok());
  loadGame(LogicGameMode::kStateAttack, false, {{"Brawler", 3}});
  const LogicData* portal = LogicDataTables::getAlliancePortalByName(String("Portal"), nullptr);
  ASSERT_NE(portal, nullptr) << "the data set's portal row is the one the bar asks for";
  LogicAvatar* visitor = game->getLevel()->getVisitorAvatar();
  std::unique_ptr<UnitPlacementItem> none = slot(portal, nullptr);
  EXPECT_EQ(none->getAvailableCount(), 0);
  EXPECT_NE(none->getRenderFlags() & RenderFlags::kGreyscale, 0u);

  visitor->setAllianceUnitCount(test::characterNamed("Golem"), 1);
  std::unique_ptr<UnitPlacementItem> held = slot(portal, nullptr);
  ASSERT_NE(held->getIcon(), nullptr);
  EXPECT_NE(held->getIcon()->getIconClip(), nullptr);
  EXPECT_EQ(held->getAvailableCount(), 1);
  EXPECT_STREQ(held->getCountText()->getText().c_str(), "x1");
}

}  // namespace
}  // namespace ostrel
