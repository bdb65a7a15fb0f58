// A GL ES 2 context on an EGL pbuffer (Mesa's surfaceless platform) for tests that draw and
// read pixels back. Constructing makes it current on the calling thread with the host GL table
// installed; ok() is false when the machine has no usable EGL.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/ostrel/flash/gl_api.h"

namespace ostrel::test {

class HeadlessGl {
 public:
  HeadlessGl(int32_t width, int32_t height);
  ~HeadlessGl();
  HeadlessGl(const HeadlessGl&) = delete;
  HeadlessGl& operator=(const HeadlessGl&) = delete;

  bool ok() const { return m_ok; }
  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }
  // The pixel at (x, y) counted from the top-left corner, as 0xRRGGBBAA.
  uint32_t pixel(int32_t x, int32_t y) const;
  // The whole framebuffer as RGBA bytes, rows from the top (as a PNG wants them).
  std::vector<uint8_t> readFrame() const;

 private:
  int32_t m_width;
  int32_t m_height;
  bool m_ok = false;
  void* m_display = nullptr;
  void* m_surface = nullptr;
  void* m_context = nullptr;
  ScopedGlApi m_api;
};

// Whether each colour channel of a read-back pixel (0xRRGGBBAA) is within 3 of the colour
// 0xAARRGGBB (its alpha is ignored).
::testing::AssertionResult nearColour(uint32_t pixel, uint32_t argb);

}  // namespace ostrel::test
