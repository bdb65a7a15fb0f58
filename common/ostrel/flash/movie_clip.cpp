/*
 * Loads a movie clip record into a timeline that instances share, makes instances by cloning, and
 * plays a clip by rearranging its display children. load checks every count and placement index
 * against the record and the file's tables, so gotoFrame can index without checks. clone shares
 * the timeline and clones each timeline child once. render advances time and calls gotoFrame,
 * which places the frame's children in order and detaches the rest. m_timelineChildren holds one
 * owned slot per timeline child, and removeChildAt clears a slot when game code detaches its
 * child.
 */
#include "common/ostrel/flash/movie_clip.h"

#include <algorithm>
#include <cstring>

#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/text_field.h"

namespace ostrel {

namespace {

// Sub-tag types within a clip record; any other type is skipped by its length.
constexpr uint8_t kEndTag = 0;
constexpr uint8_t kFrameTag = 5;
// The smallest frame sub-tag: tag header, element count and an absent label.
constexpr int64_t kMinFrameBytes = 5 + 2 + 1;

}  // namespace

MovieClip::MovieClip() : Sprite(-1) {}

MovieClip::~MovieClip() {
  // Each deleted child detaches itself through removeChildAt; its entry is cleared first so
  // that detaching finds nothing to clear.
  if (m_timelineChildren != nullptr) {
    // A null slot belongs to a detached or never-made child, and deleting it does nothing.
    for (int32_t i = m_timelineChildCount - 1; i >= 0; --i) {
      DisplayObject* child = m_timelineChildren[static_cast<size_t>(i)];
      m_timelineChildren[static_cast<size_t>(i)] = nullptr;
      delete child;
    }
    m_timelineChildren.reset();
  }
}

bool MovieClip::load(HalvaneSWF& swf) {
  m_swf = &swf;
  m_id = static_cast<int16_t>(swf.readShort());
  const int32_t frameRate = swf.readByte();
  const int32_t frameCount = swf.readUnsignedShort();
  const int32_t childCount = swf.readUnsignedShort();
  if (swf.hasFailed()) return false;
  const String& file = swf.getFileName();
  // Each frame needs at least kMinFrameBytes, so 100 frames are refused unless 800 bytes of the
  // record remain; this bounds the frames vector before it is sized.
  if (frameCount < 1 || frameCount > 32767 ||
      static_cast<int64_t>(frameCount) * kMinFrameBytes > swf.getRecordBytesLeft()) {
    return swf.reject(String::format("Bad frame count %d of MovieClip %d in ", frameCount, m_id) +
                      file);
  }
  // Each child needs at least a two-byte id and a one-byte absent name.
  if (childCount > 32767 || static_cast<int64_t>(childCount) * 3 > swf.getRecordBytesLeft()) {
    return swf.reject(String::format("Bad child count %d of MovieClip %d in ", childCount, m_id) +
                      file);
  }
  m_frameDuration = 1.0f / static_cast<float>(frameRate);  // rate 0: never advances
  m_frameCount = static_cast<int16_t>(frameCount);
  m_timelineChildCount = static_cast<int16_t>(childCount);

  auto timeline = std::make_unique<MovieClipTimeline>();
  timeline->childIds.resize(static_cast<size_t>(childCount));
  for (int16_t& id : timeline->childIds) id = static_cast<int16_t>(swf.readShort());
  timeline->childNames.resize(static_cast<size_t>(childCount));
  for (auto& name : timeline->childNames) name = swf.readString();
  timeline->frames.resize(static_cast<size_t>(frameCount));

  // Placements are checked against the sizes of the file's matrix and colour transform tables.
  const int32_t matrixCount = swf.getHeaderMatrixCount();
  const int32_t colorTransformCount = swf.getHeaderColorTransformCount();
  int32_t framesRead = 0;
  int32_t mostPlacements = 0;
  for (;;) {
    // Frame and end sub-tags are read by their content, whatever length they claim: only the
    // clip record's own length is checked (by the file's loop). The length of any other sub-tag
    // is what is skipped, so it is checked.
    const uint8_t type = swf.readByte();
    const int32_t length = swf.readInt();
    if (swf.hasFailed()) return false;
    if (type == kEndTag) {
      // nothing
    } else if (type == kFrameTag) {
      // A frame past frameCount is refused. An end tag before frameCount frames leaves the
      // remaining frames with no placements, and going to one of them detaches every child.
      if (framesRead >= frameCount) {
        return swf.reject(String::format("Too many frames in MovieClip %d of ", m_id) + file);
      }
      MovieClipFrame& frame = timeline->frames[static_cast<size_t>(framesRead)];
      const int32_t elementCount = swf.readShort();
      // Each placement is three int16 values, six bytes.
      if (elementCount < 0 || static_cast<int64_t>(elementCount) * 6 > swf.getRecordBytesLeft()) {
        return swf.reject(
            String::format("Bad placement count %d in MovieClip %d of ", elementCount, m_id) +
            file);
      }
      frame.m_label = swf.readString();
      frame.m_placements.resize(static_cast<size_t>(elementCount) * 3);
      if (elementCount > 0) {
        swf.readBytes(frame.m_placements.data(), static_cast<size_t>(elementCount) * 6);
      }
      if (swf.hasFailed()) return false;
      for (int32_t e = 0; e < elementCount; ++e) {
        int16_t* p = &frame.m_placements[static_cast<size_t>(e) * 3];
        // The bytes are little-endian; the host is too, but make it explicit.
        for (int32_t k = 0; k < 3; ++k) {
          const auto* b = reinterpret_cast<const uint8_t*>(&p[k]);
          // Bytes 0x34, 0x12 become 0x1234 whatever the host order.
          p[k] = static_cast<int16_t>(b[0] | (b[1] << 8));
        }
        // These range checks are what let gotoFrame index children, matrices and colour transforms
        // unchecked.
        if (p[0] < 0 || p[0] >= childCount) {
          return swf.reject(String::format("Bad child index %d in MovieClip %d of ", p[0], m_id) +
                            file);
        }
        if (p[1] < -1 || p[1] >= matrixCount) {
          return swf.reject(String::format("Bad matrix index %d in MovieClip %d of ", p[1], m_id) +
                            file);
        }
        if (p[2] < -1 || p[2] >= colorTransformCount) {
          return swf.reject(
              String::format("Bad colour transform index %d in MovieClip %d of ", p[2], m_id) +
              file);
        }
      }
      mostPlacements = std::max(mostPlacements, elementCount);
      ++framesRead;
    } else {
      if (length < 0 || length > swf.getRecordBytesLeft()) {
        return swf.reject(
            String::format("Bad sub-tag length %d in MovieClip %d of ", length, m_id) + file);
      }
      swf.skipBytes(length);
    }
    if (swf.hasFailed()) return false;
    if (type == kEndTag) break;
  }
  // Only a fully read record becomes the timeline; on rejection the partial one is freed with its
  // unique_ptr.
  m_ownedTimeline = std::move(timeline);
  m_timeline = m_ownedTimeline.get();
  // Room for the busiest frame, so frame changes never grow the child array.
  reserveChildren(mostPlacements);
  return true;
}

// Instances keep their own pointer to this timeline and read its frames in gotoFrame, so it must
// outlive them.
void MovieClip::releaseTemplateData() {
  m_ownedTimeline.reset();
  m_timeline = nullptr;
}

// Made on the first clone: one instance per timeline child, made from the file's templates by
// child id; these are what every instance clones.
void MovieClip::makeTemplateChildren() {
  m_timelineChildren =
      std::make_unique<DisplayObject*[]>(static_cast<size_t>(m_timelineChildCount));
  for (int32_t i = 0; i < m_timelineChildCount; ++i) {
    m_timelineChildren[static_cast<size_t>(i)] =
        m_swf->cloneTemplate(m_timeline->childIds[static_cast<size_t>(i)]);
  }
}

DisplayObject* MovieClip::clone(HalvaneSWF* swf) {
  if (m_timeline == nullptr) return nullptr;
  if (m_timelineChildren == nullptr) makeTemplateChildren();
  auto* copy = new MovieClip();
  copy->reserveChildren(m_childCapacity);
  copy->m_swf = swf;
  copy->m_timelineChildCount = m_timelineChildCount;
  copy->m_timelineChildren =
      std::make_unique<DisplayObject*[]>(static_cast<size_t>(m_timelineChildCount));
  for (int32_t i = 0; i < m_timelineChildCount; ++i) {
    DisplayObject* source = m_timelineChildren[static_cast<size_t>(i)];
    DisplayObject* child = source != nullptr ? source->clone(swf) : nullptr;
    if (child != nullptr) child->setInteractive(true);
    copy->m_timelineChildren[static_cast<size_t>(i)] = child;
  }
  copy->m_timeline = m_timeline;
  copy->m_frameCount = m_frameCount;
  copy->m_frameDuration = m_frameDuration;
  copy->m_frameTime = m_frameTime;
  // -1 differs from every frame, so the gotoFrame below places the template's current frame
  // instead of returning early.
  copy->m_currentFrame = -1;
  // Only timeline state is copied; playing, stop frame and frame skip start from their defaults.
  copy->gotoFrame(m_currentFrame);
  return copy;
}

void MovieClip::gotoFrame(int32_t frame) {
  // Tested before the same-frame return, so asking for the stop frame stops play even when the
  // clip is already there.
  if (frame == m_stopFrame) m_playing = false;
  if (frame == m_currentFrame) return;
  if (frame < 0 || frame >= m_frameCount || m_timeline == nullptr) return;
  m_currentFrame = static_cast<int16_t>(frame);
  const MovieClipFrame& f = m_timeline->frames[static_cast<size_t>(frame)];
  const int16_t* p = f.m_placements.data();
  const int32_t count = f.getPlacementCount();
  int32_t position = 0;
  // position is the display index the next placed child must take, so the frame's placements
  // become children 0, 1, 2 in order; a child already at its index is not moved.
  for (int32_t e = 0; e < count; ++e, p += 3) {
    DisplayObject* child = m_timelineChildren[static_cast<size_t>(p[0])];
    // A null slot is a child that game code detached or that was never made; it takes no display
    // index.
    if (child == nullptr) continue;
    // Matrix and colour transform are reapplied on every frame change, overriding what game code
    // set.
    if (p[1] == -1) {
      child->getMatrix().setIdentity();
    } else {
      child->getMatrix() = m_swf->getMatrix(p[1]);
    }
    if (p[2] == -1) {
      child->getColorTransform().reset();
    } else {
      child->getColorTransform() = m_swf->getColorTransform(p[2]);
    }
    if (child->getParent() != this || child->getChildIndexInParent() != position) {
      addChildAt(child, position);
    }
    ++position;
  }
  m_updatingTimeline = true;
  // Everything past the placed children is removed, including children added outside the timeline.
  // The flag makes removeChildAt keep their timeline slots, so those children can return on later
  // frames.
  for (int32_t i = m_childCount - 1; i >= position; --i) removeChildAt(i, true);
  m_updatingTimeline = false;
}

bool MovieClip::render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
                       uint32_t renderFlags, float dt) {
  // The low byte is masked off, so the timeline advances once per distinct stamp however often the
  // clip is rendered in that frame.
  const uint32_t stamp = renderFlags & ~RenderFlags::kLowByte;
  if (stamp != m_lastUpdateStamp && dt > 0.0f) {
    m_lastUpdateStamp = stamp;
    if (m_frameTime >= m_frameDuration) {
      // Whole frame durations elapsed; a huge time step is capped rather than overflowing.
      const float elapsed = m_frameTime / m_frameDuration;
      const int64_t n = elapsed < 1e12f ? static_cast<int64_t>(elapsed) : int64_t{1000000000000};
      m_frameTime -= static_cast<float>(n) * m_frameDuration;
      // Rounding can leave the remainder just outside [0, duration), which would advance again on
      // the next stamp.
      if (m_frameTime < 0.0f || m_frameTime >= m_frameDuration) m_frameTime = 0.0f;
      const int64_t step = m_frameSkip ? n : 1;
      gotoFrame(static_cast<int32_t>((m_currentFrame + step) % m_frameCount));
    }
    // Time is added after the check, so a frame change shows one render after its time passes; a
    // stopped clip gains no time and so stays put.
    if (m_playing) m_frameTime += dt;
  }
  return Sprite::render(parentMatrix, parentColor, renderFlags, dt);
}

