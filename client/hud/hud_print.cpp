#include "client/hud/hud_print.h"

#include <algorithm>
#include <cmath>

#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"

namespace ostrel {

namespace {

// A text wider than its one-line field wraps: the field takes the lines the text needs, its box
// growing evenly up and down, and the band behind it ("bg") grows by as much, so the line's
// clip holds the whole text.
void wrapToField(MovieClip& clip, TextField& field) {
  const float width = field.getRight() - field.getLeft();
  if (field.isMultiline() || width <= 0.0f || field.getTextWidth() <= width) return;
  const float top = field.getTop();
  const float height = field.getBottom() - top;
  field.setMultiline(true);
  const float grow = std::max(0.0f, std::ceil(field.getTextHeight()) - height);
  field.setBox(field.getLeft(), top - grow / 2.0f, field.getRight(),
               field.getBottom() + grow / 2.0f);
  DisplayObject* band = clip.getChildByName("bg");
  if (band == nullptr || grow <= 0.0f) return;
  Rect box;
  band->getBounds(&clip, &box);
  if (box.getHeight() <= 0.0f) return;
  // Scaled about its own origin, the band is moved back so its centre stays where it was.
  const float centre = (box.top + box.bottom) / 2.0f;
  const float scale = (box.getHeight() + grow) / box.getHeight();
  band->setScaleY(band->getScaleY() * scale);
  band->setY(centre - (centre - band->getY()) * scale);
}

}  // namespace

HudPrint::HudPrint(ClipSource clips) : m_clips(std::move(clips)) {}

HudPrint::~HudPrint() {
  // The lines leave the sprite before they go (each one detaches itself as it is deleted).
  m_lines.clear();
}

void HudPrint::removeOldest() {
  m_lines.front().clip->removeFromParent();
  m_lines.erase(m_lines.begin());
}

void HudPrint::addMessage(const String& text, bool warning) {
  MovieClip* clip = m_clips ? m_clips() : nullptr;
  if (clip == nullptr) {
    Debugger::doLog("[hud] %s: %s\n", warning ? "warning" : "message", text.c_str());
    return;
  }
  while (static_cast<int32_t>(m_lines.size()) > kMaxLines - 1) removeOldest();
  if (TextField* field = clip->getTextFieldByName("text")) {
    field->setText(text);
    wrapToField(*clip, *field);
  }
  if (warning) {
    clip->getColorTransform().mulGreen = kWarningTint;
    clip->getColorTransform().mulBlue = kWarningTint;
  }
  Rect bounds;
  clip->getBounds(nullptr, &bounds);
  clip->setY(-bounds.bottom);
  const float rise = bounds.getHeight() + kLineGap;
  for (Line& line : m_lines) line.clip->setY(line.clip->getY() - rise);
  addChild(clip);
  m_lines.push_back(Line{std::unique_ptr<MovieClip>(clip), 0.0f});
}

bool HudPrint::getShownBounds(Rect* out) const {
  bool shown = false;
  for (const Line& line : m_lines) {
    // Shown: faded in some way and visible up to the root.
    bool visible = line.clip->getAlpha() > 0.0f;
    for (const DisplayObject* o = line.clip.get(); o != nullptr && visible; o = o->getParent()) {
      visible = o->isVisible();
    }
    if (!visible) continue;
    Rect box;
    line.clip->getBounds(&box);
    if (box.right <= box.left) continue;
    *out = shown ? unite(*out, box) : box;
    shown = true;
  }
  return shown;
}

void HudPrint::update(float dt) {
  size_t kept = 0;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    Line& line = m_lines[i];
    line.age += dt;
    if (line.age > kLifetime) {
      line.clip->removeFromParent();
      line.clip.reset();
      continue;
    }
    if (line.age > kFadeStart) line.clip->setAlpha(kLifetime - line.age);
    if (kept != i) m_lines[kept] = std::move(line);
    ++kept;
  }
  m_lines.resize(kept);
}

}  // namespace ostrel
