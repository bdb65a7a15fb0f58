// Stage: the single root of the display list and its renderer.
//
// Once per frame the game calls beginFrame, render and endFrame. The render traversal walks
// the tree from the root sprite; every leaf that draws hands its textured quads to the Stage,
// which sorts them into buckets keyed by texture and render flags, moving a quad into an
// earlier bucket of the same key as long as no quad of a newer bucket overlaps it (painting
// order is kept), and draws each bucket with one glDrawElements from one stream vertex buffer
// and one static quad index buffer. Programs, textures, blend functions and the scissor box
// are set only when they change. A clip rectangle culls quads on the CPU and drives the GL
// scissor test.
//
// The same quad entry point serves hit testing of a point and bounds measurement. The Stage
// is also the touch listener that carries each touch, in stage units, through a pool of
// TouchContainers. Everything runs on the game's frame thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/flash/color_transform.h"
#include "common/ostrel/flash/matrix2x3.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/shader.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/touch.h"

namespace ostrel {

class Texture;
class TouchContainer;

// The root of the display list: on the stage whenever a Stage exists.
class StageSprite : public Sprite {
 public:
  explicit StageSprite(int32_t capacity) : Sprite(capacity) {}
  bool isOnStage() const override;
};

// One vertex of the stream buffer (20 bytes): position in pixels, colour multipliers, colour
// adds, texture coordinates in 1/65535.
struct StageVertex {
  float x;
  float y;
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t alpha;
  uint8_t addRed;
  uint8_t addGreen;
  uint8_t addBlue;
  uint8_t addFourth;
  uint16_t u;
  uint16_t v;
};
static_assert(sizeof(StageVertex) == 20);

// One batch of quads with the same texture and render flags.
struct RenderBucket {
  bool closed = false;    // takes no more quads and is passed over by the search
  int32_t quadCount = 0;  // quads added
  Texture* texture = nullptr;
  uint32_t renderMode = 0;  // the render flags the quads were submitted with
  int32_t rectCount = 0;    // bounding boxes recorded
  int32_t index = 0;        // position in the Stage's bucket pool
  int32_t firstRect = 0;    // the frame's box count when the bucket was made
  int32_t vertexCount = 0;  // vertices added
  int32_t vertexStart = 0;  // where its vertices start in the frame's vertex array
};

class Stage : public IInputListener {
 public:
  // A bucket takes at most this many quads (the 65536 indices of the index buffer).
  static constexpr int32_t kMaxQuadsPerBucket = 10922;
  static constexpr int32_t kMaxRectsPerBucket = 16384;
  // The blend mode (render flags 0xE0) that draws without blending.
  static constexpr uint32_t kNoBlend = 0x80;
  // The smallest part of a translucent texture's quad over its opaque texels that is drawn
  // without blending on its own (smaller ones stay in the quad: a draw more costs more).
  static constexpr float kMinUnblendedPixels = 2048.0f;

  // The Stage of the current engine context: made when it has none, answered (null when
  // none; owned by the context, valid until destroyInstance or the end of the context), and
  // destroyed.
  static void createInstance();
  static Stage* getInstance();
  static void destroyInstance();

  ~Stage() override;

  // --- Frame ------------------------------------------------------------------------------
  // Sets the GL state for a frame over the viewport (pixels) and the full-screen clip.
  void beginFrame(int32_t x, int32_t y, int32_t width, int32_t height);
  // Renders the tree from the root and draws every bucket.
  void render(float dt, bool clearFirst);
  void endFrame();

  // --- Quads ------------------------------------------------------------------------------
  // The bucket that takes a quad whose pixel box is given, or null. *drawn tells the drawer
  // whether it drew (in a hit test: whether the hit point is inside the box and the clip).
  RenderBucket* getBucket(float minX, float minY, float maxX, float maxY, Texture* texture,
                          uint32_t flags, bool* drawn);
  void beginQuad(RenderBucket* bucket);
  void addVertex(float x, float y, uint16_t u, uint16_t v, uint8_t alpha, uint8_t red,
                 uint8_t green, uint8_t blue, uint8_t addRed, uint8_t addGreen, uint8_t addBlue,
                 uint8_t addFourth);
  // One quad of a leaf: corners xy (4 points, local), texture coordinates uv (4 pairs) in
  // corner order 0, 1, 2, 3 (triangles 0-1-2 and 2-3-0), mapped through the leaf's world
  // matrix and coloured with its world colour transform. Answers drawn as getBucket.
  bool drawQuad(const Matrix2x3& world, const ColorTransform& color, const float xy[8],
                const uint16_t uv[8], Texture* texture, uint32_t flags);
  // A texture coordinate in 0..1 as the vertex's 16-bit value (u * 65535, saturating).
  static uint16_t texCoordToUnit16(float coordinate);

