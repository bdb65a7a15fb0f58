// GL imports for state, vertex data, drawing, pixels and uniforms.
//
// Client-side vertex arrays: the host keeps the pointer that glVertexAttribPointer gives it and
// reads through it when the guest draws, so the guest address is translated at that call (the
// reservation never moves) and remembered here with the element size and stride. How far the
// host will read is only known at the draw, so the draws check it, for every enabled client
// array:
//   - glDrawArrays: elements first .. first + count - 1;
//   - glDrawElements with client-side indices: the indices are range-checked and scanned for
//     the largest one;
//   - glDrawElements with indices in a buffer (which cannot be read back): the largest index the
//     type can hold, 255 or 65535; 32-bit indices in a buffer together with client arrays
//     cannot be bounded and the draw is refused.
// A draw whose reads would run past the end of guest memory, or that uses a client array with a
// null pointer, is skipped with an error line. Whether a pointer is a buffer offset or a guest
// address follows the buffer the host really has bound: a guest name that was never generated,
// or was deleted, binds host buffer 0, and the host then reads the pointer as an address.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "runtime/core/abi/gles/gl_call.h"
#include "runtime/core/runtime/log.h"

namespace emu2::gles {

namespace {

using armv7re::CpuState;

// Bytes of one component of a vertex attribute type; 0 when unknown.
uint32_t AttribTypeBytes(uint32_t type) {
  using namespace glenum;
  switch (type) {
    case kByte:
    case kUnsignedByte:
      return 1;
    case kShort:
    case kUnsignedShort:
    case kHalfFloatOes:
      return 2;
    case kFixed:
    case kFloat:
    case kInt:
    case kUnsignedInt:
      return 4;
    default:
      return 0;
  }
}

uint32_t IndexBytes(uint32_t type) {
  switch (type) {
    case glenum::kUnsignedByte:
      return 1;
    case glenum::kUnsignedShort:
      return 2;
    case glenum::kUnsignedInt:
      return 4;
    default:
      return 0;
  }
}

// Whether every enabled client array holds elements 0 .. last_index inside guest memory.
bool ClientArraysOk(GlPassthrough& gl, const char* op, uint64_t last_index) {
  for (uint32_t mask = gl.client_array_mask(); mask != 0; mask &= mask - 1) {
    const uint32_t index = static_cast<uint32_t>(__builtin_ctz(mask));
    const GlAttribArray& a = gl.attribs()[index];
    if (a.pointer == 0) {
      spdlog::error("[emu2/gl] {}: client vertex array {} has a null pointer; call skipped", op,
                    index);
      return false;
    }
    const uint64_t stride = a.stride != 0 ? a.stride : a.element_size;
    if (!GuestRangeOk(op, a.pointer, last_index * stride + a.element_size)) return false;
  }
  return true;
}

template <typename T>
uint32_t MaxIndex(const uint8_t* indices, int32_t count) {
  T largest = 0;
  for (int32_t k = 0; k < count; ++k) {
    T v;
    std::memcpy(&v, indices + static_cast<size_t>(k) * sizeof(T), sizeof(T));
    largest = std::max(largest, v);
  }
  return largest;
}

// How many values glGetIntegerv writes for a query with a fixed count.
uint32_t FixedValueCount(uint32_t pname) {
  using namespace glenum;
  switch (pname) {
    case kViewport:
    case kScissorBox:
    case kColorClearValue:
    case kColorWritemask:
    case kBlendColor:
      return 4;
    case kDepthRange:
    case kMaxViewportDims:
    case kAliasedPointSizeRange:
    case kAliasedLineWidthRange:
      return 2;
    default:
      return 1;
  }
}

// The queries that answer a list, with the query that gives its length.
constexpr uint32_t kNumProgramBinaryFormatsOes = 0x87FE;
constexpr uint32_t kProgramBinaryFormatsOes = 0x87FF;
uint32_t ListLengthQuery(uint32_t pname) {
  switch (pname) {
    case glenum::kCompressedTextureFormats:
      return glenum::kNumCompressedTextureFormats;
    case glenum::kShaderBinaryFormats:
      return glenum::kNumShaderBinaryFormats;
    case kProgramBinaryFormatsOes:
      return kNumProgramBinaryFormatsOes;
    default:
      return 0;
  }
}
constexpr int32_t kMaxListValues = 4096;

void StoreValues(uint8_t* mem, uint32_t params, const int32_t* values, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    StoreU32(mem, params + 4 * k, static_cast<uint32_t>(values[k]));
  }
}

}  // namespace

