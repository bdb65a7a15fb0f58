/*
 * Draws the isometric world. IsoEngine is a sprite with a fixed number of IsoObjectLayer children
 * that hold IsoObject sprites, and it converts screen coordinates to tiles that are 56 by 42
 * pixels on screen. An IsoObject keeps its tile position and places itself on screen from it. It
 * carries a sprite and an optional ground patch, drags itself in whole-tile steps from touches,
 * and owns objects attached to it in other layers. Each frame sortLayers reorders every layer but
 * the first by draw depth: objects are bucketed into tile rows and ordered by column within each
 * row. A multi-row object first pulls in what lies before it on its later rows, and a frame stamp
 * marks what has been placed.
 */
#include "client/world/iso_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/ostrel/arith32.h"

namespace ostrel {

namespace {

// Rows and columns of the sort are whole tiles; a position far off the map (or NaN) is held
// within this many tiles so the row buckets never grow by an unchecked amount.
constexpr int32_t kMaxSortTile = 1024;

// A saturating conversion followed by a clamp, so a tile of 5000 becomes 1024 and one of -5000
// becomes -1024.
int32_t sortTile(float v) {
  int32_t t = FloatToInt32Saturated(static_cast<double>(v));
  return std::clamp(t, -kMaxSortTile, kMaxSortTile);
}

int32_t columnOf(const IsoObject* o) { return sortTile(o->getTileX() + o->getSortOffsetX()); }
int32_t rowOf(const IsoObject* o) { return sortTile(o->getTileY() + o->getSortOffsetY()); }

// (x + offset x, y + offset y) of a is before that of b.
bool keyLess(const IsoObject* a, const IsoObject* b) {
  // Floats are compared exactly: an equal x falls through to y, and a NaN x gives false, since NaN
  // is unequal to everything.
  float ax = a->getTileX() + a->getSortOffsetX();
  float bx = b->getTileX() + b->getSortOffsetX();
  if (ax < bx) return true;
  if (ax != bx) return false;
  return a->getTileY() + a->getSortOffsetY() < b->getTileY() + b->getSortOffsetY();
}

}  // namespace

// ---- IsoRowBucket ----

void IsoRowBucket::reserve(int32_t n) {
  // Never shrinks; the contents are copied into a fresh array of exactly n.
  if (n <= m_capacity) return;
  auto grown = std::make_unique<IsoObject*[]>(static_cast<size_t>(n));
  if (m_count > 0) std::copy_n(m_items.get(), m_count, grown.get());
  m_items = std::move(grown);
  m_capacity = n;
}

void IsoRowBucket::insertAt(IsoObject* object, int32_t index) {
  // A full bucket doubles its capacity before the items from index on are shifted up by one.
  if (m_count == m_capacity) reserve(m_capacity * 2);
  IsoObject** items = m_items.get();
  // memmove is used because source and destination overlap; index must lie within 0..m_count.
  std::memmove(items + index + 1, items + index,
               static_cast<size_t>(m_count - index) * sizeof(IsoObject*));
  items[index] = object;
  ++m_count;
}

// ---- IsoObject ----

IsoObject::IsoObject(IsoObjectListener* listener) : Sprite(1), m_listener(listener) {
  setOwnInteractive(true);
}

IsoObject::~IsoObject() {
  // The world input forgets a selection or a finger's object that goes away.
  if (m_watcher != nullptr) m_watcher->isoObjectDeleted(this);
  // The sprite leaves the display list before its owning pointer frees it, so this object never
  // holds a deleted child.
  if (m_sprite != nullptr && m_sprite->getParent() == this) removeChild(m_sprite.get());
  // The ground patch is also in the attached list, and detaching it first keeps the loop below
  // from deleting what the unique_ptr owns.
  if (m_groundObject != nullptr) {
    detachObject(m_groundObject.get());
    m_groundObject.reset();
  }
  m_sprite.reset();
  // Attached objects belong to this object; each one removes itself from its layer. One at a
  // time, re-reading the list: deleting one may detach (and delete) another, such as an
  // overlay's range marker, which must then not be deleted a second time.
  while (!m_attached.empty()) {
    IsoObject* o = m_attached.back();
    m_attached.pop_back();
    delete o;
  }
}

bool IsoObject::render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
                       uint32_t renderFlags, float dt) {
  // An object that ignores parent scale draws with the parent's a and d set to 1, keeping the
  // other matrix terms. attachObject sets this for every attached object unless keepParentScale is
  // given.
  if (!m_ignoreParentScale) return Sprite::render(parentMatrix, parentColor, renderFlags, dt);
  Matrix2x3 m = parentMatrix;
  m.a = 1.0f;
  m.d = 1.0f;
  return Sprite::render(m, parentColor, renderFlags, dt);
}

