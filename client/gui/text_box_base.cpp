/*
 * Builds a popup window over one clip. initLayout measures the clip and picks the base scale.
 * update moves the open progress toward 1, or toward 0 after close, and drives alpha and scale
 * from it. setText moves an overflowing text field into a ScrollArea, which is kept in two owned
 * lists that run in step. The host reads isClosing and getOpenProgress to decide when to delete
 * the window.
 */
#include "client/gui/text_box_base.h"

#include <algorithm>
#include <cmath>

#include "client/gui/gui_helpers.h"
#include "client/gui/vantic_button.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/easing.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/scroll_area.h"

namespace ostrel {

TextBoxBase::TextBoxBase() { initLayout(); }

TextBoxBase::TextBoxBase(const String& fileName, const String& exportName, bool keepScale)
    : m_fitToScreen(!keepScale) {
  // Without a clip, initLayout only sets scale 1.
  if (MovieClip* clip = GUIHelpers::getMovieClip(fileName, exportName)) setMovieClip(clip);
  initLayout();
}

TextBoxBase::~TextBoxBase() { clearScrollAreas(); }

bool TextBoxBase::touchBegan(const Touch& touch) {
  VanticGUIContainer::touchBegan(touch);
  return true;
}

bool TextBoxBase::touchEnded(const Touch& touch) {
  VanticGUIContainer::touchEnded(touch);
  return true;
}

void TextBoxBase::gameObjectRemoved(GameObject* /*object*/) {}

float TextBoxBase::fitScale(float width, float height, float stageWidth, float stageHeight) {
  // Example: a 1200x600 window on a 960x640 stage gives sx 0.8 and sy about 1.07, so the scale is
  // 0.8. When both ratios exceed 1, the scale stays 1.
  const float sx = width > 0.0f ? stageWidth / width : 1.0f;
  const float sy = height > 0.0f ? stageHeight / height : 1.0f;
  return std::min({sx, sy, 1.0f});
}

float TextBoxBase::bulgeScale(float openProgress) {
  // t rises from 0 to 1 over the first half of the progress and falls back over the second half.
  // The scale therefore peaks at 1.15 when p is 0.5 and is 1 again when p is 1.
  float t = 2.0f * openProgress;
  if (t > 1.0f) t = 2.0f - t;
  const float e = tween::Quad::instance().easeOut(t, 0.0f, 1.0f, 1.0f);
  return 1.0f + kBulge * e;
}

void TextBoxBase::initLayout() {
  // Drops the scroll areas of any earlier layout before measuring again.
  clearScrollAreas();
  if (m_movieClip == nullptr) {
    setScale(1.0f);
    return;
  }
  // Measured before any setScale, so getWidth and getHeight stay the unscaled size that fitScale
  // and centre use.
  m_width = m_movieClip->getWidth();
  m_height = m_movieClip->getHeight();
  const Stage* stage = Stage::getInstance();
  // On a large screen, or with keepScale, the base scale stays 1 and setScale is not called.
  if (m_fitToScreen && !GUIHelpers::isLargeScreen() && stage != nullptr) {
    m_baseScale = fitScale(m_width, m_height, static_cast<float>(stage->getWidth()),
                           static_cast<float>(stage->getHeight()));
    setScale(m_baseScale);
  }
}

void TextBoxBase::update(float dt) {
  if (isAnimated()) {
    // At 6 per second a full open takes a sixth of a second. For example, a frame with dt 0.05
    // moves the progress by 0.3.
    const float step = dt * kOpenSpeed;
    m_openProgress =
        m_closing ? std::max(0.0f, m_openProgress - step) : std::min(1.0f, m_openProgress + step);
    setAlpha(m_openProgress);
    setScale(m_baseScale * bulgeScale(m_openProgress));
  } else {
    // A window that is not animated jumps straight to 0 or 1. A closing one is therefore removed
    // in the same PopupList update pass.
    m_openProgress = m_closing ? 0.0f : 1.0f;
  }
  for (auto& area : m_scrollAreas) area->update(dt);
}

void TextBoxBase::setText(const char* instanceName, const String& text, bool scrollIfLong) {
  TextField* field =
      m_movieClip != nullptr ? m_movieClip->getTextFieldByName(instanceName) : nullptr;
  if (field == nullptr) {
    Debugger::warning(String::format("TextBoxBase: Unable to find TextField with instance name %s",
                                     instanceName));
    return;
  }
  field->setText(text);
  const float textHeight = field->getTextHeight();
  // Without scrollIfLong, or when the text is no taller than the field, the field only takes the
  // new text.
  if (!scrollIfLong || !(field->getHeight() < textHeight)) return;

  Rect bounds;
  // The bounds are read in the window clip's space before the field is removed, so the area lands
  // where the field was.
  field->getBounds(m_movieClip, &bounds);
  const float width = field->getWidth();
  const float height = field->getHeight();
  auto area = std::make_unique<ScrollArea>(width, height);
  area->clipContent = true;
  area->setAlignFlags(4);
  area->setScrollHorizontal(false);
  area->setZoomEnabled(false);
  // The field leaves the window clip (which then no longer owns it) for the area.
  m_movieClip->removeChild(field);
  // The field grows to the full text height, and the area shows only the old field height,
  // scrolling vertically.
  field->setBox(0.0f, 0.0f, width, textHeight);
  field->setXY(0.0f, 0.0f);
  area->setXY(std::floor(bounds.left), std::floor(bounds.top));
  area->addContent(field);
  m_movieClip->addChild(area.get());
  // The text and its area are pushed together, which keeps the two lists aligned by index.
  m_scrollTexts.emplace_back(field);
  m_scrollAreas.push_back(std::move(area));
}

void TextBoxBase::initCloseButton() {
  // The cast gives null when addButton returns null or a button that is not a VanticButton.
  m_closeButton = dynamic_cast<VanticButton*>(addButton(String(kCloseButton)));
}

void TextBoxBase::close() {
  m_closing = true;
  // Touches stop at once, while the window stays visible as it fades out.
  setInteractive(false);
}

void TextBoxBase::clearScrollAreas() {
  // Each text leaves its area as it goes, then each area leaves the window clip.
  m_scrollTexts.clear();
  m_scrollAreas.clear();
}

}  // namespace ostrel
