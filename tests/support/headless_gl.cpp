/*
 * Builds a GL ES 2 context on a surfaceless EGL display with an offscreen pbuffer, makes it
 * current, and reads pixels back with rows turned so that row 0 is the top. headlessDisplay is
 * shared by the constructor and HeadlessEglAvailable, so the availability check opens the display
 * exactly as the context does. The constructor stops at the first step that fails and leaves ok()
 * false; the destructor releases only what was created.
 */
#include "tests/support/headless_gl.h"

#define EGL_NO_X11
#define MESA_EGL_NO_X11_HEADERS
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/headless_egl.h"

namespace ostrel::test {

namespace {

// Matches a whole space-separated name, not a substring: each strstr hit counts only when it
// starts the list or follows a space, and ends the list or precedes a space. For "EGL_x" in
// "EGL_x_y EGL_x", the first hit is followed by '_' and is skipped, and the second is accepted. A
// null list gives false.
bool hasExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const size_t n = std::strlen(name);
  for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + 1, name)) {
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

EGLDisplay headlessDisplay() {
  // EGL_NO_DISPLAY asks for the client extensions, which list the platforms before any display
  // exists.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!hasExtension(client, "EGL_MESA_platform_surfaceless")) return EGL_NO_DISPLAY;
  EGLDisplay display =
      eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0;
  EGLint minor = 0;
  // A display that fails to initialize is reported as none, so callers test only against
  // EGL_NO_DISPLAY.
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return EGL_NO_DISPLAY;
  return display;
}

}  // namespace

HeadlessGl::HeadlessGl(int32_t width, int32_t height)
    : m_width(width), m_height(height), m_api(&hostGlApi()) {
  EGLDisplay display = headlessDisplay();
  if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_ES_API)) return;
  // The display is kept before the later steps, so the destructor unbinds even when the config,
  // surface or context step fails.
  m_display = display;
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                  EGL_PBUFFER_BIT,
                                  EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES2_BIT,
                                  EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_ALPHA_SIZE,
                                  8,
                                  EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // One config is asked for, and a count of 0 means no RGBA8 ES2 pbuffer config exists.
  if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count == 0) return;
  const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
  if (surface == EGL_NO_SURFACE) return;
  m_surface = surface;
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT) return;
  m_context = context;
  // ok() is true only here; every earlier return leaves m_ok false.
  m_ok = eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
}

HeadlessGl::~HeadlessGl() {
  // A null display means nothing was created.
  if (m_display == nullptr) return;
  eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (m_context != nullptr) eglDestroyContext(m_display, m_context);
  if (m_surface != nullptr) eglDestroySurface(m_display, m_surface);
}

uint32_t HeadlessGl::pixel(int32_t x, int32_t y) const {
  uint8_t rgba[4] = {0, 0, 0, 0};
  // GL counts rows from the bottom, so for a height of 100, y 0 reads row 99.
  gl().ReadPixels(x, m_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return (uint32_t{rgba[0]} << 24) | (uint32_t{rgba[1]} << 16) | (uint32_t{rgba[2]} << 8) | rgba[3];
}

std::vector<uint8_t> HeadlessGl::readFrame() const {
  const size_t row = static_cast<size_t>(m_width) * 4;
  std::vector<uint8_t> bottomUp(row * static_cast<size_t>(m_height));
  gl().ReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  std::vector<uint8_t> frame(bottomUp.size());
  // Reverses the row order: bottom-up row y goes to row height-1-y.
  for (size_t y = 0; y < static_cast<size_t>(m_height); ++y) {
    std::copy_n(bottomUp.data() + row * y, row,
                frame.data() + row * (static_cast<size_t>(m_height) - 1 - y));
  }
  return frame;
}

::testing::AssertionResult nearColour(uint32_t pixel, uint32_t argb) {
  for (int channel = 0; channel < 3; ++channel) {
    // The pixel's red is at bit 24 and the wanted red at bit 16; both shifts drop by 8 per
    // channel, which pairs green and blue, and alpha is never compared.
    const int got = static_cast<int>((pixel >> (24 - 8 * channel)) & 0xFF);
    const int want = static_cast<int>((argb >> (16 - 8 * channel)) & 0xFF);
    if (std::abs(got - want) > 3) {
      char text[64];
      std::snprintf(text, sizeof(text), "pixel 0x%08X, want about 0x%06X", pixel, argb & 0xFFFFFFu);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace ostrel::test

namespace test_support {

bool HeadlessEglAvailable(std::string* why) {
  if (ostrel::test::headlessDisplay() == EGL_NO_DISPLAY) {
    if (why != nullptr) *why = "EGL has no surfaceless display on this machine";
    return false;
  }
  return true;
}

}  // namespace test_support
