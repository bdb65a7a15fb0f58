// BattleEndScreen: the result window that the combat HUD opens once a battle is over, on the
// "end_of_battle_screen" clip: the destruction ("damage"), the score change ("points"), the
// gold and elixir looted, the stars ("star1" to "star3", filled for the stars won), "TID_VICTORY"
// or "TID_DEFEAT" hidden by the result, one tile per troop type of the game in "troop_area"
// ("troop_bgr" with the icon and "x<count>" of each used type, then "troop_bgr_empty"), and the
// "home_button" that goes home. It appears in a third of a second (fading in, shrinking from twice
// its size), then counts the numbers up over one second (quadratic ease-in-out: half way, 1,000
// gold shows 500) while the earned stars fill one after the other. Made, it plays the win music
// (a star or more) or the lost music once, in the place of the battle's music
// (SoundManager::battleEnded). The combat HUD adds it to HUD layer 3, updates it every frame and
// deletes it with itself.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/ostrel/flash/sprite.h"
#include "client/gui/vantic_button.h"

namespace ostrel {

class DataIcon;
class LogicLevel;
class MovieClip;
class TextField;

class BattleEndScreen : public Sprite, public IButtonListener {
 public:
  static constexpr const char* kExport = "end_of_battle_screen";

  static constexpr float kAppearSpeed = 3.0f;
  static constexpr float kTileGap = 4.0f;
  // A new clip of an export of "sc/ui.sc" (owned by the caller), or null.
  using ClipSource = std::function<MovieClip*(const char* exportName)>;

  // `clip`: the window's clip (taken; null: an empty window). Reads the level's battle log.
  // `tiles` makes the troop tiles (none: no tiles).
  BattleEndScreen(MovieClip* clip, const LogicLevel& level, const String& homeText,
                  const ClipSource& tiles = nullptr);
  ~BattleEndScreen() override;

  void update(float dt);
  // The count-up's eased share at a progress p in [0, 1] (quadratic ease-in-out).
  static float countShare(float progress);

  const String& getName() override { return m_name; }
  void buttonClicked(CustomButton* button) override;

  int32_t getStars() const { return m_stars; }
  CustomButton* getHomeButton() const { return m_homeButton.get(); }
  float getAppearProgress() const { return m_appearProgress; }
  float getCountProgress() const { return m_countProgress; }
  MovieClip* getClip() const { return m_clip.get(); }
  const std::vector<std::unique_ptr<MovieClip>>& getTroopTiles() const { return m_troopTiles; }
  int32_t getUsedTroopCount() const { return static_cast<int32_t>(m_troopIcons.size()); }
  // The top edge of the window once it has come in (its clip at its own size), in the
  // coordinates of the screen's parent: what is drawn over it stays above that.
  float getRestTop() const { return getY() + m_restTop; }

 private:
  std::unique_ptr<MovieClip> m_clip;
  std::unique_ptr<VanticButton> m_homeButton;
  String m_name = String("BattleEndScreen");
  int32_t m_stars = 0;
  int32_t m_destruction = 0;
  int32_t m_score = 0;
  int32_t m_lootedGold = 0;
  int32_t m_lootedElixir = 0;
  float m_restTop = 0.0f;  // the clip's top edge at its own size, in the screen's coordinates
  float m_appearProgress = 0.0f;
  float m_countProgress = 0.0f;
  TextField* m_goldText = nullptr;  // held by the clip
  TextField* m_elixirText = nullptr;
  TextField* m_pointsText = nullptr;
  TextField* m_damageText = nullptr;
  MovieClip* m_starClips[3] = {nullptr, nullptr, nullptr};
  std::vector<std::unique_ptr<MovieClip>> m_troopTiles;
  std::vector<std::unique_ptr<DataIcon>> m_troopIcons;
};

}  // namespace ostrel
