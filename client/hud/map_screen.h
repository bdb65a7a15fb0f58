// MapScreen: the single-player campaign window (popup type 7, not animated, full-screen for
// centring): the map "map" in a vertically scrolling, clipped area over the window clip
// "map_bg"'s placeholder "area", one MapHotspot per npcs row whose map instance exists in the
// map, the attack (matchmaking) and leaderboard buttons, and the player's score, the attack cost
// and the stars won on the map ("%d/%d" of earned and 3 per row with a map instance name),
// rewritten every frame (the cost when the town hall's level changes: a level the table lacks
// shows 0 and is reported once). It opens scrolled to and selecting the deepest unlocked
// village (ties: the earlier row). A window clip without "area" warns and shows no map.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "client/gui/text_box_base.h"

namespace ostrel {

class HUDButton;
class MapHotspot;
class MovieClip;
class ScrollArea;
class TextField;

class MapScreen : public TextBoxBase {
 public:
  MapScreen();
  ~MapScreen() override;

  // Makes this hotspot the only selected one (null: none), drawn above the others.
  void selectHotspot(MapHotspot* hotspot);

  void update(float dt) override;
  void buttonClicked(CustomButton* button) override;
  // A tap that no hotspot took clears the selection.
  bool touchEnded(const Touch& touch) override;
  int32_t getPopupType() const override { return kTypeMapScreen; }
  bool isAnimated() const override { return false; }
  // The stage's size once known (the host centres the window as a full-screen one).
  float getWidth() override { return m_fullWidth > 0.0f ? m_fullWidth : TextBoxBase::getWidth(); }
  float getHeight() override {
    return m_fullHeight > 0.0f ? m_fullHeight : TextBoxBase::getHeight();
  }

  const std::vector<std::unique_ptr<MapHotspot>>& getHotspots() const { return m_hotspots; }
  MapHotspot* getSelectedHotspot() const;
  ScrollArea* getMapArea() const { return m_scrollArea.get(); }
  MovieClip* getMapClip() const { return m_mapClip.get(); }
  TextField* getStarText() const { return m_starText; }
  TextField* getCostText() const { return m_costText; }
  TextField* getAmountText() const { return m_amountText; }
  HUDButton* getPvpButton() const { return m_pvpButton; }
  HUDButton* getLeaderboardButton() const { return m_leaderboardButton; }

  // The star text's figures: earned over the rows with a map instance name, and 3 per row.
  static void countStars(int32_t* earned, int32_t* possible);

 private:
  HUDButton* addHudButton(const char* instanceName, int32_t type);

  // Declared before the map clip: hotspots leave it first.
  std::unique_ptr<ScrollArea> m_scrollArea;
  std::unique_ptr<MovieClip> m_mapClip;
  std::vector<std::unique_ptr<MapHotspot>> m_hotspots;
  TextField* m_amountText = nullptr;
  TextField* m_costText = nullptr;
  std::optional<int32_t> m_costLevel;  // the town-hall level whose cost the text shows
  TextField* m_starText = nullptr;
  HUDButton* m_leaderboardButton = nullptr;  // owned by the container's button list
  HUDButton* m_pvpButton = nullptr;
  // Set by a hotspot's tap, so the window's own end of that touch keeps the selection.
  bool m_hotspotTapped = false;
  float m_fullWidth = 0.0f;
  float m_fullHeight = 0.0f;

  friend class MapHotspot;
};

}  // namespace ostrel
