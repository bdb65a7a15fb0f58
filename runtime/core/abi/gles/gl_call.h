// Helpers shared by the GL import functions: host addresses of guest pointers, checking guest
// ranges, calling cached host entries. Internal to runtime/core/abi/gles/. Each import is a
// typed function made a host function by HostImport (runtime/core/runtime/guest_call.h).
#pragma once

#include <cstdint>
#include <span>

#include "runtime/core/abi/gles/gl_ops.h"
#include "runtime/core/abi/gles/gl_passthrough.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/memory/guest_ptr.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/guest_call.h"

namespace emu2::gles {

// The host address of a guest pointer the host will read or write; a guest null stays null.
template <typename T>
T* HostPointer(uint8_t* mem, GuestPtr<T> p) {
  return p ? reinterpret_cast<T*>(mem + p.address()) : nullptr;
}

// The pointer argument of a call that takes a buffer offset when a buffer is bound and a guest
// address otherwise (vertex attribute pointers, draw indices).
inline const void* OffsetOrHost(uint8_t* mem, bool in_buffer, uint32_t pointer) {
  if (in_buffer) return reinterpret_cast<const void*>(uintptr_t{pointer});
  return pointer == 0 ? nullptr : mem + pointer;
}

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

// The import rows of each file: name and host function.
std::span<const GlImport> ObjectImports();  // gl_objects.cpp
std::span<const GlImport> ShaderImports();  // gl_shaders.cpp
std::span<const GlImport> DrawImports();    // gl_draw.cpp

}  // namespace emu2::gles
