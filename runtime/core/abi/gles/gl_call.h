// Helpers shared by the GL import functions: reading guest arguments, checking guest ranges,
// calling cached host entries. Internal to runtime/core/abi/gles/.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/core/abi/gles/gl_ops.h"
#include "runtime/core/abi/gles/gl_passthrough.h"
#include "runtime/core/abi/libc/guest_bytes.h"
#include "runtime/core/runtime/cpu_state.h"

namespace emu2::gles {

// The arguments of one guest call: words 0..3 from r0..r3, word k >= 4 from the guest stack at
// r13 + 4 (k - 4).
class GuestArgs {
 public:
  GuestArgs(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu)
      : r0r1_(r0r1), r2r3_(r2r3), cpu_(cpu) {}

  uint32_t u(int k) const {
    switch (k) {
      case 0:
        return armv7re::Lo(r0r1_);
      case 1:
        return armv7re::Hi(r0r1_);
      case 2:
        return armv7re::Lo(r2r3_);
      case 3:
        return armv7re::Hi(r2r3_);
      default:
        return guest_bytes::Load32(cpu_->mem, cpu_->r[13] + 4u * static_cast<uint32_t>(k - 4));
    }
  }
  int32_t i(int k) const { return static_cast<int32_t>(u(k)); }
  float f(int k) const { return std::bit_cast<float>(u(k)); }
  uint8_t b(int k) const { return static_cast<uint8_t>(u(k)); }  // GLboolean: the low byte

  uint8_t* mem() const { return cpu_->mem; }
  // Host address of a guest pointer; a guest null stays null.
  void* ptr(int k) const { return Host(u(k)); }
  void* Host(uint32_t guest) const { return guest == 0 ? nullptr : cpu_->mem + guest; }

  // The result in r0 (r1 is left as it came).
  uint64_t Return(uint32_t r0) const {
    cpu_->r[0] = r0;
    return armv7re::Pack(r0, armv7re::Hi(r0r1_));
  }

 private:
  uint64_t r0r1_;
  uint64_t r2r3_;
  armv7re::CpuState* cpu_;
};

// The cached host entry of `slot` as a function of type Fn, with the backend's context made
// current when there is one; null when the host lacks it (the call is then skipped).
template <typename Fn>
Fn Host(GlPassthrough& gl, GlEntry slot) {
  auto fn = reinterpret_cast<Fn>(gl.Entry(slot));
  if (fn != nullptr) gl.MakeCurrent();
  return fn;
}

// Whether `length` bytes at guest address `address` lie inside guest memory. Otherwise logs
// that the call `op` is skipped and answers false.
bool GuestRangeOk(const char* op, uint32_t address, uint64_t length);
// Whether the text at `address` ends with a NUL inside guest memory (logs and answers false
// otherwise); its length without the NUL goes to *length.
bool GuestStringOk(const char* op, const uint8_t* mem, uint32_t address, uint64_t* length);

// Bytes of one pixel of a format and type; 16 (the largest any combination takes) when the
// combination is unknown, so that range checks stay on the safe side.
uint32_t PixelBytes(uint32_t format, uint32_t type);
// Bytes an image of width x height pixels spans in client memory under a pixel-store state;
// 0 when nothing is read or written (an empty or invalid size, which the host rejects).
uint64_t ImageBytes(const GlPixelStore& store, int32_t width, int32_t height, uint32_t format,
                    uint32_t type);

#define EMU2_GL_DECLARE_IMPORT(name) \
  uint64_t Gl##name(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu);
EMU2_GL_IMPORTS(EMU2_GL_DECLARE_IMPORT)
#undef EMU2_GL_DECLARE_IMPORT

}  // namespace emu2::gles