void IsoObject::setPosition(float x, float y, float z, bool force) {
  // Attached objects follow first, even when this object's own position has not changed.
  for (IsoObject* o : m_attached) o->setPosition(x, y, z, force);
  bool moveX = true;
  // When only z changed, screen x is left alone, since it depends on x and y only.
  if (x == m_x && y == m_y) {
    if (z == m_z) return;
    moveX = false;
  }
  // While dragging, the screen place is left to the drag unless force is set, but the stored tile
  // position always updates.
  if (!m_dragging || force) {
    // Example: tile (3,1,0) lands at screen x (3-1)*28 = 56 and y (3+1)*21 = 84; each unit of z
    // lifts it by 42.
    if (moveX) setX((x - y) * 28.0f);
    setY((x + y) * 21.0f - z * 42.0f);
  }
  m_x = x;
  m_y = y;
  m_z = z;
}

void IsoObject::setDraggable(bool draggable) {
  m_draggable = draggable;
  if (!draggable) {
    m_dragTouchId = -1;
    m_dragging = false;
  }
}

IsoEngine* IsoObject::getEngine() const {
  // The engine is found through the parent layer; an object that is not in a layer has none.
  const auto* layer = dynamic_cast<const IsoObjectLayer*>(getParent());
  return layer != nullptr ? layer->getEngine() : nullptr;
}

void IsoObject::attachObject(IsoObject* child, int32_t layerIndex, bool keepParentScale) {
  // Into the layer of this object's own engine.
  IsoEngine* engine = getEngine();
  // Without an engine, or with a layer index out of range, the child is still positioned and owned
  // but added to no layer.
  if (engine != nullptr && layerIndex >= 0 && layerIndex < IsoEngine::kLayerCount)
    engine->getLayer(layerIndex)->addChild(child);
  child->setPosition(m_x, m_y, m_z);
  child->m_ignoreParentScale = !keepParentScale;
  m_attached.push_back(child);
}

void IsoObject::detachObject(IsoObject* child) {
  // Removes the child from whatever display parent it has and stops owning it; the child itself is
  // not deleted here.
  if (child->getParent() != nullptr) child->getParent()->removeChild(child);
  auto it = std::find(m_attached.begin(), m_attached.end(), child);
  if (it != m_attached.end()) m_attached.erase(it);
}

void IsoObject::setSelected(bool selected) {
  m_selected = selected;
  if (m_listener != nullptr) m_listener->isoSelected(selected);
}

void IsoObject::setSprite(DisplayObject* sprite) {
  int32_t insertIndex = 0;
  if (m_sprite != nullptr) {
    // A sprite that is not (or no longer) a child goes back in front of the others.
    insertIndex = std::max(0, getChildIndex(m_sprite.get()));
    if (m_sprite->getParent() == this) removeChild(m_sprite.get());
    m_sprite.reset();
  }
  m_sprite.reset(sprite);
  if (sprite == nullptr) return;
  sprite->setInteractive(true);
  // The index is clamped to the child count, which may have dropped when the old sprite was
  // removed.
  addChildAt(sprite, std::min(insertIndex, getChildCount()));
  updateBounds();
}

void IsoObject::setGroundObject(DisplayObject* patch) {
  if (m_groundObject != nullptr) {
    detachObject(m_groundObject.get());
    m_groundObject.reset();
  }
  if (patch != nullptr) {
    // The patch gets its own non-interactive IsoObject with no listener, attached in layer 0 and
    // keeping the parent scale.
    m_groundObject = std::make_unique<IsoObject>(nullptr);
    m_groundObject->setOwnInteractive(false);
    m_groundObject->setSprite(patch);
    attachObject(m_groundObject.get(), 0, true);
  }
  // The bounds are measured again so they take in the new patch or let go of the old one.
  if (m_sprite != nullptr) updateBounds();
}

void IsoObject::setGroundHidden(bool hidden) {
  if (m_groundObject != nullptr) m_groundObject->setVisible(!hidden);
}

void IsoObject::updateBounds() {
  if (m_sprite == nullptr) return;
  m_sprite->getBounds(this, &m_bounds);
  // m_boundsTop keeps the sprite's unpadded top; only m_bounds is padded and widened below.
  m_boundsTop = m_bounds.top;
  float w = m_bounds.right - m_bounds.left;
  // Each side is padded to at least 120: a sprite spanning -20..20 grows to -60..60.
  if (w < 120.0f) {
    m_bounds.left -= (120.0f - w) / 2.0f;
    m_bounds.right += (120.0f - w) / 2.0f;
  }
  float h = m_bounds.bottom - m_bounds.top;
  if (h < 120.0f) {
    m_bounds.top -= (120.0f - h) / 2.0f;
    m_bounds.bottom += (120.0f - h) / 2.0f;
  }
  // The box is then widened to cover the ground patch's bounds too.
  if (m_groundObject != nullptr && m_groundObject->m_sprite != nullptr) {
    Rect g;
    m_groundObject->m_sprite->getBounds(m_groundObject.get(), &g);
    m_bounds.left = std::min(m_bounds.left, g.left);
    m_bounds.top = std::min(m_bounds.top, g.top);
    m_bounds.right = std::max(m_bounds.right, g.right);
    m_bounds.bottom = std::max(m_bounds.bottom, g.bottom);
  }
}