// The five binding queries answer the guest's own names; everything else goes to the host.
uint64_t GlGetIntegerv(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  constexpr const char* kOp = "glGetIntegerv";
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  const uint32_t pname = a.u(0), params = a.u(1);
  if (params == 0) return a.Return(0);

  const GlBindingShadows& s = gl.shadows();
  int32_t shadow = -1;
  switch (pname) {
    case glenum::kArrayBufferBinding:
      shadow = static_cast<int32_t>(s.array_buffer);
      break;
    case glenum::kElementArrayBufferBinding:
      shadow = static_cast<int32_t>(s.element_array_buffer);
      break;
    case glenum::kCurrentProgram:
      shadow = static_cast<int32_t>(s.program);
      break;
    case glenum::kFramebufferBinding:
      shadow = static_cast<int32_t>(s.framebuffer);
      break;
    case glenum::kRenderbufferBinding:
      shadow = static_cast<int32_t>(s.renderbuffer);
      break;
    default:
      break;
  }
  if (shadow != -1) {
    if (GuestRangeOk(kOp, params, 4)) StoreU32(a.mem(), params, static_cast<uint32_t>(shadow));
    return a.Return(0);
  }

  using Fn = void (*)(uint32_t, int32_t*);
  auto fn = Host<Fn>(gl, GlEntry::kGetIntegerv);
  if (fn == nullptr) {
    int32_t values[2] = {0, 0};
    uint32_t count = 1;
    switch (pname) {
      case glenum::kMaxTextureSize:
      case glenum::kMaxRenderbufferSize:
        values[0] = 4096;
        break;
      case glenum::kMaxViewportDims:
        values[0] = values[1] = 4096;
        count = 2;
        break;
      case glenum::kActiveTexture:
        values[0] = static_cast<int32_t>(s.active_texture);
        break;
      case glenum::kMaxVertexAttribs:
        values[0] = 16;
        break;
      case glenum::kMaxTextureImageUnits:
      case glenum::kMaxVertexTextureImageUnits:
      case glenum::kMaxCombinedTextureImageUnits:
        values[0] = 8;
        break;
      case glenum::kMaxColorAttachments:
        values[0] = 1;
        break;
      default:
        break;
    }
    if (GuestRangeOk(kOp, params, 4ull * count)) StoreValues(a.mem(), params, values, count);
    return a.Return(0);
  }

  // A list query writes as many values as its length query answers; the host buffer is made
  // that long, so the host never writes past it.
  if (const uint32_t length_query = ListLengthQuery(pname); length_query != 0) {
    int32_t length = 0;
    fn(length_query, &length);
    length = std::clamp(length, 0, kMaxListValues);
    std::vector<int32_t> values(static_cast<size_t>(length) + 1, 0);
    if (!GuestRangeOk(kOp, params, 4ull * static_cast<uint32_t>(length))) return a.Return(0);
    fn(pname, values.data());
    StoreValues(a.mem(), params, values.data(), static_cast<uint32_t>(length));
    return a.Return(0);
  }
  const uint32_t count = FixedValueCount(pname);
  if (!GuestRangeOk(kOp, params, 4ull * count)) return a.Return(0);
  std::array<int32_t, 16> values{};  // room beyond the four any fixed query writes
  fn(pname, values.data());
  StoreValues(a.mem(), params, values.data(), count);
  return a.Return(0);
}

uint64_t GlGetError(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  uint32_t error = 0;
  if (auto fn = Host<uint32_t (*)()>(CurrentGlPassthrough(), GlEntry::kGetError)) error = fn();
  return a.Return(error);
}

uint64_t GlActiveTexture(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  gl.shadows().active_texture = a.u(0);
  if (auto fn = Host<void (*)(uint32_t)>(gl, GlEntry::kActiveTexture)) fn(a.u(0));
  return a.Return(0);
}

