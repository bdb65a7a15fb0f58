// The guest views, written as guest code:
//
//   @interface EAGLView : UIView {
//     GLenum _format, _depthFormat; BOOL _autoresize; EAGLContext* _context;
//     GLuint _framebuffer, _renderbuffer, _depthBuffer; CGSize _size; BOOL _hasBeenCurrent;
//     id<EAGLViewDelegate> _delegate; BOOL animating, displayLinkSupported;
//     NSInteger animationFrameInterval; id displayLink; NSTimer* animationTimer;
//     BOOL displayLinkInUse; GLuint msaaFrameBuffer, msaaRenderBuffer, msaaDepthBuffer;
//     BOOL useMSAA, isMSAAprepared;
//   }
//   @end
//   @interface EAGLTouchScreenView : EAGLView {
//     UITouch* uiTouches[8]; int touchesX[8], touchesY[8]; int touchCount;
//     int touchIds[8]; unsigned char touchStates[8];
//   }
//   - (void)zoomBy:(float)scale atTouch:(UITouch*)touch;  // a desktop's wheel and zoom keys
//   - (BOOL)getZoom:(float*)scale :(int*)x :(int*)y;     // the engine's poll of them
//   @end
//   @interface Accel : NSObject <UIAccelerometerDelegate> { double _accelerometer[3]; } @end
//
// Ivars sit at the offsets a 32-bit compiler gives them (BOOLs one byte, packed); methods read
// them through the image's ivar offset variables, as compiled code does.
#include "guest/engine/engine_views.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/ostrel/arith32.h"
#include "common/ostrel/flash/screen_metrics.h"
#include "runtime/guestkit/guest_ptr.h"
#include "runtime/guestkit/instance_state.h"
#include "guest/device/guest_locals.h"
#include "guest/device/device_checks.h"
#include "guest/engine/accel.h"

