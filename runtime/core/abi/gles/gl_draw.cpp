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
//   - glDrawElements with indices in a buffer: the buffer cannot be read back, so the passthrough
//     keeps a copy of what glBufferData gave each element-array buffer and scans the indices
//     drawn for the largest one. Without a copy (storage made without data, or filled while
//     bound as an array buffer) the bound is the largest index the type can hold, 255 or 65535;
//     32-bit indices without a copy cannot be bounded and the draw is refused.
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
uint32_t MaxIndexOf(const uint8_t* indices, uint32_t count) {
  T largest = 0;
  for (uint32_t k = 0; k < count; ++k) {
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

// The largest of `count` indices of `index_bytes` bytes each at `indices`.
uint32_t MaxIndex(const uint8_t* indices, uint32_t index_bytes, uint32_t count) {
  return index_bytes == 1   ? MaxIndexOf<uint8_t>(indices, count)
         : index_bytes == 2 ? MaxIndexOf<uint16_t>(indices, count)
                            : MaxIndexOf<uint32_t>(indices, count);
}

void StoreValues(uint8_t* mem, GuestPtr<int32_t> params, const int32_t* values, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) params.At(4 * k).Store(mem, values[k]);
}

// The five binding queries answer the guest's own names; everything else goes to the host.
void GlGetIntegerv(ImportCall& call, uint32_t pname, GuestPtr<int32_t> params) {
  constexpr const char* kOp = "glGetIntegerv";
  uint8_t* mem = call.mem();
  GlPassthrough& gl = CurrentGlPassthrough();
  if (!params) return;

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
    if (GuestRangeOk(kOp, params.address(), 4)) params.Store(mem, shadow);
    return;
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
    if (GuestRangeOk(kOp, params.address(), 4ull * count)) StoreValues(mem, params, values, count);
    return;
  }

  // A list query writes as many values as its length query answers; the host buffer is made
  // that long, so the host never writes past it.
  if (const uint32_t length_query = ListLengthQuery(pname); length_query != 0) {
    int32_t length = 0;
    fn(length_query, &length);
    length = std::clamp(length, 0, kMaxListValues);
    std::vector<int32_t> values(static_cast<size_t>(length) + 1, 0);
    if (!GuestRangeOk(kOp, params.address(), 4ull * static_cast<uint32_t>(length))) return;
    fn(pname, values.data());
    StoreValues(mem, params, values.data(), static_cast<uint32_t>(length));
    return;
  }
  const uint32_t count = FixedValueCount(pname);
  if (!GuestRangeOk(kOp, params.address(), 4ull * count)) return;
  std::array<int32_t, 16> values{};  // room beyond the four any fixed query writes
  fn(pname, values.data());
  StoreValues(mem, params, values.data(), count);
}

uint32_t GlGetError() {
  if (auto fn = Host<uint32_t (*)()>(CurrentGlPassthrough(), GlEntry::kGetError)) return fn();
  return 0;
}

void GlActiveTexture(uint32_t unit) {
  GlPassthrough& gl = CurrentGlPassthrough();
  gl.shadows().active_texture = unit;
  if (auto fn = Host<void (*)(uint32_t)>(gl, GlEntry::kActiveTexture)) fn(unit);
}

// `pointer` is an offset into the array buffer when one is bound, else a guest address.
void GlVertexAttribPointer(ImportCall& call, uint32_t index, int32_t size, uint32_t type,
                           uint8_t normalized, int32_t stride, uint32_t pointer) {
  GlPassthrough& gl = CurrentGlPassthrough();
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
    fn(index, size, type, normalized, stride, OffsetOrHost(call.mem(), !client, pointer));
  }
}

template <bool kEnable>
void SetVertexAttribArray(uint32_t index) {
  GlPassthrough& gl = CurrentGlPassthrough();
  if (index < kGlShadowedAttribs) {
    gl.attribs()[index].enabled = kEnable;
    gl.UpdateClientArrayMask(index);
  }
  constexpr GlEntry kEntry =
      kEnable ? GlEntry::kEnableVertexAttribArray : GlEntry::kDisableVertexAttribArray;
  if (auto fn = Host<void (*)(uint32_t)>(gl, kEntry)) fn(index);
}

void GlDrawArrays(uint32_t mode, int32_t first, int32_t count) {
  GlPassthrough& gl = CurrentGlPassthrough();
  auto fn = Host<void (*)(uint32_t, int32_t, int32_t)>(gl, GlEntry::kDrawArrays);
  if (fn == nullptr) return;
  // A negative first or count is the host's GL_INVALID_VALUE, and count 0 reads nothing.
  if (first >= 0 && count > 0 && gl.client_array_mask() != 0 &&
      !ClientArraysOk(gl, "glDrawArrays", uint64_t(uint32_t(first)) + uint32_t(count) - 1)) {
    return;
  }
  fn(mode, first, count);
}

