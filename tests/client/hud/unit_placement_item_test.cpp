// The attack troop selector's slots: a tap selects its slot in the bar's radio group (and keeps
// it selected when tapped again), the count follows the visitor's troops and greys the slot out
// at 0 without making it unselectable, and an empty slot has no data and counts 0.
#include <gtest/gtest.h>

#include "client/hud/unit_placement_item.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/selectable_button.h"
#include "logic/avatar/logic_avatar.h"
#include "tests/client/hud/hud_test_support.h"

namespace ostrel {
namespace {

class UnitPlacementItemTest : public test::HudArtTest {
 protected:
  std::unique_ptr<UnitPlacementItem> slot(const char* troop, SelectableButtonList* list) {
    const LogicData* row = troop != nullptr ? test::characterNamed(troop) : nullptr;
    return std::make_unique<UnitPlacementItem>(
        row, list, game->getLevel(),
        [this](const char* name) { return clips->getMovieClip("sc/ui.sc", name); },
        String(troop != nullptr ? troop : ""));
  }
};

TEST_F(UnitPlacementItemTest, SelectionMovesWithTapsAndCountsFollowTheTroops) {
  loadGame(LogicGameMode::kStateAttack, false, {{"Brawler", 3}, {"Golem", 1}});
  SelectableButtonList list;
  std::unique_ptr<UnitPlacementItem> brawlers = slot("Brawler", &list);
  std::unique_ptr<UnitPlacementItem> golems = slot("Golem", &list);
  std::unique_ptr<UnitPlacementItem> empty = slot(nullptr, nullptr);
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

}  // namespace
}  // namespace ostrel