namespace guest::engine {

namespace {

using guestkit::CpuState;
using guestkit::GuestCall;
using guestkit::GuestFunction;
using guestkit::GuestPoint;
using guestkit::GuestPtr;
using guestkit::GuestRect;
using guestkit::GuestSize;
using guestkit::Send;
using guestkit::SendStret;
using guest::device::StackLocals;
using u32 = uint32_t;

constexpr u32 kOpenGLES2 = 2;
constexpr u32 kGlRenderbuffer = 0x8D41;
constexpr u32 kGlColorAttachment0 = 0x8CE0;
constexpr u32 kGlDepthAttachment = 0x8D00;
constexpr u32 kGlFramebufferBinding = 0x8CA6;
constexpr u32 kGlRenderbufferBinding = 0x8CA7;
constexpr u32 kGlReadFramebufferApple = 0x8CA8;
constexpr u32 kGlDrawFramebufferApple = 0x8CA9;
// Samples per pixel of both multisample renderbuffers that PrepareMSAA makes.
constexpr u32 kMsaaSamples = 4;

// The constant strings that stand for the framework's data imports, with their values.
constexpr const char* kRetainedBacking = "EAGLDrawablePropertyRetainedBacking";
constexpr const char* kColorFormat = "EAGLDrawablePropertyColorFormat";
constexpr const char* kColorFormatRGBA8 = "EAGLColorFormatRGBA8";
constexpr const char* kColorFormatRGB565 = "EAGLColorFormatRGB565";
constexpr const char* kDefaultRunLoopMode = "kCFRunLoopDefaultMode";

// The accessor of the built image, stored by AddEngineViews; every ivar, class, string and data
// lookup below goes through it, so no guest method here may run before AddEngineViews has stored
// it.
const guestkit::BuiltImage& (*g_image)() = nullptr;

// ---- imports ----

struct Imports {
  // One host entry per guest import the views call; an entry stays null when its import was not
  // found.
  guestkit::HostFunction GetIntegerv, GenFramebuffers, GenRenderbuffers, BindFramebuffer,
      BindRenderbuffer, FramebufferRenderbuffer, RenderbufferStorage, DeleteFramebuffers,
      DeleteRenderbuffers, Viewport, Scissor, RenderbufferStorageMultisample, DiscardFramebuffer,
      ResolveMultisampleFramebuffer, Printf, Sysctlbyname, ClassFromString;
};

const Imports& imports() {
  // Bound once, on first use, by a function-local static; a missing import is logged at that
  // point, and later calls get the same table without looking again.
  static const Imports table = [] {
    auto bind = [](const char* name) {
      guestkit::HostFunction fn = guestkit::FindImport(name);
      if (fn == nullptr) spdlog::error("[guest] import {} is not bound", name);
      return fn;
    };
    return Imports{bind("glGetIntegerv"),
                   bind("glGenFramebuffers"),
                   bind("glGenRenderbuffers"),
                   bind("glBindFramebuffer"),
                   bind("glBindRenderbuffer"),
                   bind("glFramebufferRenderbuffer"),
                   bind("glRenderbufferStorage"),
                   bind("glDeleteFramebuffers"),
                   bind("glDeleteRenderbuffers"),
                   bind("glViewport"),
                   bind("glScissor"),
                   bind("glRenderbufferStorageMultisampleAPPLE"),
                   bind("glDiscardFramebufferEXT"),
                   bind("glResolveMultisampleFramebufferAPPLE"),
                   bind("printf"),
                   bind("sysctlbyname"),
                   bind("NSClassFromString")};
  }();
  return table;
}

// Calls a guest import with the arguments passed as guest words; R is the result type, a 32-bit
// word by default.
template <typename R = u32, typename... Args>
R Call(CpuState* cpu, guestkit::HostFunction fn, const Args&... args) {
  return guest::device::CallImport<R>(cpu, fn, args...);
}


// ---- ivars ----

template <typename T>
GuestPtr<T> Ivar(CpuState* cpu, u32 self, std::string_view cls, std::string_view name) {
  // A guest pointer to ivar `name` of object `self`; cls must be the class that declares the ivar,
  // since the lookup is made per class.
  return g_image().Ivar<T>(cpu, self, cls, name);
}

template <typename T>
GuestPtr<T> ViewIvar(CpuState* cpu, u32 self, std::string_view name) {
  return Ivar<T>(cpu, self, kEAGLView, name);
}

// Word and one-byte accessors of EAGLView ivars; Flag counts any nonzero byte as true, and SetFlag
// stores exactly 0 or 1.
u32 Get(CpuState* cpu, u32 self, std::string_view name) {
  return ViewIvar<u32>(cpu, self, name).Load(cpu);
}
void Put(CpuState* cpu, u32 self, std::string_view name, u32 value) {
  ViewIvar<u32>(cpu, self, name).Store(cpu, value);
}
bool Flag(CpuState* cpu, u32 self, std::string_view name) {
  return ViewIvar<uint8_t>(cpu, self, name).Load(cpu) != 0;
}
void SetFlag(CpuState* cpu, u32 self, std::string_view name, bool value) {
  ViewIvar<uint8_t>(cpu, self, name).Store(cpu, value ? 1 : 0);
}
// The surface size in pixels.
GuestPtr<GuestSize> SizeIvar(CpuState* cpu, u32 self) {
  return ViewIvar<GuestSize>(cpu, self, "_size");
}

// Guest addresses: an imported class, and the image's constant NSString or C string for a text;
// each text must have been added to the image by AddEngineViews.
u32 ClassRef(const char* name) { return guestkit::ClassImport(name); }
u32 ConstantString(const char* text) { return g_image().ConstantStringAddress(text); }
u32 CString(const char* text) { return g_image().CStringAddress(text); }

// Plain accessors of the property table: Getter<kName, Storage, Value> and its setter.
template <const char* kName, typename S, typename V = S>
V Getter(GuestCall& call, u32 self, u32 /*cmd*/) {
  // The ivar is read as storage type S and converted to the result type V, so a one-byte BOOL ivar
  // can be answered as bool.
  return static_cast<V>(ViewIvar<S>(call.cpu, self, kName).Load(call.cpu));
}
template <const char* kName, typename S, typename V = S>
void Setter(GuestCall& call, u32 self, u32 /*cmd*/, V value) {
  ViewIvar<S>(call.cpu, self, kName).Store(call.cpu, static_cast<S>(value));
}

// Named arrays rather than literals: a const char* template argument must point to an object with
// static storage, and a string literal is not allowed there.
constexpr char kAnimating[] = "animating";
constexpr char kDisplayLinkInUse[] = "displayLinkInUse";
constexpr char kAnimationFrameInterval[] = "animationFrameInterval";
constexpr char kDisplayLink[] = "displayLink";
constexpr char kAnimationTimer[] = "animationTimer";
constexpr char kDisplayLinkSupported[] = "displayLinkSupported";
constexpr char kUseMSAA[] = "useMSAA";
constexpr char kIsMSAAprepared[] = "isMSAAprepared";
constexpr char kMsaaFrameBuffer[] = "msaaFrameBuffer";
constexpr char kFramebufferIvar[] = "_framebuffer";
constexpr char kFormatIvar[] = "_format";
constexpr char kDepthFormatIvar[] = "_depthFormat";
constexpr char kContextIvar[] = "_context";
constexpr char kAutoresizeIvar[] = "_autoresize";
constexpr char kDelegateIvar[] = "_delegate";

// ---- EAGLView ----

u32 LayerClass(u32 /*self*/, u32 /*cmd*/) { return ClassRef("CAEAGLLayer"); }

// The layer's drawable properties: retained backing NO and the given colour format;
// dictionaryWithObjectsAndKeys: takes object, key pairs, and the trailing 0 ends the list.
u32 DrawableProperties(CpuState* cpu, const char* colour_format) {
  const u32 no = Send(cpu, ClassRef("NSNumber"), "numberWithBool:", false);
  return guestkit::SendVariadic(cpu, ClassRef("NSDictionary"), "dictionaryWithObjectsAndKeys:", no,
                                ConstantString(kRetainedBacking), ConstantString(colour_format),
                                ConstantString(kColorFormat), 0u);
}

// The designated initialiser: after the superclass init it sets the drawable properties, stores
// both formats, makes an OpenGL ES 2 context and builds the surface; on any failure it releases
// self and answers 0, as an Objective-C init does.
u32 InitWithFrameFull(GuestCall& call, u32 self, u32 /*cmd*/, GuestRect frame, u32 format,
                      u32 depth, bool /*retained*/) {
  CpuState* cpu = call.cpu;
  self = guestkit::SendSuper(cpu, self, g_image().ClassAddress(kEAGLView), "initWithFrame:", frame);
  if (self == 0) return 0;
  const u32 layer = Send(cpu, self, "layer");
  // The backing is never retained, whatever the caller asked for.
  Send<void>(cpu, layer, "setDrawableProperties:", DrawableProperties(cpu, kColorFormatRGBA8));
  Put(cpu, self, "_format", format);
  Put(cpu, self, "_depthFormat", depth);
  // RGBA8 was set first; a 565 format replaces those properties, so every other format renders
  // RGBA8.
  if (format == kGlRGB565)
    Send<void>(cpu, layer, "setDrawableProperties:", DrawableProperties(cpu, kColorFormatRGB565));
  const u32 context =
      Send(cpu, Send(cpu, ClassRef("EAGLContext"), "alloc"), "initWithAPI:", kOpenGLES2);
  Put(cpu, self, "_context", context);
  // The context is stored before _createSurface is sent because that method reads it back from the
  // ivar.
  if (context == 0 || !Send<bool>(cpu, self, "_createSurface")) {
    Send<void>(cpu, self, "release");
    return 0;
  }
  return self;
}

// The shorter initialisers forward to the designated one: plain initWithFrame: asks for 565 colour
// and no depth buffer, initWithFrame:pixelFormat: for the given format without depth.
u32 InitWithFrame(GuestCall& call, u32 self, u32 /*cmd*/, GuestRect frame) {
  return Send(call.cpu, self, "initWithFrame:pixelFormat:depthFormat:preserveBackbuffer:", frame,
              kGlRGB565, 0u, false);
}

u32 InitWithFramePixelFormat(GuestCall& call, u32 self, u32 /*cmd*/, GuestRect frame, u32 format) {
  return Send(call.cpu, self, "initWithFrame:pixelFormat:depthFormat:preserveBackbuffer:", frame,
              format, 0u, false);
}

// Tears down in order: the GL objects while the context still exists, then the context and the
// display link, then the superclass.
void Dealloc(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  Send<void>(cpu, self, "_destroySurface");
  Send<void>(cpu, Get(cpu, self, "_context"), "release");
  Put(cpu, self, "_context", 0);
  // The view holds its display link retained (see SetDisplayLink), so this release balances that
  // retain.
  Send<void>(cpu, Get(cpu, self, "displayLink"), "release");
  guestkit::SendSuper<void>(cpu, self, g_image().ClassAddress(kEAGLView), "dealloc");
}

// Whole pixels of a length in points, rounded half away from zero; saturating.
u32 Pixels(float points, float scale) {
  // E.g. 160.25 points at scale 2 give round(320.5) = 321 pixels; results beyond the int32 range
  // saturate rather than wrap.
  return static_cast<u32>(ostrel::FloatToInt32Saturated(std::round(points * scale)));
}

// The engine's screen metrics follow the view's layout: its size in points, the pixels per
// point it renders at, and what the main screen reports.
void RecordScreenMetrics(CpuState* cpu, const GuestRect& bounds, float scale) {
  // Called from CreateSurface on every surface creation, so each rebuild after a resize updates
  // the engine's metrics as well.
  ostrel::ScreenMetrics::setScreenInfo(guest::device::ScreenInfoFor(bounds.width, bounds.height,
                                                                   scale));
  const u32 screen = Send(cpu, ClassRef("UIScreen"), "mainScreen");
  ostrel::ScreenMetrics::setMainScreen(Send<float>(cpu, screen, "scale"),
                                       Send<int32_t>(cpu, screen, "maximumFramesPerSecond"));
}

// Builds the colour renderbuffer from the layer, the framebuffer and an optional depth buffer, all
// in pixels. The context must become current first, since every GL call acts on the current
// context; a failure there or in the layer storage answers NO.
bool CreateSurface(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  const Imports& gl = imports();
  const u32 context = Get(cpu, self, "_context");
  if (!Send<bool>(cpu, ClassRef("EAGLContext"), "setCurrentContext:", context)) return false;
  const u32 layer = Send(cpu, self, "layer");
  float scale = 1.0f;
  // Before OS 4 the scale stays 1 and the layer's contentsScale is left untouched.
  if (guest::device::isOS4OrLater(cpu)) {
    scale = Send<float>(cpu, Send(cpu, ClassRef("UIScreen"), "mainScreen"), "scale");
    Send<void>(cpu, layer, "setContentsScale:", scale);
  }
  const GuestRect bounds = SendStret<GuestRect>(cpu, layer, "bounds");
  const u32 width = Pixels(bounds.width, scale);
  const u32 height = Pixels(bounds.height, scale);
  RecordScreenMetrics(cpu, bounds, scale);

  // Eight bytes of guest stack: glGetIntegerv writes its results through guest pointers, so the
  // previous bindings are saved there rather than in host variables.
  StackLocals locals(cpu, 8);
  const u32 old_renderbuffer = locals.at(0);
  const u32 old_framebuffer = locals.at(4);
  Call(cpu, gl.GetIntegerv, kGlRenderbufferBinding, old_renderbuffer);
  Call(cpu, gl.GetIntegerv, kGlFramebufferBinding, old_framebuffer);

  const GuestPtr<u32> renderbuffer = ViewIvar<u32>(cpu, self, "_renderbuffer");
  // glGenRenderbuffers writes the new name straight into the ivar through its guest address; the
  // name is then read back from the ivar.
  Call(cpu, gl.GenRenderbuffers, 1u, renderbuffer);
  Call(cpu, gl.BindRenderbuffer, kGlRenderbuffer, renderbuffer.Load(cpu));
  // When the layer cannot back the renderbuffer, the name is deleted, the ivar zeroed and the old
  // renderbuffer binding restored before answering NO.
  if (!Send<bool>(cpu, context, "renderbufferStorage:fromDrawable:", kGlRenderbuffer, layer)) {
    Call(cpu, gl.DeleteRenderbuffers, 1u, renderbuffer);
    renderbuffer.Store(cpu, 0);
    Call(cpu, gl.BindRenderbuffer, kGlRenderbuffer, GuestPtr<u32>(old_renderbuffer).Load(cpu));
    return false;
  }
  const GuestPtr<u32> framebuffer = ViewIvar<u32>(cpu, self, "_framebuffer");
  Call(cpu, gl.GenFramebuffers, 1u, framebuffer);
  Call(cpu, gl.BindFramebuffer, kGlFramebuffer, framebuffer.Load(cpu));
  Call(cpu, gl.FramebufferRenderbuffer, kGlFramebuffer, kGlColorAttachment0, kGlRenderbuffer,
       renderbuffer.Load(cpu));
  // A zero depth format means no depth buffer; otherwise one renderbuffer of that format and the
  // same pixel size is attached.
  if (const u32 depth_format = Get(cpu, self, "_depthFormat"); depth_format != 0) {
    const GuestPtr<u32> depth = ViewIvar<u32>(cpu, self, "_depthBuffer");
    Call(cpu, gl.GenRenderbuffers, 1u, depth);
    Call(cpu, gl.BindRenderbuffer, kGlRenderbuffer, depth.Load(cpu));
    Call(cpu, gl.RenderbufferStorage, kGlRenderbuffer, depth_format, width, height);
    Call(cpu, gl.FramebufferRenderbuffer, kGlFramebuffer, kGlDepthAttachment, kGlRenderbuffer,
         depth.Load(cpu));
  }
  // Stored in pixels; LayoutSubviews, PrepareMSAA, the convert methods, surfaceSize and
  // SurfaceWidth/SurfaceHeight all read it as pixels.
  SizeIvar(cpu, self).Store(cpu, GuestSize{static_cast<float>(width), static_cast<float>(height)});

  // Viewport and scissor are set only for the first surface; on a rebuild the framebuffer bound
  // before is put back instead of keeping the new one bound.
  if (!Flag(cpu, self, "_hasBeenCurrent")) {
    Call(cpu, gl.Viewport, 0u, 0u, width, height);
    Call(cpu, gl.Scissor, 0u, 0u, width, height);
    SetFlag(cpu, self, "_hasBeenCurrent", true);  // the new framebuffer stays bound
  } else {
    Call(cpu, gl.BindFramebuffer, kGlFramebuffer, GuestPtr<u32>(old_framebuffer).Load(cpu));
  }
  Call(cpu, gl.BindRenderbuffer, kGlRenderbuffer, GuestPtr<u32>(old_renderbuffer).Load(cpu));

  // Multisample buffers are made here only when the device checks pass; elsewhere SwapBuffers
  // makes them on the first frame that uses multisampling.
  if (guest::device::isIPad(cpu) && !guest::device::isIPad1stGen(cpu)) Send<void>(cpu, self, "prepareMSAA");
  // The delegate, when one is set, hears of every new surface, including rebuilds from
  // LayoutSubviews.
  if (const u32 delegate = Get(cpu, self, "_delegate"); delegate != 0)
    Send<void>(cpu, delegate, "didResizeEAGLSurfaceForView:", self);

  // A surface made again while the animation runs keeps its animation state: resetting it would
  // forget the running display link, and the next startAnimation would add a second one.
  if (!Flag(cpu, self, "animating")) {
    // Defaults for a view that is not animating: one frame per display refresh, no link or timer,
    // the display link chosen, and supported only from OS 3.1.
    SetFlag(cpu, self, "animating", false);
    Put(cpu, self, "animationFrameInterval", 1);
    Put(cpu, self, "displayLink", 0);
    Put(cpu, self, "animationTimer", 0);
    SetFlag(cpu, self, "displayLinkInUse", true);
    SetFlag(cpu, self, "displayLinkSupported", guest::device::isOSVersionAtLeast(cpu, "3.1"));
  }
  return true;
}

// Makes `context` current for the life of the object and then restores the context that was
// current before, when the two differ.
class CurrentContext {
 public:
  // The previous context is read before switching; when it equals the view's own, no
  // setCurrentContext: is sent on entry or exit.
  CurrentContext(CpuState* cpu, u32 context)
      : cpu_(cpu),
        context_(context),
        previous_(Send(cpu, ClassRef("EAGLContext"), "currentContext")) {
    if (previous_ != context_) Send(cpu_, ClassRef("EAGLContext"), "setCurrentContext:", context_);
  }
  // Runs whenever the guard leaves scope, early returns included, so the previous context always
  // comes back.
  ~CurrentContext() {
    if (previous_ != context_) Send(cpu_, ClassRef("EAGLContext"), "setCurrentContext:", previous_);
  }
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;

