// GameObjectMenu: the row of context buttons at the bottom centre of the screen while an object
// of the village is selected, with the object's name (and a building's level) above it. The
// row depends on the object and the level's state (gameObjectMenuRow); the buttons are
// GameObjectButtons, whose clicks act on the object selected at that moment.
//
// It fades in at 5 per second once the previous row has faded out, rebuilds the row every frame
// while fully shown (greyed states, prices and the cooldown stay current), fades out on a
// selection change, a deselection or while the HUD blocks input, and is invisible in an attack.
// The HUD makes one, places it at (stage width / 2, stage height) on its layer 0 and updates it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/ostrel/flash/sprite.h"

namespace ostrel {

class GameObject;
class GameObjectButton;
class LogicAvatar;
class LogicGameObject;
class LogicLevel;
class LogicResourceData;
class MovieClip;
class Rect;
class TextField;

// The thirteen buttons in creation order.
enum class MenuSlot : int32_t {
  kSell,
  kUpgrade,
  kCancel,
  kSpeedUp,
  kTrain,
  kClear,
  kCollectGold,
  kCollectElixir,
  kInfo,
  kAlliance,
  kTroopUpgrade,
  kTroopRequest,
  kRepair,
  kCount
};

// One shown button: its slot, its price (resource null: none) and its greyed state.
struct MenuEntry {
  MenuSlot slot;
  const LogicResourceData* costResource = nullptr;
  int32_t cost = 0;
  bool greyed = false;
  int32_t cooldownSeconds = 0;  // the troop request's running cooldown
};

// The row, left to right, for the object (null: empty) in the level (its state, its mission)
// with the player's avatar.
std::vector<MenuEntry> gameObjectMenuRow(LogicGameObject* object, LogicLevel* level,
                                         LogicAvatar* avatar);
// The x of each of n buttons of width w: centred on 0, 10 points apart, truncated.
std::vector<int32_t> gameObjectMenuLayout(int32_t n, float w);

// What the menu asks of the game besides what it reads of the current GameView (the level, the
// player's avatar and its "sc/ui.sc" clips): the selection and whether the HUD blocks input.
class GameObjectMenuSource {
 public:
  virtual ~GameObjectMenuSource() = default;
  virtual GameObject* getSelected() = 0;
  virtual bool isInputBlocked() = 0;
};

class GameObjectMenu : public Sprite {
 public:
  static constexpr int32_t kButtonCount = static_cast<int32_t>(MenuSlot::kCount);
  static constexpr float kFadeSpeed = 5.0f;
  static constexpr float kGap = 10.0f;

  // source: taken (the HUD's context makes the HUD's: HudContext::createMenuSource); null: nothing
  // is ever selected.
  explicit GameObjectMenu(std::unique_ptr<GameObjectMenuSource> source = nullptr);
  ~GameObjectMenu() override;

  void update(float dt);

  GameObjectButton* getButton(MenuSlot slot) const;
  GameObjectButton* getSpeedUpButton() const { return getButton(MenuSlot::kSpeedUp); }
  GameObjectButton* getTrainButton() const { return getButton(MenuSlot::kTrain); }
  GameObjectButton* getUpgradeButton() const { return getButton(MenuSlot::kUpgrade); }
  const std::vector<GameObjectButton*>& getShownButtons() const { return m_shown; }
  float getFade() const { return m_fade; }
  bool isShowing() const { return m_showing; }
  TextField* getNameText() const { return m_nameText; }
  // The box the shown buttons take together, in the menu's own coordinates; false when none
  // shows.
  bool getRowBounds(Rect* out);

 private:
  void refreshButtons();
  void refreshName();
  // The price parts of a face ("amount", "gold", "elixir", "diamonds") show only on a priced
  // button; setButtonCost then keeps the icon of the price's resource.
  void showCostParts(GameObjectButton* button, bool priced);
  void setButtonCost(GameObjectButton* button, const LogicResourceData* resource,
                     int32_t amount);

  std::unique_ptr<GameObjectMenuSource> m_source;
  std::vector<std::unique_ptr<GameObjectButton>> m_buttons;  // by slot
  std::vector<GameObjectButton*> m_shown;
  std::vector<float> m_restingHeights;
  float m_fade = 0.0f;
  bool m_showing = false;
  TextField* m_nameText = nullptr;
  TextField* m_cooldownText = nullptr;
  float m_buttonWidth = 0.0f;
  float m_buttonHeight = 0.0f;
  int32_t m_areaY = 0;
  int32_t m_shownLevel = -1;
  bool m_shownLocked = false;  // the shown name is a locked building's ("broken")
  std::unique_ptr<MovieClip> m_menuClip;
  GameObject* m_selected = nullptr;
};

}  // namespace ostrel
