#pragma once

#include <vector>

#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/gui/custom_button.h"
#include "common/ostrel/string.h"

namespace ostrel {

class MovieClip;

// The base of screens, popups and panels: holds one root clip from an asset file, turns its
// named children into buttons and listens to them.
class GUIContainer : public Sprite, public IButtonListener {
 public:
  GUIContainer();
  ~GUIContainer() override;

  // Replaces the root clip (owned). The current root clip again is ignored.
  virtual void setMovieClip(MovieClip* clip);
  void buttonClicked(CustomButton* button) override;
  const String& getName() override { return m_name; }
  virtual CustomButton* createButton();

  // Turns the root clip's child with that instance name into a button; null with a warning
  // when the clip has no such child.
  CustomButton* addButton(const String& instanceName);
  void adoptButton(CustomButton* button);
  void setTextFieldText(const char* instanceName, const String& text, bool warn);
  void deleteButtons();

  MovieClip* getMovieClip() const { return m_movieClip; }
  const std::vector<CustomButton*>& getButtons() const { return m_buttons; }
  void setName(const String& name) { m_name = name; }

  bool trackButtons = true;

 protected:
  MovieClip* m_movieClip = nullptr;
  std::vector<CustomButton*> m_buttons;
  String m_name;
};

}  // namespace ostrel