 private:
  CpuState* cpu_;
  u32 context_;
  u32 previous_;
};

// Deletes the depth renderbuffer (only when a depth format is set), the colour renderbuffer and
// the framebuffer with this view's context current, zeroing each ivar so the next _createSurface
// starts from 0.
void DestroySurface(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  const Imports& gl = imports();
  const u32 context = Get(cpu, self, "_context");
  // Named so it lives to the end of the method: the previous context is restored after all
  // deletes.
  const CurrentContext current(cpu, context);
  if (Get(cpu, self, "_depthFormat") != 0) {
    const GuestPtr<u32> depth = ViewIvar<u32>(cpu, self, "_depthBuffer");
    Call(cpu, gl.DeleteRenderbuffers, 1u, depth);
    depth.Store(cpu, 0);
  }
  const GuestPtr<u32> renderbuffer = ViewIvar<u32>(cpu, self, "_renderbuffer");
  Call(cpu, gl.DeleteRenderbuffers, 1u, renderbuffer);
  renderbuffer.Store(cpu, 0);
  const GuestPtr<u32> framebuffer = ViewIvar<u32>(cpu, self, "_framebuffer");
  Call(cpu, gl.DeleteFramebuffers, 1u, framebuffer);
  framebuffer.Store(cpu, 0);
}

// Compared in pixels: the rounded bounds at the surface's scale against the surface size.
void LayoutSubviews(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  // Without autoresize the surface keeps its size whatever the bounds become.
  if (!Flag(cpu, self, "_autoresize")) return;
  const GuestRect bounds = SendStret<GuestRect>(cpu, self, "bounds");
  const float scale = SurfaceScale(cpu);
  const GuestSize size = SizeIvar(cpu, self).Load(cpu);
  // E.g. bounds 320 x 480 at scale 2 round to 640 x 960; a stored size of exactly that means no
  // rebuild, anything else destroys and recreates the surface.
  if (static_cast<float>(Pixels(bounds.width, scale)) == size.width &&
      static_cast<float>(Pixels(bounds.height, scale)) == size.height)
    return;
  Send<void>(cpu, self, "_destroySurface");
  Send(cpu, self, "_createSurface");
}

void SetAutoresizesEAGLSurface(GuestCall& call, u32 self, u32 /*cmd*/, bool autoresize) {
  SetFlag(call.cpu, self, "_autoresize", autoresize);
  // Turning autoresize on checks the size at once instead of waiting for the next layout pass.
  if (autoresize) Send<void>(call.cpu, self, "layoutSubviews");
}

bool ShouldAutorotate(u32 /*self*/, u32 /*cmd*/, int32_t /*orientation*/) { return true; }

// Makes a multisample framebuffer with RGBA8 colour and 16-bit depth renderbuffers at the
// surface's pixel size; each glGen call writes its name straight into the ivar.
void PrepareMSAA(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  const Imports& gl = imports();
  const GuestPtr<u32> fb = ViewIvar<u32>(cpu, self, "msaaFrameBuffer");
  const GuestPtr<u32> rb = ViewIvar<u32>(cpu, self, "msaaRenderBuffer");
  const GuestPtr<u32> depth = ViewIvar<u32>(cpu, self, "msaaDepthBuffer");
  // Made again (a second surface on a pad): the previous buffers go first.
  if (Flag(cpu, self, "isMSAAprepared")) {
    Call(cpu, gl.DeleteRenderbuffers, 1u, depth);
    Call(cpu, gl.DeleteRenderbuffers, 1u, rb);
    Call(cpu, gl.DeleteFramebuffers, 1u, fb);
  }
  const GuestSize size = SizeIvar(cpu, self).Load(cpu);
  // The pixel size is kept as floats; the saturating conversion hands GL whole counts.
  const u32 width = static_cast<u32>(ostrel::FloatToInt32Saturated(size.width));
  const u32 height = static_cast<u32>(ostrel::FloatToInt32Saturated(size.height));
  Call(cpu, gl.GenFramebuffers, 1u, fb);
  Call(cpu, gl.GenRenderbuffers, 1u, rb);
  Call(cpu, gl.BindFramebuffer, kGlFramebuffer, fb.Load(cpu));
  Call(cpu, gl.BindRenderbuffer, kGlRenderbuffer, rb.Load(cpu));
  Call(cpu, gl.RenderbufferStorageMultisample, kGlRenderbuffer, kMsaaSamples, kGlRGBA8, width,
       height);
  Call(cpu, gl.FramebufferRenderbuffer, kGlFramebuffer, kGlColorAttachment0, kGlRenderbuffer,
       rb.Load(cpu));
  Call(cpu, gl.GenRenderbuffers, 1u, depth);
  Call(cpu, gl.BindRenderbuffer, kGlRenderbuffer, depth.Load(cpu));
  Call(cpu, gl.RenderbufferStorageMultisample, kGlRenderbuffer, kMsaaSamples, kGlDepth16, width,
       height);
  Call(cpu, gl.FramebufferRenderbuffer, kGlFramebuffer, kGlDepthAttachment, kGlRenderbuffer,
       depth.Load(cpu));
  // Leaves the view's own framebuffer bound, so drawing goes there until the frame code binds the
  // multisample one.
  Call(cpu, gl.BindFramebuffer, kGlFramebuffer, Get(cpu, self, "_framebuffer"));
  // Set last, so SwapBuffers and a later PrepareMSAA know the buffers exist and must be freed
  // before being made again.
  SetFlag(cpu, self, "isMSAAprepared", true);
}

void SetCurrentContext(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  const u32 context = Get(cpu, self, "_context");
  // A failure is only printed through the guest's printf; whatever context was current stays
  // current.
  if (!Send<bool>(cpu, ClassRef("EAGLContext"), "setCurrentContext:", context))
    Call(cpu, imports().Printf, CString("Failed to set current context %p in %s\n"), context,
         CString("-[EAGLView setCurrentContext]"));
}

bool IsCurrentContext(GuestCall& call, u32 self, u32 /*cmd*/) {
  // Compares object addresses: YES only when the current context is this view's own.
  return Send(call.cpu, ClassRef("EAGLContext"), "currentContext") ==
         Get(call.cpu, self, "_context");
}

void ClearCurrentContext(GuestCall& call, u32 /*self*/, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  // Clears the current context whichever view asks; self is not read.
  if (!Send<bool>(cpu, ClassRef("EAGLContext"), "setCurrentContext:", 0u))
    Call(cpu, imports().Printf, CString("Failed to clear current context in %s\n"),
         CString("-[EAGLView clearCurrentContext]"));
}

// The depth attachment of the read framebuffer is not needed after the frame.
void DiscardDepth(CpuState* cpu) {
  // glDiscardFramebufferEXT takes its attachment list through a pointer, so the single enum is
  // first written to guest stack.
  StackLocals locals(cpu, 4);
  GuestPtr<u32>(locals.at(0)).Store(cpu, kGlDepthAttachment);
  Call(cpu, imports().DiscardFramebuffer, kGlReadFramebufferApple, 1u, locals.at(0));
}

// Presents a frame: with multisampling it makes the buffers on first use, discards depth and
// resolves the multisample framebuffer (bound for reading) into the view's own (bound for
// drawing); then it binds the colour renderbuffer and presents it.
void SwapBuffers(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  const Imports& gl = imports();
  const u32 context = Get(cpu, self, "_context");
  const CurrentContext current(cpu, context);
  if (Flag(cpu, self, "useMSAA")) {
    if (!Flag(cpu, self, "isMSAAprepared")) Send<void>(cpu, self, "prepareMSAA");
    // Depth is discarded only on OS 4 or later, before the resolve reads the multisample
    // framebuffer.
    if (guest::device::isOS4OrLater(cpu)) DiscardDepth(cpu);
    Call(cpu, gl.BindFramebuffer, kGlReadFramebufferApple, Get(cpu, self, "msaaFrameBuffer"));
    Call(cpu, gl.BindFramebuffer, kGlDrawFramebufferApple, Get(cpu, self, "_framebuffer"));
    Call(cpu, gl.ResolveMultisampleFramebuffer);
  } else if (guest::device::isOS4OrLater(cpu)) {
    DiscardDepth(cpu);
  }
  // presentRenderbuffer: shows the renderbuffer bound at that moment, so this binding has to come
  // right before it.
  Call(cpu, gl.BindRenderbuffer, kGlRenderbuffer, Get(cpu, self, "_renderbuffer"));
  if (!Send<bool>(cpu, context, "presentRenderbuffer:", kGlRenderbuffer))
    Call(cpu, gl.Printf, CString("Failed to swap renderbuffer in %s\n"),
         CString("-[EAGLView swapBuffers]"));
}

// Struct results come back through the caller's buffer (r0), the receiver in r1.
void ConvertPoint(GuestCall& call, GuestPtr<GuestPoint> out, u32 self, u32 /*cmd*/, GuestPoint p) {
  CpuState* cpu = call.cpu;
  const GuestRect b = SendStret<GuestRect>(cpu, self, "bounds");
  const GuestSize size = SizeIvar(cpu, self).Load(cpu);
  // E.g. bounds (0, 0, 320, 480) over a 640 x 960 surface map the point (10, 20) to (20, 40).
  out.Store(cpu,
            GuestPoint{(p.x - b.x) / b.width * size.width, (p.y - b.y) / b.height * size.height});
}

void ConvertRect(GuestCall& call, GuestPtr<GuestRect> out, u32 self, u32 /*cmd*/, GuestRect r) {
  CpuState* cpu = call.cpu;
  const GuestRect b = SendStret<GuestRect>(cpu, self, "bounds");
  const GuestSize size = SizeIvar(cpu, self).Load(cpu);
  // The origin is offset and scaled like a point, width and height are only scaled; each float is
  // stored to its own word of the result, in the order x, y, width, height.
  const float words[4] = {(r.x - b.x) / b.width * size.width, (r.y - b.y) / b.height * size.height,
                          r.width * (size.width / b.width), r.height * (size.height / b.height)};
  for (u32 i = 0; i < 4; ++i) out.At<float>(4 * i).Store(cpu, words[i]);
}

void SurfaceSize(GuestCall& call, GuestPtr<GuestSize> out, u32 self, u32 /*cmd*/) {
  // Answers the stored pixel size, not the view's bounds.
  out.Store(call.cpu, SizeIvar(call.cpu, self).Load(call.cpu));
}

bool DisplayLinkRuns(CpuState* cpu, u32 self) {
  // StartAnimation and StopAnimation both decide through this, so as long as the two flags stay
  // put, stop invalidates what start made.
  return Flag(cpu, self, "displayLinkSupported") && Flag(cpu, self, "displayLinkInUse");
}

void StartAnimation(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  // A second start while animating does nothing, so no second link or timer is added.
  if (Flag(cpu, self, "animating")) return;
  // Frames go to the application controller's update, read from the image's global; that global is
  // 0 until SetApplicationController has stored the controller.
  const u32 target = ApplicationController(cpu);
  const u32 update = guestkit::Selector("update");
  const int32_t interval = static_cast<int32_t>(Get(cpu, self, "animationFrameInterval"));
  if (DisplayLinkRuns(cpu, self)) {
    // CADisplayLink is looked up by name at run time, through the constant string added for it.
    const u32 cls = Call(cpu, imports().ClassFromString, ConstantString("CADisplayLink"));
    const u32 link = Send(cpu, cls, "displayLinkWithTarget:selector:", target, update);
    Send<void>(cpu, self, "setDisplayLink:", link);
    Send<void>(cpu, link, "setFrameInterval:", interval);
    Send<void>(cpu, link,
               "addToRunLoop:forMode:", Send(cpu, ClassRef("NSRunLoop"), "currentRunLoop"),
               ConstantString(kDefaultRunLoopMode));
  } else {
    // The timer fires every interval sixtieths of a second: an interval of 2 gives 2/60, about
    // 0.033 s.
    const float seconds = static_cast<float>(interval) * (1.0f / 60.0f);
    const u32 timer = Send(cpu, ClassRef("NSTimer"),
                           "scheduledTimerWithTimeInterval:target:selector:userInfo:repeats:",
                           static_cast<double>(seconds), target, update, 0u, true);
    Send<void>(cpu, self, "setAnimationTimer:", timer);
  }
  Send<void>(cpu, self, "setAnimating:", true);
}

void StopAnimation(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  if (!Flag(cpu, self, "animating")) return;
  if (DisplayLinkRuns(cpu, self)) {
    Send<void>(cpu, Get(cpu, self, "displayLink"), "invalidate");
    Send<void>(cpu, self, "setDisplayLink:", 0u);
  } else {
    Send<void>(cpu, Get(cpu, self, "animationTimer"), "invalidate");
    Send<void>(cpu, self, "setAnimationTimer:", 0u);
  }
  Send<void>(cpu, self, "setAnimating:", false);
}

void SetAnimationFrameInterval(GuestCall& call, u32 self, u32 /*cmd*/, int32_t interval) {
  CpuState* cpu = call.cpu;
  // Intervals below 1 are ignored; a running animation is restarted so the new interval takes
  // effect at once.
  if (interval < 1) return;
  Put(cpu, self, "animationFrameInterval", static_cast<u32>(interval));
  if (Flag(cpu, self, "animating")) {
    Send<void>(cpu, self, "stopAnimation");
    Send<void>(cpu, self, "startAnimation");
  }
}

// The retained display link: the new one retained, the old one released.
void SetDisplayLink(GuestCall& call, u32 self, u32 /*cmd*/, u32 link) {
  CpuState* cpu = call.cpu;
  const u32 old = Get(cpu, self, "displayLink");
  // Setting the link already held changes nothing; otherwise the new link is retained before the
  // old one is released.
  if (old == link) return;
  Send(cpu, link, "retain");
  Put(cpu, self, "displayLink", link);
  Send<void>(cpu, old, "release");
}

// ---- EAGLTouchScreenView ----

// Per recorded touch beside its id: it ended before a poll saw it (kept for that one poll, so
// a quick tap is not lost), and a poll has reported it.
constexpr uint8_t kTouchEnded = 1;
constexpr uint8_t kTouchReported = 2;

// Guest pointers to the touch view's parallel arrays: entry i of each describes one recorded
// touch, and count says how many entries are in use, kept packed from 0 to count - 1.
struct TouchArrays {
  GuestPtr<u32> touches, xs, ys, ids;
  GuestPtr<uint8_t> states;
  GuestPtr<int32_t> count;

