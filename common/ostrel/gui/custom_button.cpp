/*
 * Runs the button's state machine: Sprite's touch callbacks move it between idle, down and
 * clicked, and setState plays that state's start and end frame labels on the state clip.
 * setMovieClip installs the face, optionally wrapped in a template clip from ResourceManager, and
 * measures the hit area. Disabled sticks until setEnabled(true). A release over an enabled button
 * tracks and notifies the listener; updateHoldRepeat, called each frame by the owner, fires
 * repeats while held.
 */
#include "common/ostrel/gui/custom_button.h"

#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/resource_manager.h"
#include "common/ostrel/track.h"
#include "common/platform/platform.h"

namespace ostrel {

namespace {

// Built on first use; the constructor copies them, so setDefaultTemplate affects only buttons made
// afterwards.
String& defaultTemplateFile() {
  static String file;
  return file;
}

String& defaultTemplateExportName() {
  static String name;
  return name;
}

}  // namespace

CustomButton::CustomButton()
    : Sprite(1),
      m_templateFile(defaultTemplateFile()),
      m_templateExportName(defaultTemplateExportName()) {
  m_interactive = true;
}

CustomButton::~CustomButton() {
  releaseFace();
  m_listener = nullptr;
}

void CustomButton::setDefaultTemplate(const String& file, const String& exportName) {
  defaultTemplateFile() = file;
  defaultTemplateExportName() = exportName;
}

bool CustomButton::render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
                          uint32_t renderFlags, float dt) {
  const bool drawn = Sprite::render(parentMatrix, parentColor, renderFlags, dt);
  // A click animation that has stopped returns the button to idle; with loopStateAnimation a
  // stopped clip replays the current state's labels.
  if (m_state == kClicked && m_stateClip != nullptr && m_stateClip->isStopped()) setState(kIdle);
  if (loopStateAnimation && m_stateClip != nullptr && m_stateClip->isStopped())
    playStateAnimation(m_stateClip, m_state);
  return drawn;
}

bool CustomButton::touchBegan(const Touch& touch) {
  if (isEnabled()) {
    setState(kDown);
    // Remembered so touchOver and touchEnded follow only this finger; the hold count restarts with
    // each press.
    m_touchId = touch.id;
    m_holdRepeatCount = 0;
    m_holdSince = platform().mediaTimeSeconds();
  }
  Sprite::touchBegan(touch);
  return true;
}

void CustomButton::touchOver(int32_t touchId) {
  Sprite::touchOver(touchId);
  if (touchId != m_touchId) return;
  setState(kDown);
  // Back over the button: the wait for the next repeat starts again.
  if (m_holdSince < 0.0) m_holdSince = platform().mediaTimeSeconds();
}

void CustomButton::touchOut(int32_t touchId) {
  Sprite::touchOut(touchId);
  if (m_state != kClicked) setState(kIdle);
}

bool CustomButton::touchEnded(const Touch& touch) {
  const bool over = isTouchOver(touch.id);
  Sprite::touchEnded(touch);
  m_touchId = -1;
  // A release off the button, on a disabled one, or after hold repeats already fired sends no
  // click, so a held button does not click again on release.
  if (!over || !isEnabled() || (m_holdRepeat && m_holdRepeatCount > 0)) return true;
  setState(kClicked);
  sendTrackingEvent();
  notifyClicked();
  return true;
}

void CustomButton::sendTrackingEvent() {
  if (!trackClicks || m_name.isEmpty() || !Track::hasSession()) return;
  String type("Game.UI");
  if (m_listener != nullptr && !m_listener->getName().isEmpty())
    type = String("Game.UI.") + m_listener->getName();
  Track::event(type, "ButtonPressed", m_name);
}

void CustomButton::notifyClicked() {
  if (m_listener != nullptr) m_listener->buttonClicked(this);
}

void CustomButton::setText(const String& text) {
  if (m_textClip == nullptr) return;
  if (TextField* field = m_textClip->getTextFieldByName("Text")) field->setText(text);
}

void CustomButton::setTextNumber(int32_t value) {
  if (m_textClip == nullptr) return;
  if (TextField* field = m_textClip->getTextFieldByName("Text")) field->setNumber(value, 0);
}

void CustomButton::setState(int32_t state) {
  // The same state or a disabled button does nothing, so only a change replays labels and only
  // setEnabled leaves kDisabled.
  if (state == m_state || m_state == kDisabled) return;
  m_state = state;
  playStateAnimation(m_stateClip, state);
}

void CustomButton::playStateAnimation(MovieClip* clip, int32_t state) {
  if (clip == nullptr) return;
  auto indexOf = [clip](const char* label) {
    return label != nullptr ? clip->getFrameIndex(label) : -1;
  };
  // Labels become frame indices, -1 when absent. E.g. for kDown without "Down" the idle pair
  // plays; with "Down" but no "DownEnd" the clip stops on "Down"; with no "Idle" either, nothing
  // changes.
  const int32_t idleStart = indexOf(getFrameLabel(kIdle));
  const int32_t idleEnd = indexOf(getEndFrameLabel(kIdle));
  int32_t start = idleStart;
  int32_t end = idleEnd;
  if (state != kIdle) {
    start = indexOf(getFrameLabel(state));
    end = indexOf(getEndFrameLabel(state));
  }
  if (start == -1) {
    start = idleStart;
    end = idleEnd;
    if (start == -1) return;
  }
  if (end == -1) {
    clip->gotoAndStop(start);
  } else {
    clip->gotoAndPlayUntil(start, end);
  }
}

