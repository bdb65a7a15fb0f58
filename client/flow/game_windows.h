// The game's windows as the HUD's buttons, the shop and the questions reach them: each family of
// windows was built on its own and opens the others through a maker it is given
// (ActionEnv's window factories, the shop's question maker). This puts the
// running game's makers in place; tests install their own.
#pragma once

namespace ostrel {

void installGameWindows();

}  // namespace ostrel