// (index, size, type, normalized, stride, pointer); stride and pointer on the guest stack.
uint64_t GlVertexAttribPointer(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  const uint32_t index = a.u(0), type = a.u(2), pointer = a.u(5);
  const int32_t size = a.i(1), stride = a.i(4);
  const bool client = gl.names(GlObjectKind::kBuffer).ToHost(gl.shadows().array_buffer) == 0;
  // Invalid arguments leave the host's array state unchanged, and so they leave ours.
  if (index < kGlShadowedAttribs && size >= 1 && size <= 4 && stride >= 0) {
    GlAttribArray& attrib = gl.attribs()[index];
    const uint32_t type_bytes = AttribTypeBytes(type);
    attrib.client = client;
    attrib.pointer = pointer;
    attrib.element_size = type_bytes != 0 ? static_cast<uint32_t>(size) * type_bytes : 16;
    attrib.stride = static_cast<uint32_t>(stride);
    gl.UpdateClientArrayMask(index);
  }
  using Fn = void (*)(uint32_t, int32_t, uint32_t, uint8_t, int32_t, const void*);
  if (auto fn = Host<Fn>(gl, GlEntry::kVertexAttribPointer)) {
    const void* host = client ? a.Host(pointer) : reinterpret_cast<const void*>(uintptr_t{pointer});
    fn(index, size, type, a.b(3), stride, host);
  }
  return a.Return(0);
}

uint64_t GlEnableVertexAttribArray(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  if (const uint32_t index = a.u(0); index < kGlShadowedAttribs) {
    gl.attribs()[index].enabled = true;
    gl.UpdateClientArrayMask(index);
  }
  if (auto fn = Host<void (*)(uint32_t)>(gl, GlEntry::kEnableVertexAttribArray)) fn(a.u(0));
  return a.Return(0);
}

uint64_t GlDisableVertexAttribArray(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  if (const uint32_t index = a.u(0); index < kGlShadowedAttribs) {
    gl.attribs()[index].enabled = false;
    gl.UpdateClientArrayMask(index);
  }
  if (auto fn = Host<void (*)(uint32_t)>(gl, GlEntry::kDisableVertexAttribArray)) fn(a.u(0));
  return a.Return(0);
}

uint64_t GlDrawArrays(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  const int32_t first = a.i(1), count = a.i(2);
  auto fn = Host<void (*)(uint32_t, int32_t, int32_t)>(gl, GlEntry::kDrawArrays);
  if (fn == nullptr) return a.Return(0);
  // A negative first or count is the host's GL_INVALID_VALUE, and count 0 reads nothing.
  if (first >= 0 && count > 0 && gl.client_array_mask() != 0 &&
      !ClientArraysOk(gl, "glDrawArrays", uint64_t(uint32_t(first)) + uint32_t(count) - 1)) {
    return a.Return(0);
  }
  fn(a.u(0), first, count);
  return a.Return(0);
}

// (mode, count, type, indices): indices is an offset into the element-array buffer when one is
// bound, else a guest address.
uint64_t GlDrawElements(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  constexpr const char* kOp = "glDrawElements";
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  const int32_t count = a.i(1);
  const uint32_t type = a.u(2), indices = a.u(3);
  using Fn = void (*)(uint32_t, int32_t, uint32_t, const void*);
  auto fn = Host<Fn>(gl, GlEntry::kDrawElements);
  if (fn == nullptr) return a.Return(0);
  const bool in_buffer =
      gl.names(GlObjectKind::kBuffer).ToHost(gl.shadows().element_array_buffer) != 0;
  const uint32_t index_bytes = IndexBytes(type);
  // An unknown type or a negative count is the host's error, and count 0 reads nothing.
  if (count > 0 && index_bytes != 0) {
    if (!in_buffer) {
      if (indices == 0) {
        spdlog::error("[emu2/gl] {}: null index pointer; call skipped", kOp);
        return a.Return(0);
      }
      if (!GuestRangeOk(kOp, indices, uint64_t(uint32_t(count)) * index_bytes)) {
        return a.Return(0);
      }
      if (gl.client_array_mask() != 0) {
        const uint8_t* p = a.mem() + indices;
        const uint32_t largest = index_bytes == 1   ? MaxIndex<uint8_t>(p, count)
                                 : index_bytes == 2 ? MaxIndex<uint16_t>(p, count)
                                                    : MaxIndex<uint32_t>(p, count);
        if (!ClientArraysOk(gl, kOp, largest)) return a.Return(0);
      }
    } else if (gl.client_array_mask() != 0) {
      if (index_bytes == 4) {
        spdlog::error(
            "[emu2/gl] {}: 32-bit indices in a buffer with client vertex arrays cannot be "
            "bounded; call skipped",
            kOp);
        return a.Return(0);
      }
      if (!ClientArraysOk(gl, kOp, index_bytes == 1 ? 0xFFu : 0xFFFFu)) return a.Return(0);
    }
  }
  const void* host =
      in_buffer ? reinterpret_cast<const void*>(uintptr_t{indices}) : a.Host(indices);
  fn(a.u(0), count, type, host);
  return a.Return(0);
}

