// GL imports for textures, buffers, framebuffers and renderbuffers: guest names, the binding
// shadows, and the substitution of the backend's layer framebuffer for the guest's screen
// framebuffer.
//
// The guest sets up its on-screen target the iOS way: a framebuffer and a colour renderbuffer,
// both bound, the renderbuffer given storage from the layer by EAGLContext, then attached to
// colour attachment 0. That attachment makes the bound framebuffer the screen framebuffer:
// the layer framebuffer is bound in its place, now and whenever the guest binds it again, while
// the guest keeps seeing its own name in glGetIntegerv(GL_FRAMEBUFFER_BINDING).
#include "runtime/core/abi/gles/gl_call.h"

namespace emu2::gles {

namespace {

using armv7re::CpuState;

// The host framebuffer that a guest framebuffer name stands for.
uint32_t HostFramebuffer(GlPassthrough& gl, uint32_t guest) {
  if (guest == 0) return 0;
  if (guest == gl.screen_framebuffer()) {
    return gl.backend() != nullptr ? gl.backend()->DefaultFramebuffer() : 0;
  }
  return gl.names(GlObjectKind::kFramebuffer).ToHost(guest);
}

// glGen* of one object kind: the guest's (n, names) become fresh guest names backed by host ones.
uint64_t GenNamesImport(uint64_t r0r1, uint64_t r2r3, CpuState* cpu, GlObjectKind kind,
                        GlEntry entry) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  GenGlNames(gl, kind, reinterpret_cast<GlGenNamesFn>(gl.Entry(entry)), a.i(0), a.u(1), a.mem());
  return a.Return(0);
}

// glDelete* of one object kind: the guest's (n, names) and their host names are released.
uint64_t DeleteNamesImport(uint64_t r0r1, uint64_t r2r3, CpuState* cpu, GlObjectKind kind,
                           GlEntry entry) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  DeleteGlNames(gl, kind, reinterpret_cast<GlDeleteNamesFn>(gl.Entry(entry)), a.i(0), a.u(1),
                a.mem());
  return a.Return(0);
}

// glBind* of one object kind: the host binder with the target and the translated name.
void BindName(GlPassthrough& gl, GlObjectKind kind, GlEntry entry, uint32_t target,
              uint32_t guest) {
  if (auto bind = Host<GlBindNameFn>(gl, entry)) bind(target, gl.names(kind).ToHost(guest));
}

}  // namespace

uint64_t GlGenTextures(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  return GenNamesImport(r0r1, r2r3, cpu, GlObjectKind::kTexture, GlEntry::kGenTextures);
}

uint64_t GlDeleteTextures(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  return DeleteNamesImport(r0r1, r2r3, cpu, GlObjectKind::kTexture, GlEntry::kDeleteTextures);
}

uint64_t GlBindTexture(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  BindName(CurrentGlPassthrough(), GlObjectKind::kTexture, GlEntry::kBindTexture, a.u(0), a.u(1));
  return a.Return(0);
}

uint64_t GlGenBuffers(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  return GenNamesImport(r0r1, r2r3, cpu, GlObjectKind::kBuffer, GlEntry::kGenBuffers);
}

uint64_t GlDeleteBuffers(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  return DeleteNamesImport(r0r1, r2r3, cpu, GlObjectKind::kBuffer, GlEntry::kDeleteBuffers);
}

uint64_t GlBindBuffer(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  const uint32_t target = a.u(0), buffer = a.u(1);
  if (target == glenum::kArrayBuffer) gl.shadows().array_buffer = buffer;
  if (target == glenum::kElementArrayBuffer) gl.shadows().element_array_buffer = buffer;
  BindName(gl, GlObjectKind::kBuffer, GlEntry::kBindBuffer, target, buffer);
  return a.Return(0);
}

uint64_t GlGenFramebuffers(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  return GenNamesImport(r0r1, r2r3, cpu, GlObjectKind::kFramebuffer, GlEntry::kGenFramebuffers);
}

