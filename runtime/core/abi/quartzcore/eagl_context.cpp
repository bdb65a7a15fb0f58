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
#include <limits>

#include "runtime/core/abi/gles/gl_passthrough.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/libc/guest_bytes.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/quartzcore/quartzcore_state.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/platform/gl_backend.h"
#include "runtime/platform/uikit_host.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

u32 Alloc(Emulator& emulator, u32 self, u32 cmd);
u32 InitWithAPI(Emulator& emulator, u32 self, u32 cmd, u32 api);  // the share group is ignored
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
    {kContext, MethodSide::kInstance, "initWithAPI:sharegroup:", HostMethod<&InitWithAPI>},
    {kContext, MethodSide::kInstance, "API", HostMethod<&API>},
    {kContext, MethodSide::kClass, "setCurrentContext:", HostMethod<&SetCurrentContext>},
    {kContext, MethodSide::kClass, "currentContext", HostMethod<&CurrentContext>},
    {kContext, MethodSide::kInstance,
     "renderbufferStorage:fromDrawable:", HostMethod<&RenderbufferStorageFromDrawable>},
    {kContext, MethodSide::kInstance, "presentRenderbuffer:", HostMethod<&PresentRenderbuffer>},
};

using GlRenderbufferStorageFn = void (*)(uint32_t target, uint32_t internal_format, int32_t width,
                                         int32_t height);

// Float-to-integer conversions by truncation that saturate like the guest CPU's (NaN gives 0),
// so that a strange screen answer cannot make an undefined conversion.
uint32_t TruncateToUnsigned(float v) {
  if (!(v > 0.0f)) return 0;  // NaN and negatives
  if (v >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

int32_t TruncateToSigned(float v) {
  if (v != v) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

u32 Alloc(Emulator& emulator, u32 self, u32) {
  return NewObjectOfAtLeast(emulator, self, kContextObjectSize);
}

u32 InitWithAPI(Emulator& emulator, u32 self, u32, u32 api) {
  guest_bytes::Store32(emulator.mem(), self + kContextApiOffset, api);
  UIKitHost* host = emulator.uikit_host();
  if (GLBackend* backend = emulator.gl_backend(); backend != nullptr && host != nullptr) {
    // The drawable in pixels at the screen's scale; the window in points at the window's.
    const float s = host->ScreenScale();
    const float w = host->WindowScale();
    const float width = host->GameWidth();
    const float height = host->GameHeight();
    backend->SetDrawableSize(TruncateToUnsigned(s * width), TruncateToUnsigned(s * height));
    backend->EnsureWindow(TruncateToUnsigned(w * width), TruncateToUnsigned(w * height),
                          kGLWindowTitle.data());
  }
  if (host != nullptr) host->OnGLContextCreated(emulator, self, api);
  return self;
}

u32 API(Emulator& emulator, u32 self, u32) {
  return guest_bytes::Load32(emulator.mem(), self + kContextApiOffset);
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
      width = TruncateToSigned(s * host->GameWidth());
      height = TruncateToSigned(s * host->GameHeight());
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
