/*
 * Builds a screen from one root clip. setMovieClip takes ownership and adds the clip as a child.
 * addButton swaps a named child of that clip for a button that reports back to this container.
 * Buttons made or adopted here are kept in m_buttons and deleted by deleteButtons, which the
 * destructor runs before deleting the root clip.
 */
#include "common/ostrel/gui/gui_container.h"

#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"

namespace ostrel {

GUIContainer::GUIContainer() : Sprite(1) { m_interactive = true; }

GUIContainer::~GUIContainer() {
  deleteButtons();
  delete m_movieClip;
  m_movieClip = nullptr;
}

void GUIContainer::setMovieClip(MovieClip* clip) {
  // A null clip or the current clip again is ignored, so the current root clip is never deleted
  // while still in use.
  if (clip == nullptr || clip == m_movieClip) return;
  if (m_movieClip != nullptr) {
    removeChild(m_movieClip);
    delete m_movieClip;
  }
  m_movieClip = clip;
  clip->setOwnInteractive(true);
  addChild(clip);
}

void GUIContainer::buttonClicked(CustomButton* /*button*/) {}

CustomButton* GUIContainer::createButton() { return new CustomButton(); }

CustomButton* GUIContainer::addButton(const String& instanceName) {
  DisplayObject* child =
      m_movieClip != nullptr ? m_movieClip->getChildByName(instanceName) : nullptr;
  // With no root clip there is also nothing to find, and the same warning is given.
  if (child == nullptr) {
    Debugger::warning(String("Unable to find instanceName ") + instanceName +
                      " to create a button in " + m_name);
    return nullptr;
  }
  CustomButton* button = createButton();
  button->trackClicks = trackButtons;
  // The button is given the instance name only while button tracking is on.
  if (trackButtons) button->setName(instanceName);
  m_movieClip->replaceChild(child, button);
  child->getMatrix() = Matrix2x3();
  button->setMovieClip(child, true);
  button->setListener(this);
  m_buttons.push_back(button);
  return button;
}

void GUIContainer::adoptButton(CustomButton* button) {
  button->setListener(this);
  m_buttons.push_back(button);
}

void GUIContainer::setTextFieldText(const char* instanceName, const String& text, bool warn) {
  TextField* field =
      m_movieClip != nullptr ? m_movieClip->getTextFieldByName(instanceName) : nullptr;
  if (field != nullptr) {
    field->setText(text);
  } else if (warn) {
    Debugger::warning(
        String::format("Unable to find TextField with instance name %s", instanceName));
  }
}

void GUIContainer::deleteButtons() {
  // Deletes from the last button to the first, then empties the list.
  for (size_t i = m_buttons.size(); i-- > 0;) delete m_buttons[i];
  m_buttons.clear();
}

}  // namespace ostrel
