// EAGLContext: the guest's OpenGL ES context. There is one host context, the GL backend's; a
// guest context object only carries its rendering API. Creating one sizes the backend's
// drawable and window from the UIKit host's screen; giving the guest's colour renderbuffer
// storage "from the layer" gives the renderbuffer that is bound through the GL passthrough
// storage of the drawable's size, and presenting it presents the backend's frame.
//
// The guest's colour renderbuffer itself is never shown: when the guest attaches it to its
// framebuffer, the passthrough binds the backend's own framebuffer instead. It is remembered as
// the screen colour renderbuffer so that the frame loop can re-store it when the drawable size
// changes.
#include <cstdint>

#include "runtime/core/abi/gles/gl_passthrough.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/quartzcore/quartzcore_state.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/memory/float_to_int.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/platform/gl_backend.h"
#include "runtime/platform/uikit_host.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

u32 Alloc(Emulator& emulator, u32 self, u32 cmd);
u32 InitWithAPI(Emulator& emulator, u32 self, u32 cmd, u32 api);
u32 InitWithAPISharegroup(Emulator& emulator, u32 self, u32 cmd, u32 api, u32 sharegroup);
u32 API(Emulator& emulator, u32 self, u32 cmd);
u32 SetCurrentContext(Emulator& emulator, u32 self, u32 cmd, u32 context);
u32 CurrentContext(Emulator& emulator, u32 self, u32 cmd);
u32 RenderbufferStorageFromDrawable(Emulator& emulator, u32 self, u32 cmd, u32 target,
                                    u32 drawable);
u32 PresentRenderbuffer(Emulator& emulator, u32 self, u32 cmd, u32 target);

constexpr const char* kContext = "EAGLContext";
constexpr HostMethodRow kEAGLContextMethods[] = {
    {kContext, MethodSide::kClass, "alloc", HostMethod<&Alloc>},
    {kContext, MethodSide::kInstance, "initWithAPI:", HostMethod<&InitWithAPI>},
    {kContext, MethodSide::kInstance,
     "initWithAPI:sharegroup:", HostMethod<&InitWithAPISharegroup>},
    {kContext, MethodSide::kInstance, "API", HostMethod<&API>},
    {kContext, MethodSide::kClass, "setCurrentContext:", HostMethod<&SetCurrentContext>},
    {kContext, MethodSide::kClass, "currentContext", HostMethod<&CurrentContext>},
    {kContext, MethodSide::kInstance,
     "renderbufferStorage:fromDrawable:", HostMethod<&RenderbufferStorageFromDrawable>},
    {kContext, MethodSide::kInstance, "presentRenderbuffer:", HostMethod<&PresentRenderbuffer>},
};

using GlRenderbufferStorageFn = void (*)(uint32_t target, uint32_t internal_format, int32_t width,
                                         int32_t height);

u32 Alloc(Emulator& emulator, u32 self, u32) {
  return NewObjectOfAtLeast(emulator, self, kContextObjectSize);
}

u32 InitWithAPI(Emulator& emulator, u32 self, u32, u32 api) {
  StoreU32(emulator.mem(), self + kContextApiOffset, api);
  UIKitHost* host = emulator.uikit_host();
  if (GLBackend* backend = emulator.gl_backend(); backend != nullptr && host != nullptr) {
    // The drawable in pixels at the screen's scale; the window in points at the window's.
    const float s = host->ScreenScale();
    const float w = host->WindowScale();
    const float width = host->GameWidth();
    const float height = host->GameHeight();
    backend->SetDrawableSize(SaturatingFloatToInt<uint32_t>(s * width),
                             SaturatingFloatToInt<uint32_t>(s * height));
    backend->EnsureWindow(SaturatingFloatToInt<uint32_t>(w * width),
                          SaturatingFloatToInt<uint32_t>(w * height), kGLWindowTitle.data());
  }
  if (host != nullptr) host->OnGLContextCreated(emulator, self, api);
  return self;
}

// The share group is ignored.
u32 InitWithAPISharegroup(Emulator& emulator, u32 self, u32 cmd, u32 api, u32 /*sharegroup*/) {
  return InitWithAPI(emulator, self, cmd, api);
}

u32 API(Emulator& emulator, u32 self, u32) {
  return LoadU32(emulator.mem(), self + kContextApiOffset);
}

u32 SetCurrentContext(Emulator& emulator, u32, u32, u32 context) {
  {
    QuartzCoreState& state = QuartzCoreStateOf(emulator);
    std::lock_guard lock(state.mutex);
    state.current_context = context;
  }
  UIKitHost* host = emulator.uikit_host();
  return host == nullptr || host->SetCurrentGLContext(emulator, context) ? 1 : 0;
}

u32 CurrentContext(Emulator& emulator, u32, u32) { return CurrentEAGLContext(emulator); }

u32 RenderbufferStorageFromDrawable(Emulator& emulator, u32, u32, u32 target, u32) {
  GLBackend* backend = emulator.gl_backend();
  int32_t width = 0;
  int32_t height = 0;
  if (backend != nullptr) backend->GetDrawableSize(&width, &height);
  if (width == 0 || height == 0) {
    // No drawable yet: the screen's size in pixels.
    width = height = 0;
    if (UIKitHost* host = emulator.uikit_host()) {
      const float s = host->ScreenScale();
      width = SaturatingFloatToInt<int32_t>(s * host->GameWidth());
      height = SaturatingFloatToInt<int32_t>(s * host->GameHeight());
    }
  }
  if (backend != nullptr) {
    // Storage for whatever renderbuffer the guest has bound: its colour renderbuffer.
    if (auto storage = reinterpret_cast<GlRenderbufferStorageFn>(
            backend->GetProcAddress("glRenderbufferStorage"))) {
      backend->MakeCurrent();
      storage(target, kScreenColourFormat, width, height);
    }
  }
  UIKitStateOf(emulator).screen_colour_renderbuffer = CurrentHostRenderbuffer(emulator);
  return 1;
}

u32 PresentRenderbuffer(Emulator& emulator, u32, u32, u32) {
  if (GLBackend* backend = emulator.gl_backend()) backend->Present();
  return 1;
}

}  // namespace

void RegisterEAGLContextHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kEAGLContextMethods);
}

}  // namespace emu2
