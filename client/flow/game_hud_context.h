// The running game's answers to the HUD's ports, handed the game mode that makes the HUD:
// GameHudContext (the HUD's context: the mode's command queue and effects, its tutorial game and
// the object menu's source) and GameTutorialGame (what the HUD's tutorials ask of the mode: its
// tool, selection, transition, player, camera and the mode's HUD's upgrade window). The base
// classes' own answers are those of a HUD without a game mode (no command queue, no selection,
// transition 0, a view that is never steady).
//
// The game mode makes the HUD with a GameHudContext over itself and destroys the HUD before it
// goes, so the mode outlives what it is handed to.
#pragma once

#include <memory>

#include "client/hud/hud_context.h"
#include "client/hud/tutorial.h"

namespace ostrel {

class GameMode;

class GameHudContext : public HudContext {
 public:
  explicit GameHudContext(GameMode& mode) : m_mode(mode) {}

  LogicCommandManager* getCommandManager() override;
  // Flies the clip with the mode's effect manager (deleted without one).
  void flyCollectedItem(MovieClip* clip, float fromX, float fromY, float toX, float toY,
                        float delay, float duration, float startScale, float endScale) override;
  // A GameTutorialGame over the mode.
  std::unique_ptr<TutorialGame> createTutorialGame() override;
  // The mode's world input's selection; input blocked by `hud`.
  std::unique_ptr<GameObjectMenuSource> createMenuSource(const HUD& hud) override;

 private:
  GameMode& m_mode;
};

class GameTutorialGame : public TutorialGame {
 public:
  explicit GameTutorialGame(GameMode& mode) : m_mode(mode) {}

  ToolBase* getTool() override;
  LogicGameObject* getSelectedLogicObject() override;
  int32_t getTransition() override;
  void setTransition(int32_t transition) override;
  int32_t getPlayerUnitCount() override;
  DisplayObject* getInfoUpgradeButton() override;
  bool isViewSteady() override;
  void bringIntoView(float fromX, float fromY, float toX, float toY) override;

 private:
  GameMode& m_mode;
};

}  // namespace ostrel
