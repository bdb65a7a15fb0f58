// Whether the host GL tests can run: they need a GL context without a window system. The
// engine's HeadlessGl (headless_gl.h) opens its display the same way.
#pragma once

#include <string>

namespace test_support {

// True when EGL can open a display without a window system (Mesa's surfaceless platform);
// otherwise false, with the reason in *why.
bool HeadlessEglAvailable(std::string* why);

}  // namespace test_support
