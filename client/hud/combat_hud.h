// CombatHUD: the part of the HUD that lives while the player attacks (logic state 2), on HUD
// layer 0. It shows the battle timer (the countdown of the scouting phase, then the battle
// time, blinking red in the last 30 s against a real player), the destruction with the three
// stars (awarded one at a time, 1.6 s apart, each with a star flying to its place), the bar of
// troop slots (one per row of the characters table plus one: the player's troop types, the
// alliance portal while castle troops are held, then empty slots), the next-match button while
// scouting a matched opponent (its price the attacker's town-hall attack cost, which the next
// village's load takes; a click searches only while it shows, no troop is placed and the
// scouting time runs), and the end-battle button ("surrender" while troops are placed,
// no star is won and time is left against a real player). The buildings of the selected
// troop's preferred target class blink while that troop has units left to place. Once the battle is over it waits
// more than 2 s (or ends the wait at once when the player ended the battle), opens the battle
// end screen on HUD layer 3 and fades its panels out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/flash/sprite.h"
#include "client/gui/vantic_button.h"

namespace ostrel {

class BattleEndScreen;
class HUDButton;
class HudContext;
class LogicData;
class LogicLevel;
class MovieClip;
class ScrollArea;
class SelectableButtonList;
class TextField;
class UnitPlacementItem;

class CombatHUD : public Sprite, public IButtonListener {
 public:
  static constexpr float kFadeRate = 3.0f;
  static constexpr float kStarInterval = 1.6f;
  static constexpr float kEndScreenDelay = 2.0f;
  static constexpr float kStarFlightDelay = 0.6f;
  static constexpr float kStarFlightTime = 1.0f;
  static constexpr int32_t kBlinkSeconds = 30;

  // `endScreenLayer`: where the end screen goes (HUD layer 3; null: kept off the display).
  CombatHUD(HudContext& context, Sprite* endScreenLayer);
  ~CombatHUD() override;

  void update(float dt);
  void refreshUnitBar();
  // The player ended the battle: the end screen opens without the usual wait.
  void attackEnded();

  const LogicData* getSelectedUnitData() const;
  int32_t getSelectedUnitCount() const;
  bool hasAvailableUnits() const;
  float getEndFade() const { return m_endFade; }
  // Whether a click of the next-match button searches for another opponent: the button is shown
  // (a real player's matched village), the scouting time runs and no troop was placed.
  bool canSearchNextMatch() const;
  // Every building of the level on screen blinks (Building::setBlinking) exactly when the
  // highlighted troop has units left and its preferred target class is the building's class;
  // the others get their normal colours back.
  void refreshTargetHighlights();
  const LogicData* getHighlightData() const { return m_highlightData; }

  const String& getName() override { return m_name; }
  void buttonClicked(CustomButton* button) override;
  bool touchBegan(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;

  // What tests and the HUD's dumps read.
  int32_t getStarsShown() const { return m_starsShown; }
  float getStarDelay() const { return m_starDelay; }
  float getEndScreenDelay() const { return m_endScreenDelay; }
  BattleEndScreen* getEndScreen() const { return m_endScreen.get(); }
  MovieClip* getStartupClip() const { return m_startupClip.get(); }
  TextField* getTimeText() const { return m_timeText; }
  TextField* getTimeTitleText() const { return m_timeTitleText; }
  TextField* getDamageText() const { return m_damageText; }
  MovieClip* getStarClip(int32_t index) const { return m_starClips[index]; }
  MovieClip* getTimeClip() const { return m_timeClip.get(); }
  MovieClip* getDamageClip() const { return m_damageClip.get(); }
  MovieClip* getAttackMenuClip() const { return m_attackMenuClip.get(); }
  CustomButton* getEndBattleButton() const { return m_endBattleButton.get(); }
  HUDButton* getNextMatchButton() const { return m_nextMatchButton.get(); }
  TextField* getNextMatchCostText() const { return m_nextMatchCostText; }
  const String& getEndBattleText() const { return m_endBattleText; }
  const std::vector<std::unique_ptr<UnitPlacementItem>>& getUnitItems() const {
    return m_unitItems;
  }
  float getNextMatchAlpha() const { return m_nextMatchAlpha; }
  float getDamageAlpha() const { return m_damageAlpha; }

 private:
  // The next-match button's click, gated by canSearchNextMatch.
  class NextMatchButton;

  bool isPreparation() const;
  void updateFades(float dt, bool preparation);
  void setEndBattleText(const char* textId);
  void awardStar(int32_t star);
  MovieClip* clip(const char* exportName);

  HudContext& m_context;
  Sprite* m_endScreenLayer;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_starsShown = 0;
  float m_starDelay = 0.0f;
  std::unique_ptr<MovieClip> m_timeClip;
  TextField* m_timeText = nullptr;
  TextField* m_timeTitleText = nullptr;
  std::unique_ptr<MovieClip> m_attackMenuClip;
  const LogicData* m_highlightData = nullptr;
  int32_t m_highlightCount = -1;
  // The bar: items in the scroll window's content, then the list (the items point into it).
  std::unique_ptr<ScrollArea> m_unitScroll;
  std::unique_ptr<SelectableButtonList> m_unitButtonList;
  std::vector<std::unique_ptr<UnitPlacementItem>> m_unitItems;
  std::unique_ptr<HUDButton> m_nextMatchButton;
  TextField* m_nextMatchCostText = nullptr;  // in the button's face
  std::unique_ptr<VanticButton> m_endBattleButton;
  String m_endBattleText;
  String m_name = String("CombatHUD");
  std::unique_ptr<MovieClip> m_startupClip;
  std::unique_ptr<MovieClip> m_damageClip;
  TextField* m_damageText = nullptr;
  MovieClip* m_starClips[3] = {nullptr, nullptr, nullptr};
  float m_endScreenDelay = 0.0f;
  std::unique_ptr<BattleEndScreen> m_endScreen;
  float m_nextMatchAlpha = 0.0f;
  float m_damageAlpha = 0.0f;
  float m_endFade = 0.0f;
};

}  // namespace ostrel
