/*
 * Runs one tutorial step at a time through a five-state machine. setStep only records the request
 * as the current step, the pending step or a leave. update moves to the next state once the clip
 * the state waits on has stopped, and setState does each state's entry work by building or
 * deleting the character and bubble clips. A failed entry warns through skipCurrentStep and calls
 * setState again with a later state, so one call can pass through several states. Each update also
 * moves the fade alpha toward 0 or 1 and puts the bubble back in place.
 */
#include "client/hud/tutorial_character.h"

#include <algorithm>
#include <cmath>

#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/vantic_button.h"
#include "client/hud/combat_hud.h"
#include "client/hud/game_object_menu.h"
#include "client/hud/hud.h"
#include "client/hud/tutorial.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/logic_tutorial_step.h"

namespace ostrel {

namespace {

// Each pair of labels marks one span: AppearStart to AppearEnd, and DisappearStart to
// DisappearEnd.
constexpr const char* kAppearStart = "AppearStart";
constexpr const char* kAppearEnd = "AppearEnd";
constexpr const char* kDisappearStart = "DisappearStart";
constexpr const char* kDisappearEnd = "DisappearEnd";

// Plays the frames between the two labels. Without the closing label the clip would loop for
// ever and the state machine would wait on it: it stops at once instead.
void playBetween(MovieClip* clip, const char* start, const char* end) {
  // A null clip is accepted, and finished treats null as done, so a state with no clip to wait on
  // moves on at the next update.
  if (clip == nullptr) return;
  if (clip->getFrameIndex(end) < 0) {
    clip->gotoAndStop(start);
    clip->stop();
    return;
  }
  clip->gotoAndPlayUntil(start, end);
}

// A deleted or never-built clip counts as finished, so the state machine cannot stall on it.
bool finished(const MovieClip* clip) { return clip == nullptr || !clip->isPlaying(); }

}  // namespace

TutorialCharacter::TutorialCharacter(HUD& hud, IButtonListener* listener)
    : m_hud(hud), m_listener(listener) {
  setOwnInteractive(true);
}

TutorialCharacter::~TutorialCharacter() {
  deleteBubble();
  deleteCharacterClip();
}

void TutorialCharacter::deleteBubble() {
  // The button hangs in the bubble's inner clip: it goes first.
  m_bubbleButton.reset();
  m_bubbleClip.reset();
}

void TutorialCharacter::deleteCharacterClip() { m_characterClip.reset(); }

// The test includes all four edges. It is false when the whole sprite is invisible, which update
// sets at zero alpha, so a faded-out bubble lets touches through.
bool TutorialCharacter::isOnBubble(const Touch& touch) {
  if (m_bubbleClip == nullptr || !m_bubbleClip->isVisible() || !isVisible()) return false;
  Rect bounds;
  m_bubbleClip->getBounds(&bounds);
  return bounds.left <= touch.x && touch.x <= bounds.right && bounds.top <= touch.y &&
         touch.y <= bounds.bottom;
}

bool TutorialCharacter::touchBegan(const Touch& touch) {
  // The base class always handles the touch; the return value only decides whether the touch stops
  // here.
  Sprite::touchBegan(touch);
  return isOnBubble(touch);
}

bool TutorialCharacter::touchEnded(const Touch& touch) {
  Sprite::touchEnded(touch);
  return isOnBubble(touch);
}

void TutorialCharacter::setStep(const LogicTutorialStep* step) {
  // The current step is kept, so its leaving animations can still play; kHidden clears it at the
  // end.
  if (step == nullptr) {
    m_leaving = true;
    m_pendingStep = nullptr;
    return;
  }
  m_leaving = false;
  // With nothing current, the step starts appearing at once. Otherwise it overwrites any earlier
  // pending step, so of several steps set during one animation only the last one shows. Setting a
  // step also cancels an earlier request to leave.
  if (m_currentStep == nullptr) {
    m_currentStep = step;
    m_pendingStep = nullptr;
    setState(kAppearing);
  } else {
    m_pendingStep = step;
  }
}

// False when either step is null; a true result lets the character clip stay and only the bubble
// change.
bool TutorialCharacter::isSameBox() const {
  return m_pendingStep != nullptr && m_currentStep != nullptr &&
         m_pendingStep->getTextBox() == m_currentStep->getTextBox();
}

void TutorialCharacter::skipCurrentStep(const char* what, const String& name) {
  // With no current step, the warning shows an empty text.
  Debugger::warning(String::format(
      "TutorialCharacter: the text %s cannot show (no %s \"%s\"); it is skipped",
      m_currentStep != nullptr ? m_currentStep->getText().c_str() : "", what, name.c_str()));
  // Only the flag is set here: the caller picks the next state, and takeSkippedStep reads and
  // clears the flag.
  m_stepSkipped = true;
}

bool TutorialCharacter::buildCharacter() {
  m_characterClip.reset(GameView::current().getMovieClip(
      GUIHelpers::kUiFile, m_currentStep->getTextBox().c_str(), false));
  if (m_characterClip == nullptr) return false;
  addChild(m_characterClip.get());
  playBetween(m_characterClip.get(), kAppearStart, kAppearEnd);
  return true;
}

bool TutorialCharacter::buildBubble() {
  // The home is reset, so a character clip without a "bubble" anchor leaves the bubble at this
  // sprite's origin, the bottom corner.
  m_bubbleHomeX = 0.0f;
  m_bubbleHomeY = 0.0f;
  m_bubbleClip.reset(GameView::current().getMovieClip(
      GUIHelpers::kUiFile, m_currentStep->getSpeechBubble().c_str(), false));
  if (m_bubbleClip == nullptr) return false;
  playBetween(m_bubbleClip.get(), kAppearStart, kAppearEnd);
  if (m_characterClip != nullptr) {
    if (DisplayObject* anchor = m_characterClip->getChildByName("bubble")) {
      m_bubbleHomeX = anchor->getX();
      m_bubbleHomeY = anchor->getY();
    }
  }
  m_bubbleClip->setPixelXY(m_bubbleHomeX, m_bubbleHomeY);
  MovieClip* inner = m_bubbleClip->getMovieClipByName("bubble");
  if (inner != nullptr) {
    if (TextField* text = inner->getTextFieldByName("text")) {
      text->setText(GameView::current().getText(m_currentStep->getText().c_str()));
      // The text moves down by half the unused height of the field. For example, a field 60 high
      // holding text 20 high moves down by 20.
      const float y = text->getY() + (text->getHeight() - text->getTextHeight()) * 0.5f;
      text->setPixelXY(text->getX(), y);
    }
    if (DisplayObject* face = inner->getChildByName("button")) {
      // The bubble becomes interactive only when it has a button face.
      m_bubbleClip->setOwnInteractive(true);
      m_bubbleClip->setInteractive(true);
      m_bubbleButton = std::make_unique<VanticButton>();
      m_bubbleButton->setListener(m_listener);
      m_bubbleButton->setMovieClip(face, true);
      inner->addChild(m_bubbleButton.get());
      const String& buttonText = m_currentStep->getButtonText();
      // With an empty button text the button still exists and gets the listener, but stays hidden.
      if (buttonText.length() == 0) {
        m_bubbleButton->setVisible(false);
      } else {
        m_bubbleButton->setText(GameView::current().getText(buttonText.c_str()));
      }
    }
  }
  // The bubble is added after the character clip, so it sits above it in the display list.
  addChild(m_bubbleClip.get());
  return true;
}

void TutorialCharacter::setState(int32_t state) {
  switch (state) {
    case kAppearing: {
      deleteBubble();
      deleteCharacterClip();
      // The sprite's origin is the bottom-left corner of the stage, or the bottom-right corner for
      // a right-aligned step; both clips hang from it.
      const bool right = m_currentStep != nullptr && m_currentStep->isRightAlignedTextBox();
      setPixelXY(right ? static_cast<float>(GameView::current().getStageWidth()) : 0.0f,
                 static_cast<float>(GameView::current().getStageHeight()));
      // Without a step there is nothing to build, so the character goes straight to hidden.
      if (m_currentStep == nullptr) {
        setState(kHidden);
        return;
      }
      if (!buildCharacter()) {
        // Nothing can show: the character goes straight to hidden.
        skipCurrentStep("clip", m_currentStep->getTextBox());
        setState(kHidden);
        return;
      }
      break;
    }
    case kSpeaking:
      deleteBubble();
      // The text id is checked before any clip is built. A missing text goes to kCharacterLeaving,
      // so the character's disappearing frames still play.
      if (m_currentStep != nullptr &&
          !GameView::current().hasText(m_currentStep->getText().c_str())) {
        skipCurrentStep("text", m_currentStep->getText());
        setState(kCharacterLeaving);
        return;
      }
      // A null step skips without a warning, because there is no name to report.
      if (m_currentStep == nullptr || !buildBubble()) {
        if (m_currentStep != nullptr) skipCurrentStep("clip", m_currentStep->getSpeechBubble());
        setState(kCharacterLeaving);
        return;
      }
      break;
    case kBubbleLeaving:
      // The bubble is kept while its disappearing frames play; kCharacterLeaving deletes it
      // afterward.
      playBetween(m_bubbleClip.get(), kDisappearStart, kDisappearEnd);
      break;
    case kCharacterLeaving:
      deleteBubble();
      playBetween(m_characterClip.get(), kDisappearStart, kDisappearEnd);
      break;
    case kHidden:
      // Everything is reset, so the next setStep starts fresh from kAppearing.
      deleteBubble();
      deleteCharacterClip();
      m_currentStep = nullptr;
      m_pendingStep = nullptr;
      m_leaving = false;
      break;
    default:
      // An unknown state leaves m_state unchanged.
      return;
  }
  // This is reached only when the entry did not move on by itself. After a nested setState, the
  // state stored is the last one entered.
  m_state = state;
}

void TutorialCharacter::takePending(int32_t state) {
  // From kBubbleLeaving with the same box, the character stays and only a new bubble is built.
  // From kCharacterLeaving, both clips are rebuilt.
  m_currentStep = m_pendingStep;
  m_pendingStep = nullptr;
  setState(state);
}

void TutorialCharacter::update(float dt) {
  const CombatHUD* combat = m_hud.getCombatHUD();
  if (!m_hud.getPopups().empty() || (combat != nullptr && combat->getEndScreen() != nullptr)) {
    // At kFadeRate 4 with dt 0.1, alpha drops by 0.4 per update, so a full fade takes a quarter
    // second.
    m_alpha = std::max(0.0f, m_alpha - kFadeRate * dt);
  } else if (!(m_leaving && m_alpha == 0.0f)) {
    m_alpha = std::min(1.0f, m_alpha + kFadeRate * dt);
  }

  switch (m_state) {
    case kAppearing:
      if (finished(m_characterClip.get())) {
        // With the same box, the new step goes straight to its bubble without replaying the
        // character.
        if (m_pendingStep != nullptr && isSameBox()) {
          takePending(kSpeaking);
        } else if (m_pendingStep != nullptr || m_leaving) {
          setState(kCharacterLeaving);
        } else {
          setState(kSpeaking);
        }
      }
      break;
    case kSpeaking:
      // The bubble must finish appearing before it leaves, so its appearing frames are never cut
      // off.
      if (finished(m_bubbleClip.get()) && (m_pendingStep != nullptr || m_leaving)) {
        setState(kBubbleLeaving);
      }
      break;
    case kBubbleLeaving:
      if (finished(m_bubbleClip.get())) {
        if (m_pendingStep != nullptr && isSameBox()) {
          takePending(kSpeaking);
        } else {
          setState(kCharacterLeaving);
        }
      }
      break;
    case kCharacterLeaving:
      if (finished(m_characterClip.get())) {
        if (m_pendingStep != nullptr) {
          takePending(kAppearing);
        } else {
          setState(kHidden);
        }
      }
      break;
    default:
      break;
  }

  // This runs after any state change, because the bubble may just have been rebuilt at its home.
  keepBubbleClearOfMenuName();
  setAlpha(m_alpha);
  setVisible(m_alpha > 0.0f);
}

void TutorialCharacter::keepBubbleClearOfMenuName() {
  if (m_bubbleClip == nullptr) return;
  // The bubble goes back to its home first, so the rise is worked out fresh on each update and
  // never adds up.
  m_bubbleClip->setPixelXY(m_bubbleHomeX, m_bubbleHomeY);
  const GameObjectMenu* menu = m_hud.getGameObjectMenu();
  Rect name;
  if (menu == nullptr || !menu->isVisible() ||
      !GUIHelpers::shownTextBounds(menu->getNameText(), &name)) {
    return;
  }
  Rect bubble;
  m_bubbleClip->getBounds(&bubble);
  // The overlap test is strict, so edges that only touch do not count as overlapping.
  const bool overlaps = bubble.left < name.right && name.left < bubble.right &&
                        bubble.top < name.bottom && name.top < bubble.bottom;
  if (!overlaps) return;
  // The selected object's name over the menu's buttons shows under the bubble's lower edge:
  // the bubble rises until its edge is above the name, as far as the top of the screen lets it.
  constexpr float kGap = 4.0f;
  // The rise brings the bubble's bottom kGap above the name, capped at the bubble's top so it
  // stops at the top of the stage. For example, with top 50, bottom 200 and name top 180, the rise
  // is 24; with top 10, it is 10.
  const float rise = std::min(bubble.bottom - name.top + kGap, std::max(0.0f, bubble.top));
  // The rise is in stage units; the bubble moves in this sprite's.
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  localToGlobal(0.0f, 0.0f, &x0, &y0);
  localToGlobal(0.0f, 1.0f, &x1, &y1);
  // This is the number of stage units per local unit along y; a zero or flipped scale leaves the
  // bubble at home.
  const float unit = y1 - y0;
  if (unit <= 0.0f) return;
  // Rounding up keeps at least the full gap. For example, at scale 2 a rise of 24 moves the bubble
  // 12 local units up.
  m_bubbleClip->setPixelXY(m_bubbleHomeX, m_bubbleHomeY - std::ceil(rise / unit));
}

bool TutorialCharacter::isHidden() const {
  // A leave that has faded fully out also counts as hidden, since it will not fade back in.
  return m_state == kHidden || (m_leaving && m_alpha == 0.0f);
}

bool TutorialCharacter::isDarkening() const {
  // This stays true while the current step plays its leaving animations.
  return m_currentStep != nullptr && m_currentStep->isDarken();
}

}  // namespace ostrel