void MovieClip::setInteractive(bool interactive) {
  Sprite::setInteractive(interactive);
  if (m_timelineChildren == nullptr) return;
  for (int32_t i = m_timelineChildCount - 1; i >= 0; --i) {
    if (m_timelineChildren[static_cast<size_t>(i)] != nullptr)
      m_timelineChildren[static_cast<size_t>(i)]->setInteractive(interactive);
  }
}

void MovieClip::removeChildAt(int32_t index, bool notifyStage) {
  // A removal made by game code clears the child's slot: later frames never re-add it,
  // getChildByName no longer finds it, and the destructor no longer deletes it. Removals made by
  // gotoFrame keep the slot.
  if (!m_updatingTimeline && m_timelineChildren != nullptr && index >= 0 && index < m_childCount) {
    DisplayObject* child = m_children[static_cast<size_t>(index)];
    for (int32_t i = m_timelineChildCount - 1; i >= 0; --i) {
      if (m_timelineChildren[static_cast<size_t>(i)] == child) {
        m_timelineChildren[static_cast<size_t>(i)] = nullptr;
        break;
      }
    }
  }
  Sprite::removeChildAt(index, notifyStage);
}

void MovieClip::gotoAndPlayUntil(int32_t frame, int32_t stopFrame) {
  m_stopFrame = static_cast<int16_t>(stopFrame);
  if (frame >= 0 && frame < m_frameCount) gotoFrame(frame);
  // Play continues unless start and stop are the same frame. An unknown label gives -1, which
  // leaves the frame as it was when used as a start and plays forever when used as a stop.
  m_playing = frame != stopFrame;
}

