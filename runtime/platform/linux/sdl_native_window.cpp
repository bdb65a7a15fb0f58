/*
 * Reads the native window behind an SDL window through SDL's window-manager info and, when built
 * with X11, through X window properties. It gets the X window id, tests whether a window manager
 * answers the _NET_SUPPORTING_WM_CHECK chain, and, when none does, gives the window the input
 * focus itself.
 */
#include "runtime/platform/linux/sdl_native_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

namespace emu2 {

namespace {

bool WindowInfo(SDL_Window* window, SDL_SysWMinfo* info) {
  if (window == nullptr) return false;
  // SDL_GetWindowWMInfo needs the caller's SDL version filled in first.
  SDL_VERSION(&info->version);
  return SDL_GetWindowWMInfo(window, info) == SDL_TRUE;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// The window that `property` of `window` names, or 0.
::Window NamedWindow(Display* display, ::Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  ::Window named = 0;
  // Asks for one 32-bit item of type XA_WINDOW; any other type, format or count leaves the result
  // 0.
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
    named = *reinterpret_cast<::Window*>(data);
  }
  if (data != nullptr) XFree(data);
  return named;
}
#endif

}  // namespace

bool SdlX11WindowId(SDL_Window* window, uint64_t* xid, std::string* why) {
  if (window == nullptr) {
    *why = "no SDL window";
    return false;
  }
  SDL_SysWMinfo info;
  if (!WindowInfo(window, &info)) {
    *why = SDL_GetError();
    return false;
  }
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) {
    *xid = static_cast<uint64_t>(info.info.x11.window);
    return true;
  }
#endif
  *why = "the SDL window is not an X11 window (run with SDL_VIDEODRIVER=x11)";
  return false;
}

bool SdlX11HasWindowManager(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!WindowInfo(window, &info)) return true;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr) {
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const ::Window manager = NamedWindow(display, DefaultRootWindow(display), check);
    // A window manager that has gone leaves the root's property behind, naming a window that
    // no longer exists: errors of the second look are answered as no window manager.
    if (manager == 0) return false;
    // While errors are ignored, a stale manager id makes the second read fail quietly and return
    // 0, so the comparison below answers false.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const ::Window itself = NamedWindow(display, manager, check);
    // Waits for the server so that any error from the read reaches the ignoring handler before the
    // previous handler is restored.
    XSync(display, False);
    XSetErrorHandler(previous);
    return itself == manager;
  }
#endif
  return true;
}

bool SdlTakeFocusWithoutWindowManager(SDL_Window* window) {
  if (window == nullptr || SdlX11HasWindowManager(window)) return false;
  // A hidden or minimised window is not given the focus; SDL_SetWindowInputFocus returns 0 on
  // success.
  if ((SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0) return false;
  return SDL_SetWindowInputFocus(window) == 0;
}

}  // namespace emu2