uint64_t GlDeleteFramebuffers(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  return DeleteNamesImport(r0r1, r2r3, cpu, GlObjectKind::kFramebuffer,
                           GlEntry::kDeleteFramebuffers);
}

// Guest name 0 binds host framebuffer 0; the screen framebuffer binds the layer framebuffer;
// any other name its host name.
uint64_t GlBindFramebuffer(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  const uint32_t target = a.u(0), framebuffer = a.u(1);
  gl.shadows().framebuffer = framebuffer;
  if (auto bind = Host<GlBindNameFn>(gl, GlEntry::kBindFramebuffer)) {
    bind(target, HostFramebuffer(gl, framebuffer));
  }
  return a.Return(0);
}

uint64_t GlGenRenderbuffers(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  return GenNamesImport(r0r1, r2r3, cpu, GlObjectKind::kRenderbuffer, GlEntry::kGenRenderbuffers);
}

uint64_t GlDeleteRenderbuffers(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  return DeleteNamesImport(r0r1, r2r3, cpu, GlObjectKind::kRenderbuffer,
                           GlEntry::kDeleteRenderbuffers);
}

uint64_t GlBindRenderbuffer(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  gl.shadows().renderbuffer = a.u(1);  // whatever the target
  BindName(gl, GlObjectKind::kRenderbuffer, GlEntry::kBindRenderbuffer, a.u(0), a.u(1));
  return a.Return(0);
}

uint64_t GlRenderbufferStorage(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  using Fn = void (*)(uint32_t, uint32_t, int32_t, int32_t);
  if (auto fn = Host<Fn>(CurrentGlPassthrough(), GlEntry::kRenderbufferStorage)) {
    fn(a.u(0), a.u(1), a.i(2), a.i(3));
  }
  return a.Return(0);
}

// Colour attachment 0 of a bound framebuffer makes that framebuffer the screen framebuffer
// and binds the layer framebuffer (the renderbuffer is attached nowhere). Other attachments of
// the screen framebuffer (its depth buffer) are dropped: the layer framebuffer has its own.
uint64_t GlFramebufferRenderbuffer(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  const uint32_t target = a.u(0), attachment = a.u(1), rb_target = a.u(2), renderbuffer = a.u(3);
  const uint32_t bound = gl.shadows().framebuffer;
  if (attachment == glenum::kColorAttachment0 && bound != 0) {
    gl.set_screen_framebuffer(bound);
    if (auto bind = Host<GlBindNameFn>(gl, GlEntry::kScreenBindFramebuffer)) {
      bind(target, gl.backend() != nullptr ? gl.backend()->DefaultFramebuffer() : 0);
    }
  } else if (bound == 0 || bound != gl.screen_framebuffer()) {
    using Fn = void (*)(uint32_t, uint32_t, uint32_t, uint32_t);
    if (auto fn = Host<Fn>(gl, GlEntry::kFramebufferRenderbuffer)) {
      fn(target, attachment, rb_target, gl.names(GlObjectKind::kRenderbuffer).ToHost(renderbuffer));
    }
  }
  return a.Return(0);
}

uint64_t GlFramebufferTexture2D(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  using Fn = void (*)(uint32_t, uint32_t, uint32_t, uint32_t, int32_t);
  if (auto fn = Host<Fn>(gl, GlEntry::kFramebufferTexture2D)) {
    fn(a.u(0), a.u(1), a.u(2), gl.names(GlObjectKind::kTexture).ToHost(a.u(3)), a.i(4));
  }
  return a.Return(0);
}

uint64_t GlCheckFramebufferStatus(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  using Fn = uint32_t (*)(uint32_t);
  uint32_t status = 0;
  if (auto fn = Host<Fn>(CurrentGlPassthrough(), GlEntry::kCheckFramebufferStatus)) {
    status = fn(a.u(0));
  }
  return a.Return(status);
}

}  // namespace emu2::gles