void IsoObject::beginDrag(int32_t touchId) {
  m_dragging = true;
  m_dragMoved = false;
  m_dragTouchId = touchId;
  m_dragStartX = m_x;
  m_dragStartY = m_y;
}

void IsoObject::startDrag(int32_t touchId) {
  if (m_draggable && !m_dragging) beginDrag(touchId);
}

bool IsoObject::touchBegan(const Touch& touch) {
  // A touch on an object that is not draggable, or is already dragging, is not taken.
  if (!m_draggable || m_dragging) return false;
  beginDrag(touch.id);
  return true;
}

bool IsoObject::touchMoved(const Touch& touch) {
  if (!m_dragging || touch.id != m_dragTouchId) return false;
  IsoEngine* engine = getEngine();
  if (engine == nullptr) return false;
  // Movement is counted in whole tiles from the touch's start point. A finger going from tile 4 to
  // tile 6 along x puts the object two tiles from where the drag began.
  int32_t sx = sortTile(engine->screenToTileX(touch.startX, touch.startY));
  int32_t sy = sortTile(engine->screenToTileY(touch.startX, touch.startY));
  int32_t cx = sortTile(engine->screenToTileX(touch.x, touch.y));
  int32_t cy = sortTile(engine->screenToTileY(touch.x, touch.y));
  float nx = m_dragStartX + static_cast<float>(cx - sx);
  float ny = m_dragStartY + static_cast<float>(cy - sy);
  // The listener hears isoDragMoved(true) once per drag, at the first change of position.
  if (!m_dragMoved && m_listener != nullptr && (nx != m_x || ny != m_y)) {
    m_listener->isoDragMoved(true);
    m_dragMoved = true;
  }
  setPosition(nx, ny, m_z, true);
  return true;
}

bool IsoObject::touchEnded(const Touch& touch) {
  if (!m_dragging || touch.id != m_dragTouchId) return false;
  if (m_listener != nullptr) m_listener->isoDragMoved(false);
  m_dragging = false;
  return true;
}

void IsoObject::releaseTouch(int32_t touchId) {
  // Within releaseAllTouches the flag set there blocks this, so the drag is kept.
  if (!m_releasingAllTouches && m_dragging && touchId == m_dragTouchId) {
    if (m_listener != nullptr) m_listener->isoDragMoved(false);
    m_dragging = false;
  }
}

void IsoObject::releaseAllTouches() {
  m_releasingAllTouches = true;
  Sprite::releaseAllTouches();
  m_releasingAllTouches = false;
}

// ---- IsoObjectLayer ----

void IsoObjectLayer::sortChildren(IsoEngine* engine) {
  // The stamp skips 0 when it wraps, so it never takes the value 0.
  if (++m_frameStamp == 0) m_frameStamp = 1;
  LogicArrayList<IsoObject*>& list = engine->getSortList();
  list.clear();
  const int32_t childCount = getChildCount();
  if (childCount == 0) return;
  int32_t minRow = INT32_MAX;
  int32_t maxRow = INT32_MIN;
  for (int32_t i = 0; i < childCount; ++i) {
    // Only iso objects are added to the layers.
    auto* o = static_cast<IsoObject*>(getChildAt(i));
    list.add(o);
    int32_t r = rowOf(o);
    minRow = std::min(minRow, r);
    // An object spans rows r to r + height - 1, so the range ends one past its last row.
    maxRow = std::max(maxRow, r + o->m_heightInTiles);
  }
  m_runningIndex = 0;
  m_orderChanged = false;
  m_rowCount = maxRow - minRow;
  // Example: rows from 2 with a height-2 object at row 5 give maxRow 7 and 5 buckets.
  m_rowBuckets = engine->ensureRowBuckets(m_rowCount);
  for (int32_t i = 0; i < m_rowCount; ++i) m_rowBuckets[i]->setCount(0);

  for (int32_t n = 0; n < list.size(); ++n) {
    IsoObject* o = list.get(n);
    int32_t r = rowOf(o);
    // Each object goes into every row it covers, last row first, by insertion sort on keyLess;
    // equal keys keep their insertion order.
    for (int32_t k = o->m_heightInTiles - 1; k >= 0; --k) {
      IsoRowBucket* bucket = m_rowBuckets[r + k - minRow];
      int32_t at = bucket->getCount();
      while (at > 0 && keyLess(o, bucket->get(at - 1))) --at;
      bucket->insertAt(o, at);
    }
  }

  for (int32_t i = 0; i < m_rowCount; ++i) {
    IsoRowBucket* bucket = m_rowBuckets[i];
    for (int32_t j = 0; j < bucket->getCount(); ++j) {
      IsoObject* o = bucket->get(j);
      // An object already placed from an earlier row, as part of a multi-row object, is skipped.
      if (o->m_sortStamp == m_frameStamp) continue;
      int32_t c = columnOf(o);
      // Before a multi-row object is placed, the unplaced objects with a lower column in each of
      // its later rows are placed, so it draws after them.
      for (int32_t k = 1; k < o->m_heightInTiles; ++k) placeObject(c, i + k);
      place(o);
    }
  }
}

