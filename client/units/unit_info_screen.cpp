/*
 * Builds the troop information page once, at construction. The page holds a big picture, three
 * stat bars stacked under the `bar_area` placeholder, and fact rows inside a horizontal-off scroll
 * area that stands in for the `info_area` placeholder. Bar values come from the static
 * `barValues`, `barFrame` and `barNumber`, fed with the stat at the shown level, the next level
 * and the last level. Each frame, `update` scrolls the fact area and recolours the upgrade cost by
 * affordability. The back button only asks the window to pop the page, and the upgrade button
 * sends an upgrade command for the selected building.
 */
#include "client/units/unit_info_screen.h"

#include <algorithm>
#include <cmath>

#include "client/gui/data_icon.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/time_text.h"
#include "client/units/unit_helpers.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/custom_button.h"
#include "common/ostrel/gui/scroll_area.h"
#include "common/ostrel/resource_manager.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/level/logic_level.h"

namespace ostrel {
namespace {

// A level index within the troop's levels.
int32_t clampLevel(const LogicCharacterData* character, int32_t level) {
  // The upper bound never drops below 0. A troop with no levels therefore clamps every level to 0.
  return std::clamp(level, 0, std::max(0, character->getUpgradeLevelCount() - 1));
}

int32_t statValue(const LogicCharacterData* character, int32_t stat, int32_t level) {
  const int32_t at = clampLevel(character, level);
  switch (stat) {
    case UnitInfoScreen::kStatHitpoints:
      return character->getHitpoints(at);
    case UnitInfoScreen::kStatDamage:
      return character->getDamage(at);
    default:
      // Every stat other than hitpoints and damage reads the training cost.
      return character->getTrainingCost(at);
  }
}

}  // namespace

UnitInfoScreen::UnitInfoScreen(UnitMenuContext& context, const LogicCharacterData* character,
                               bool infoOnly)
    : UnitScreenBase(String(kFile), String(kExport)),
      m_context(context),
      m_infoOnly(infoOnly),
      m_character(character) {
  const LogicAvatar* avatar = GameView::current().getLevel() != nullptr
                                  ? GameView::current().getLevel()->getPlayerAvatar()
                                  : nullptr;
  // Without a level or a character the page shows level 0.
  m_unitLevel = avatar != nullptr && character != nullptr ? avatar->getUnitUpgradeLevel(character) : 0;
  MovieClip* root = getMovieClip();
  // With no clip or no character the page stays bare: no buttons, bars or facts. `update` still
  // runs, but it stops early on a null character.
  if (root == nullptr || character == nullptr) return;
  constexpr const char* who = "UnitInfoScreen";
  m_backButton = addButton(String("back_button"));

  if (TextField* area = GUIHelpers::findTextField(root, "info_area", who)) {
    // The scroll area takes the placeholder's box. It is inserted at the placeholder's child
    // index, so it sits at the same depth.
    m_infoArea = std::make_unique<ScrollArea>(area->getWidth(), area->getHeight());
    m_infoArea->setScrollVertical(false);
    m_infoArea->setZoomEnabled(false);
    m_infoArea->setAlignFlags(5);
    m_infoArea->clipContent = true;
    m_infoArea->setXY(area->getX(), area->getY());
    root->addChildAt(m_infoArea.get(), root->getChildIndex(area));
  }

  m_upgradeButton = addButton(String("upgrade_button"));
  if (m_upgradeButton != nullptr) {
    if (MovieClip* face = m_upgradeButton->getTextClip()) {
      m_upgradeCostText = face->getTextFieldByName("Text");
      if (DisplayObject* gold = face->getChildByName("gold")) gold->setVisible(false);
    }
    if (m_upgradeCostText != nullptr) {
      // The cost shown is the one read at the current clamped level, the same value `update`
      // checks for affordability.
      m_upgradeCostText->setNumber(character->getUpgradeCost(clampLevel(character, m_unitLevel)), 0);
    }
    m_upgradeButton->setVisible(!infoOnly);
  }

  m_barArea = GUIHelpers::findTextField(root, "bar_area", who);
  // Bars are placed in this order, so damage is at the top, then hitpoints, then training cost.
  // They are still looked up by stat constant, not by position.
  for (int32_t stat : {kStatDamage, kStatHitpoints, kStatTrainingCost}) addBar(stat);
  addFacts();

  m_bigPicture = std::make_unique<DataIcon>(nullptr);
  m_bigPicture->setClip(ResourceManager::getMovieClip(
      character->getBigPictureSWF(), character->getBigPicture(clampLevel(character, m_unitLevel))));
  m_bigPicture->replaceInstanceWithIcon(root, String("character_big"), false);
}

UnitInfoScreen::~UnitInfoScreen() {
  m_facts.clear();
  // The raw pointers into the bars and facts are cleared before `m_ownedObjects` deletes the clips
  // they point to.
  m_barsByStat = {};
  m_ownedObjects.clear();
  m_bigPicture.reset();
  m_infoArea.reset();
}

String UnitInfoScreen::text(const char* textId) const {
  return GameView::current().getText(textId);
}

UnitInfoScreen::BarValues UnitInfoScreen::barValues(int32_t stat, int32_t current, int32_t next,
                                                    int32_t top, bool infoOnly) {
  BarValues values;
  switch (stat) {
    case kStatHitpoints:
      values.labelId = "TID_HITPOINTS";
      values.iconExport = "info_icon_hp";
      break;
    case kStatDamage:
      values.labelId = "TID_DPS";
      values.iconExport = "info_icon_damage";
      // Healing is detected from the last level's value alone. All three values are negated so the
      // bar shows positive numbers.
      if (top < 0) {
        values.labelId = "TID_HEAL";
        current = -current;
        next = -next;
        top = -top;
      }
      break;
    default:
      values.labelId = "TID_TRAIN_COST";
      values.iconExport = "info_icon_rate_elixir";
      break;
  }
  values.current = current;
  values.next = infoOnly ? 0 : next;
  values.withGain = !infoOnly && next != current;
  // In upgrade mode the scale is ten times the next value, capped at the top level's value.
  // Example: next 40 and top 300 give min(400, 300) = 300. In info mode the scale is always top.
  values.scale = infoOnly ? static_cast<float>(top)
                          : std::min(10.0f * static_cast<float>(next), static_cast<float>(top));
  return values;
}

int32_t UnitInfoScreen::barFrame(int32_t value, float scale, int32_t frameCount) {
  if (!(scale > 0.0f) || frameCount < 2) return 0;
  // Example: value 50, scale 200 and 11 frames give 50 / 200 * 10 = 2.5, truncated to frame 2.
  const float frame = static_cast<float>(value) / scale * static_cast<float>(frameCount - 1);
  // Catches a scale too small to divide by safely even though it is positive.
  if (!std::isfinite(frame)) return 0;
  return std::clamp(static_cast<int32_t>(frame), 0, frameCount - 1);
}

String UnitInfoScreen::barNumber(const BarValues& values) {
  if (!values.withGain) return String::format("%i", values.current);
  return String::format("%i+%i", values.current, values.next - values.current);
}

void UnitInfoScreen::addBar(int32_t stat) {
  MovieClip* root = getMovieClip();
  const int32_t last = m_character->getUpgradeLevelCount() - 1;
  const BarValues values =
      barValues(stat, statValue(m_character, stat, m_unitLevel),
                m_infoOnly ? 0 : statValue(m_character, stat, m_unitLevel + 1),
                statValue(m_character, stat, last), m_infoOnly);
  MovieClip*& bar = m_barsByStat[static_cast<size_t>(stat)];
  // A bar is created only on the first call for its stat. Later calls reuse it and only rewrite
  // its text and frames.
  if (bar == nullptr) {
    bar = ResourceManager::getMovieClip(kFile, "bar");
    if (bar == nullptr) return;
    auto icon = std::make_unique<DataIcon>(nullptr);
    icon->setClip(ResourceManager::getMovieClip(kFile, values.iconExport));
    icon->replaceInstanceWithIcon(bar, String("icon"), false);
    // The icon is stored before its bar, so it is deleted first.
    m_ownedObjects.push_back(std::move(icon));
    const float x = m_barArea != nullptr ? m_barArea->getX() : 0.0f;
    const float y = m_barArea != nullptr ? m_barArea->getY() : 0.0f;
    // Each bar sits one bar height plus `kBarGap` below the previous one. Example: with 40-pixel
    // bars, the third bar is at y + 96.
    bar->setXY(x, y + (bar->getHeight() + kBarGap) * static_cast<float>(m_barCount));
    root->addChild(bar);
    m_ownedObjects.emplace_back(bar);
    ++m_barCount;
  }
  String label = text(values.labelId);
  if (stat == kStatTrainingCost && m_character->getTrainingResource() != nullptr) {
    // The training-cost label fills `<resource>` with the training resource's own text.
    label = label.replace(String("<resource>"), text(m_character->getTrainingResource()->getTID().c_str()));
  }
  if (TextField* field = bar->getTextFieldByName("text")) {
    field->setText(label.replace(String("<number>"), barNumber(values)));
  }
  if (MovieClip* green = bar->getMovieClipByName("green_bar")) {
    // The green bar shows the current value and the extra bar shows the next value, both against
    // the same scale. The extra bar therefore shows the gain as the part beyond the green.
    green->gotoAndStop(barFrame(values.current, values.scale, green->getTotalFrames()));
  }
  if (MovieClip* extra = bar->getMovieClipByName("extra_bar")) {
    extra->gotoAndStop(barFrame(values.next, values.scale, extra->getTotalFrames()));
  }
}

void UnitInfoScreen::addFacts() {
  const int32_t level = clampLevel(m_character, m_unitLevel);
  String target;
  if (const LogicBuildingClassData* preferred = m_character->getPreferedTargetBuilding()) {
    target = text(preferred->getTID().c_str());
    int32_t mod = m_character->getPreferedTargetDamageMod();
    // A missing damage modifier reads as 100. Any modifier of 2 or more adds the bonus text with
    // that number.
    if (mod == 0) mod = 100;
    if (mod >= 2) {
      target = target + " " +
               text("TID_PREFERRED_TARGET_DAMAGE_BONUS")
                   .replace(String("<number>"), String::format("%i", mod));
    }
  } else {
    target = text("TID_PREFERRED_TARGET_ANY");
  }
  // Healing is decided by the sign of damage times attack speed over 10, at the shown level.
  const bool heals = m_character->getDamage(level) * m_character->getAttackSpeed(level) / 10 < 0;
  // No air targets means ground only; air but no ground means air only; otherwise both.
  const char* targets = !m_character->getAirTargets()      ? "TID_INFO_TARGET_TYPE_GROUND"
                        : !m_character->getGroundTargets() ? "TID_INFO_TARGET_TYPE_AIR"
                                                           : "TID_INFO_TARGET_TYPE_GROUND_AND_AIR";
  const std::pair<String, String> facts[] = {
      {text("TID_INFO_PREFERRED_TARGET"), target},
      {text(heals ? "TID_INFO_HEAL_TYPE" : "TID_INFO_DAMAGE_TYPE"),
       text(m_character->getDamageRadius(level) == 0 ? "TID_INFO_DAMAGE_TYPE_SINGLE"
                                                      : "TID_INFO_DAMAGE_TYPE_AOE")},
      {text("TID_INFO_TARGET_TYPE"), text(targets)},
      {text("TID_INFO_HOUSING"), String::format("%i", m_character->getHousingSpace())},
      {text("TID_INFO_TRAINING_TIME"),
       TimeText::formatDuration(m_character->getTrainingTime(level), false)},
  };
  // Rows are stacked from one gap below the top, each placed one row height plus the gap under the
  // last. A missing row clip stops the loop, so the remaining facts are left out.
  float y = kFieldGap;
  for (const auto& [title, value] : facts) {
    MovieClip* field = ResourceManager::getMovieClip(kFile, "troop_info_field");
    if (field == nullptr) return;
    if (TextField* t = field->getTextFieldByName("info_title")) t->setText(title);
    if (TextField* v = field->getTextFieldByName("info_value")) v->setText(value);
    field->setXY(0.0f, y);
    y += field->getHeight() + kFieldGap;
    if (m_infoArea != nullptr) m_infoArea->addContent(field);
    m_ownedObjects.emplace_back(field);
    m_facts.push_back(field);
  }
}

void UnitInfoScreen::buttonClicked(CustomButton* button) {
  if (button == nullptr) return;
  if (button == m_backButton) {
    // The window pops (and deletes) this page at its next update, after this click is over.
    if (UnitMenu* menu = UnitMenu::find(m_context.getPopupHost())) menu->requestPopScreen();
  } else if (button == m_upgradeButton && !m_infoOnly) {
    const int32_t selected = m_context.getSelectedObjectId();
    // A negative selected id means nothing is selected, and no command is sent.
    if (selected >= 0) m_context.addCommand(new LogicUpgradeUnitCommand(selected, m_character));
  }
}

void UnitInfoScreen::update(float dt) {
  if (m_infoArea != nullptr) m_infoArea->update(dt);
  if (m_character == nullptr) return;
  // The tint is recomputed every frame, so the cost turns from red to its own colour as soon as
  // resources arrive.
  units::tintAffordable(
      m_upgradeCostText,
      units::canPay(GameView::current().getLevel(), m_character->getUpgradeResource(),
                    m_character->getUpgradeCost(clampLevel(m_character, m_unitLevel))));
}

}  // namespace ostrel
