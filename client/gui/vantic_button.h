// VanticButton: the game's push button (every screen, list row and HUD control uses it): a
// CustomButton that plays the click sound "sfx/button_click.wav" after its listener has run.
// The listener runs first; nothing of the button is touched after it returns, so a listener
// may close (never delete) the window that holds the button.
#pragma once

#include "common/ostrel/gui/custom_button.h"

namespace ostrel {

class SoundPlayer;

class VanticButton : public CustomButton {
 public:
  static constexpr const char* kClickSound = "sfx/button_click.wav";

  // No face yet: GUIContainer::addButton or the creator sets it (CustomButton::setMovieClip).
  VanticButton() = default;

  void notifyClicked() override;

  // Plays the click sound through the player set here (kept in the current engine context),
  // else through the SoundManager instance when there is one (none: silent). Tests set a
  // recording player; null restores the default.
  static void setSoundPlayer(SoundPlayer* player);
  static void playClickSound();
};

}  // namespace ostrel