// `indices` is an offset into the element-array buffer when one is bound, else a guest address.
void GlDrawElements(ImportCall& call, uint32_t mode, int32_t count, uint32_t type,
                    uint32_t indices) {
  constexpr const char* kOp = "glDrawElements";
  uint8_t* mem = call.mem();
  GlPassthrough& gl = CurrentGlPassthrough();
  using Fn = void (*)(uint32_t, int32_t, uint32_t, const void*);
  auto fn = Host<Fn>(gl, GlEntry::kDrawElements);
  if (fn == nullptr) return;
  const uint32_t element_buffer = gl.shadows().element_array_buffer;
  const bool in_buffer = gl.names(GlObjectKind::kBuffer).ToHost(element_buffer) != 0;
  const uint32_t index_bytes = IndexBytes(type);
  // An unknown type or a negative count is the host's error, and count 0 reads nothing.
  if (count > 0 && index_bytes != 0) {
    const uint64_t bytes = uint64_t(uint32_t(count)) * index_bytes;
    if (!in_buffer) {
      if (indices == 0) {
        spdlog::error("[emu2/gl] {}: null index pointer; call skipped", kOp);
        return;
      }
      if (!GuestRangeOk(kOp, indices, bytes)) return;
      if (gl.client_array_mask() != 0 &&
          !ClientArraysOk(gl, kOp, MaxIndex(mem + indices, index_bytes, uint32_t(count)))) {
        return;
      }
    } else if (gl.client_array_mask() != 0) {
      // The indices drawn, from the copy of the buffer's data when it covers them.
      const std::vector<uint8_t>* data = gl.ElementData(element_buffer);
      uint64_t largest = index_bytes == 1 ? 0xFFu : 0xFFFFu;
      if (data != nullptr && indices <= data->size() && bytes <= data->size() - indices) {
        largest = MaxIndex(data->data() + indices, index_bytes, uint32_t(count));
      } else if (index_bytes == 4) {
        spdlog::error(
            "[emu2/gl] {}: 32-bit indices in a buffer whose data is not known, with client "
            "vertex arrays, cannot be bounded; call skipped",
            kOp);
        return;
      }
      if (!ClientArraysOk(gl, kOp, largest)) return;
    }
  }
  fn(mode, count, type, OffsetOrHost(mem, in_buffer, indices));
}

// Index data kept per element-array buffer at most; a larger buffer is drawn from as if its
// data were not known.
constexpr int32_t kMaxElementCopy = 64 << 20;

// A null data pointer asks for uninitialised storage. The data of an element-array buffer is
// also kept here, for the draws that read indices from it.
void GlBufferData(ImportCall& call, uint32_t target, int32_t size, GuestPtr<const void> data,
                  uint32_t usage) {
  GlPassthrough& gl = CurrentGlPassthrough();
  if (data && size > 0 && !GuestRangeOk("glBufferData", data.address(), uint32_t(size))) return;
  using Fn = void (*)(uint32_t, intptr_t, const void*, uint32_t);
  if (auto fn = Host<Fn>(gl, GlEntry::kBufferData)) {
    fn(target, intptr_t{size}, HostPointer(call.mem(), data), usage);
  }
  // Whatever the buffer held before is gone (or the call failed on the host, and the copy is
  // simply not used again).
  const uint32_t buffer = target == glenum::kElementArrayBuffer ? gl.shadows().element_array_buffer
                          : target == glenum::kArrayBuffer      ? gl.shadows().array_buffer
                                                                : 0;
  if (buffer == 0) return;
  gl.ForgetElementData(buffer);
  if (target == glenum::kElementArrayBuffer && data && size > 0 && size <= kMaxElementCopy) {
    const uint8_t* from = call.mem() + data.address();
    gl.SetElementData(buffer, std::vector<uint8_t>(from, from + size));
  }
}

// (target, level, internal format, width, height, border, format, type, pixels)
void GlTexImage2D(ImportCall& call, uint32_t target, int32_t level, int32_t internal_format,
                  int32_t width, int32_t height, int32_t border, uint32_t format, uint32_t type,
                  GuestPtr<const void> pixels) {
  GlPassthrough& gl = CurrentGlPassthrough();
  if (pixels && !GuestRangeOk("glTexImage2D", pixels.address(),
                              ImageBytes(gl.unpack(), width, height, format, type))) {
    return;
  }
  using Fn = void (*)(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t,
                      const void*);
  if (auto fn = Host<Fn>(gl, GlEntry::kTexImage2D)) {
    fn(target, level, internal_format, width, height, border, format, type,
       HostPointer(call.mem(), pixels));
  }
}

