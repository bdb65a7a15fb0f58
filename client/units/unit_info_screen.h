// UnitInfoScreen: the troop window's information page (screen type 1) of one troop kind at the
// player's upgrade level: its big picture, three stat bars (damage per second, or healing for a
// healer; hitpoints; training cost), five facts (preferred target, damage type, targets,
// housing space, training time) and, opened from the laboratory (upgrade mode), the research
// button with its cost. In upgrade mode each bar also shows the next level's gain. Everything
// is read once at construction except the cost's colour. The back button asks the window to pop
// this page at its next update.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/units/unit_menu.h"

namespace ostrel {

class DataIcon;
class DisplayObject;
class LogicCharacterData;
class MovieClip;
class ScrollArea;
class TextField;
class UnitMenuContext;

class UnitInfoScreen : public UnitScreenBase {
 public:
  static constexpr const char* kExport = "troop_info";
  static constexpr int32_t kStatHitpoints = 0;
  static constexpr int32_t kStatDamage = 1;
  static constexpr int32_t kStatTrainingCost = 2;
  static constexpr float kBarGap = 8.0f;
  static constexpr float kFieldGap = 8.0f;

  // What one stat bar shows.
  struct BarValues {
    const char* labelId = "";
    const char* iconExport = "";
    int32_t current = 0;
    int32_t next = 0;
    // The number shown, and the gain after "+" (shown only when `withGain`).
    bool withGain = false;
    float scale = 0.0f;
  };

  UnitInfoScreen(UnitMenuContext& context, const LogicCharacterData* character, bool infoOnly);
  ~UnitInfoScreen() override;

  void buttonClicked(CustomButton* button) override;
  void update(float dt) override;
  int32_t getScreenType() const override { return UnitMenu::kScreenInfo; }

  // The bar of a stat from the column's values at the shown level, the next level (upgrade
  // mode) and the last level: a healer's negative damage turns into positive healing.
  static BarValues barValues(int32_t stat, int32_t current, int32_t next, int32_t top,
                             bool infoOnly);
  // The frame of a strip of frameCount frames for value against scale: trunc(value / scale x
  // (frames - 1)) within the strip; frame 0 for a scale of 0 or less (never a division by zero).
  static int32_t barFrame(int32_t value, float scale, int32_t frameCount);
  // The bar's text: "%i" of current, or "%i+%i" of current and the gain.
  static String barNumber(const BarValues& values);

  bool isInfoOnly() const { return m_infoOnly; }
  const LogicCharacterData* getCharacter() const { return m_character; }
  CustomButton* getUpgradeButton() const { return m_upgradeButton; }
  CustomButton* getBackButton() const { return m_backButton; }
  TextField* getUpgradeCostText() const { return m_upgradeCostText; }
  MovieClip* getBar(int32_t stat) const { return m_barsByStat[static_cast<size_t>(stat)]; }
  int32_t getBarCount() const { return m_barCount; }
  ScrollArea* getInfoArea() const { return m_infoArea.get(); }
  const std::vector<MovieClip*>& getFacts() const { return m_facts; }
  DataIcon* getBigPicture() const { return m_bigPicture.get(); }
  int32_t getUnitLevel() const { return m_unitLevel; }

 private:
  void addBar(int32_t stat);
  void addFacts();
  String text(const char* textId) const;

  UnitMenuContext& m_context;
  bool m_infoOnly;
  const LogicCharacterData* m_character;
  CustomButton* m_upgradeButton = nullptr;
  std::unique_ptr<DataIcon> m_bigPicture;
  TextField* m_upgradeCostText = nullptr;
  std::unique_ptr<ScrollArea> m_infoArea;
  // Bars, their icons and the fact fields, deleted in order (an icon before its bar).
  std::vector<std::unique_ptr<DisplayObject>> m_ownedObjects;
  int32_t m_barCount = 0;
  std::array<MovieClip*, 3> m_barsByStat{};
  TextField* m_barArea = nullptr;
  CustomButton* m_backButton = nullptr;
  int32_t m_unitLevel = 0;
  std::vector<MovieClip*> m_facts;
};

}  // namespace ostrel
