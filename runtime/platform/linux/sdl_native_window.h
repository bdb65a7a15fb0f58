// The native window behind an SDL window. Kept in its own file because SDL's window-manager
// header pulls in the X11 headers and their macros (None, Bool, Status, ...).
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace emu2 {

// The X11 window id of `window`; false with the reason in `why` when SDL cannot tell it or the
// window belongs to another video driver.
bool SdlX11WindowId(SDL_Window* window, uint64_t* xid, std::string* why);

}  // namespace emu2
