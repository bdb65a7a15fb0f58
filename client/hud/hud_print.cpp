#include "client/hud/hud_print.h"

#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"

namespace ostrel {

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
  if (TextField* field = clip->getTextFieldByName("text")) field->setText(text);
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
