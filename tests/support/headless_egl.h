// Whether the host GL tests can run: they need a GL context without a window system.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>

namespace test_support {

// True when EGL can open a display without a window system; otherwise false, with the reason
// in *why.
inline bool HeadlessEglAvailable(std::string* why) {
  EGLDisplay display =
      eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major, minor;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    *why = "EGL has no surfaceless display on this machine";
    return false;
  }
  return true;
}

}  // namespace test_support
