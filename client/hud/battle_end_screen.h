// BattleEndScreen: the result window that the combat HUD opens once a battle is over, on the
// "end_of_battle_screen" clip: the destruction ("damage"), the score change ("points"), the
// gold and elixir looted, the stars ("star1" to "star3", filled for the stars won), "TID_VICTORY"
// or "TID_DEFEAT" hidden by the result, and the "home_button" that goes home. The combat HUD
// adds it to HUD layer 3 and deletes it with itself.
#pragma once

#include <memory>

#include "common/ostrel/flash/sprite.h"
#include "client/gui/vantic_button.h"

namespace ostrel {

class LogicLevel;
class MovieClip;

class BattleEndScreen : public Sprite, public IButtonListener {
 public:
  static constexpr const char* kExport = "end_of_battle_screen";

  // `clip`: the window's clip (taken; null: an empty window). Reads the level's battle log.
  BattleEndScreen(MovieClip* clip, const LogicLevel& level, const String& homeText);
  ~BattleEndScreen() override;

  void update(float dt);

  const String& getName() override { return m_name; }
  void buttonClicked(CustomButton* button) override;

  int32_t getStars() const { return m_stars; }
  CustomButton* getHomeButton() const { return m_homeButton.get(); }

 private:
  std::unique_ptr<MovieClip> m_clip;
  std::unique_ptr<VanticButton> m_homeButton;
  String m_name = String("BattleEndScreen");
  int32_t m_stars = 0;
};

}  // namespace ostrel
