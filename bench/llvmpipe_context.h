// The benchmarks' one GL context on Mesa's llvmpipe: an EGL pbuffer of 1136 x 640 (the headless
// shell's and the tests' HeadlessGl kind), made on first use and kept for the process, so the
// benchmarks that draw share it whatever order they run in. Null when the machine has no EGL.
//
// llvmpipe rasterises on LP_NUM_THREADS worker threads (default: one per core), read once when
// the driver starts; the whole process's CPU time that these benchmarks report includes them.
#pragma once

#include <cstdint>

#include "runtime/platform/linux/gl_backend_linux.h"

namespace bench {

inline constexpr int32_t kLlvmpipeWidth = 1136;
inline constexpr int32_t kLlvmpipeHeight = 640;

inline emu2::LinuxGLBackend* Llvmpipe() {
  static emu2::LinuxGLBackend* backend = [] {
    auto* b = new emu2::LinuxGLBackend();
    b->AttachPbuffer();
    b->SetDrawableSize(kLlvmpipeWidth, kLlvmpipeHeight);
    if (!b->EnsureWindow(kLlvmpipeWidth, kLlvmpipeHeight, "bench"))
      return static_cast<emu2::LinuxGLBackend*>(nullptr);
    return b;
  }();
  return backend;
}

}  // namespace bench
