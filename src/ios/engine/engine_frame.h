// The application controller's display-link step: one game frame through the game interface.
#pragma once

#include <cstdint>

#include "runtime/guestkit/send.h"

namespace guest_engine {

// One frame of the application controller's `update`: measures the time since the previous
// frame, lets the touch manager poll the touch view, updates the game, then draws: presents the
// previous frame (swapBuffers), chooses multisampling (off for the default game), binds the
// framebuffer to draw into (the multisample one when it is in use and made, else the view's own)
// and lets the game draw. The bundled default game is made on the first call.
void RunFrame(guestkit::CpuState* cpu, uint32_t view);

// Makes the display-text resources for the view's size in points (the screen metrics the view
// recorded when its surface was made) and prints "Display text textures loaded" when they
// exist. Called once at launch, after the view's context is current.
void LoadDisplayText(guestkit::CpuState* cpu);

// Ends the game: the game object goes and the display-text resources are released.
void ShutDownGame();

}  // namespace guest_engine
