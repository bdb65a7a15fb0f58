// Frames put on an X11 window through the X server's shared memory (MIT-SHM), on a connection
// of the presenter's own: the image the frame is read into is the one the server copies to the
// window, so nothing is copied through the connection, and the connection is nobody else's
// (SDL's, which the main thread waits on for events, is never touched from here). Kept in its
// own file because the X11 headers bring their macros (None, Bool, Status, ...).
//
// Used on one thread (the emulator thread, the GL thread) only.
#pragma once

#include <cstdint>
#include <memory>

namespace emu2 {

class X11ShmPresenter {
 public:
  // A presenter for the X11 window `window` on $DISPLAY; null when there is no display, the
  // server has no MIT-SHM or cannot attach this process's shared memory (a display on another
  // machine), or the window's visual does not keep a pixel in four bytes B, G, R, x (a true
  // colour visual, or SDL's direct colour one, whose colour map it keeps the identity).
  static std::unique_ptr<X11ShmPresenter> Open(uint64_t window);
  ~X11ShmPresenter();
  X11ShmPresenter(const X11ShmPresenter&) = delete;
  X11ShmPresenter& operator=(const X11ShmPresenter&) = delete;

  // The window's size in pixels, as the server last told it (its size changes are read here).
  void WindowSize(int32_t* width, int32_t* height);

  // The image of the window's size to write the next frame into: rows from the top, `pitch`
  // bytes apart, pixels B, G, R, x; black where nothing was written since it was made (it is
  // made again when the window's size changes). Waits until the server has taken the previous
  // frame. Null when no image can be made.
  uint8_t* Begin(int32_t* width, int32_t* height, int32_t* pitch);
  // Puts the image Begin handed out on the window (the server copies it in its own time).
  void Put();

 private:
  struct State;
  explicit X11ShmPresenter(std::unique_ptr<State> state);
  void ReadEvents();
  void DestroyImage();

  std::unique_ptr<State> state_;
};

}  // namespace emu2
