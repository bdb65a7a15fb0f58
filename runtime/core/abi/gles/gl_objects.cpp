// GL imports for textures, buffers, framebuffers and renderbuffers: guest names, the binding
// shadows, and the substitution of the backend's layer framebuffer for the guest's screen
// framebuffer.
//
// The guest sets up its on-screen target the iOS way: a framebuffer and a colour renderbuffer,
// both bound, the renderbuffer given storage from the layer by EAGLContext, then attached to
// colour attachment 0. That attachment makes the bound framebuffer the screen framebuffer:
// the layer framebuffer is bound in its place, now and whenever the guest binds it again, while
// the guest keeps seeing its own name in glGetIntegerv(GL_FRAMEBUFFER_BINDING).
#include <algorithm>

#include "runtime/core/abi/gles/gl_call.h"
#include "runtime/core/runtime/log.h"

namespace emu2::gles {

namespace {

using GuestNames = GuestPtr<uint32_t>;

// The host framebuffer that a guest framebuffer name stands for.
uint32_t HostFramebuffer(GlPassthrough& gl, uint32_t guest) {
  if (guest == 0) return 0;
  if (guest == gl.screen_framebuffer()) {
    return gl.backend() != nullptr ? gl.backend()->DefaultFramebuffer() : 0;
  }
  return gl.names(GlObjectKind::kFramebuffer).ToHost(guest);
}

// glGen* of one object kind: the guest's (n, names) become fresh guest names backed by host ones.
template <GlObjectKind kKind, GlEntry kEntry>
void GenNames(ImportCall& call, int32_t n, GuestNames names) {
  GlPassthrough& gl = CurrentGlPassthrough();
  GenGlNames(gl, kKind, reinterpret_cast<GlGenNamesFn>(gl.Entry(kEntry)), n, names.address(),
             call.mem());
}

// glDelete* of one object kind: the guest's (n, names) and their host names are released.
template <GlObjectKind kKind, GlEntry kEntry>
void DeleteNames(ImportCall& call, int32_t n, GuestPtr<const uint32_t> names) {
  GlPassthrough& gl = CurrentGlPassthrough();
  DeleteGlNames(gl, kKind, reinterpret_cast<GlDeleteNamesFn>(gl.Entry(kEntry)), n, names.address(),
                call.mem());
}

// glBind* of one object kind: the host binder with the target and the translated name.
void BindName(GlPassthrough& gl, GlObjectKind kind, GlEntry entry, uint32_t target,
              uint32_t guest) {
  if (auto bind = Host<GlBindNameFn>(gl, entry)) bind(target, gl.names(kind).ToHost(guest));
}

void GlBindTexture(uint32_t target, uint32_t texture) {
  BindName(CurrentGlPassthrough(), GlObjectKind::kTexture, GlEntry::kBindTexture, target, texture);
}

void GlBindBuffer(uint32_t target, uint32_t buffer) {
  GlPassthrough& gl = CurrentGlPassthrough();
  if (target == glenum::kArrayBuffer) gl.shadows().array_buffer = buffer;
  if (target == glenum::kElementArrayBuffer) gl.shadows().element_array_buffer = buffer;
  BindName(gl, GlObjectKind::kBuffer, GlEntry::kBindBuffer, target, buffer);
}

// Guest name 0 binds host framebuffer 0; the screen framebuffer binds the layer framebuffer;
// any other name its host name. GL_FRAMEBUFFER sets both the draw and the read binding; the
// APPLE read and draw targets (the multisample resolve's) set one each.
void GlBindFramebuffer(uint32_t target, uint32_t framebuffer) {
  GlPassthrough& gl = CurrentGlPassthrough();
  if (target != glenum::kReadFramebufferApple) gl.shadows().framebuffer = framebuffer;
  if (target != glenum::kDrawFramebufferApple) gl.shadows().read_framebuffer = framebuffer;
  if (auto bind = Host<GlBindNameFn>(gl, GlEntry::kBindFramebuffer)) {
    bind(target, HostFramebuffer(gl, framebuffer));
  }
}

void GlBindRenderbuffer(uint32_t target, uint32_t renderbuffer) {
  GlPassthrough& gl = CurrentGlPassthrough();
  gl.shadows().renderbuffer = renderbuffer;  // whatever the target
  BindName(gl, GlObjectKind::kRenderbuffer, GlEntry::kBindRenderbuffer, target, renderbuffer);
}

void GlRenderbufferStorage(uint32_t target, uint32_t internal_format, int32_t width,
                           int32_t height) {
  using Fn = void (*)(uint32_t, uint32_t, int32_t, int32_t);
  GlPassthrough& gl = CurrentGlPassthrough();
  gl.SetRenderbufferSize(gl.shadows().renderbuffer, {width, height});
  if (auto fn = Host<Fn>(gl, GlEntry::kRenderbufferStorage)) {
    fn(target, internal_format, width, height);
  }
}

// The APPLE multisample storage, given as single-sample storage of the same format and size:
// the resolve then copies it pixel for pixel.
void GlRenderbufferStorageMultisampleApple(uint32_t target, int32_t /*samples*/,
                                           uint32_t internal_format, int32_t width,
                                           int32_t height) {
  GlRenderbufferStorage(target, internal_format, width, height);
}

// A hint that the attachments' contents are no longer needed: keeping them is always correct.
void GlDiscardFramebufferExt(uint32_t /*target*/, int32_t /*count*/,
                             GuestPtr<const uint32_t> /*attachments*/) {}

// The size of what a guest framebuffer draws into: the drawable for 0 and the screen
// framebuffer, else the storage of its colour renderbuffer (0 x 0 when unknown).
GlPassthrough::Size FramebufferSize(GlPassthrough& gl, uint32_t guest) {
  if (guest == 0 || guest == gl.screen_framebuffer()) {
    GlPassthrough::Size size;
    if (gl.backend() != nullptr) gl.backend()->GetDrawableSize(&size.width, &size.height);
    return size;
  }
  return gl.RenderbufferSize(gl.ColourAttachment(guest));
}

// The APPLE resolve copies the read framebuffer's colour into the draw framebuffer. Its
// storage is single-sample here, so the host's framebuffer blit does it; without one the frame
// drawn into the multisample framebuffer would never reach the screen, which is said once.
void GlResolveMultisampleFramebufferApple() {
  GlPassthrough& gl = CurrentGlPassthrough();
  using BlitFn = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                          uint32_t, uint32_t);
  auto blit = reinterpret_cast<BlitFn>(gl.BlitFramebuffer());
  if (blit == nullptr) {
    if (gl.take_blit_warning())
      spdlog::warn(
          "[emu2/gl] glResolveMultisampleFramebufferAPPLE: the host GL has no framebuffer blit; "
          "the multisample framebuffer is not copied");
    return;
  }
  const GlPassthrough::Size from = FramebufferSize(gl, gl.shadows().read_framebuffer);
  const GlPassthrough::Size to = FramebufferSize(gl, gl.shadows().framebuffer);
  const int32_t width = std::min(from.width, to.width);
  const int32_t height = std::min(from.height, to.height);
  if (width <= 0 || height <= 0) return;
  gl.MakeCurrent();
  blit(0, 0, width, height, 0, 0, width, height, glenum::kColorBufferBit, glenum::kNearest);
}

// Colour attachment 0 of a bound framebuffer makes that framebuffer the screen framebuffer
// and binds the layer framebuffer (the renderbuffer is attached nowhere), unless another
// framebuffer already is the screen (a multisample framebuffer made beside it stays a host
// framebuffer of its own). Other attachments of the screen framebuffer (its depth buffer) are
// dropped: the layer framebuffer has its own.
void GlFramebufferRenderbuffer(uint32_t target, uint32_t attachment, uint32_t rb_target,
                               uint32_t renderbuffer) {
  GlPassthrough& gl = CurrentGlPassthrough();
  const uint32_t bound = gl.shadows().framebuffer;
  if (attachment == glenum::kColorAttachment0 && bound != 0 &&
      (bound == gl.screen_framebuffer() || gl.screen_framebuffer() == 0)) {
    gl.set_screen_framebuffer(bound);
    if (auto bind = Host<GlBindNameFn>(gl, GlEntry::kScreenBindFramebuffer)) {
      bind(target, gl.backend() != nullptr ? gl.backend()->DefaultFramebuffer() : 0);
    }
  } else if (bound == 0 || bound != gl.screen_framebuffer()) {
    if (attachment == glenum::kColorAttachment0) gl.SetColourAttachment(bound, renderbuffer);
    using Fn = void (*)(uint32_t, uint32_t, uint32_t, uint32_t);
    if (auto fn = Host<Fn>(gl, GlEntry::kFramebufferRenderbuffer)) {
      fn(target, attachment, rb_target, gl.names(GlObjectKind::kRenderbuffer).ToHost(renderbuffer));
    }
  }
}

void GlFramebufferTexture2D(uint32_t target, uint32_t attachment, uint32_t tex_target,
                            uint32_t texture, int32_t level) {
  GlPassthrough& gl = CurrentGlPassthrough();
  using Fn = void (*)(uint32_t, uint32_t, uint32_t, uint32_t, int32_t);
  if (auto fn = Host<Fn>(gl, GlEntry::kFramebufferTexture2D)) {
    fn(target, attachment, tex_target, gl.names(GlObjectKind::kTexture).ToHost(texture), level);
  }
}

uint32_t GlCheckFramebufferStatus(uint32_t target) {
  using Fn = uint32_t (*)(uint32_t);
  if (auto fn = Host<Fn>(CurrentGlPassthrough(), GlEntry::kCheckFramebufferStatus)) {
    return fn(target);
  }
  return 0;
}

using K = GlObjectKind;
using E = GlEntry;

constexpr GlImport kObjectImports[] = {
    {"glGenTextures", HostImport<&GenNames<K::kTexture, E::kGenTextures>>},
    {"glDeleteTextures", HostImport<&DeleteNames<K::kTexture, E::kDeleteTextures>>},
    {"glBindTexture", HostImport<&GlBindTexture>},
    {"glGenBuffers", HostImport<&GenNames<K::kBuffer, E::kGenBuffers>>},
    {"glDeleteBuffers", HostImport<&DeleteNames<K::kBuffer, E::kDeleteBuffers>>},
    {"glBindBuffer", HostImport<&GlBindBuffer>},
    {"glGenFramebuffers", HostImport<&GenNames<K::kFramebuffer, E::kGenFramebuffers>>},
    {"glDeleteFramebuffers", HostImport<&DeleteNames<K::kFramebuffer, E::kDeleteFramebuffers>>},
    {"glBindFramebuffer", HostImport<&GlBindFramebuffer>},
    {"glGenRenderbuffers", HostImport<&GenNames<K::kRenderbuffer, E::kGenRenderbuffers>>},
    {"glDeleteRenderbuffers", HostImport<&DeleteNames<K::kRenderbuffer, E::kDeleteRenderbuffers>>},
    {"glBindRenderbuffer", HostImport<&GlBindRenderbuffer>},
    {"glRenderbufferStorage", HostImport<&GlRenderbufferStorage>},
    {"glRenderbufferStorageMultisampleAPPLE", HostImport<&GlRenderbufferStorageMultisampleApple>},
    {"glDiscardFramebufferEXT", HostImport<&GlDiscardFramebufferExt>},
    {"glResolveMultisampleFramebufferAPPLE", HostImport<&GlResolveMultisampleFramebufferApple>},
    {"glFramebufferRenderbuffer", HostImport<&GlFramebufferRenderbuffer>},
    {"glFramebufferTexture2D", HostImport<&GlFramebufferTexture2D>},
    {"glCheckFramebufferStatus", HostImport<&GlCheckFramebufferStatus>},
};

}  // namespace

std::span<const GlImport> ObjectImports() { return kObjectImports; }

}  // namespace emu2::gles