void MovieClip::gotoAndPlayUntil(const char* startLabel, const char* stopLabel) {
  gotoAndPlayUntil(getFrameIndex(startLabel), getFrameIndex(stopLabel));
}

void MovieClip::gotoAndStop(int32_t frame) {
  gotoAndPlayUntil(frame, -1);
  // With stop -1, gotoAndPlayUntil turns play on for any valid frame, so play is turned off
  // afterwards.
  m_playing = false;
}

void MovieClip::gotoAndStop(const char* label) { gotoAndStop(getFrameIndex(label)); }

int32_t MovieClip::getFrameIndex(const char* label) const {
  if (label == nullptr || m_timeline == nullptr) return -1;
  for (int32_t i = m_frameCount - 1; i >= 0; --i) {
    const char* own = m_timeline->frames[static_cast<size_t>(i)].getLabel();
    if (own != nullptr && std::strcmp(own, label) == 0) return i;
  }
  return -1;
}

DisplayObject* MovieClip::getChildByName(const char* name) const {
  if (name == nullptr || m_timelineChildren == nullptr || m_timeline == nullptr) return nullptr;
  for (int32_t i = 0; i < m_timelineChildCount; ++i) {
    const char* own = m_timeline->childNames[static_cast<size_t>(i)].get();
    if (own != nullptr && std::strcmp(own, name) == 0)
      return m_timelineChildren[static_cast<size_t>(i)];
  }
  return nullptr;
}

