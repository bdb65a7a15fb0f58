// The isometric engine of the client world: one display-list sprite (IsoEngine) holding six layer
// sprites (IsoObjectLayer), each holding the IsoObjects of the world placed at tile positions.
// Tile (x, y) at height z sits at engine pixels ((x - y) * 28, (x + y) * 21 - z * 42). Every
// frame the layers 1 to 5 are depth-sorted into painter's order through shared row buckets; a
// sort moves children only from the first one whose place changed and allocates nothing once
// the buckets and the sort list have grown to the scene.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/logic_array_list.h"

namespace ostrel {

class IsoEngine;
class IsoObject;

// What an iso object tells the world object that owns it (the client game object).
class IsoObjectListener {
 public:
  virtual ~IsoObjectListener() = default;
  virtual void isoSelected(bool selected) = 0;
  // true when a drag first changes the tile position, false when the drag ends.
  virtual void isoDragMoved(bool started) = 0;
};

// Told when an iso object it watches is deleted: the world input watches the objects it keeps
// (its selection and the objects under its fingers), so it never keeps a deleted one.
class IsoObjectWatcher {
 public:
  virtual ~IsoObjectWatcher() = default;
  virtual void isoObjectDeleted(IsoObject* object) = 0;
};

// One row of the depth sort: the objects filed in that row, ordered by their sort keys.
class IsoRowBucket {
 public:
  IsoRowBucket() { reserve(20); }
  void reserve(int32_t n);
  void insertAt(IsoObject* object, int32_t index);
  IsoObject* get(int32_t index) const { return m_items[static_cast<size_t>(index)]; }
  int32_t getCount() const { return m_count; }
  void setCount(int32_t n) { m_count = n; }

 private:
  int32_t m_capacity = 0;
  int32_t m_count = 0;
  std::unique_ptr<IsoObject*[]> m_items;
};

class IsoObject : public Sprite {
 public:
  explicit IsoObject(IsoObjectListener* listener);
  ~IsoObject() override;

  bool touchBegan(const Touch& touch) override;
  bool touchMoved(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;
  void releaseTouch(int32_t touchId) override;
  void releaseAllTouches() override;
  bool render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
              uint32_t renderFlags, float dt) override;

  void setPosition(float x, float y) { setPosition(x, y, 0.0f, false); }
  void setPosition(float x, float y, float z) { setPosition(x, y, z, false); }
  virtual void setPosition(float x, float y, float z, bool force);
  virtual void setDraggable(bool draggable);
  virtual bool isDragging() const { return m_dragging; }
  // Adds child to layer layerIndex of the engine at this object's position; it follows this
  // object from then on.
  virtual void attachObject(IsoObject* child, int32_t layerIndex, bool keepParentScale);
  virtual void detachObject(IsoObject* child);
  virtual void setSelected(bool selected);

  // Takes ownership; null removes (and deletes) the current one.
  void setSprite(DisplayObject* sprite);
  void setGroundObject(DisplayObject* patch);
  void setGroundHidden(bool hidden);
  DisplayObject* getSprite() const { return m_sprite.get(); }
  IsoObject* getGroundObject() const { return m_groundObject.get(); }
  IsoObjectListener* getListener() const { return m_listener; }
  void setWatcher(IsoObjectWatcher* watcher) { m_watcher = watcher; }
  IsoObjectWatcher* getWatcher() const { return m_watcher; }
  // The engine whose layer holds this object (through its parent), or null while in none.
  IsoEngine* getEngine() const;
  void getBounds(Rect* out) const { *out = m_bounds; }
  void setBounds(const Rect& bounds) {
    m_bounds = bounds;
    m_boundsTop = bounds.top;
  }
  float getBoundsTop() const { return m_boundsTop; }
  void updateBounds();
  void startDrag(int32_t touchId);
  void resetSortState() {
    m_sortStamp = 0;
    m_sortIndex = -1;
  }

