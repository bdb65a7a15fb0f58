// The application controller's display-link step: one game frame through the game interface.
#pragma once

#include <cstdint>

#include "runtime/guestkit/send.h"

namespace guest_engine {

// Measures the time since the previous frame, lets the touch manager poll the touch view,
// updates the game, presents the previous frame (swapBuffers) and draws the next one. The
// bundled default game is made on the first call.
void RunFrame(guestkit::CpuState* cpu, uint32_t view);

}  // namespace guest_engine