// (target, size, data, usage); a null data pointer asks for uninitialised storage.
uint64_t GlBufferData(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  const int32_t size = a.i(1);
  const uint32_t data = a.u(2);
  if (data != 0 && size > 0 && !GuestRangeOk("glBufferData", data, uint32_t(size))) {
    return a.Return(0);
  }
  using Fn = void (*)(uint32_t, intptr_t, const void*, uint32_t);
  if (auto fn = Host<Fn>(CurrentGlPassthrough(), GlEntry::kBufferData)) {
    fn(a.u(0), intptr_t{size}, a.Host(data), a.u(3));
  }
  return a.Return(0);
}

// (target, level, internal format, width, height, border, format, type, pixels); the last five
// on the guest stack.
uint64_t GlTexImage2D(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  const int32_t width = a.i(3), height = a.i(4);
  const uint32_t format = a.u(6), type = a.u(7), pixels = a.u(8);
  if (pixels != 0 &&
      !GuestRangeOk("glTexImage2D", pixels, ImageBytes(gl.unpack(), width, height, format, type))) {
    return a.Return(0);
  }
  using Fn = void (*)(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t,
                      const void*);
  if (auto fn = Host<Fn>(gl, GlEntry::kTexImage2D)) {
    fn(a.u(0), a.i(1), a.i(2), width, height, a.i(5), format, type, a.Host(pixels));
  }
  return a.Return(0);
}

// (x, y, width, height, format, type, pixels); the last three on the guest stack.
uint64_t GlReadPixels(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  constexpr const char* kOp = "glReadPixels";
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  const int32_t width = a.i(2), height = a.i(3);
  const uint32_t format = a.u(4), type = a.u(5), pixels = a.u(6);
  const uint64_t bytes = ImageBytes(gl.pack(), width, height, format, type);
  if (bytes != 0 && pixels == 0) {
    spdlog::error("[emu2/gl] {}: null pixel pointer; call skipped", kOp);
    return a.Return(0);
  }
  if (!GuestRangeOk(kOp, pixels, bytes)) return a.Return(0);
  using Fn = void (*)(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*);
  if (auto fn = Host<Fn>(gl, GlEntry::kReadPixels)) {
    fn(a.i(0), a.i(1), width, height, format, type, a.Host(pixels));
  }
  return a.Return(0);
}

// (location, count, transpose, value): nothing at all for a null value; the entry is looked up
// on every call.
uint64_t GlUniformMatrix4fv(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  const int32_t count = a.i(1);
  const uint32_t value = a.u(3);
  if (value == 0) return a.Return(0);
  if (count > 0 && !GuestRangeOk("glUniformMatrix4fv", value, 64ull * uint32_t(count))) {
    return a.Return(0);
  }
  GlPassthrough& gl = CurrentGlPassthrough();
  using Fn = void (*)(int32_t, int32_t, uint8_t, const float*);
  if (auto fn = reinterpret_cast<Fn>(gl.Resolve(GlEntry::kUniformMatrix4fv))) {
    gl.MakeCurrent();
    fn(a.i(0), count, a.b(2), reinterpret_cast<const float*>(a.Host(value)));
  }
  return a.Return(0);
}

uint64_t GlUniform1i(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  if (auto fn = Host<void (*)(int32_t, int32_t)>(CurrentGlPassthrough(), GlEntry::kUniform1i)) {
    fn(a.i(0), a.i(1));
  }
  return a.Return(0);
}

uint64_t GlUniform2f(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  using Fn = void (*)(int32_t, float, float);
  if (auto fn = Host<Fn>(CurrentGlPassthrough(), GlEntry::kUniform2f)) fn(a.i(0), a.f(1), a.f(2));
  return a.Return(0);
}

// (location, x, y, z, w): w on the guest stack.
uint64_t GlUniform4f(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  using Fn = void (*)(int32_t, float, float, float, float);
  if (auto fn = Host<Fn>(CurrentGlPassthrough(), GlEntry::kUniform4f)) {
    fn(a.i(0), a.f(1), a.f(2), a.f(3), a.f(4));
  }
  return a.Return(0);
}

