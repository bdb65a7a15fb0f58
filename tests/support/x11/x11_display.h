// The tests' own connection to the X display ($DISPLAY): what a window manager, a person or a
// desktop tool does to the shell's windows (the focus moved, a window unmapped and mapped again,
// a key pressed in a dialog), and what the display shows. No X11 header leaks from here: its
// macros (None, Bool, Status, ...) would clash with the tests' code.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

class X11Display {
 public:
  // Window ids as X gives them; 0 is none.
  using WindowId = uint64_t;
  static constexpr WindowId kPointerRoot = 1;  // what focus() answers for the pointer root

  X11Display();
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  bool ok() const { return m_display != nullptr; }
  // Whether a window manager runs (the EWMH check: the root's _NET_SUPPORTING_WM_CHECK names a
  // window that names itself).
  bool hasWindowManager();
  // The mapped top-level window that process `pid` made (its _NET_WM_PID), or that is titled
  // `title` (its WM_NAME, in whatever encoding, byte for byte); 0 when there is none.
  WindowId windowOfProcess(pid_t pid);
  WindowId windowTitled(const std::string& title);
  // The window with the input focus: 0 none, kPointerRoot, the root or a window.
  WindowId focus();
  WindowId root();
  // Gives `window` the input focus, to revert to its parent (the root for a top-level window)
  // when it goes, as a window manager does.
  void setFocus(WindowId window);
  void unmap(WindowId window);
  void map(WindowId window);
  // Paints the whole window black (what the game draws next shows over it).
  void paintBlack(WindowId window);
  // The Return key pressed and released in `window` (sent to it, whatever has the focus).
  void pressReturn(WindowId window);
  // How many of the window's pixels (a grid of every 8th in each direction) are not black; -1
  // when they cannot be read (an unmapped window).
  int32_t litPixels(WindowId window);
  // The window's size in pixels, whether or not it fits the screen; false (and 0 x 0) when it
  // cannot be read.
  bool size(WindowId window, int32_t* width, int32_t* height);
  // The window's pixels as 0xRRGGBB, rows from the top (empty when they cannot be read), and
  // its size in `width` and `height`.
  std::vector<uint32_t> pixels(WindowId window, int32_t* width, int32_t* height);

 private:
  WindowId topLevelWhere(const std::function<bool(WindowId)>& matches);

  void* m_display = nullptr;  // Display*
};

}  // namespace test_support
