// GameObjectButton: one context button of the object menu (info, upgrade, sell, cancel, clear,
// collect, speed up, train, research, alliance, request troops, repair). Clicking it runs its
// kind's action on the object selected at that moment: a window, a question, a queued command
// or the troop request. A greyed button is drawn greyscale at 30 % of its alpha and still runs
// its action, which checks for itself whether it can be done.
//
// The windows of other parts of the interface (the information window, questions, the troop
// window, the alliance menu, the castle repair screen) and the command queue are reached through
// GameObjectActions, a small hook: the running game's world lends one over its HUD and game mode
// to the engine context while it lives; the windows' own issues fill its operations. Without one,
// a click only plays its sound.
#pragma once

#include <cstdint>

#include "client/gui/vantic_button.h"
#include "common/ostrel/string.h"

namespace ostrel {

class GameObject;
class LogicBuilding;
class LogicCommand;
class LogicGameObject;

class GameObjectActions {
 public:
  virtual ~GameObjectActions() = default;
  // The selected object of the world input (null: none) and its logic object.
  virtual GameObject* getSelectedGameObject() = 0;
  virtual LogicGameObject* getSelectedLogicObject() = 0;
  // Queues the command (taken) on the game mode's command manager.
  virtual void queueCommand(LogicCommand* command) = 0;
  // Windows: the object information window in information (true) or upgrade mode; a question
  // popup of a type; the troop window on a screen (0 train, 2 research); the alliance menu on its
  // default tab; the castle repair screen of a locked building.
  virtual void showObjectInfo(GameObject* /*object*/, bool /*infoMode*/) {}
  virtual void showQuestion(int32_t /*type*/, GameObject* /*object*/) {}
  virtual void showUnitMenu(GameObject* /*object*/, int32_t /*screen*/) {}
  virtual void showAllianceMenu() {}
  virtual void showCastleRepair(LogicBuilding* /*building*/) {}
  // A floating message of a text id.
  virtual void showMessage(const String& /*textId*/, bool /*warning*/) {}
};

// The hook of the running game (the current engine context's; null: none).
GameObjectActions* getGameObjectActions();

// Runs the action of a kind on the selected object of `actions`.
void runGameObjectAction(int32_t kind, GameObjectActions& actions);

class GameObjectButton : public VanticButton {
 public:
  static constexpr int32_t kSell = 0;
  static constexpr int32_t kClear = 1;
  static constexpr int32_t kCancel = 2;
  static constexpr int32_t kInfo = 3;
  static constexpr int32_t kUpgrade = 4;
  static constexpr int32_t kTrain = 5;
  static constexpr int32_t kCollect = 6;
  static constexpr int32_t kSpeedUp = 7;
  static constexpr int32_t kAlliance = 8;
  static constexpr int32_t kRequestTroops = 9;
  static constexpr int32_t kDecreaseLevel = 10;
  static constexpr int32_t kIncreaseLevel = 11;
  static constexpr int32_t kResearch = 12;
  static constexpr int32_t kRepair = 13;

  explicit GameObjectButton(int32_t kind) : m_kind(kind) {}
  ~GameObjectButton() override;

  void setAlpha(float alpha) override;
  void setGreyscale(bool on) override;
  void notifyClicked() override;

  int32_t getKind() const { return m_kind; }
  bool isGreyed() const { return m_greyed; }

 private:
  bool m_greyed = false;
  int32_t m_kind;
};

}  // namespace ostrel
