// TutorialCharacter: the speaking figure of the tutorial. A character clip (the step's
// "TutorialTextBox" export of "sc/ui.sc") plays its appearing frames at a bottom corner of the
// screen (the right one for a right-aligned step), a speech bubble (the step's "SpeechBubble"
// export) stands at the character clip's "bubble" anchor with the step's text and, when the
// bubble has a "button" child, a button with the step's button text (invisible without one).
// While the object menu shows a selected object's name under the bubble's lower edge, the
// bubble rises above the name (as far as the top of the screen lets it).
//
// It shows one step at a time; a new step replaces the old one with the right animations:
//
//   state            waits for                 then
//   0 appearing      the character's frames    pending, same box: shown at once (1); pending,
//                                              other box, or leaving: 3; else 1
//   1 speaking       the bubble's frames       pending or leaving: 2; else stays
//   2 bubble leaving the bubble's frames       pending, same box: 1 with it; else 3
//   3 char. leaving  the character's frames    pending: 0 with it; else 4
//   4 hidden         nothing                   (setStep with a first step: 0)
//
// "Same box" compares the character clip exports. Frames run from the labels "AppearStart" to
// "AppearEnd" and "DisappearStart" to "DisappearEnd"; a clip has finished when it has stopped.
// While the HUD has an open popup, or the battle's end screen (a window the player reads and
// answers like a popup, kept by the combat HUD), the character fades out (4 per second) and
// back in after;
// once asked to leave it does not fade back in from 0. A step whose character or bubble clip
// cannot be made, or whose text id the string table lacks, is dropped with a warning (the
// character then leaves), and the tutorial learns of it through takeSkippedStep.
//
// Ownership: the character owns its clips and button (children); the steps belong to the data
// tables.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/string.h"

namespace ostrel {

class HUD;
class IButtonListener;
class LogicTutorialStep;
class MovieClip;
class VanticButton;

class TutorialCharacter : public Sprite {
 public:
  static constexpr int32_t kAppearing = 0;
  static constexpr int32_t kSpeaking = 1;
  static constexpr int32_t kBubbleLeaving = 2;
  static constexpr int32_t kCharacterLeaving = 3;
  static constexpr int32_t kHidden = 4;
  static constexpr float kFadeRate = 4.0f;

  // `listener` receives the bubble button's clicks (the tutorial).
  TutorialCharacter(HUD& hud, IButtonListener* listener);
  ~TutorialCharacter() override;
  TutorialCharacter(const TutorialCharacter&) = delete;
  TutorialCharacter& operator=(const TutorialCharacter&) = delete;

  // Null: leave. A step: shown at once when none is shown, else next.
  void setStep(const LogicTutorialStep* step);
  // A touch on the shown speech bubble is taken (true), so it never reaches the world behind
  // it (a troop placed in a battle); elsewhere on the character it goes on.
  bool touchBegan(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;
  void update(float dt);
  void setState(int32_t state);
  bool isHidden() const;
  bool isDarkening() const;

  // Whether a step was dropped because its clips could not be made since the last call.
  bool takeSkippedStep() {
    const bool skipped = m_stepSkipped;
    m_stepSkipped = false;
    return skipped;
  }

  int32_t getState() const { return m_state; }
  const LogicTutorialStep* getCurrentStep() const { return m_currentStep; }
  const LogicTutorialStep* getPendingStep() const { return m_pendingStep; }
  bool isLeaving() const { return m_leaving; }
  float getFadeAlpha() const { return m_alpha; }
  MovieClip* getCharacterClip() const { return m_characterClip.get(); }
  MovieClip* getBubbleClip() const { return m_bubbleClip.get(); }
  VanticButton* getBubbleButton() const { return m_bubbleButton.get(); }

 private:
  void deleteBubble();
  // Whether `touch` (stage units) lands on the shown speech bubble.
  bool isOnBubble(const Touch& touch);
  void deleteCharacterClip();
  // Entry of state 1; false when the bubble clip cannot be made.
  bool buildBubble();
  // Entry of state 0; false when the character clip cannot be made.
  bool buildCharacter();
  // The bubble at its anchor, raised above the name of the selected object over the object
  // menu's buttons where its lower edge would cut that name.
  void keepBubbleClearOfMenuName();
  // Drops the current step that cannot show (warning) and leaves.
  void skipCurrentStep(const char* what, const String& name);
  bool isSameBox() const;
  // The pending step becomes the current one, shown from `state`.
  void takePending(int32_t state);

  HUD& m_hud;
  IButtonListener* m_listener;
  int32_t m_state = kHidden;
  const LogicTutorialStep* m_currentStep = nullptr;
  const LogicTutorialStep* m_pendingStep = nullptr;
  bool m_leaving = false;
  bool m_stepSkipped = false;
  float m_alpha = 1.0f;
  std::unique_ptr<MovieClip> m_characterClip;
  std::unique_ptr<MovieClip> m_bubbleClip;
  // Where the bubble stands when nothing is in its way: the character clip's "bubble" anchor.
  float m_bubbleHomeX = 0.0f;
  float m_bubbleHomeY = 0.0f;
  std::unique_ptr<VanticButton> m_bubbleButton;
};

}  // namespace ostrel
