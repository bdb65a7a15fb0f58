// The OpenGL ES passthrough: every GL function the guest imports is a host function of the
// import calling convention that forwards the call to the host's OpenGL ES through the GL
// backend. Between the two stand
//   - object names: the guest's names are handed out here (1, 2, 3 ... per kind, never reused)
//     and translated to host names on every call; unknown names translate to host name 0;
//   - pointers: a guest address p becomes memory base + p (a guest null stays null), after a
//     check that the bytes the host will touch lie inside the 4 GiB of guest memory;
//   - the screen: the guest framebuffer that received the colour renderbuffer (its on-screen
//     target, set up the iOS way) is replaced by the backend's layer framebuffer;
//   - multisampling (the APPLE extension): multisample storage is single-sample storage, and
//     the resolve copies the read framebuffer into the draw framebuffer with the host's blit.
// Host entry points are resolved through GLBackend::GetProcAddress, once per entry (except
// glUniformMatrix4fv, resolved on every call), so the runtime never links a GL library.
//
// Each import is a typed function read through the one adapter of guest-facing host functions
// (HostImport, runtime/core/runtime/guest_call.h): floats travel as their bit patterns, and
// operations without a result answer 0 in r0.
//
// Everything here runs on the emulator thread, the only thread that renders; nothing is locked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/core/abi/gles/gl_ops.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/platform/gl_backend.h"

namespace emu2 {

class Emulator;

// Guest names of one object kind, mapped to host names.
class GlNameMap {
 public:
  // Enters `host` under the kind's next guest name and returns that name.
  uint32_t Add(uint32_t host);
  // The host name of a guest name; 0 for guest name 0 and for names not in the map.
  uint32_t ToHost(uint32_t guest) const {
    if (guest == 0) return 0;
    auto it = map_.find(guest);
    return it == map_.end() ? 0 : it->second;
  }
  // Removes a guest name; answers its host name (0 when it was not mapped).
  uint32_t Remove(uint32_t guest);
  bool Contains(uint32_t guest) const { return map_.count(guest) != 0; }
  size_t size() const { return map_.size(); }
  uint32_t next() const { return next_; }

 private:
  std::unordered_map<uint32_t, uint32_t> map_;
  uint32_t next_ = 1;
};

enum class GlObjectKind : uint8_t {
  kTexture,
  kBuffer,
  kFramebuffer,
  kRenderbuffer,
  kShader,
  kProgram,
};
constexpr size_t kGlObjectKinds = 6;

// The guest's own view of the bindings it made (guest names), all 0 at start.
struct GlBindingShadows {
  uint32_t array_buffer = 0;
  uint32_t element_array_buffer = 0;
  uint32_t framebuffer = 0;       // GL_FRAMEBUFFER / the draw framebuffer
  uint32_t read_framebuffer = 0;  // GL_READ_FRAMEBUFFER_APPLE (GL_FRAMEBUFFER binds it too)
  uint32_t renderbuffer = 0;
  uint32_t program = 0;
  uint32_t active_texture = 0;  // the unit enum as the guest gave it
};

// What the passthrough remembers of a vertex attribute array, to check client-side arrays at
// draw time: the host keeps the translated pointer and reads from it when the guest draws.
struct GlAttribArray {
  bool enabled = false;
  bool client = false;        // the pointer is a guest address (no array buffer was bound)
  uint32_t pointer = 0;       // guest address of the first element (client arrays)
  uint32_t element_size = 0;  // bytes of one element: size x bytes of the type
  uint32_t stride = 0;        // bytes from one element to the next (0: tightly packed)
};
constexpr size_t kGlShadowedAttribs = 32;

// glPixelStorei values that decide how many bytes glTexImage2D reads and glReadPixels writes.
struct GlPixelStore {
  int32_t alignment = 4;
  int32_t row_length = 0;
  int32_t skip_rows = 0;
  int32_t skip_pixels = 0;
};

// The passthrough state (each Emulator owns one; tests make their own).
class GlPassthrough {
 public:
  // Compile and link failures logged per state (the Emulator's state lives as long as it).
  static constexpr int kMaxShaderFailureLogs = 8;

