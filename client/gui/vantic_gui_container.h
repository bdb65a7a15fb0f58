// VanticGUIContainer: the base of every window and screen of the game: a GUIContainer whose root
// clip comes through GUIHelpers::getMovieClip (small-screen variant, localised) and whose
// buttons are VanticButtons. It owns its root clip and the buttons it made.
#pragma once

#include "common/ostrel/gui/gui_container.h"
#include "common/ostrel/string.h"

namespace ostrel {

class VanticGUIContainer : public GUIContainer {
 public:
  // No root clip until setMovieClip.
  VanticGUIContainer() = default;
  // The root clip is the export of the loaded asset file (none when it is missing).
  VanticGUIContainer(const String& fileName, const String& exportName);

  // A new VanticButton.
  CustomButton* createButton() override;
  // The per-frame hook; empty here.
  virtual void update(float dt);
  // Every button this container made goes back to Idle (a disabled one stays disabled).
  virtual void resetButtonStates();
};

}  // namespace ostrel