MovieClip* MovieClip::getMovieClipByName(const char* name) const {
  DisplayObject* child = getChildByName(name);
  return child != nullptr && child->isMovieClip() ? static_cast<MovieClip*>(child) : nullptr;
}

TextField* MovieClip::getTextFieldByName(const char* name) const {
  DisplayObject* child = getChildByName(name);
  return child != nullptr && child->isTextField() ? static_cast<TextField*>(child) : nullptr;
}

String MovieClip::getChildName(const DisplayObject* child) const {
  if (m_timelineChildren == nullptr || m_timeline == nullptr) return String();
  for (int32_t i = 0; i < m_timelineChildCount; ++i) {
    const char* own = m_timeline->childNames[static_cast<size_t>(i)].get();
    if (m_timelineChildren[static_cast<size_t>(i)] == child && own != nullptr) return String(own);
  }
  return String();
}

void MovieClip::replaceChild(DisplayObject* oldChild, DisplayObject* newChild) {
  if (m_timelineChildren == nullptr || oldChild == nullptr || newChild == nullptr) return;
  int32_t entry = -1;
  for (int32_t i = m_timelineChildCount - 1; i >= 0; --i) {
    if (m_timelineChildren[static_cast<size_t>(i)] == oldChild) {
      entry = i;
      break;
    }
  }
  if (entry < 0) return;
  const int32_t index = oldChild->getChildIndexInParent();
  // When oldChild is displayed here, newChild takes its matrix, colour transform and display
  // index. Otherwise newChild is only detached from any parent and appears when a frame places it.
  if (index != -1 && oldChild->getParent() == this) {
    newChild->getMatrix() = oldChild->getMatrix();
    newChild->getColorTransform() = oldChild->getColorTransform();
    removeChildAt(index, true);
    addChildAt(newChild, index);
  } else if (newChild->getParent() != nullptr) {
    newChild->getParent()->removeChild(newChild);
  }
  // oldChild leaves the slots, so the clip no longer deletes it; the caller owns it.
  m_timelineChildren[static_cast<size_t>(entry)] = newChild;
}

}  // namespace ostrel
