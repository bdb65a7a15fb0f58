// Background: the ground picture under the isometric world (two textures side by side over
// engine x -1280..1280, y 0..2048) and, over it, the outline of the area where troops may not be
// deployed. The outline is made on the graphics card and only when the tile map changes: the
// blocked tiles are drawn as sprites into a half-size off-screen mask, a 3 x 3 sharpening
// filter turns the mask into a translucent fill with bright borders in a second off-screen
// target, and render draws that target over the ground with a colour and an alpha.
//
// A still view (the position, scale, viewport and strip textures of the frame before) draws its
// ground from a cache the size of the viewport, one texel per pixel: the same pixels for less
// work than the magnified, filtered strips. The view's second frame fills it; refresh drops it.
//
// The off-screen targets are 2048 x 1024, RGBA 4-4-4-4; a driver that cannot render into that
// format gets RGBA 8-8-8-8 targets instead (getTargetType tells which). Main thread only, with
// the GL context current.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ostrel {

class LogicTileMap;
class Texture;
class VertexBuffer;

class Background {
 public:
  static constexpr int32_t kTargetWidth = 2048;
  static constexpr int32_t kTargetHeight = 1024;
  // Where the blocked-tile sprite starts in the tile sheet (v), and its size in pixels.
  static constexpr float kTileSpriteV = 0.7109375f;
  static constexpr int32_t kTileSpriteWidth = 64;
  static constexpr int32_t kTileSpriteHeight = 51;

  // Whether troops may be placed on tile (x, y).
  using TroopPlacement = std::function<bool(int32_t x, int32_t y)>;

  Background();
  virtual ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  void setColor(float red, float green, float blue);
  void setTileTexture(const Texture* texture) { m_tileTexture = texture; }
  void setStripTextures(const Texture* left, const Texture* right) {
    m_leftTexture = left;
    m_rightTexture = right;
  }
  static int32_t getWidth() { return 2560; }
  static int32_t getHeight() { return 2048; }

  // Takes the strip textures' GL names, then redraws the off-screen targets.
  void refresh(const LogicTileMap& tileMap);
  void refresh(int32_t width, int32_t height, const TroopPlacement& troopsAllowed);
  // Redraws the off-screen targets: troops may be placed where no building stands on the tile
  // or the eight around it.
  void redraw(const LogicTileMap& tileMap);
  void redraw(int32_t width, int32_t height, const TroopPlacement& troopsAllowed);
  // Draws the ground at engine position (x, y) and scale, and the outline when alpha > 0.001.
  void render(float x, float y, float scale, float alpha);

  // The programs shared by every background: made by the first one, kept until destroyShaders.
  static void createShaders();
  static void destroyShaders();

  uint32_t getMaskTexture() const { return m_maskTexture; }
  uint32_t getZoneTexture() const { return m_zoneTexture; }
  uint32_t getMaskFramebuffer() const { return m_maskFramebuffer; }
  uint32_t getZoneFramebuffer() const { return m_zoneFramebuffer; }
  // GL_UNSIGNED_SHORT_4_4_4_4, or GL_UNSIGNED_BYTE when the driver cannot render into it.
  uint32_t getTargetType() const { return m_targetType; }

 private:
  struct Strip {
    uint32_t texture;
    int32_t width;
    int32_t height;
    int32_t x;
    int32_t y;
  };

  // Makes a texture and a framebuffer over it; answers whether the framebuffer is complete.
  bool createTarget(uint32_t type, uint32_t* texture, uint32_t* framebuffer);
  void deleteTargets();

  // What the ground's pixels depend on: the placement, the viewport and the strips' textures.
  struct GroundView {
    float x = 0.0f;
    float y = 0.0f;
    float scale = -1.0f;
    int32_t viewport[4] = {0, 0, 0, 0};
    uint32_t left = 0;
    uint32_t right = 0;
    bool operator==(const GroundView&) const = default;
  };
  // Fills the ground cache (sized to the viewport) unless it holds the view already; false when
  // no cache can be made.
  bool updateGroundCache(const std::function<void()>& drawStrips);
  void deleteGroundCache();

  float m_color[3] = {0.0f, 0.0f, 1.0f};
  const Texture* m_tileTexture = nullptr;
  const Texture* m_leftTexture = nullptr;
  const Texture* m_rightTexture = nullptr;
  std::unique_ptr<VertexBuffer> m_groundQuad;
  std::unique_ptr<VertexBuffer> m_tileQuad;
  Strip m_strips[2];
  uint32_t m_zoneFramebuffer = 0;
  uint32_t m_zoneTexture = 0;
  uint32_t m_maskFramebuffer = 0;
  uint32_t m_maskTexture = 0;
  uint32_t m_targetType = 0;
  // The ground of a still view, one texel per viewport pixel.
  GroundView m_groundView;
  bool m_groundCached = false;
  bool m_groundCacheRefused = false;  // the driver could not render into the cache
  uint32_t m_groundTexture = 0;
  uint32_t m_groundFramebuffer = 0;
  int32_t m_groundCacheWidth = 0;
  int32_t m_groundCacheHeight = 0;
};

}  // namespace ostrel
