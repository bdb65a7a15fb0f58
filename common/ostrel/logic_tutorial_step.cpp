/*
 * Clears both flags and the tutorial text; the five other texts stay.
 */
#include "common/ostrel/logic_tutorial_step.h"

namespace ostrel {

void LogicTutorialStep::reset() {
  m_rightAlignTextBox = false;
  m_darken = false;
  m_text = "";
}

}  // namespace ostrel
