// The list the GL passthrough is built from: the host entry points with the names tried for
// each, in order. Also the few GL enums the passthrough itself looks at
// (the runtime does not include a platform GL header).
#pragma once

#include <cstddef>
#include <cstdint>

// X(slot, first name, second name or nullptr): one cached host entry.
#define EMU2_GL_HOST_ENTRIES(X)                                                           \
  X(GenTextures, "glGenTextures", nullptr)                                                \
  X(DeleteTextures, "glDeleteTextures", nullptr)                                          \
  X(BindTexture, "glBindTexture", nullptr)                                                \
  X(GenBuffers, "glGenBuffers", nullptr)                                                  \
  X(DeleteBuffers, "glDeleteBuffers", nullptr)                                            \
  X(BindBuffer, "glBindBuffer", nullptr)                                                  \
  X(GenFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT")                         \
  X(DeleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT")                \
  X(BindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT")                         \
  /* the binder that glFramebufferRenderbuffer uses for the layer framebuffer */          \
  X(ScreenBindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT")                   \
  X(GenRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT")                      \
  X(DeleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT")             \
  X(BindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT")                      \
  X(RenderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT")             \
  X(FramebufferRenderbuffer, "glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT") \
  X(FramebufferTexture2D, "glFramebufferTexture2D", "glFramebufferTexture2DEXT")          \
  X(CheckFramebufferStatus, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT")    \
  X(GetString, "glGetString", nullptr)                                                    \
  X(CreateShader, "glCreateShader", nullptr)                                              \
  X(ShaderSource, "glShaderSource", nullptr)                                              \
  X(CompileShader, "glCompileShader", nullptr)                                            \
  X(DeleteShader, "glDeleteShader", nullptr)                                              \
  X(CreateProgram, "glCreateProgram", nullptr)                                            \
  X(AttachShader, "glAttachShader", nullptr)                                              \
  X(BindAttribLocation, "glBindAttribLocation", nullptr)                                  \
  X(LinkProgram, "glLinkProgram", nullptr)                                                \
  X(UseProgram, "glUseProgram", nullptr)                                                  \
  X(DeleteProgram, "glDeleteProgram", nullptr)                                            \
  X(GetShaderiv, "glGetShaderiv", nullptr)                                                \
  X(GetProgramiv, "glGetProgramiv", nullptr)                                              \
  X(GetShaderInfoLog, "glGetShaderInfoLog", nullptr)                                      \
  X(GetProgramInfoLog, "glGetProgramInfoLog", nullptr)                                    \
  X(GetUniformLocation, "glGetUniformLocation", nullptr)                                  \
  X(GetIntegerv, "glGetIntegerv", nullptr)                                                \
  X(GetError, "glGetError", nullptr)                                                      \
  X(ActiveTexture, "glActiveTexture", "glActiveTextureARB")                               \
  X(VertexAttribPointer, "glVertexAttribPointer", nullptr)                                \
  X(EnableVertexAttribArray, "glEnableVertexAttribArray", nullptr)                        \
  X(DisableVertexAttribArray, "glDisableVertexAttribArray", nullptr)                      \
  X(DrawArrays, "glDrawArrays", nullptr)                                                  \
  X(DrawElements, "glDrawElements", nullptr)                                              \
  X(BufferData, "glBufferData", nullptr)                                                  \
  X(TexImage2D, "glTexImage2D", nullptr)                                                  \
  X(ReadPixels, "glReadPixels", nullptr)                                                  \
  /* the one entry not cached: GlUniformMatrix4fv resolves it on every call */            \
  X(UniformMatrix4fv, "glUniformMatrix4fv", nullptr)                                      \
  X(Uniform1i, "glUniform1i", nullptr)                                                    \
  X(Uniform2f, "glUniform2f", nullptr)                                                    \
  X(Uniform4f, "glUniform4f", nullptr)                                                    \
  X(TexParameteri, "glTexParameteri", nullptr)                                            \
  X(TexParameterf, "glTexParameterf", nullptr)                                            \
  X(PixelStorei, "glPixelStorei", nullptr)                                                \
  X(Clear, "glClear", nullptr)                                                            \
  X(ClearColor, "glClearColor", nullptr)                                                  \
  X(Scissor, "glScissor", nullptr)                                                        \
  X(Viewport, "glViewport", nullptr)                                                      \
  X(Enable, "glEnable", nullptr)                                                          \
  X(Disable, "glDisable", nullptr)                                                        \
  X(BlendFunc, "glBlendFunc", nullptr)                                                    \
  X(BlendEquation, "glBlendEquation", nullptr)                                            \
  X(DepthMask, "glDepthMask", nullptr)

namespace emu2 {

// Has one enumerator per row of EMU2_GL_HOST_ENTRIES, in row order, so each value is its row's
// index in any array expanded from the same list, such as the passthrough's name table. Inserting
// a row renumbers every later entry; expanded arrays follow along, but a hand-written table
// indexed by GlEntry would not. kScreenBindFramebuffer resolves the same names as kBindFramebuffer
// yet has its own slot.
enum class GlEntry : uint16_t {
// Only the slot is used here, with k pasted in front: the first row, X(GenTextures, ...), becomes
// kGenTextures with value 0, and both names are dropped.
#define EMU2_GL_ENTRY_ENUM(slot, first, second) k##slot,
  EMU2_GL_HOST_ENTRIES(EMU2_GL_ENTRY_ENUM)
#undef EMU2_GL_ENTRY_ENUM
      kCount
};
// kCount follows the last row, so it equals the row count; the passthrough's static_assert holds
// its name table to exactly this size.
constexpr std::size_t kGlEntryCount = static_cast<size_t>(GlEntry::kCount);

// The GL enums the passthrough itself interprets.
namespace glenum {
// GlBindBuffer compares the bind target with these two to keep its array and element-array
// shadows; a bind to any other target reaches only the host binder.
constexpr uint32_t kArrayBuffer = 0x8892;
constexpr uint32_t kElementArrayBuffer = 0x8893;
constexpr uint32_t kArrayBufferBinding = 0x8894;
constexpr uint32_t kElementArrayBufferBinding = 0x8895;
constexpr uint32_t kCurrentProgram = 0x8B8D;
constexpr uint32_t kFramebufferBinding = 0x8CA6;
constexpr uint32_t kRenderbufferBinding = 0x8CA7;
// GlFramebufferRenderbuffer treats a renderbuffer attached here as the start of the screen
// framebuffer. For other framebuffers only this attachment's renderbuffer is recorded, which the
// resolve later uses for the size.
constexpr uint32_t kColorAttachment0 = 0x8CE0;
// GlBindFramebuffer sets both its draw and read shadows for this target, and for any target other
// than the two APPLE ones.
constexpr uint32_t kFramebuffer = 0x8D40;
// The APPLE multisample extension's framebuffer targets (the same values as GL ES 3's).
constexpr uint32_t kReadFramebufferApple = 0x8CA8;
// A bind to this target moves only the draw shadow, and one to kReadFramebufferApple only the read
// shadow. The resolve then copies from the read shadow's framebuffer into the draw shadow's.
constexpr uint32_t kDrawFramebufferApple = 0x8CA9;
// These are the resolve's blit mask and filter: only colour is copied, and since the two
// rectangles are equal, nearest filtering keeps each pixel unchanged.
constexpr uint32_t kColorBufferBit = 0x4000;
constexpr uint32_t kNearest = 0x2600;
// BlitFramebuffer reads these two glGetString names once to choose between the core, NV and ANGLE
// blit entries.
constexpr uint32_t kVersion = 0x1F02;
constexpr uint32_t kExtensions = 0x1F03;
// These are the pnames that glGetShaderiv and glGetProgramiv take for the compile and link
// results.
constexpr uint32_t kCompileStatus = 0x8B81;
constexpr uint32_t kLinkStatus = 0x8B82;

// glGetIntegerv
constexpr uint32_t kViewport = 0x0BA2;
// Like kViewport, this and the next three queries each write four values by GL's definition, so
// the guest's array needs room for four integers.
constexpr uint32_t kScissorBox = 0x0C10;
constexpr uint32_t kColorClearValue = 0x0C22;
constexpr uint32_t kColorWritemask = 0x0C23;
constexpr uint32_t kBlendColor = 0x8005;
// This and the next three write two values each.
constexpr uint32_t kDepthRange = 0x0B70;
constexpr uint32_t kMaxViewportDims = 0x0D3A;
constexpr uint32_t kAliasedPointSizeRange = 0x846D;
constexpr uint32_t kAliasedLineWidthRange = 0x846E;
// This query gives how many values kCompressedTextureFormats writes; kNumShaderBinaryFormats
// relates to kShaderBinaryFormats the same way.
constexpr uint32_t kNumCompressedTextureFormats = 0x86A2;
constexpr uint32_t kCompressedTextureFormats = 0x86A3;
constexpr uint32_t kNumShaderBinaryFormats = 0x8DF9;
constexpr uint32_t kShaderBinaryFormats = 0x8DF8;
// From here to the end of the group, each query writes one value.
constexpr uint32_t kMaxTextureSize = 0x0D33;
constexpr uint32_t kMaxRenderbufferSize = 0x84E8;
constexpr uint32_t kActiveTexture = 0x84E0;
constexpr uint32_t kMaxVertexAttribs = 0x8869;
constexpr uint32_t kMaxTextureImageUnits = 0x8872;
constexpr uint32_t kMaxVertexTextureImageUnits = 0x8B4C;
constexpr uint32_t kMaxCombinedTextureImageUnits = 0x8B4D;
constexpr uint32_t kMaxColorAttachments = 0x8CDF;

// Data types.
constexpr uint32_t kByte = 0x1400;
// PixelBytes sizes a component as 1 byte for the two byte types, 2 for the short types and
// kHalfFloatOes, and 4 for the int types and kFloat.
constexpr uint32_t kUnsignedByte = 0x1401;
constexpr uint32_t kShort = 0x1402;
constexpr uint32_t kUnsignedShort = 0x1403;
constexpr uint32_t kInt = 0x1404;
constexpr uint32_t kUnsignedInt = 0x1405;
constexpr uint32_t kFloat = 0x1406;
constexpr uint32_t kFixed = 0x140C;
constexpr uint32_t kHalfFloatOes = 0x8D61;
// The packed types size a whole pixel rather than a component: PixelBytes answers 2 bytes for the
// three 16-bit ones and 4 for kUnsignedInt248Oes, whatever the format.
constexpr uint32_t kUnsignedShort4444 = 0x8033;
constexpr uint32_t kUnsignedShort5551 = 0x8034;
constexpr uint32_t kUnsignedShort565 = 0x8363;
constexpr uint32_t kUnsignedInt248Oes = 0x84FA;

// Pixel formats.
constexpr uint32_t kDepthComponent = 0x1902;
// FormatComponents counts 1 component for alpha, luminance, red, depth and depth-stencil, 2 for
// luminance-alpha and RG, 3 for RGB and 4 for RGBA and BGRA. Any other format counts 0, which
// sends PixelBytes to its 16-byte fallback.
constexpr uint32_t kRedExt = 0x1903;
constexpr uint32_t kAlpha = 0x1906;
constexpr uint32_t kRgb = 0x1907;
constexpr uint32_t kRgba = 0x1908;
constexpr uint32_t kLuminance = 0x1909;
constexpr uint32_t kLuminanceAlpha = 0x190A;
constexpr uint32_t kBgraExt = 0x80E1;
constexpr uint32_t kRgExt = 0x8227;
constexpr uint32_t kDepthStencilOes = 0x84F9;

// glPixelStorei
constexpr uint32_t kUnpackRowLength = 0x0CF2;
// By GL's definition, the unpack names shape images that uploads read and the pack names shape
// images that reads write. ImageBytes takes the matching four settings from a GlPixelStore.
constexpr uint32_t kUnpackSkipRows = 0x0CF3;
constexpr uint32_t kUnpackSkipPixels = 0x0CF4;
constexpr uint32_t kUnpackAlignment = 0x0CF5;
constexpr uint32_t kPackRowLength = 0x0D02;
constexpr uint32_t kPackSkipRows = 0x0D03;
constexpr uint32_t kPackSkipPixels = 0x0D04;
constexpr uint32_t kPackAlignment = 0x0D05;
}  // namespace glenum

}  // namespace emu2
