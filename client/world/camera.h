// The camera of the client world: the engine's scroll-and-zoom handler over the village's
// background (content 2560 x 1974 pixels, tile (0, 0) at content point (1280, 0)) with a view
// as large as the stage, plus screen shake. Every frame the game mode advances it (update, then
// decayShake) and turns its state into the engine's position and scale (computeView).
#pragma once

#include "client/world/world_random.h"
#include "common/ostrel/gui/drag_handler.h"

namespace ostrel {

class Camera : public DragHandler {
 public:
  static constexpr float kContentWidth = 2560.0f;
  // 88 rows of half a tile height plus three tile heights.
  static constexpr float kContentHeight = 88.0f * 42.0f / 2.0f + 3.0f * 42.0f;

  struct View {
    float x;
    float y;
    float scale;
  };

  Camera(float initialX, float initialY, float contentX, float contentY, float contentWidth,
         float contentHeight, float stageWidth, float stageHeight, WorldRandom& random);
  ~Camera() override;

  // The camera of the game mode for a stage of the given size: centred on content point
  // (1280, 1024), zoom 0.9 on a tablet and 1.2 otherwise, between W / 2560 (at most 1) and 2,
  // hard bounds.
  static Camera* createForStage(float stageWidth, float stageHeight, bool tablet,
                                WorldRandom& random);

  void addShake(float strength);
  void decayShake(float seconds);
  float getShake() const { return m_shake; }
  // A new random displacement in [-shake, shake) on each axis; draws two numbers even at 0.
  Point getShakeOffset();

  // Glides the view in `seconds` (at the same zoom) so that what shows at stage point
  // (fromX, fromY) comes to show at (toX, toY), as far as the content's bounds allow.
  void glideToShow(float fromX, float fromY, float toX, float toY, float seconds);

  // The engine's position and scale for this frame; transition is the mode manager's
  // transition progress (0 in normal play).
  View computeView(float stageWidth, float stageHeight, float transition);

 private:
  float m_shake = 0.0f;
  WorldRandom& m_random;
};

}  // namespace ostrel
