#include "runtime/platform/linux/sdl_native_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace emu2 {

bool SdlX11WindowId(SDL_Window* window, uint64_t* xid, std::string* why) {
  if (window == nullptr) {
    *why = "no SDL window";
    return false;
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info)) {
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

}  // namespace emu2
