// MoveBuildingHUD: the four arrows around the footprint of a building being placed or moved,
// one at the middle of each edge of the isometric diamond (tile 56 x 42 points), the
// footprint's top corner at the sprite's origin. Laid out once for a footprint of width a and
// height b tiles:
//   "move_arrow_up_right"   (W a / 4,          H a / 4)
//   "move_arrow_up_left"    (-W b / 4,         H b / 4)
//   "move_arrow_down_right" (W a / 2 - W b / 4, H a / 2 + H b / 4)
//   "move_arrow_down_left"  (W a / 4 - W b / 2, H a / 4 + H b / 2)
// An arrow whose clip is missing is left out; the others keep their places.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "common/ostrel/flash/sprite.h"

namespace ostrel {

class MovieClip;

class MoveBuildingHUD : public Sprite {
 public:
  static constexpr float kTileWidth = 56.0f;
  static constexpr float kTileHeight = 42.0f;
  static constexpr const char* kArrowExports[4] = {"move_arrow_up_right", "move_arrow_up_left",
                                                   "move_arrow_down_right", "move_arrow_down_left"};

  // A new clip of the export (owned by the caller), or null.
  using ClipSource = std::function<MovieClip*(const char* exportName)>;

  // The arrows from the loaded "sc/ui.sc".
  MoveBuildingHUD(float widthInTiles, float heightInTiles);
  MoveBuildingHUD(float widthInTiles, float heightInTiles, const ClipSource& clips);
  ~MoveBuildingHUD() override;

  // Where arrow i (0 to 3, in kArrowExports order) sits for a footprint of a x b tiles.
  static void arrowPosition(int32_t index, float a, float b, float* x, float* y);

  // In creation order; null where the clip was missing.
  MovieClip* getArrow(int32_t index) const { return m_arrows[static_cast<size_t>(index)].get(); }

 private:
  std::array<std::unique_ptr<MovieClip>, 4> m_arrows;
};

}  // namespace ostrel
