// XpHUD: the experience corner of the HUD (the "xp" clip of "ui_top_left"): the player's name
// ("Name", every frame), level ("icon"/"level") and points ("points", grouped), and the bar
// ("bar": frame 0 full, the last frame empty) at frame count - 1 - frame count x points /
// needed, where needed is the "ExpPoints" of the player's level row. Numbers change only when
// they differ from the shown ones, and the clip then pulses (frame 1 back to 0). The clip shows
// in the home state only. showLevelUp puts the "level_up" badge at the centre of the HUD's
// layer 1; the update deletes it once it has played.
//
// A needed value of 0 or less shows a full bar; a level past the table uses its last row.
#pragma once

#include <cstdint>
#include <memory>

namespace ostrel {

class MovieClip;
class Sprite;
class TextField;

class XpHUD {
 public:
  // Drives `clip` (the HUD's, not owned); the badge goes to `badgeLayer`.
  XpHUD(MovieClip* clip, Sprite* badgeLayer);
  ~XpHUD();
  XpHUD(const XpHUD&) = delete;
  XpHUD& operator=(const XpHUD&) = delete;

  void update(float dt);
  void showLevelUp(int32_t level);

  // The bar frame for points of needed on a bar of frameCount frames.
  static int32_t barFrame(int32_t frameCount, int32_t points, int32_t needed);

  MovieClip* getBar() const { return m_bar; }
  TextField* getLevelText() const { return m_levelText; }
  TextField* getPointsText() const { return m_pointsText; }
  TextField* getNameText() const { return m_nameText; }
  MovieClip* getLevelUpClip() const { return m_levelUpClip.get(); }
  int32_t getShownLevel() const { return m_shownLevel; }
  int32_t getShownPoints() const { return m_shownPoints; }

 private:
  Sprite* m_badgeLayer;
  MovieClip* m_bar = nullptr;
  MovieClip* m_clip;
  TextField* m_levelText = nullptr;
  TextField* m_pointsText = nullptr;
  int32_t m_shownLevel = 0;
  int32_t m_shownPoints = 0;
  TextField* m_nameText = nullptr;
  std::unique_ptr<MovieClip> m_levelUpClip;
};

}  // namespace ostrel