void IsoObjectLayer::placeObject(int32_t columnLimit, int32_t row) {
  // Rows past the last bucket hold nothing.
  if (row >= m_rowCount) return;
  IsoRowBucket* bucket = m_rowBuckets[row];
  for (int32_t j = 0; j < bucket->getCount(); ++j) {
    IsoObject* p = bucket->get(j);
    int32_t c = columnOf(p);
    // Buckets are ordered by key, so the scan stops at the first object at or past the column
    // limit.
    if (c >= columnLimit) return;
    if (p->m_sortStamp == m_frameStamp) continue;
    for (int32_t k = 1; k < p->m_heightInTiles; ++k) placeObject(c, row + k);
    // The recursion may have placed p through a later row already.
    if (p->m_sortStamp != m_frameStamp) place(p);
  }
}

void IsoObjectLayer::place(IsoObject* o) {
  o->m_sortStamp = m_frameStamp;
  // Until an object's index differs from last frame, the order is left untouched; from the first
  // one that differs, every object after it is moved with setChildIndex.
  if (o->m_sortIndex != m_runningIndex) m_orderChanged = true;
  if (m_orderChanged) setChildIndex(o, m_runningIndex);
  o->m_sortIndex = m_runningIndex;
  ++m_runningIndex;
}

// ---- IsoEngine ----

IsoEngine::IsoEngine() : Sprite(kLayerCount) {
  for (int32_t i = 0; i < kLayerCount; ++i) {
    m_layers[i] = std::make_unique<IsoObjectLayer>(this);
    addChild(m_layers[i].get());
  }
  // Layer 5 is the only layer made interactive on its own.
  m_layers[5]->setOwnInteractive(true);
  setOwnInteractive(true);
  // 32 row buckets exist from the start; sortChildren grows them when a layer spans more rows.
  ensureRowBuckets(32);
}

IsoEngine::~IsoEngine() {
  for (std::unique_ptr<IsoObjectLayer>& layer : m_layers) layer.reset();
}

void IsoEngine::setPositionAndScale(float x, float y, float scale) {
  setXY(x, y);
  setScale(scale);
  m_scale = scale;
}

float IsoEngine::screenToTileX(float x, float y) const {
  // The inverse of setPosition's projection at z 0: screen (56,84) at scale 1 and origin 0 gives x
  // = 1 + 2 = 3 here and y = 2 - 1 = 1.
  float dx = (x - getX()) / m_scale;
  float dy = (y - getY()) / m_scale;
  return dx / 56.0f + dy / 42.0f;
}

float IsoEngine::screenToTileY(float x, float y) const {
  float dx = (x - getX()) / m_scale;
  float dy = (y - getY()) / m_scale;
  return dy / 42.0f - dx / 56.0f;
}

float IsoEngine::getScreenAngle(float dx, float dy, float dz) {
  float sx = (dx - dy) * 28.0f;
  float sy = (dx + dy) * 21.0f + dz * -42.0f;
  // A projected vector shorter than 0.1 screen pixels gives 0 rather than an atan2 of near-zero
  // values.
  if (sx * sx + sy * sy < 0.01f) return 0.0f;
  // The angle is in degrees, taken from the projected screen vector.
  return static_cast<float>(std::atan2(static_cast<double>(sy), static_cast<double>(sx)) *
                            180.0 / 3.1415929794311523);
}

void IsoEngine::sortLayers() {
  // Layer 0 is never sorted; attachObject puts ground patches there.
  for (int32_t i = 1; i < kLayerCount; ++i) m_layers[i]->sortChildren(this);
}

IsoRowBucket** IsoEngine::ensureRowBuckets(int32_t count) {
  if (count > static_cast<int32_t>(m_bucketPointers.size())) {
    // Buckets are never freed or shrunk; the returned pointer array stays valid only until the
    // next growth.
    while (static_cast<int32_t>(m_buckets.size()) < count) {
      m_buckets.push_back(std::make_unique<IsoRowBucket>());
      m_bucketPointers.push_back(m_buckets.back().get());
    }
  }
  return m_bucketPointers.data();
}

}  // namespace ostrel
