/*
 * Keeps a button's selected flag and shows it by sending the text clip to the "active" or
 * "inactive" frame label. A button made with a list joins that list. The first button added is
 * selected, and later ones start unselected. After that, select sets the flag on exactly the
 * member it names. A button without a list toggles on each click, while a click on a list member
 * that is already selected does nothing.
 */
#include "common/ostrel/gui/selectable_button.h"

#include "common/ostrel/flash/movie_clip.h"

namespace ostrel {

SelectableButton::SelectableButton(SelectableButtonList* list) {
  if (list != nullptr) {
    m_buttonList = list;
    list->add(this);
  }
}

void SelectableButton::notifyClicked() {
  if (m_buttonList == nullptr) {
    setSelected(!m_selected);
  } else if (!m_selected) {
    m_buttonList->select(this);
  }
}

void SelectableButton::setMovieClip(DisplayObject* face, bool useTemplate) {
  CustomButton::setMovieClip(face, useTemplate);
  // The flag is shown again so that a new face displays the current state.
  showSelection();
}

void SelectableButton::setSelected(bool selected) {
  if (selected == m_selected) return;
  m_selected = selected;
  showSelection();
}

void SelectableButton::showSelection() {
  if (m_textClip != nullptr) m_textClip->gotoAndStop(m_selected ? "active" : "inactive");
}

void SelectableButtonList::add(SelectableButton* button) {
  if (m_buttons.empty()) {
    button->setSelected(true);
    m_selectedIndex = 0;
  } else {
    button->setSelected(false);
  }
  m_buttons.push_back(button);
}

void SelectableButtonList::select(SelectableButton* button) {
  for (size_t i = m_buttons.size(); i-- > 0;) {
    SelectableButton* member = m_buttons[i];
    const bool wanted = member == button;
    // Only members whose flag differs are set, so unchanged buttons are not redrawn.
    if (member->isSelected() != wanted) member->setSelected(wanted);
    if (wanted) m_selectedIndex = static_cast<int32_t>(i);
  }
}

}  // namespace ostrel