  // In a hit test: whether the hit point is in the box (edges included); in every mode then
  // whether the hit point is inside the clip (stage units).
  bool isPointInBoxAndClip(float minX, float minY, float maxX, float maxY) const;

  // --- Clip -------------------------------------------------------------------------------
  // In stage units, intersected with the current clip.
  void setClipRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // In pixels, clamped to the screen.
  void setClipRectPixels(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  int32_t getClipX0() const { return m_clipX0; }
  int32_t getClipY0() const { return m_clipY0; }
  int32_t getClipX1() const { return m_clipX1; }
  int32_t getClipY1() const { return m_clipY1; }

  bool isMeasuringBounds() const { return m_boundsRect != nullptr; }
  bool isHitTesting() const { return m_hitTesting; }
  // Called when a texture is destroyed, so that a new one at the same address is bound afresh.
  void forgetTexture(const Texture* texture);
  float getScale() const { return m_scale; }
  void setScale(float scale) { m_scale = scale; }
  uint32_t getClearColor() const { return m_clearColor; }
  void setClearColor(uint32_t argb) { m_clearColor = argb; }
  uint32_t getFrameStamp() const { return m_frameStamp; }

  // --- Root and size ----------------------------------------------------------------------
  StageSprite* getRoot() const { return m_root.get(); }
  void addChild(DisplayObject* child) { m_root->addChild(child); }
  // The last frame's size in stage units, truncated.
  int32_t getWidth() const;
  int32_t getHeight() const;

  // --- Touches ----------------------------------------------------------------------------
  bool touchBegan(const Touch& touch) override;
  bool touchMoved(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;
  void touchCancelled(int32_t touchId) override;
  int32_t getActiveTouchContainerCount() const { return m_activeTouchContainers; }
  const std::vector<std::unique_ptr<TouchContainer>>& getTouchContainers() const {
    return m_touchContainers;
  }

  // The objects under the point (stage units), from the root down.
  const std::vector<DisplayObject*>& hitTestAt(float x, float y);
  // Every active container of the touch takes it away from what lies inside obj.
  void releaseTouchBelow(int32_t touchId, DisplayObject* obj);
  // Every active container forgets the removed child.
  void childRemoved(Sprite* parent, DisplayObject* child);
  // The hit path that Sprite::hitTest appends to.
  std::vector<DisplayObject*>& hitPathForUpdate() { return m_hitPath; }

  // --- Coordinates ------------------------------------------------------------------------
  void getBounds(DisplayObject* obj, DisplayObject* target, Rect* out);
  void localToGlobal(DisplayObject* obj, float x, float y, float* outX, float* outY);

  // --- Counters of the last flushes (tests and benchmarks) --------------------------------
  int32_t getBucketCount() const { return m_bucketCount; }

 private:
  struct VertexRecord {
    StageVertex vertex;
    RenderBucket* bucket;
  };
  struct RectNode {
    float left, top, right, bottom;
    int32_t bucket;  // index of the bucket whose quad it bounds
  };
  struct CellEntry {
    int32_t rect;
    int32_t next;
  };
  static constexpr int32_t kGridSize = 32;         // cells per axis of the overlap grid
  static constexpr int32_t kMaxCellsPerRect = 16;  // larger boxes go to one shared list

  Stage();

  void renderBuckets();
  // One quad in pixels into its bucket; answers drawn as getBucket.
  bool addQuad(const float px[4], const float py[4], const uint16_t uv[8],
               const ColorTransform& color, Texture* texture, uint32_t flags);
  // A large enough part of the quad over its texture's opaque rectangle as a quad of its own
  // drawn without blending, the rest of the quad around it as up to four quads as before; false
  // (nothing added) when the quad is not a rectangle along the texture's axes or that part is
  // too small to be worth a draw of its own.
  bool drawSplitAroundOpaque(const float px[4], const float py[4], const uint16_t uv[8],
                             const ColorTransform& color, Texture* texture, uint32_t flags,
                             bool* drawn);
  // Points the vertex attributes at the vertex of that index in the vertex buffer.
  void setVertexOffset(int32_t vertex);
  void resetBatches();
  RenderBucket* newBucket(Texture* texture, uint32_t flags);
  void closeBucket(RenderBucket* bucket);
  void closeSupersededBuckets();
  bool overlapsNewerThan(int32_t bucketIndex, float minX, float minY, float maxX, float maxY) const;
  void recordRect(RenderBucket* bucket, float minX, float minY, float maxX, float maxY);
  void cellRange(float minX, float minY, float maxX, float maxY, int32_t* cx0, int32_t* cy0,
                 int32_t* cx1, int32_t* cy1) const;
  Shader* selectProgram(uint32_t flags);
  void setBlendMode(uint32_t mode);
  void applyRenderMode(uint32_t flags);
  void deactivateTouchContainer(size_t index);
  TouchContainer* activeContainerFor(int32_t touchId, size_t* index) const;
  Touch toStageUnits(const Touch& touch) const;

  std::vector<DisplayObject*> m_hitPath;
  uint32_t m_frameStamp = 0;
  int32_t m_screenX0 = 0, m_screenY0 = 0, m_screenX1 = 0, m_screenY1 = 0;
  int32_t m_clipX0 = 0, m_clipY0 = 0, m_clipX1 = 0, m_clipY1 = 0;
  float m_clipLeft = 0, m_clipTop = 0, m_clipBottom = 0, m_clipRight = 0;
  bool m_scissorOn = false;
  int32_t m_scissorBox[4] = {0, 0, -1, -1};
  uint32_t m_clearColor = 0xFF808080u;
  Rect* m_boundsRect = nullptr;
  bool m_hitTesting = false;
  float m_hitX = 0, m_hitY = 0;
  const Texture* m_currentTexture = nullptr;
  uint32_t m_vertexBuffer = 0;
  uint32_t m_indexBuffer = 0;
  bool m_indicesUploaded = false;
  // The viewport whose projection the programs hold; none before the first frame.
  int32_t m_projectionViewport[4] = {0, 0, -1, -1};
  Shader m_colorTransformProgram;
  Shader m_plainProgram;
  Shader m_colorMultiplyProgram;
  Shader m_alphaMultiplyProgram;
  Shader m_greyscaleProgram;
  Shader m_twoChannelProgram;
  Shader* m_currentProgram = nullptr;
  std::unique_ptr<StageSprite> m_root;
  int32_t m_bucketCount = 0;
  std::vector<std::unique_ptr<RenderBucket>> m_buckets;
  std::vector<std::unique_ptr<TouchContainer>> m_touchContainers;
  int32_t m_activeTouchContainers = 0;
  float m_scale = 1.0f;
  int32_t m_currentBlendMode = -1;
  bool m_blendOn = false;
  std::vector<Rect*> m_boundsStack;
  std::unique_ptr<VertexRecord[]> m_records;
  int32_t m_recordCapacity = 0;
  int32_t m_recordCount = 0;
  std::unique_ptr<StageVertex[]> m_vertices;
  int32_t m_vertexCapacity = 0;
  RenderBucket* m_currentBucket = nullptr;
  std::vector<RectNode> m_rects;  // the frame's quad boxes; capacity only grows
  int32_t m_rectCount = 0;
  // Overlap grid over the screen: per cell a list of the boxes that touch it, newest first;
  // boxes that touch more than kMaxCellsPerRect cells are kept in m_bigRects instead.
  int32_t m_cellHeads[kGridSize * kGridSize];
  std::vector<CellEntry> m_cellEntries;
  int32_t m_cellEntryCount = 0;
  std::vector<int32_t> m_bigRects;
  float m_cellScaleX = 0, m_cellScaleY = 0;
};

}  // namespace ostrel
