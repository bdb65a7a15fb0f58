// Calls of the guest's OpenGL ES imports from demo guest code, made as translated guest code
// makes them: the argument words in r0..r3, further words on the guest stack at r13 upward, a
// direct call of the import's host function, the result in r0. Floats travel as their bit
// patterns (the soft-float convention of the guest's GL imports).
//
//   GlCall(cpu, Gl().Clear, kGlColorBufferBit);
//   GlCall(cpu, Gl().VertexAttribPointer, 0u, 2u, kGlFloat, 0u, 16u, vertices);
#pragma once

#include <cstdint>

#include "runtime/guestkit/send.h"

namespace guest_demo {

// The GL imports the demo uses, bound once by name (null when the passthrough lacks one).
struct GlImportTable {
  guestkit::HostFunction ActiveTexture, AttachShader, BindAttribLocation, BindFramebuffer,
      BindRenderbuffer, BindTexture, Clear, ClearColor, CompileShader, CreateProgram, CreateShader,
      DrawArrays, EnableVertexAttribArray, FramebufferRenderbuffer, GenFramebuffers,
      GenRenderbuffers, GenTextures, GetUniformLocation, LinkProgram, ShaderSource, TexImage2D,
      TexParameteri, Uniform1i, Uniform2f, UseProgram, VertexAttribPointer;
};
const GlImportTable& Gl();

inline constexpr uint32_t kGlColorBufferBit = 0x4000;
inline constexpr uint32_t kGlTriangleStrip = 0x0005;
inline constexpr uint32_t kGlFloat = 0x1406;
inline constexpr uint32_t kGlUnsignedByte = 0x1401;
inline constexpr uint32_t kGlRgba = 0x1908;
inline constexpr uint32_t kGlTexture2D = 0x0DE1;
inline constexpr uint32_t kGlTexture0 = 0x84C0;
inline constexpr uint32_t kGlTextureMinFilter = 0x2801;
inline constexpr uint32_t kGlTextureMagFilter = 0x2800;
inline constexpr uint32_t kGlTextureWrapS = 0x2802;
inline constexpr uint32_t kGlTextureWrapT = 0x2803;
inline constexpr uint32_t kGlNearest = 0x2600;
inline constexpr uint32_t kGlClampToEdge = 0x812F;
inline constexpr uint32_t kGlFramebuffer = 0x8D40;
inline constexpr uint32_t kGlRenderbuffer = 0x8D41;
inline constexpr uint32_t kGlColorAttachment0 = 0x8CE0;
inline constexpr uint32_t kGlVertexShader = 0x8B31;
inline constexpr uint32_t kGlFragmentShader = 0x8B30;

// Calls the import with the arguments; answers r0. Nothing when the import is not bound.
template <typename... Args>
uint32_t GlCall(guestkit::CpuState* cpu, guestkit::HostFunction fn, const Args&... args) {
  static_assert(((sizeof(Args) == 4) && ...), "GL arguments are one word each");
  if (fn == nullptr) return 0;
  return guestkit::CallImport(cpu, fn, args...);
}

}  // namespace guest_demo
