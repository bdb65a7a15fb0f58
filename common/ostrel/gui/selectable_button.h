#pragma once

#include <cstdint>
#include <vector>

#include "common/ostrel/gui/custom_button.h"

namespace ostrel {

class SelectableButtonList;

// A button with a selected flag shown through the face's "active" and "inactive" labels. On
// its own a toggle; in a SelectableButtonList one of a group of radio buttons.
class SelectableButton : public CustomButton {
 public:
  SelectableButton() = default;
  explicit SelectableButton(SelectableButtonList* list);

  void notifyClicked() override;
  virtual void setMovieClip(DisplayObject* face, bool useTemplate);
  virtual void setSelected(bool selected);
  virtual bool isSelected() const { return m_selected; }
  virtual void showSelection();

  SelectableButtonList* getButtonList() const { return m_buttonList; }

 private:
  bool m_selected = false;
  SelectableButtonList* m_buttonList = nullptr;
};

// A group of radio buttons: the last clicked member is the selected one. Owns neither its
// buttons nor their faces.
class SelectableButtonList {
 public:
  SelectableButtonList() = default;
  virtual ~SelectableButtonList() = default;

  void add(SelectableButton* button);
  void select(SelectableButton* button);
  int32_t getSelectedIndex() const { return m_selectedIndex; }
  const std::vector<SelectableButton*>& getButtons() const { return m_buttons; }

 private:
  std::vector<SelectableButton*> m_buttons;
  int32_t m_selectedIndex = 0;
};

}  // namespace ostrel