uint64_t GlTexParameteri(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  using Fn = void (*)(uint32_t, uint32_t, int32_t);
  if (auto fn = Host<Fn>(CurrentGlPassthrough(), GlEntry::kTexParameteri)) {
    fn(a.u(0), a.u(1), a.i(2));
  }
  return a.Return(0);
}

uint64_t GlTexParameterf(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  using Fn = void (*)(uint32_t, uint32_t, float);
  if (auto fn = Host<Fn>(CurrentGlPassthrough(), GlEntry::kTexParameterf)) {
    fn(a.u(0), a.u(1), a.f(2));
  }
  return a.Return(0);
}

// Forwarded; the values that decide how many bytes pixel transfers touch are remembered (the
// host rejects the invalid ones, and so they are not taken).
uint64_t GlPixelStorei(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  const uint32_t pname = a.u(0);
  const int32_t value = a.i(1);
  const bool alignment = value == 1 || value == 2 || value == 4 || value == 8;
  switch (pname) {
    case glenum::kUnpackAlignment:
      if (alignment) gl.unpack().alignment = value;
      break;
    case glenum::kPackAlignment:
      if (alignment) gl.pack().alignment = value;
      break;
    case glenum::kUnpackRowLength:
      if (value >= 0) gl.unpack().row_length = value;
      break;
    case glenum::kUnpackSkipRows:
      if (value >= 0) gl.unpack().skip_rows = value;
      break;
    case glenum::kUnpackSkipPixels:
      if (value >= 0) gl.unpack().skip_pixels = value;
      break;
    case glenum::kPackRowLength:
      if (value >= 0) gl.pack().row_length = value;
      break;
    case glenum::kPackSkipRows:
      if (value >= 0) gl.pack().skip_rows = value;
      break;
    case glenum::kPackSkipPixels:
      if (value >= 0) gl.pack().skip_pixels = value;
      break;
    default:
      break;
  }
  if (auto fn = Host<void (*)(uint32_t, int32_t)>(gl, GlEntry::kPixelStorei)) fn(pname, value);
  return a.Return(0);
}

uint64_t GlClear(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  if (auto fn = Host<void (*)(uint32_t)>(CurrentGlPassthrough(), GlEntry::kClear)) fn(a.u(0));
  return a.Return(0);
}

uint64_t GlClearColor(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  using Fn = void (*)(float, float, float, float);
  if (auto fn = Host<Fn>(CurrentGlPassthrough(), GlEntry::kClearColor)) {
    fn(a.f(0), a.f(1), a.f(2), a.f(3));
  }
  return a.Return(0);
}

uint64_t GlScissor(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  using Fn = void (*)(int32_t, int32_t, int32_t, int32_t);
  if (auto fn = Host<Fn>(CurrentGlPassthrough(), GlEntry::kScissor)) {
    fn(a.i(0), a.i(1), a.i(2), a.i(3));
  }
  return a.Return(0);
}

uint64_t GlViewport(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  using Fn = void (*)(int32_t, int32_t, int32_t, int32_t);
  if (auto fn = Host<Fn>(CurrentGlPassthrough(), GlEntry::kViewport)) {
    fn(a.i(0), a.i(1), a.i(2), a.i(3));
  }
  return a.Return(0);
}

uint64_t GlEnable(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  if (auto fn = Host<void (*)(uint32_t)>(CurrentGlPassthrough(), GlEntry::kEnable)) fn(a.u(0));
  return a.Return(0);
}

uint64_t GlDisable(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  if (auto fn = Host<void (*)(uint32_t)>(CurrentGlPassthrough(), GlEntry::kDisable)) fn(a.u(0));
  return a.Return(0);
}

uint64_t GlBlendFunc(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  using Fn = void (*)(uint32_t, uint32_t);
  if (auto fn = Host<Fn>(CurrentGlPassthrough(), GlEntry::kBlendFunc)) fn(a.u(0), a.u(1));
  return a.Return(0);
}

uint64_t GlBlendEquation(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  if (auto fn = Host<void (*)(uint32_t)>(CurrentGlPassthrough(), GlEntry::kBlendEquation)) {
    fn(a.u(0));
  }
  return a.Return(0);
}

uint64_t GlDepthMask(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  if (auto fn = Host<void (*)(uint8_t)>(CurrentGlPassthrough(), GlEntry::kDepthMask)) fn(a.b(0));
  return a.Return(0);
}

}  // namespace emu2::gles
