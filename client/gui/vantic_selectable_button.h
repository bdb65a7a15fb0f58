// VanticSelectableButton: the game's toggle and tab button: a SelectableButton (alone it
// toggles its selected flag; in a SelectableButtonList a click selects it and deselects the
// others, and a selected one stays selected) that plays the click sound. No listener is called
// on a click; owners read the selection.
#pragma once

#include "common/ostrel/gui/selectable_button.h"

namespace ostrel {

class VanticSelectableButton : public SelectableButton {
 public:
  VanticSelectableButton() = default;
  explicit VanticSelectableButton(SelectableButtonList* list) : SelectableButton(list) {}

  void notifyClicked() override;
};

}  // namespace ostrel
