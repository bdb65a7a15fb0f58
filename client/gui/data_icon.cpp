/*
 * Shows a data row's icon clip for a level inside a sprite, and can fit that icon into the
 * rectangle of a screen clip's placeholder child. setData fetches the clip. setClip stops the
 * clip, parks its "resource" or "turret" part, moves it so its bounds start at the origin, and
 * refits it once a target rectangle exists. replaceInstanceWithIcon records the placeholder's
 * bounds, fits the icon and takes the placeholder's child index. ContextMenuIcon holds a marker
 * clip and places it after a text field's text.
 */
#include "client/gui/data_icon.h"

#include <cmath>

#include "client/gui/gui_helpers.h"
#include "common/ostrel/arith32.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/resource_manager.h"
#include "logic/data/logic_data.h"

namespace ostrel {

DataIcon::DataIcon(const LogicData* data, int32_t level) : Sprite(1) {
  // With a null row and level 0 this returns at once, since those match the defaults, leaving no
  // icon.
  setData(data, level);
  setInteractive(true);
}

DataIcon::~DataIcon() {
  m_iconClip.reset();
  m_targetRect.reset();
  m_data = nullptr;
}

void DataIcon::setData(const LogicData* data, int32_t level) {
  // The same row and level keep the current clip and its fit.
  if (data == m_data && level == m_level) return;
  m_data = data;
  m_level = level;
  // The old clip is deleted before the lookup, so a failed lookup leaves no icon.
  m_iconClip.reset();
  if (data == nullptr) return;
  const String file = data->getIconSWF(level);
  if (file.isEmpty()) return;
  const String exportName = data->getIconExportName(level);
  if (MovieClip* clip = ResourceManager::getMovieClip(file, exportName)) setClip(clip);
}

void DataIcon::setClip(MovieClip* clip) {
  m_iconClip.reset(clip);
  if (clip == nullptr) return;
  clip->stop();
  if (MovieClip* resource = clip->getMovieClipByName("resource")) {
    // Integer division picks the middle frame: 10 frames give frame 5, and 1 frame gives frame 0.
    resource->gotoAndStop(resource->getTotalFrames() / 2);
  } else if (MovieClip* turret = clip->getMovieClipByName("turret")) {
    turret->gotoAndStop(0);
  }
  addChild(clip);
  const Rect bounds = GUIHelpers::ownBounds(clip);
  // For example, bounds starting at (-20, -30) put the clip at (20, 30), so its drawing starts at
  // the icon's origin.
  clip->setXY(-bounds.left, -bounds.top);
  if (m_targetRect != nullptr) fitToRect();
}

float DataIcon::fitScale(float rectWidth, float rectHeight, float boundsWidth, float boundsHeight,
                         bool allowUpscale) {
  auto factor = [allowUpscale](float rect, float size) {
    // A NaN size fails the test too and scales by 1.
    if (!(size > 0.0f)) return 1.0f;  // nothing to measure: never a division by zero
    // For example, rect 50 over size 100 gives 0.5. Rect 200 over size 100 gives 2 only with
    // upscaling, otherwise 1.
    if (allowUpscale || rect < size) return rect / size;
    return 1.0f;
  };
  const float sx = factor(rectWidth, boundsWidth);
  const float sy = factor(rectHeight, boundsHeight);
  // The smaller factor keeps the aspect ratio: 0.5 and 0.8 give 0.5.
  return sx < sy ? sx : sy;
}

void DataIcon::fitToRect() {
  if (m_iconClip == nullptr || m_targetRect == nullptr) return;
  MovieClip* clip = m_iconClip.get();
  // Unscaled and unmoved, the clip measures its plain bounds. The fit then moves the DataIcon
  // sprite itself, not the clip.
  clip->setScale(1.0f);
  clip->setXY(0.0f, 0.0f);
  const Rect b = GUIHelpers::ownBounds(clip);
  const Rect& r = *m_targetRect;
  const float s =
      fitScale(r.getWidth(), r.getHeight(), b.getWidth(), b.getHeight(), m_allowUpscale);
  clip->setScale(s);
  clip->setXY(0.0f, 0.0f);
  // For rect (10,10)-(110,60) and bounds (-20,-10)-(180,90), s is 0.5 and x is 10+10+0 = 20. Each
  // part truncates separately, and the halving is integer division.
  const int32_t x = FloatToInt32Saturated(r.left - b.left * s) +
                    FloatToInt32Saturated(r.getWidth() - b.getWidth() * s) / 2;
  const int32_t y = FloatToInt32Saturated(r.top - b.top * s) +
                    FloatToInt32Saturated(r.getHeight() - b.getHeight() * s) / 2;
  setXY(std::floor(static_cast<float>(x)), std::floor(static_cast<float>(y)));
}

void DataIcon::replaceInstanceWithIcon(MovieClip* screenClip, const String& instanceName,
                                       bool allowUpscale) {
  if (screenClip == nullptr) {
    Debugger::warning("DataIcon::replaceInstanceWithIcon: pClip is NULL");
    return;
  }
  DisplayObject* child = screenClip->getChildByName(instanceName);
  // Stored before the child check, so even a failed call changes the upscale mode for later fits.
  m_allowUpscale = allowUpscale;
  if (child == nullptr) {
    Debugger::warning(String::format(
        "DataIcon::replaceInstanceWithIcon: instance name %s was not found", instanceName.c_str()));
    return;
  }
  // The index is read before anything moves.
  const int32_t index = child->getChildIndexInParent();
  if (m_targetRect == nullptr) m_targetRect = std::make_unique<Rect>();
  // The rectangle is taken in the screen clip's space, the space the icon joins.
  child->getBounds(screenClip, m_targetRect.get());
  fitToRect();
  // Inserting at the child's index pushes the child up one place, so removing it afterwards leaves
  // the icon at that index. Otherwise the icon goes on top.
  if (child->getParent() == screenClip && index >= 0) {
    screenClip->addChildAt(this, index);
  } else {
    screenClip->addChild(this);
  }
  screenClip->removeChild(child);
  delete child;
}

ContextMenuIcon::ContextMenuIcon() : m_marker(ResourceManager::getMovieClip(kFile, kExport)) {
  // A missing export leaves no marker and an empty sprite.
  if (m_marker != nullptr) addChild(m_marker.get());
}

ContextMenuIcon::~ContextMenuIcon() { m_marker.reset(); }

void ContextMenuIcon::attachToTextField(MovieClip* screenClip, const String& instanceName) {
  if (screenClip == nullptr) return;
  TextField* field = GUIHelpers::findTextField(screenClip, instanceName.c_str(), "ContextMenuIcon");
  if (field != nullptr && m_marker != nullptr) {
    const float x = field->getX() + field->getTextWidth();
    // The marker sits at the end of the text, 3 units above the field's vertical middle.
    const float y = field->getY() + field->getHeight() / 2.0f - 3.0f;
    m_marker->setXY(std::floor(x), std::floor(y));
  }
  // Added even without a field or marker.
  screenClip->addChild(this);
}

}  // namespace ostrel
