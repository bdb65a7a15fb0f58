// MissionHUD: the HUD's holder of the tutorial. It watches the logic's active mission and keeps
// exactly one Tutorial for it: one is made (on HUD layer 4) at the first home-village frame with
// an active mission and none running, it is updated every frame in any state, and it is deleted
// once it reports itself finished; the same update then makes the tutorial of the mission that
// is active by then. A tutorial whose mission stopped being the active one is not replaced: it
// says its closing texts and finishes first.
//
// Every village has its own HUD and overlay. An attack mission's tutorial that is still under
// way when its village goes is carried over (TutorialGame::carryOver, kept by the mode
// manager): the next village's overlay goes on with it at once when that village is an attack
// (its task text in the battle until the troops go in) or the home village (its closing texts, the logic having
// completed the mission when the attack was loaded); a visit drops it.
//
// Ownership: the overlay owns the tutorial and the game services it was given; the HUD owns the
// overlay and deletes it before its layers.
#pragma once

#include <memory>

namespace ostrel {

class HUD;
class LogicMissionData;
class Tutorial;
class TutorialGame;

class MissionHUD {
 public:
  // `game`: what the tutorials ask of the game (null: the running game's).
  explicit MissionHUD(HUD& hud, std::unique_ptr<TutorialGame> game = nullptr);
  virtual ~MissionHUD();
  MissionHUD(const MissionHUD&) = delete;
  MissionHUD& operator=(const MissionHUD&) = delete;

  void update(float dt);
  Tutorial* getTutorial() const { return m_tutorial.get(); }
  TutorialGame& getGame() const { return *m_game; }

 private:
  void start(const LogicMissionData* mission, bool continued);

  HUD& m_hud;
  std::unique_ptr<TutorialGame> m_game;
  std::unique_ptr<Tutorial> m_tutorial;
  // The carried-over tutorial was looked for (once, at the first update with a loaded level).
  bool m_carryChecked = false;
};

}  // namespace ostrel