  TouchArrays(CpuState* cpu, u32 self)
      : touches(Ivar<u32>(cpu, self, kTouchView, "uiTouches")),
        xs(Ivar<u32>(cpu, self, kTouchView, "touchesX")),
        ys(Ivar<u32>(cpu, self, kTouchView, "touchesY")),
        ids(Ivar<u32>(cpu, self, kTouchView, "touchIds")),
        states(Ivar<uint8_t>(cpu, self, kTouchView, "touchStates")),
        count(Ivar<int32_t>(cpu, self, kTouchView, "touchCount")) {}

  template <typename T>
  static GuestPtr<T> At(GuestPtr<T> base, int32_t i) {
    // Element offsets are index times element size: state i is at byte i, while every other array
    // steps by 4.
    return base.At(static_cast<u32>(i) * static_cast<u32>(sizeof(T)));
  }
  // The recorded count, kept inside the arrays whatever the guest memory holds.
  int32_t Count(CpuState* cpu) const {
    const int32_t n = count.Load(cpu);
    return n < 0 ? 0 : (n > kMaxRecordedTouches ? kMaxRecordedTouches : n);
  }
  // The entry of a touch object that has not ended; -1 when none.
  int32_t Find(CpuState* cpu, u32 touch) const {
    // Entries marked ended are skipped, so an ended touch waiting for its poll is neither moved
    // nor ended again.
    for (int32_t i = 0, n = Count(cpu); i < n; ++i)
      if (At(touches, i).Load(cpu) == touch && (At(states, i).Load(cpu) & kTouchEnded) == 0)
        return i;
    return -1;
  }
  void Remove(CpuState* cpu, int32_t index) const {
    const int32_t n = Count(cpu);
    // Later entries shift down one place, so entries keep the order in which they began, and each
    // id moves with its touch.
    for (int32_t j = index; j + 1 < n; ++j) {
      At(touches, j).Store(cpu, At(touches, j + 1).Load(cpu));
      At(xs, j).Store(cpu, At(xs, j + 1).Load(cpu));
      At(ys, j).Store(cpu, At(ys, j + 1).Load(cpu));
      At(ids, j).Store(cpu, At(ids, j + 1).Load(cpu));
      At(states, j).Store(cpu, At(states, j + 1).Load(cpu));
    }
    count.Store(cpu, n - 1);
  }
  // The lowest id (0..7) no recorded entry holds.
  u32 FreeId(CpuState* cpu) const {
    uint32_t used = 0;
    // Marks each held id in a bit mask; e.g. ids 0, 1 and 3 give 0b1011 and the answer 2. When ids
    // 0 to 6 are all held the answer is 7 in any case.
    for (int32_t i = 0, n = Count(cpu); i < n; ++i) used |= 1u << (At(ids, i).Load(cpu) & 7u);
    u32 id = 0;
    while ((used & (1u << id)) != 0 && id < 7) ++id;
    return id;
  }
};

// Calls fn(touch) for every touch of the set, walked with fast enumeration sixteen at a time:
// the state record and the buffer on the guest stack. A set that changes during the walk ends
// it with an error, as the enumeration-mutation handler would.
template <typename Fn>
void ForEachTouch(CpuState* cpu, u32 touches, Fn&& fn) {
  // A nil set holds no touches.
  if (touches == 0) return;
  // 32 bytes is the 32-bit fast enumeration state: state word, itemsPtr at 4, mutationsPtr at 8
  // and five extra words; it must start zeroed for the first call.
  constexpr u32 kStateBytes = 32;
  constexpr u32 kBufferCount = 16;
  StackLocals locals(cpu, kStateBytes + kBufferCount * 4);
  const u32 state = locals.at(0);
  const u32 buffer = locals.at(kStateBytes);
  for (u32 i = 0; i < kStateBytes; i += 4) GuestPtr<u32>(state + i).Store(cpu, 0);
  bool first = true;
  u32 mutations = 0;
  for (;;) {
    const u32 n = Send(cpu, touches, "countByEnumeratingWithState:objects:count:", state, buffer,
                       kBufferCount);
    if (n == 0) break;
    // The mutation counter is read through mutationsPtr for each batch and compared with the first
    // batch's value; a null pointer counts as 0.
    const u32 mutations_ptr = GuestPtr<u32>(state + 8).Load(cpu);
    const u32 now = mutations_ptr != 0 ? GuestPtr<u32>(mutations_ptr).Load(cpu) : 0;
    if (first) {
      mutations = now;
      first = false;
    } else if (now != mutations) {
      spdlog::error("[guest] a touch set was changed while it was enumerated");
      break;
    }
    // A collection may answer its items from its own storage rather than the buffer, so items are
    // read through itemsPtr, not from buffer.
    const u32 items = GuestPtr<u32>(state + 4).Load(cpu);
    for (u32 i = 0; i < n && i < kBufferCount * 64; ++i) fn(GuestPtr<u32>(items + 4 * i).Load(cpu));
  }
}

// The touch's position in window points, each coordinate truncated toward zero.
void TouchPosition(CpuState* cpu, u32 touch, int32_t* x, int32_t* y) {
  GuestPoint p{0, 0};
  // A null touch gives (0, 0); locationInView: with nil gives window coordinates.
  if (touch != 0) p = SendStret<GuestPoint>(cpu, touch, "locationInView:", 0u);
  *x = ostrel::FloatToInt32Saturated(p.x);
  *y = ostrel::FloatToInt32Saturated(p.y);
}

// Builds the view through EAGLView's designated initialiser, then turns on user interaction and
// multiple touches so the view receives every finger.
u32 TouchViewInit(GuestCall& call, u32 self, u32 /*cmd*/, GuestRect frame, u32 format, u32 depth,
                  bool retained) {
  CpuState* cpu = call.cpu;
  self = guestkit::SendSuper(cpu, self, g_image().ClassAddress(kTouchView),
                             "initWithFrame:pixelFormat:depthFormat:preserveBackbuffer:", frame,
                             format, depth, retained);
  if (self == 0) return 0;
  Send<void>(cpu, self, "setUserInteractionEnabled:", true);
  Send<void>(cpu, self, "setMultipleTouchEnabled:", true);
  return self;
}

int32_t GetTouchCount(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  const TouchArrays t(cpu, self);
  // A poll: touches that ended after the previous poll reported them go now.
  for (int32_t i = t.Count(cpu) - 1; i >= 0; --i) {
    const uint8_t state = TouchArrays::At(t.states, i).Load(cpu);
    if ((state & kTouchEnded) != 0 && (state & kTouchReported) != 0) t.Remove(cpu, i);
  }
  // Every remaining entry, ended or not, is marked reported; an ended one is therefore counted in
  // this poll and removed by the next.
  const int32_t n = t.Count(cpu);
  for (int32_t i = 0; i < n; ++i) {
    const GuestPtr<uint8_t> state = TouchArrays::At(t.states, i);
    state.Store(cpu, static_cast<uint8_t>(state.Load(cpu) | kTouchReported));
  }
  return n;
}

// An index outside the recorded touches gives (0, 0) and id -1.
void GetTouchWithId(GuestCall& call, u32 self, u32 /*cmd*/, int32_t index, GuestPtr<int32_t> x,
                    GuestPtr<int32_t> y, GuestPtr<int32_t> id) {
  CpuState* cpu = call.cpu;
  const TouchArrays t(cpu, self);
  const bool valid = index >= 0 && index < t.Count(cpu);
  if (x) x.Store(cpu, valid ? static_cast<int32_t>(TouchArrays::At(t.xs, index).Load(cpu)) : 0);
  if (y) y.Store(cpu, valid ? static_cast<int32_t>(TouchArrays::At(t.ys, index).Load(cpu)) : 0);
  if (id) id.Store(cpu, valid ? static_cast<int32_t>(TouchArrays::At(t.ids, index).Load(cpu)) : -1);
}

void GetTouch(GuestCall& call, u32 self, u32 cmd, int32_t index, GuestPtr<int32_t> x,
              GuestPtr<int32_t> y) {
  // A null id pointer, so GetTouchWithId stores only x and y.
  GetTouchWithId(call, self, cmd, index, x, y, GuestPtr<int32_t>(0));
}

void TouchesBegan(GuestCall& call, u32 self, u32 /*cmd*/, u32 touches, u32 /*event*/) {
  CpuState* cpu = call.cpu;
  const TouchArrays t(cpu, self);
  ForEachTouch(cpu, touches, [&](u32 touch) {
    int32_t x = 0, y = 0;
    TouchPosition(cpu, touch, &x, &y);
    if (const int32_t i = t.Find(cpu, touch); i >= 0) {  // began twice: a new position
      TouchArrays::At(t.xs, i).Store(cpu, static_cast<u32>(x));
      TouchArrays::At(t.ys, i).Store(cpu, static_cast<u32>(y));
      return;
    }
    const int32_t n = t.Count(cpu);
    // Touches beyond the recorded capacity are dropped; since Find never sees them, their moves
    // and ends are ignored too.
    if (n >= kMaxRecordedTouches) return;
    // The id stays with the finger until its entry is removed; FreeId can then hand it to a later
    // touch.
    TouchArrays::At(t.ids, n).Store(cpu, t.FreeId(cpu));
    TouchArrays::At(t.touches, n).Store(cpu, touch);
    TouchArrays::At(t.xs, n).Store(cpu, static_cast<u32>(x));
    TouchArrays::At(t.ys, n).Store(cpu, static_cast<u32>(y));
    // A new entry is neither ended nor reported.
    TouchArrays::At(t.states, n).Store(cpu, 0);
    // The count grows last, after every field of the entry is written.
    t.count.Store(cpu, n + 1);
  });
}

void TouchesMoved(GuestCall& call, u32 self, u32 /*cmd*/, u32 touches, u32 /*event*/) {
  CpuState* cpu = call.cpu;
  const TouchArrays t(cpu, self);
  ForEachTouch(cpu, touches, [&](u32 touch) {
    // Only recorded touches that have not ended move; unknown ones are ignored.
    const int32_t i = t.Find(cpu, touch);
    if (i < 0) return;
    int32_t x = 0, y = 0;
    TouchPosition(cpu, touch, &x, &y);
    TouchArrays::At(t.xs, i).Store(cpu, static_cast<u32>(x));
    TouchArrays::At(t.ys, i).Store(cpu, static_cast<u32>(y));
  });
}

// A touch a poll has seen goes at once (the later entries move down); one no poll has seen yet
// stays, marked ended, until the next poll has reported it.
void TouchesEnded(GuestCall& call, u32 self, u32 /*cmd*/, u32 touches, u32 /*event*/) {
  CpuState* cpu = call.cpu;
  const TouchArrays t(cpu, self);
  ForEachTouch(cpu, touches, [&](u32 touch) {
    const int32_t i = t.Find(cpu, touch);
    if (i < 0) return;
    const GuestPtr<uint8_t> state = TouchArrays::At(t.states, i);
    if ((state.Load(cpu) & kTouchReported) != 0)
      t.Remove(cpu, i);
    else
      state.Store(cpu, static_cast<uint8_t>(state.Load(cpu) | kTouchEnded));
  });
}

// A cancelled event forgets every touch, whatever its set holds.
void TouchesCancelled(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*touches*/, u32 /*event*/) {
  // Clearing the count is enough; the old entries are overwritten by the next TouchesBegan.
  Ivar<int32_t>(call.cpu, self, kTouchView, "touchCount").Store(call.cpu, 0);
}

// The zoom asked for since the engine's last poll (a desktop's mouse wheel or zoom keys, which
// a touch screen never sends): host-side state of the view, beside its recorded touches.
struct ZoomRequest {
  bool pending = false;
  float scale = 1.0f;
  int32_t x = 0;
  int32_t y = 0;
};

// The frame loop's zoom: its scale multiplies the one still pending (kept a finite number), and
// the touch gives the point, read as a touch's position is.
void ZoomByAtTouch(GuestCall& call, u32 self, u32 /*cmd*/, float scale, u32 touch) {
  // Zero, negative, NaN or infinite scales are ignored and leave any pending zoom untouched.
  if (!(scale > 0.0f) || !std::isfinite(scale)) return;
  // Host state of the view object, made on first use and shared with GetZoom.
  ZoomRequest& zoom = guestkit::InstanceState<ZoomRequest>(self);
  TouchPosition(call.cpu, touch, &zoom.x, &zoom.y);
  // Requests between polls multiply: 1.5 then 2 give 3 before the clamp; the point is always the
  // latest touch's.
  const float product = zoom.pending ? zoom.scale * scale : scale;
  zoom.scale = product < kMinPolledZoom ? kMinPolledZoom
                                        : (product > kMaxPolledZoom ? kMaxPolledZoom : product);
  zoom.pending = true;
}

// The engine's poll of the zoom: NO when none is pending; else YES, the scale and the point
// (window points) through the pointers that are not null, and nothing pending afterwards.
bool GetZoom(GuestCall& call, u32 self, u32 /*cmd*/, GuestPtr<float> scale, GuestPtr<int32_t> x,
             GuestPtr<int32_t> y) {
  CpuState* cpu = call.cpu;
  ZoomRequest& zoom = guestkit::InstanceState<ZoomRequest>(self);
  if (!zoom.pending) return false;
  if (scale) scale.Store(cpu, zoom.scale);
  if (x) x.Store(cpu, zoom.x);
  if (y) y.Store(cpu, zoom.y);
  // Back to defaults: nothing pending, scale 1, point (0, 0).
  zoom = ZoomRequest{};
  return true;
}

// ---- Accel ----

GuestPtr<double> AccelVector(CpuState* cpu, u32 self, int axis) {
  // The three doubles sit 8 bytes apart from the ivar's start; axis 0 is x and 2 is z.
  return Ivar<double>(cpu, self, kAccel, "_accelerometer").At(8u * static_cast<u32>(axis));
}

// The filter state lives only in the guest object's bytes; each call rebuilds a host AccelFilter
// from them.
AccelFilter LoadFilter(CpuState* cpu, u32 self) {
  return AccelFilter(AccelVector(cpu, self, 0).Load(cpu), AccelVector(cpu, self, 1).Load(cpu),
                     AccelVector(cpu, self, 2).Load(cpu));
}

void SetupAccelerometer(GuestCall& call, u32 self, u32 /*cmd*/, float frequency) {
  CpuState* cpu = call.cpu;
  const u32 accelerometer = Send(cpu, ClassRef("UIAccelerometer"), "sharedAccelerometer");
  // The update interval is the reciprocal of the frequency, e.g. 60 gives about 0.0167 s; with
  // self as delegate, readings arrive in accelerometer:didAccelerate:.
  Send<void>(cpu, accelerometer, "setUpdateInterval:", 1.0 / static_cast<double>(frequency));
  Send<void>(cpu, accelerometer, "setDelegate:", self);
}

void DidAccelerate(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*accelerometer*/,
                   u32 acceleration) {
  CpuState* cpu = call.cpu;
  // Load, filter, store back: e.g. a stored x of 0 and a reading of 1 leave 0.1 in the ivar.
  AccelFilter filter = LoadFilter(cpu, self);
  filter.accelerate(Send<double>(cpu, acceleration, "x"), Send<double>(cpu, acceleration, "y"),
                    Send<double>(cpu, acceleration, "z"));
  double v[3];
  filter.getVector(v);
  for (int axis = 0; axis < 3; ++axis) AccelVector(cpu, self, axis).Store(cpu, v[axis]);
}

void GetAccelerometerMatrix(GuestCall& call, u32 self, u32 /*cmd*/, GuestPtr<float> m) {
  CpuState* cpu = call.cpu;
  if (!m) return;
  float matrix[16];
  // The caller's matrix is read in first, so the entries getMatrix does not write keep the
  // caller's values.
  for (u32 i = 0; i < 16; ++i) matrix[i] = m.At(4 * i).Load(cpu);
  LoadFilter(cpu, self).getMatrix(matrix);
  for (u32 i = 0; i < 16; ++i) m.At(4 * i).Store(cpu, matrix[i]);
}

void GetAccelerometerVector(GuestCall& call, u32 self, u32 /*cmd*/, GuestPtr<double> v) {
  CpuState* cpu = call.cpu;
  if (!v) return;
  // Copies the stored vector to the caller's three doubles; a null pointer gets nothing.
  for (int axis = 0; axis < 3; ++axis)
    v.At(8u * static_cast<u32>(axis)).Store(cpu, AccelVector(cpu, self, axis).Load(cpu));
}

}  // namespace

// Pixels per point: 1 before OS 4 or when the screen answers a scale that is not positive.
float SurfaceScale(CpuState* cpu) {
  if (!guest::device::isOS4OrLater(cpu)) return 1.0f;
  const float scale = Send<float>(cpu, Send(cpu, ClassRef("UIScreen"), "mainScreen"), "scale");
  return scale > 0 ? scale : 1.0f;
}

void SetApplicationController(CpuState* cpu, uint32_t controller) {
  // The controller lives in a 4-byte data global of the image, zeroed when AddEngineViews adds it.
  GuestPtr<u32>(g_image().DataAddress(kAppControllerGlobal)).Store(cpu, controller);
}

uint32_t ApplicationController(CpuState* cpu) {
  return GuestPtr<u32>(g_image().DataAddress(kAppControllerGlobal)).Load(cpu);
}

int32_t SurfaceWidth(CpuState* cpu, uint32_t view) {
  // A null view answers 0; otherwise the stored pixel width, saturated to int32.
  return view == 0 ? 0 : ostrel::FloatToInt32Saturated(SizeIvar(cpu, view).Load(cpu).width);
}

int32_t SurfaceHeight(CpuState* cpu, uint32_t view) {
  return view == 0 ? 0 : ostrel::FloatToInt32Saturated(SizeIvar(cpu, view).Load(cpu).height);
}

// Must be called before the polls of each frame, as GameFrame::run does, so the source messages
// the current CPU state and view.
void ViewTouchSource::attach(CpuState* cpu, uint32_t view) {
  m_cpu = cpu;
  m_view = view;
}

int32_t ViewTouchSource::getTouchCount() {
  // Without an attached CPU state or view there are no touches.
  if (m_cpu == nullptr || m_view == 0) return 0;
  return Send<int32_t>(m_cpu, m_view, "getTouchCount");
}

bool ViewTouchSource::takeZoom(float* scale, int32_t* x, int32_t* y) {
  if (m_cpu == nullptr || m_view == 0) return false;
  // Twelve stack bytes receive the scale and point getZoom::: writes; they are copied out only
  // when it answers YES.
  StackLocals locals(m_cpu, 12);
  if (!Send<bool>(m_cpu, m_view, "getZoom:::", GuestPtr<float>(locals.at(0)),
                  GuestPtr<int32_t>(locals.at(4)), GuestPtr<int32_t>(locals.at(8)))) {
    return false;
  }
  *scale = GuestPtr<float>(locals.at(0)).Load(m_cpu);
  *x = GuestPtr<int32_t>(locals.at(4)).Load(m_cpu);
  *y = GuestPtr<int32_t>(locals.at(8)).Load(m_cpu);
  // The point arrives in window points and is converted as the touches are.
  ostrel::ScreenMetrics::convertTouchPoint(x, y);
  return true;
}

// The outputs are set to (0, 0, -1) first, so a missing CPU state or view still leaves defined
// values.
void ViewTouchSource::getTouch(int32_t index, int32_t* x, int32_t* y, int32_t* id) {
  *x = 0;
  *y = 0;
  *id = -1;
  if (m_cpu == nullptr || m_view == 0) return;
  StackLocals locals(m_cpu, 12);
  Send<void>(m_cpu, m_view, "getTouchWithId::::", index, GuestPtr<int32_t>(locals.at(0)),
             GuestPtr<int32_t>(locals.at(4)), GuestPtr<int32_t>(locals.at(8)));
  *x = GuestPtr<int32_t>(locals.at(0)).Load(m_cpu);
  *y = GuestPtr<int32_t>(locals.at(4)).Load(m_cpu);
  *id = GuestPtr<int32_t>(locals.at(8)).Load(m_cpu);
  // Points to pixels for the orientation, as the Stage expects them.
  ostrel::ScreenMetrics::convertTouchPoint(x, y);
}

// Registers the three guest classes with their ivar layout and methods, the device classes, and
// every constant string, C string and data global the methods look up; it must run before the
// image is built, and stores the image accessor every method uses afterwards.
void AddEngineViews(guestkit::ImageBuilder& b, const guestkit::BuiltImage& (*image)()) {
  g_image = image;
  using guestkit::ClassRef;
  // Offsets follow the 32-bit layout: isa at 0, ivars from 4, words 4-aligned, BOOLs one byte and
  // packed (48 and 49), instance size 84.
  b.AddClass(kEAGLView, ClassRef::Import("UIView"))
      .Ivar("_format", 4)
      .Ivar("_depthFormat", 8)
      .Ivar("_autoresize", 12, 1)
      .Ivar("_context", 16)
      .Ivar("_framebuffer", 20)
      .Ivar("_renderbuffer", 24)
      .Ivar("_depthBuffer", 28)
      .Ivar("_size", 32, 8)
      .Ivar("_hasBeenCurrent", 40, 1)
      .Ivar("_delegate", 44)
      .Ivar("animating", 48, 1)
      .Ivar("displayLinkSupported", 49, 1)
      .Ivar("animationFrameInterval", 52)
      .Ivar("displayLink", 56)
      .Ivar("animationTimer", 60)
      .Ivar("displayLinkInUse", 64, 1)
      .Ivar("msaaFrameBuffer", 68)
      .Ivar("msaaRenderBuffer", 72)
      .Ivar("msaaDepthBuffer", 76)
      .Ivar("useMSAA", 80, 1)
      .Ivar("isMSAAprepared", 81, 1)
      .InstanceSize(84)
      .ClassMethod("layerClass", GuestFunction<&LayerClass>)
      .InstanceMethod("initWithFrame:", GuestFunction<&InitWithFrame>)
      .InstanceMethod("initWithFrame:pixelFormat:", GuestFunction<&InitWithFramePixelFormat>)
      .InstanceMethod("initWithFrame:pixelFormat:depthFormat:preserveBackbuffer:",
                      GuestFunction<&InitWithFrameFull>)
      .InstanceMethod("dealloc", GuestFunction<&Dealloc>)
      .InstanceMethod("layoutSubviews", GuestFunction<&LayoutSubviews>)
      .InstanceMethod("setAutoresizesEAGLSurface:", GuestFunction<&SetAutoresizesEAGLSurface>)
      .InstanceMethod("shouldAutorotateToInterfaceOrientation:", GuestFunction<&ShouldAutorotate>)
      .InstanceMethod("_createSurface", GuestFunction<&CreateSurface>)
      .InstanceMethod("_destroySurface", GuestFunction<&DestroySurface>)
      .InstanceMethod("prepareMSAA", GuestFunction<&PrepareMSAA>)
      .InstanceMethod("setCurrentContext", GuestFunction<&SetCurrentContext>)
      .InstanceMethod("isCurrentContext", GuestFunction<&IsCurrentContext>)
      .InstanceMethod("clearCurrentContext", GuestFunction<&ClearCurrentContext>)
      .InstanceMethod("swapBuffers", GuestFunction<&SwapBuffers>)
      .InstanceMethod("convertPointFromViewToSurface:", GuestFunction<&ConvertPoint>)
      .InstanceMethod("convertRectFromViewToSurface:", GuestFunction<&ConvertRect>)
      .InstanceMethod("startAnimation", GuestFunction<&StartAnimation>)
      .InstanceMethod("stopAnimation", GuestFunction<&StopAnimation>)
      .InstanceMethod("setAnimationFrameInterval:", GuestFunction<&SetAnimationFrameInterval>)
      .InstanceMethod("animationFrameInterval",
                      GuestFunction<&Getter<kAnimationFrameInterval, int32_t>>)
      .InstanceMethod("isAnimating", GuestFunction<&Getter<kAnimating, uint8_t, bool>>)
      .InstanceMethod("setAnimating:", GuestFunction<&Setter<kAnimating, uint8_t, bool>>)
      .InstanceMethod("isDisplayLinkInUse",
                      GuestFunction<&Getter<kDisplayLinkInUse, uint8_t, bool>>)
      .InstanceMethod("setDisplayLinkInUse:",
                      GuestFunction<&Setter<kDisplayLinkInUse, uint8_t, bool>>)
      .InstanceMethod("displayLink", GuestFunction<&Getter<kDisplayLink, u32>>)
      .InstanceMethod("setDisplayLink:", GuestFunction<&SetDisplayLink>)
      .InstanceMethod("animationTimer", GuestFunction<&Getter<kAnimationTimer, u32>>)
      .InstanceMethod("setAnimationTimer:", GuestFunction<&Setter<kAnimationTimer, u32>>)
      .InstanceMethod("displayLinkSupported",
                      GuestFunction<&Getter<kDisplayLinkSupported, uint8_t, bool>>)
      .InstanceMethod("setDisplayLinkSupported:",
                      GuestFunction<&Setter<kDisplayLinkSupported, uint8_t, bool>>)
      .InstanceMethod("useMSAA", GuestFunction<&Getter<kUseMSAA, uint8_t, bool>>)
      .InstanceMethod("setUseMSAA:", GuestFunction<&Setter<kUseMSAA, uint8_t, bool>>)
      .InstanceMethod("isMSAAprepared", GuestFunction<&Getter<kIsMSAAprepared, uint8_t, bool>>)
      .InstanceMethod("setIsMSAAprepared:", GuestFunction<&Setter<kIsMSAAprepared, uint8_t, bool>>)
      .InstanceMethod("msaaFrameBuffer", GuestFunction<&Getter<kMsaaFrameBuffer, u32>>)
      .InstanceMethod("setMsaaFrameBuffer:", GuestFunction<&Setter<kMsaaFrameBuffer, u32>>)
      .InstanceMethod("framebuffer", GuestFunction<&Getter<kFramebufferIvar, u32>>)
      .InstanceMethod("pixelFormat", GuestFunction<&Getter<kFormatIvar, u32>>)
      .InstanceMethod("depthFormat", GuestFunction<&Getter<kDepthFormatIvar, u32>>)
      .InstanceMethod("context", GuestFunction<&Getter<kContextIvar, u32>>)
      .InstanceMethod("autoresizesSurface", GuestFunction<&Getter<kAutoresizeIvar, uint8_t, bool>>)
      .InstanceMethod("setAutoresizesSurface:",
                      GuestFunction<&Setter<kAutoresizeIvar, uint8_t, bool>>)
      .InstanceMethod("surfaceSize", GuestFunction<&SurfaceSize>)
      .InstanceMethod("delegate", GuestFunction<&Getter<kDelegateIvar, u32>>)
      .InstanceMethod("setDelegate:", GuestFunction<&Setter<kDelegateIvar, u32>>);

  // The subclass's ivars start at 84, EAGLView's instance size: eight 4-byte slots each for
  // touches, x, y and ids, one count word and eight one-byte states, ending at 224.
  b.AddClass(kTouchView, ClassRef::Image(kEAGLView))
      .Ivar("uiTouches", 84, 32)
      .Ivar("touchesX", 116, 32)
      .Ivar("touchesY", 148, 32)
      .Ivar("touchCount", 180)
      .Ivar("touchIds", 184, 32)
      .Ivar("touchStates", 216, 8)
      .InstanceSize(224)
      .InstanceMethod("initWithFrame:pixelFormat:depthFormat:preserveBackbuffer:",
                      GuestFunction<&TouchViewInit>)
      .InstanceMethod("getTouchCount", GuestFunction<&GetTouchCount>)
      .InstanceMethod("getTouch:::", GuestFunction<&GetTouch>)
      .InstanceMethod("getTouchWithId::::", GuestFunction<&GetTouchWithId>)
      .InstanceMethod("touchesBegan:withEvent:", GuestFunction<&TouchesBegan>)
      .InstanceMethod("touchesMoved:withEvent:", GuestFunction<&TouchesMoved>)
      .InstanceMethod("touchesEnded:withEvent:", GuestFunction<&TouchesEnded>)
      .InstanceMethod("touchesCancelled:withEvent:", GuestFunction<&TouchesCancelled>)
      .InstanceMethod("zoomBy:atTouch:", GuestFunction<&ZoomByAtTouch>)
      .InstanceMethod("getZoom:::", GuestFunction<&GetZoom>);

  // Three doubles, 24 bytes from offset 4, give the instance size 28.
  b.AddClass(kAccel, ClassRef::Import("NSObject"))
      .Ivar("_accelerometer", 4, 24)
      .InstanceSize(28)
      .InstanceMethod("SetupAccelerometer:", GuestFunction<&SetupAccelerometer>)
      .InstanceMethod("accelerometer:didAccelerate:", GuestFunction<&DidAccelerate>)
      .InstanceMethod("GetAccelerometerMatrix:", GuestFunction<&GetAccelerometerMatrix>)
      .InstanceMethod("GetAccelerometerVector:", GuestFunction<&GetAccelerometerVector>);

  guest::device::AddDevice(b, image);

  // Every text the methods pass to ConstantString or CString must be added here, or its lookup has
  // no address.
  for (const char* text : {kRetainedBacking, kColorFormat, kColorFormatRGBA8, kColorFormatRGB565,
                           kDefaultRunLoopMode, "CADisplayLink"})
    b.AddConstantString(text);
  for (const char* text :
       {"Failed to set current context %p in %s\n", "-[EAGLView setCurrentContext]",
        "Failed to clear current context in %s\n", "-[EAGLView clearCurrentContext]",
        "Failed to swap renderbuffer in %s\n", "-[EAGLView swapBuffers]", kDisplayTextLoaded})
    b.AddCString(text);
  // The controller global: four zero bytes until SetApplicationController writes it.
  b.AddData(kAppControllerGlobal, std::vector<uint8_t>(4, 0));
}

void PrintImageString(CpuState* cpu, const char* text) {
  // The text must be one of the C strings added to the image; printf receives it as its format.
  Call(cpu, imports().Printf, CString(text));
}

uint32_t NewGuestString(CpuState* cpu, std::string_view text) {
  static const guestkit::HostFunction malloc_fn = guestkit::FindImport("malloc");
  static const guestkit::HostFunction free_fn = guestkit::FindImport("free");
  // Room for the bytes plus the terminating NUL.
  const u32 buffer = Call(cpu, malloc_fn, static_cast<u32>(text.size() + 1));
  if (buffer == 0) return 0;
  u32 string = 0;
  // The NSString is made only when the whole text was written, else 0 is answered; in both cases
  // the guest buffer is freed when free was found.
  if (guestkit::WriteCString(cpu->mem, GuestPtr<char>(buffer), text))
    string = Send(cpu, guestkit::ClassNamed("NSString"), "stringWithUTF8String:", buffer);
  if (free_fn != nullptr) guestkit::CallImport<void>(cpu, free_fn, buffer);
  return string;
}

void BindFramebuffer(CpuState* cpu, uint32_t framebuffer) {
  // Binds through the imported glBindFramebuffer, so the binding lands in whichever guest context
  // is current.
  Call(cpu, imports().BindFramebuffer, kGlFramebuffer, framebuffer);
}

}  // namespace guest::engine
