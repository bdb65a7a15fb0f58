/*
 * Places the four move arrows around a building's footprint. Each constructor takes the four clips
 * from a source, the first one from "sc/ui.sc", and puts each one at its place from arrowPosition.
 */
#include "client/hud/move_building_hud.h"

#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/resource_manager.h"

namespace ostrel {

MoveBuildingHUD::MoveBuildingHUD(float widthInTiles, float heightInTiles)
    : MoveBuildingHUD(widthInTiles, heightInTiles, [](const char* exportName) {
        return ResourceManager::getMovieClip("sc/ui.sc", exportName);
      }) {}

MoveBuildingHUD::MoveBuildingHUD(float widthInTiles, float heightInTiles,
                                 const ClipSource& clips) {
  for (int32_t i = 0; i < 4; ++i) {
    std::unique_ptr<MovieClip> arrow(clips ? clips(kArrowExports[i]) : nullptr);
    if (arrow == nullptr) continue;
    float x = 0.0f;
    float y = 0.0f;
    arrowPosition(i, widthInTiles, heightInTiles, &x, &y);
    arrow->setXY(x, y);
    addChild(arrow.get());
    // The array owns the arrow, and the sprite only shows it.
    m_arrows[static_cast<size_t>(i)] = std::move(arrow);
  }
}

MoveBuildingHUD::~MoveBuildingHUD() {
  // The children are removed before the clips are freed, so the sprite never keeps a pointer to a
  // freed arrow.
  removeAllChildren();
  for (auto& arrow : m_arrows) arrow.reset();
}

// For a 3 × 3 footprint, the arrows sit at (42, 31.5), (-42, 31.5), (42, 94.5) and (-42, 94.5).
void MoveBuildingHUD::arrowPosition(int32_t index, float a, float b, float* x, float* y) {
  const float w = kTileWidth;
  const float h = kTileHeight;
  switch (index) {
    case 0: *x = w * a / 4.0f; *y = h * a / 4.0f; break;
    case 1: *x = -w * b / 4.0f; *y = h * b / 4.0f; break;
    case 2: *x = w * a / 2.0f - w * b / 4.0f; *y = h * a / 2.0f + h * b / 4.0f; break;
    default: *x = w * a / 4.0f - w * b / 2.0f; *y = h * a / 4.0f + h * b / 2.0f; break;
  }
}

}  // namespace ostrel
