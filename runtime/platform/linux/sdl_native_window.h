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

// Whether a window manager runs on the X display of `window`: the root window's
// _NET_SUPPORTING_WM_CHECK names a window whose own property names itself (the check SDL makes
// when it starts). True when the window is not an X11 window (another video driver has its own
// window management).
bool SdlX11HasWindowManager(SDL_Window* window);

// On X without a window manager nobody gives a window the keyboard focus: not when it is shown
// again after it was hidden, nor when another window that had taken the focus (a dialog of the
// shell's own) goes away and X leaves the focus on the root window or nowhere. The window then
// never becomes active again. In those moments this gives `window` the input focus itself, as
// SDL does when it first shows a window without a window manager; with a window manager it
// does nothing (the window manager decides where the focus goes). True when it took the focus.
bool SdlTakeFocusWithoutWindowManager(SDL_Window* window);

}  // namespace emu2