  // `backend` may be null: every host call is then skipped and the fallbacks answer.
  explicit GlPassthrough(GLBackend* backend) : backend_(backend) {}
  GlPassthrough(const GlPassthrough&) = delete;
  GlPassthrough& operator=(const GlPassthrough&) = delete;

  GLBackend* backend() const { return backend_; }

  GlNameMap& names(GlObjectKind kind) { return names_[static_cast<size_t>(kind)]; }
  const GlNameMap& names(GlObjectKind kind) const { return names_[static_cast<size_t>(kind)]; }
  GlBindingShadows& shadows() { return shadows_; }
  const GlBindingShadows& shadows() const { return shadows_; }

  // The guest framebuffer that stands for the screen: the first one to get a renderbuffer on
  // colour attachment 0 while none is the screen (0 before that, and again once it is deleted).
  uint32_t screen_framebuffer() const { return screen_framebuffer_; }
  void set_screen_framebuffer(uint32_t guest) { screen_framebuffer_ = guest; }

  // The cached host entry of a slot: looked up on its first use (the names of the slot in
  // order) and then reused, found or not. Null without a backend.
  GLBackend::HostProc Entry(GlEntry slot) {
    Cached& c = entries_[static_cast<size_t>(slot)];
    if (!c.resolved) [[unlikely]] {
      c.proc = Resolve(slot);
      c.resolved = true;
    }
    return c.proc;
  }
  // Looks the slot's names up now, without the cache.
  GLBackend::HostProc Resolve(GlEntry slot) const;

  // Runs the backend's MakeCurrent (before every host call).
  void MakeCurrent() const {
    if (backend_ != nullptr) backend_->MakeCurrent();
  }

  std::array<GlAttribArray, kGlShadowedAttribs>& attribs() { return attribs_; }
  // Bit i: attribute array i is enabled and client-side.
  uint32_t client_array_mask() const { return client_array_mask_; }
  void UpdateClientArrayMask(uint32_t index);

  GlPixelStore& unpack() { return unpack_; }
  GlPixelStore& pack() { return pack_; }

  // A copy of the data glBufferData gave an element-array buffer (guest name), so that a draw
  // from the buffer can find its largest index: GL ES 2 cannot read a buffer back. Null when
  // there is none.
  const std::vector<uint8_t>* ElementData(uint32_t guest_buffer) const {
    auto it = element_data_.find(guest_buffer);
    return it == element_data_.end() ? nullptr : &it->second;
  }
  void SetElementData(uint32_t guest_buffer, std::vector<uint8_t> bytes) {
    element_data_[guest_buffer] = std::move(bytes);
  }
  void ForgetElementData(uint32_t guest_buffer) { element_data_.erase(guest_buffer); }

  // The size given to a guest renderbuffer's storage (0 x 0 when none was given), and the
  // guest renderbuffer attached to colour attachment 0 of a guest framebuffer (0 when none):
  // what a multisample resolve needs to know of the framebuffers it copies between.
  struct Size {
    int32_t width = 0;
    int32_t height = 0;
  };
  Size RenderbufferSize(uint32_t guest) const {
    auto it = renderbuffer_sizes_.find(guest);
    return it == renderbuffer_sizes_.end() ? Size{} : it->second;
  }
  void SetRenderbufferSize(uint32_t guest, Size size) {
    if (guest != 0) renderbuffer_sizes_[guest] = size;
  }
  uint32_t ColourAttachment(uint32_t framebuffer) const {
    auto it = colour_attachments_.find(framebuffer);
    return it == colour_attachments_.end() ? 0 : it->second;
  }
  void SetColourAttachment(uint32_t framebuffer, uint32_t renderbuffer) {
    if (framebuffer != 0) colour_attachments_[framebuffer] = renderbuffer;
  }
  void ForgetRenderbuffer(uint32_t guest) { renderbuffer_sizes_.erase(guest); }
  void ForgetFramebuffer(uint32_t guest) { colour_attachments_.erase(guest); }