const char* CustomButton::getFrameLabel(int32_t state) {
  switch (state) {
    case kIdle:
      return "Idle";
    case kDown:
      return "Down";
    case kClicked:
      return "Clicked";
    case kDisabled:
      return "Disabled";
    default:
      return nullptr;
  }
}

const char* CustomButton::getEndFrameLabel(int32_t state) {
  switch (state) {
    case kIdle:
      return "IdleEnd";
    case kDown:
      return "DownEnd";
    case kClicked:
      return "ClickedEnd";
    case kDisabled:
      return "DisabledEnd";
    default:
      return nullptr;
  }
}

void CustomButton::setMovieClip(DisplayObject* face, bool useTemplate) {
  // The current face again would be deleted by releaseFace and then used: keep it instead.
  if (face != nullptr && (face == m_face || face == m_stateClip)) return;
  releaseFace();
  m_face = face;
  m_textClip = (face != nullptr && face->isMovieClip()) ? static_cast<MovieClip*>(face) : nullptr;
  MovieClip* templateClip = nullptr;
  if (useTemplate && !m_templateFile.isEmpty())
    templateClip = ResourceManager::getMovieClip(m_templateFile, m_templateExportName);
  if (templateClip != nullptr && face != nullptr) {
    wrapInTemplate(templateClip);
  } else {
    // A template loaded while the face is null is deleted here; without a template the face clip
    // itself shows the states.
    delete templateClip;
    m_stateClip = m_textClip;
  }
  if (m_stateClip != nullptr) {
    addChild(m_stateClip);
  } else if (m_face != nullptr) {
    addChild(m_face);
  }
  // Forcing kNone makes setState(kIdle) replay the idle labels even when already idle, so the hit
  // area is measured on the idle frame; the earlier state is then restored.
  const int32_t previous = m_state;
  m_state = kNone;
  setState(kIdle);
  buildHitArea();
  setState(previous);
}

void CustomButton::wrapInTemplate(MovieClip* templateClip) {
  templateClip->setOwnInteractive(true);
  templateClip->getMatrix() = m_face->getMatrix();
  DisplayObject* placeholder =
      templateClip->getChildCount() > 0 ? templateClip->getChildAt(0) : nullptr;
  if (placeholder != nullptr) {
    // The face takes the placeholder's slot; the placeholder is deleted only when the swap took
    // effect, otherwise it stays a child of the template.
    templateClip->replaceChild(placeholder, m_face);
    if (m_face->getParent() == templateClip) delete placeholder;
  }
  if (m_face->getParent() != templateClip) {
    // A template without a placeholder in its timeline: the face goes on top of it.
    if (m_face->getParent() != nullptr) m_face->getParent()->removeChild(m_face);
    templateClip->addChild(m_face);
  }
  m_stateClip = templateClip;
  const int32_t previous = m_state;
  m_state = kNone;
  setState(previous);
}

void CustomButton::buildHitArea() {
  if (m_hitArea == nullptr) m_hitArea = std::make_unique<Rect>();
  DisplayObject* measured =
      m_stateClip != nullptr ? static_cast<DisplayObject*>(m_stateClip) : m_face;
  // Bounds are taken in the button's own space; with no face and no clip the rectangle is left
  // unmeasured.
  if (measured != nullptr) measured->getBounds(this, m_hitArea.get());
  m_hitAreaCoversChildren = true;
}

void CustomButton::releaseFace() {
  if (m_face != m_stateClip) {
    delete m_face;
    m_face = nullptr;
  }
  delete m_stateClip;
  m_stateClip = nullptr;
  m_face = nullptr;
  m_textClip = nullptr;
}

void CustomButton::setEnabled(bool enabled) {
  if (enabled) {
    // m_disabledRenderFlags (8 by default) are added while disabled and cleared on enabling;
    // forcing kNone lets setState leave kDisabled.
    clearRenderFlags(static_cast<uint32_t>(m_disabledRenderFlags));
    if (m_state == kDisabled) {
      m_state = kNone;
      setState(kIdle);
    }
  } else {
    addRenderFlags(static_cast<uint32_t>(m_disabledRenderFlags));
    setState(kDisabled);
  }
}

void CustomButton::setHoldRepeat(bool holdRepeat) {
  m_holdRepeat = holdRepeat;
  if (!holdRepeat) m_holdSince = -1.0;
}

void CustomButton::updateHoldRepeat(float /*dt*/) {
  // Any break (disabled, repeat off, no finger, finger off the button) cancels the wait; it
  // restarts on the next qualifying frame.
  if (!isEnabled() || !m_holdRepeat || m_touchId == -1 || !isTouchOver(m_touchId)) {
    m_holdSince = -1.0;
    return;
  }
  const double now = platform().mediaTimeSeconds();
  if (m_holdSince < 0.0) m_holdSince = now;
  // E.g. pressed at t=10.0: the first repeat fires at 10.6, then 10.7, 10.8 and so on, at most one
  // per call since the wait restarts from now.
  const double delay = m_holdRepeatCount == 0 ? m_holdFirstDelay : m_holdRepeatInterval;
  // A microsecond of slack: a clock read in steps of the delay still reaches it.
  if (now - m_holdSince + 1e-6 < delay) return;
  ++m_holdRepeatCount;
  m_holdSince = now;
  setState(kClicked);
  notifyClicked();
}

}  // namespace ostrel