  float getTileX() const { return m_x; }
  float getTileY() const { return m_y; }
  float getTileZ() const { return m_z; }
  int32_t getWidthInTiles() const { return m_widthInTiles; }
  int32_t getHeightInTiles() const { return m_heightInTiles; }
  void setSizeInTiles(int32_t width, int32_t height) {
    m_widthInTiles = static_cast<int16_t>(width < 1 ? 1 : width);
    m_heightInTiles = static_cast<int16_t>(height < 1 ? 1 : height);
  }
  void setSortOffset(float x, float y) {
    m_sortOffsetX = x;
    m_sortOffsetY = y;
  }
  float getSortOffsetX() const { return m_sortOffsetX; }
  float getSortOffsetY() const { return m_sortOffsetY; }
  bool isSelected() const { return m_selected; }
  bool isDraggable() const { return m_draggable; }
  bool getIgnoreParentScale() const { return m_ignoreParentScale; }
  void setIgnoreParentScale(bool ignore) { m_ignoreParentScale = ignore; }
  const std::vector<IsoObject*>& getAttachedObjects() const { return m_attached; }

 private:
  friend class IsoObjectLayer;

  void beginDrag(int32_t touchId);

  int32_t m_sortStamp = 0;
  int32_t m_sortIndex = -1;
  int16_t m_widthInTiles = 1;
  int16_t m_heightInTiles = 1;
  float m_x = -1.0f;
  float m_y = -1.0f;
  float m_z = -1.0f;
  float m_sortOffsetX = 0.0f;
  float m_sortOffsetY = 0.0f;
  std::unique_ptr<IsoObject> m_groundObject;  // also attached (detached before it is deleted)
  bool m_selected = false;
  IsoObjectListener* m_listener;
  IsoObjectWatcher* m_watcher = nullptr;
  std::unique_ptr<DisplayObject> m_sprite;  // also a child (while it is one)
  Rect m_bounds;
  bool m_draggable = false;
  bool m_dragging = false;
  float m_dragStartX = 0.0f;
  float m_dragStartY = 0.0f;
  int32_t m_dragTouchId = -1;
  bool m_releasingAllTouches = false;
  bool m_dragMoved = false;
  bool m_ignoreParentScale = false;
  float m_boundsTop = 0.0f;
  // Owned from attachObject until detachObject hands one back: ~IsoObject deletes those still
  // listed. An attacher that keeps its own owner (the overlay, a range marker, the ground
  // object) detaches it before it deletes it.
  std::vector<IsoObject*> m_attached;
};

class IsoObjectLayer : public Sprite {
 public:
  explicit IsoObjectLayer(IsoEngine* engine) : Sprite(100), m_engine(engine) {}

  IsoEngine* getEngine() const { return m_engine; }
  void sortChildren(IsoEngine* engine);
  void placeObject(int32_t columnLimit, int32_t row);
  int32_t getFrameStamp() const { return m_frameStamp; }

 private:
  void place(IsoObject* object);

  IsoEngine* m_engine;
  int32_t m_runningIndex = 0;
  bool m_orderChanged = false;
  int32_t m_frameStamp = 0;
  IsoRowBucket** m_rowBuckets = nullptr;  // borrowed: the engine's bucket table of this frame
  int32_t m_rowCount = 0;
};

class IsoEngine : public Sprite {
 public:
  static constexpr int32_t kLayerCount = 6;

  // The engine of one world, owned by the world's services (WorldServices::createIsoEngine).
  IsoEngine();
  ~IsoEngine() override;
  IsoEngine(const IsoEngine&) = delete;
  IsoEngine& operator=(const IsoEngine&) = delete;

  IsoObjectLayer* getLayer(int32_t index) const { return m_layers[index].get(); }
  static int32_t getTileWidth() { return 56; }
  static int32_t getTileHeight() { return 42; }
  void setPositionAndScale(float x, float y, float scale);
  float getScale() const { return m_scale; }
  float screenToTileX(float x, float y) const;
  float screenToTileY(float x, float y) const;
  static float getScreenAngle(float dx, float dy, float dz);
  void sortLayers();
  IsoRowBucket** ensureRowBuckets(int32_t count);
  LogicArrayList<IsoObject*>& getSortList() { return m_sortList; }

 private:
  std::vector<std::unique_ptr<IsoRowBucket>> m_buckets;
  std::vector<IsoRowBucket*> m_bucketPointers;
  std::unique_ptr<IsoObjectLayer> m_layers[kLayerCount];  // also the engine's children
  LogicArrayList<IsoObject*> m_sortList{100};
  float m_scale = 1.0f;
};

}  // namespace ostrel