void GlReadPixels(ImportCall& call, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t format, uint32_t type, GuestPtr<void> pixels) {
  constexpr const char* kOp = "glReadPixels";
  GlPassthrough& gl = CurrentGlPassthrough();
  const uint64_t bytes = ImageBytes(gl.pack(), width, height, format, type);
  if (bytes != 0 && !pixels) {
    spdlog::error("[emu2/gl] {}: null pixel pointer; call skipped", kOp);
    return;
  }
  if (!GuestRangeOk(kOp, pixels.address(), bytes)) return;
  using Fn = void (*)(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*);
  if (auto fn = Host<Fn>(gl, GlEntry::kReadPixels)) {
    fn(x, y, width, height, format, type, HostPointer(call.mem(), pixels));
  }
}

// Nothing at all for a null value; the entry is looked up on every call.
void GlUniformMatrix4fv(ImportCall& call, int32_t location, int32_t count, uint8_t transpose,
                        GuestPtr<const float> value) {
  if (!value) return;
  if (count > 0 && !GuestRangeOk("glUniformMatrix4fv", value.address(), 64ull * uint32_t(count))) {
    return;
  }
  GlPassthrough& gl = CurrentGlPassthrough();
  using Fn = void (*)(int32_t, int32_t, uint8_t, const float*);
  if (auto fn = reinterpret_cast<Fn>(gl.Resolve(GlEntry::kUniformMatrix4fv))) {
    gl.MakeCurrent();
    fn(location, count, transpose, HostPointer(call.mem(), value));
  }
}

// Forwarded; the values that decide how many bytes pixel transfers touch are remembered (the
// host rejects the invalid ones, and so they are not taken).
void GlPixelStorei(uint32_t pname, int32_t value) {
  GlPassthrough& gl = CurrentGlPassthrough();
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
}

// The operations forwarded unchanged: the host entry of kEntry called with the arguments as
// the guest gave them.
template <GlEntry kEntry, typename... A>
void Forward(A... args) {
  if (auto fn = Host<void (*)(A...)>(CurrentGlPassthrough(), kEntry)) fn(args...);
}

using E = GlEntry;
using u32 = uint32_t;
using i32 = int32_t;

constexpr GlImport kDrawImports[] = {
    {"glGetIntegerv", HostImport<&GlGetIntegerv>},
    {"glGetError", HostImport<&GlGetError>},
    {"glActiveTexture", HostImport<&GlActiveTexture>},
    {"glVertexAttribPointer", HostImport<&GlVertexAttribPointer>},
    {"glEnableVertexAttribArray", HostImport<&SetVertexAttribArray<true>>},
    {"glDisableVertexAttribArray", HostImport<&SetVertexAttribArray<false>>},
    {"glDrawArrays", HostImport<&GlDrawArrays>},
    {"glDrawElements", HostImport<&GlDrawElements>},
    {"glBufferData", HostImport<&GlBufferData>},
    {"glTexImage2D", HostImport<&GlTexImage2D>},
    {"glReadPixels", HostImport<&GlReadPixels>},
    {"glUniformMatrix4fv", HostImport<&GlUniformMatrix4fv>},
    {"glUniform1i", HostImport<&Forward<E::kUniform1i, i32, i32>>},
    {"glUniform2f", HostImport<&Forward<E::kUniform2f, i32, float, float>>},
    {"glUniform4f", HostImport<&Forward<E::kUniform4f, i32, float, float, float, float>>},
    {"glTexParameteri", HostImport<&Forward<E::kTexParameteri, u32, u32, i32>>},
    {"glTexParameterf", HostImport<&Forward<E::kTexParameterf, u32, u32, float>>},
    {"glPixelStorei", HostImport<&GlPixelStorei>},
    {"glClear", HostImport<&Forward<E::kClear, u32>>},
    {"glClearColor", HostImport<&Forward<E::kClearColor, float, float, float, float>>},
    {"glScissor", HostImport<&Forward<E::kScissor, i32, i32, i32, i32>>},
    {"glViewport", HostImport<&Forward<E::kViewport, i32, i32, i32, i32>>},
    {"glEnable", HostImport<&Forward<E::kEnable, u32>>},
    {"glDisable", HostImport<&Forward<E::kDisable, u32>>},
    {"glBlendFunc", HostImport<&Forward<E::kBlendFunc, u32, u32>>},
    {"glBlendEquation", HostImport<&Forward<E::kBlendEquation, u32>>},
    {"glDepthMask", HostImport<&Forward<E::kDepthMask, uint8_t>>},
};

}  // namespace

std::span<const GlImport> DrawImports() { return kDrawImports; }

}  // namespace emu2::gles