  // The host's framebuffer blit (GL ES 3 core, or the NV or ANGLE extension), looked up once;
  // null when the host context offers none.
  GLBackend::HostProc BlitFramebuffer();
  // Whether the missing blit was reported (once per state).
  bool take_blit_warning() {
    const bool first = !blit_warned_;
    blit_warned_ = true;
    return first;
  }

  int shader_failures_logged() const { return shader_failures_logged_; }
  void count_shader_failure() { ++shader_failures_logged_; }

 private:
  struct Cached {
    GLBackend::HostProc proc = nullptr;
    bool resolved = false;
  };

  GLBackend* backend_;
  std::array<GlNameMap, kGlObjectKinds> names_;
  GlBindingShadows shadows_;
  uint32_t screen_framebuffer_ = 0;
  std::array<Cached, kGlEntryCount> entries_{};
  std::array<GlAttribArray, kGlShadowedAttribs> attribs_{};
  uint32_t client_array_mask_ = 0;
  GlPixelStore unpack_;
  GlPixelStore pack_;
  std::unordered_map<uint32_t, std::vector<uint8_t>> element_data_;
  int shader_failures_logged_ = 0;
  std::unordered_map<uint32_t, Size> renderbuffer_sizes_;
  std::unordered_map<uint32_t, uint32_t> colour_attachments_;
  Cached blit_;
  bool blit_warned_ = false;
};

// An Emulator's passthrough: the one installed in it by InstallGlPassthrough, else its own
// (made on first use with the Emulator's GL backend, destroyed with the Emulator).
GlPassthrough& GlPassthroughOf(Emulator& emulator);
// Makes the Emulator's GL work on `state` (tests and benchmarks); null goes back to its own.
void InstallGlPassthrough(Emulator& emulator, GlPassthrough* state);
// The same two for the booted Emulator, the one the GL imports work on.
GlPassthrough& CurrentGlPassthrough();
void InstallGlPassthrough(GlPassthrough* state);

// The host name of the renderbuffer the guest has bound (the renderbuffer shadow), 0 when none.
uint32_t CurrentHostRenderbuffer(Emulator& emulator);
uint32_t CurrentHostRenderbuffer();

// Host entry types of the name operations.
using GlGenNamesFn = void (*)(int32_t n, uint32_t* names);
using GlDeleteNamesFn = void (*)(int32_t n, const uint32_t* names);
using GlBindNameFn = void (*)(uint32_t target, uint32_t name);

// glGen*: n new guest names of the kind written to the guest array, each mapped to a new host
// name (to 0 when `host_gen` is null). Nothing when n or the array is 0.
void GenGlNames(GlPassthrough& gl, GlObjectKind kind, GlGenNamesFn host_gen, int32_t n,
                uint32_t guest_array, uint8_t* mem);
// glDelete*: the guest names in the array leave the map; their non-zero host names go to one
// host call. Bindings the guest had made to a deleted name revert to 0, as the host's do.
void DeleteGlNames(GlPassthrough& gl, GlObjectKind kind, GlDeleteNamesFn host_delete, int32_t n,
                   uint32_t guest_array, uint8_t* mem);

// Logs a failed compile ("shader compile") or link ("program link") with the host's info log,
// at most kMaxShaderFailureLogs times per state; nothing when the object is fine.
void LogShaderFailure(GlPassthrough& gl, const char* step, uint32_t host_object, bool is_program);

// The source with its precision statements and then its remaining precision qualifiers
// removed, for hosts whose GLSL does not accept them.
std::string StripPrecisionQualifiers(const std::string& source);

// One row of the import table: the guest's import name and its host function.
struct GlImport {
  const char* name;
  armv7re::HostFunction fn;
};
// Every GL import the passthrough answers.
std::span<const GlImport> GlImports();
// The host function of an import name ("glClear", or the symbol form "_glClear"); null when
// the passthrough does not answer it.
armv7re::HostFunction FindGlImport(const char* name);

}  // namespace emu2
