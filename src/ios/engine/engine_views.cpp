// The guest views, written as guest code:
//
//   @interface EAGLView : UIView {
//     EAGLContext* _context; GLuint _framebuffer, _renderbuffer; float _width, _height;
//     BOOL _autoresize, animating; id displayLink; id _target;
//   }
//   + (Class)layerClass;                  // [CAEAGLLayer class]
//   - (BOOL)_createSurface;               // renderbuffer from the layer, framebuffer
//   - (void)_destroySurface;
//   - (void)layoutSubviews;               // a new surface when the size changed
//   - (void)swapBuffers;                  // presents the colour renderbuffer
//   - (void)startAnimation; - (void)stopAnimation;
//   @end
//   @interface EAGLTouchScreenView : EAGLView  // touchesBegan/Moved/Ended/Cancelled:withEvent:
//   @end
#include "src/ios/engine/engine_views.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <string_view>

namespace guest_engine {

namespace {

using guestkit::CpuState;
using guestkit::GuestCall;
using guestkit::GuestFunction;
using guestkit::GuestPtr;
using guestkit::Send;
using u32 = uint32_t;

constexpr u32 kOpenGLES2 = 2;
constexpr u32 kGlFramebuffer = 0x8D40;
constexpr u32 kGlRenderbuffer = 0x8D41;
constexpr u32 kGlColorAttachment0 = 0x8CE0;

// Set by AddEngineViews. Field, StartAnimation and MakeTouchView call it, so the views must be
// added before any of their methods run.
const guestkit::BuiltImage& (*g_image)() = nullptr;

struct Gl {
  guestkit::HostFunction GenFramebuffers, GenRenderbuffers, BindFramebuffer, BindRenderbuffer,
      FramebufferRenderbuffer, DeleteFramebuffers, DeleteRenderbuffers, Viewport, Scissor;
};

// The engine views' own GL imports, bound once on first use. An unresolved one is logged and left
// null, and Call then skips it and answers 0.
const Gl& gl() {
  static const Gl table = [] {
    auto bind = [](const char* name) {
      guestkit::HostFunction fn = guestkit::FindImport(name);
      if (fn == nullptr) spdlog::error("[guest] GL import {} is not bound", name);
      return fn;
    };
    return Gl{bind("glGenFramebuffers"),
              bind("glGenRenderbuffers"),
              bind("glBindFramebuffer"),
              bind("glBindRenderbuffer"),
              bind("glFramebufferRenderbuffer"),
              bind("glDeleteFramebuffers"),
              bind("glDeleteRenderbuffers"),
              bind("glViewport"),
              bind("glScissor")};
  }();
  return table;
}

template <typename... Args>
u32 Call(CpuState* cpu, guestkit::HostFunction fn, const Args&... args) {
  if (fn == nullptr) return 0;
  return guestkit::CallImport(cpu, fn, args...);
}

template <typename T>
GuestPtr<T> Field(CpuState* cpu, u32 self, std::string_view name) {
  // Reads the offset from EAGLView's ivar offset variable, so the same lookup serves instances of
  // the touch view subclass, which declares no ivars of its own.
  const u32 offset = GuestPtr<u32>(g_image().IvarOffsetAddress(kEAGLView, name)).Load(cpu);
  return GuestPtr<T>(self + offset);
}

u32 ClassRef(const char* name) { return guestkit::ClassImport(name); }

// ---- EAGLView ----

u32 LayerClass(u32 /*self*/, u32 /*cmd*/) { return ClassRef("CAEAGLLayer"); }

// The view's size in points: its bounds, or the frame it was made with when the bounds are
// not answered.
guestkit::GuestRect ViewBounds(CpuState* cpu, u32 self) {
  guestkit::GuestRect bounds = guestkit::SendStret<guestkit::GuestRect>(cpu, self, "bounds");
  // The negated tests also treat NaN as no size. When either side is missing, both are replaced by
  // the frame MakeTouchView stored.
  if (!(bounds.width > 0) || !(bounds.height > 0)) {
    bounds.width = Field<float>(cpu, self, "_frameWidth").Load(cpu);
    bounds.height = Field<float>(cpu, self, "_frameHeight").Load(cpu);
  }
  return bounds;
}

bool CreateSurface(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  const u32 context = Field<u32>(cpu, self, "_context").Load(cpu);
  // Every GL call below acts on the current context, so failing to make _context current ends the
  // attempt before any GL object is made.
  if (Send(cpu, ClassRef("EAGLContext"), "setCurrentContext:", context) == 0) return false;
  const u32 layer = Send(cpu, self, "layer");
  const float scale = Send<float>(cpu, Send(cpu, ClassRef("UIScreen"), "mainScreen"), "scale");
  Send<void>(cpu, layer, "setContentsScale:", scale);
  const guestkit::GuestRect bounds = ViewBounds(cpu, self);
  // The surface size is in pixels: a 320 x 480 point view on a scale-2 screen gives 640 x 960.
  // contentsScale is set first so the layer's drawable has that size when storage is taken from
  // it.
  const float width = std::round(bounds.width * scale);
  const float height = std::round(bounds.height * scale);

  const u32 renderbuffer = Field<u32>(cpu, self, "_renderbuffer").address();
  Call(cpu, gl().GenRenderbuffers, 1u, renderbuffer);
  Call(cpu, gl().BindRenderbuffer, kGlRenderbuffer, GuestPtr<u32>(renderbuffer).Load(cpu));
  // When the layer gives no storage, the new renderbuffer is deleted and _renderbuffer is zeroed.
  // No framebuffer is made, a later _destroySurface skips the name, and the caller gets NO.
  if (Send(cpu, context, "renderbufferStorage:fromDrawable:", kGlRenderbuffer, layer) == 0) {
    Call(cpu, gl().DeleteRenderbuffers, 1u, renderbuffer);
    GuestPtr<u32>(renderbuffer).Store(cpu, 0);
    return false;
  }
  const u32 framebuffer = Field<u32>(cpu, self, "_framebuffer").address();
  Call(cpu, gl().GenFramebuffers, 1u, framebuffer);
  Call(cpu, gl().BindFramebuffer, kGlFramebuffer, GuestPtr<u32>(framebuffer).Load(cpu));
  Call(cpu, gl().FramebufferRenderbuffer, kGlFramebuffer, kGlColorAttachment0, kGlRenderbuffer,
       GuestPtr<u32>(renderbuffer).Load(cpu));
  Field<float>(cpu, self, "_width").Store(cpu, width);
  Field<float>(cpu, self, "_height").Store(cpu, height);
  // Viewport and scissor are set to the new pixel size, so drawing after a resize fills the whole
  // drawable.
  const u32 w = static_cast<u32>(width);
  const u32 h = static_cast<u32>(height);
  Call(cpu, gl().Viewport, 0u, 0u, w, h);
  Call(cpu, gl().Scissor, 0u, 0u, w, h);
  // The animation state stays as it is: a surface made again while the display link runs
  // keeps that one link (a reset here would let startAnimation add a second one).
  return true;
}

void DestroySurface(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  // Deletes the renderbuffer and then the framebuffer, passing each ivar's address as the one-name
  // array. A zero name is skipped and each ivar is zeroed afterwards, so a second call does
  // nothing.
  for (const char* name : {"_renderbuffer", "_framebuffer"}) {
    GuestPtr<u32> field = Field<u32>(cpu, self, name);
    if (field.Load(cpu) == 0) continue;
    Call(cpu,
         std::string_view(name) == "_renderbuffer" ? gl().DeleteRenderbuffers
                                                   : gl().DeleteFramebuffers,
         1u, field.address());
    field.Store(cpu, 0);
  }
}

void LayoutSubviews(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  // _autoresize is set only after MakeTouchView's first surface exists, so layouts before that
  // make no surface. After that, the surface is rebuilt only when the rounded pixel size differs
  // from the stored _width and _height.
  if (Field<uint8_t>(cpu, self, "_autoresize").Load(cpu) == 0) return;
  const float scale = Send<float>(cpu, Send(cpu, ClassRef("UIScreen"), "mainScreen"), "scale");
  const guestkit::GuestRect bounds = ViewBounds(cpu, self);
  if (std::round(bounds.width * scale) == Field<float>(cpu, self, "_width").Load(cpu) &&
      std::round(bounds.height * scale) == Field<float>(cpu, self, "_height").Load(cpu))
    return;
  // The old surface goes before the new one is made, so the ivars hold a single pair of GL names.
  Send<void>(cpu, self, "_destroySurface");
  Send(cpu, self, "_createSurface");
}

void SwapBuffers(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  // presentRenderbuffer: shows the bound renderbuffer, so the view's own is bound first. The
  // framebuffer is bound again afterwards for the next frame's drawing.
  Call(cpu, gl().BindRenderbuffer, kGlRenderbuffer,
       Field<u32>(cpu, self, "_renderbuffer").Load(cpu));
  if (Send(cpu, Field<u32>(cpu, self, "_context").Load(cpu),
           "presentRenderbuffer:", kGlRenderbuffer) == 0)
    spdlog::warn("[guest] Failed to swap renderbuffer in -[EAGLView swapBuffers]");
  Call(cpu, gl().BindFramebuffer, kGlFramebuffer, Field<u32>(cpu, self, "_framebuffer").Load(cpu));
}

void StartAnimation(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  // The animating flag keeps one display link per view, since a second start returns here. The
  // link calls update on _target, not on the view, and the retain taken here is released in
  // stopAnimation.
  if (Field<uint8_t>(cpu, self, "animating").Load(cpu) != 0) return;
  const u32 link =
      Send(cpu, guestkit::ClassNamed("CADisplayLink"),
           "displayLinkWithTarget:selector:", Field<u32>(cpu, self, "_target").Load(cpu),
           guestkit::Selector("update"));
  Send(cpu, link, "retain");
  Field<u32>(cpu, self, "displayLink").Store(cpu, link);
  Send<void>(cpu, link, "setFrameInterval:", 1u);
  Send<void>(cpu, link, "addToRunLoop:forMode:", Send(cpu, ClassRef("NSRunLoop"), "currentRunLoop"),
             g_image().ConstantStringAddress("kCFRunLoopDefaultMode"));
  Field<uint8_t>(cpu, self, "animating").Store(cpu, 1);
}

void StopAnimation(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  // Invalidating takes the link off its run loop before startAnimation's retain is released. The
  // ivars are cleared so a later start makes a new link.
  if (Field<uint8_t>(cpu, self, "animating").Load(cpu) == 0) return;
  const u32 link = Field<u32>(cpu, self, "displayLink").Load(cpu);
  Send<void>(cpu, link, "invalidate");
  Send<void>(cpu, link, "release");
  Field<u32>(cpu, self, "displayLink").Store(cpu, 0);
  Field<uint8_t>(cpu, self, "animating").Store(cpu, 0);
}

// ---- TouchView ----

// Calls fn(touch, x, y) for every touch of the set, positions in pixels. The set is walked
// with fast enumeration: a state record and a buffer on the guest stack.
template <typename Fn>
void ForEachTouch(CpuState* cpu, u32 self, u32 touches, Fn&& fn) {
  if (touches == 0) return;
  const float scale = Send<float>(cpu, Send(cpu, ClassRef("UIScreen"), "mainScreen"), "scale");
  // The record is 32 bytes (state, items pointer, mutations pointer, five extra words) and the
  // buffer holds 16 object words, both 8-aligned below the stack pointer. For example, sp 0x2004
  // puts the record at 0x1FA0 and the buffer at 0x1FC0; the record is zeroed before the first
  // batch.
  constexpr u32 kStateBytes = 32;
  constexpr u32 kBufferCount = 16;
  const u32 saved_sp = cpu->r[13];
  const u32 state = (saved_sp - kStateBytes - kBufferCount * 4) & ~7u;
  const u32 buffer = state + kStateBytes;
  cpu->r[13] = state;
  for (u32 i = 0; i < kStateBytes; i += 4) GuestPtr<u32>(state + i).Store(cpu, 0);
  // Each call answers how many touches sit at the items pointer, the record's second word. A count
  // of 0 ends the walk, and the limits of 64 batches and 1024 items per batch bound it.
  for (int batches = 0; batches < 64; ++batches) {
    const u32 n = Send(cpu, touches, "countByEnumeratingWithState:objects:count:", state, buffer,
                       kBufferCount);
    if (n == 0) break;
    const u32 items = GuestPtr<u32>(state + 4).Load(cpu);
    for (u32 i = 0; i < n && i < 1024; ++i) {
      const u32 touch = GuestPtr<u32>(items + 4 * i).Load(cpu);
      const guestkit::GuestPoint p =
          guestkit::SendStret<guestkit::GuestPoint>(cpu, touch, "locationInView:", self);
      // Points times the screen scale: a touch at (100, 50) on a scale-2 screen reports (200,
      // 100).
      fn(touch, p.x * scale, p.y * scale);
    }
  }
  cpu->r[13] = saved_sp;
}

void TouchesBegan(GuestCall& call, u32 self, u32 /*cmd*/, u32 touches, u32 /*event*/) {
  ForEachTouch(call.cpu, self, touches,
               [](u32 touch, float x, float y) { Touches().began(touch, x, y); });
}

void TouchesMoved(GuestCall& call, u32 self, u32 /*cmd*/, u32 touches, u32 /*event*/) {
  ForEachTouch(call.cpu, self, touches,
               [](u32 touch, float x, float y) { Touches().moved(touch, x, y); });
}

void TouchesEnded(GuestCall& call, u32 self, u32 /*cmd*/, u32 touches, u32 /*event*/) {
  // An ended touch reports only which finger lifted, so the position is dropped.
  ForEachTouch(call.cpu, self, touches, [](u32 touch, float, float) { Touches().ended(touch); });
}

// A cancelled event forgets every finger at once.
void TouchesCancelled(u32 /*self*/, u32 /*cmd*/, u32 /*touches*/, u32 /*event*/) {
  Touches().clear();
}

}  // namespace

// One touch source for the process, shared by the handlers of every touch view.
TouchViewSource& Touches() {
  static TouchViewSource source;
  return source;
}

// Records the image accessor for Field, then registers EAGLView as a UIView subclass and the touch
// view as a subclass of it from this same image, adding only the touch handlers. Every ivar name
// Field reads must be declared here.
void AddEngineViews(guestkit::ImageBuilder& b, const guestkit::BuiltImage& (*image)()) {
  g_image = image;
  b.AddClass(kEAGLView, guestkit::ClassRef::Import("UIView"))
      .Ivar("_context", 4)
      .Ivar("_framebuffer", 8)
      .Ivar("_renderbuffer", 12)
      .Ivar("_width", 16)
      .Ivar("_height", 20)
      .Ivar("_autoresize", 24)
      .Ivar("animating", 28)
      .Ivar("displayLink", 32)
      .Ivar("_target", 36)
      .Ivar("_frameWidth", 40)
      .Ivar("_frameHeight", 44)
      .ClassMethod("layerClass", GuestFunction<&LayerClass>)
      .InstanceMethod("_createSurface", GuestFunction<&CreateSurface>)
      .InstanceMethod("_destroySurface", GuestFunction<&DestroySurface>)
      .InstanceMethod("layoutSubviews", GuestFunction<&LayoutSubviews>)
      .InstanceMethod("swapBuffers", GuestFunction<&SwapBuffers>)
      .InstanceMethod("startAnimation", GuestFunction<&StartAnimation>)
      .InstanceMethod("stopAnimation", GuestFunction<&StopAnimation>);
  b.AddClass(kTouchView, guestkit::ClassRef::Image(kEAGLView))
      .InstanceMethod("touchesBegan:withEvent:", GuestFunction<&TouchesBegan>)
      .InstanceMethod("touchesMoved:withEvent:", GuestFunction<&TouchesMoved>)
      .InstanceMethod("touchesEnded:withEvent:", GuestFunction<&TouchesEnded>)
      .InstanceMethod("touchesCancelled:withEvent:", GuestFunction<&TouchesCancelled>);
  b.AddConstantString("kCFRunLoopDefaultMode");
}

// The GLES2 context, the update target and the frame size are stored before _createSurface, which
// needs the context and falls back on the frame when the bounds are empty. Autoresizing is turned
// on only after the first surface exists, and then the display link starts. Any failure answers 0.
uint32_t MakeTouchView(CpuState* cpu, guestkit::GuestRect frame, uint32_t target) {
  const u32 view =
      Send(cpu, Send(cpu, g_image().ClassAddress(kTouchView), "alloc"), "initWithFrame:", frame);
  if (view == 0) return 0;
  Send<void>(cpu, view, "setMultipleTouchEnabled:", true);
  Send<void>(cpu, Send(cpu, view, "layer"), "setOpaque:", true);
  const u32 context =
      Send(cpu, Send(cpu, ClassRef("EAGLContext"), "alloc"), "initWithAPI:", kOpenGLES2);
  if (context == 0) return 0;
  Field<u32>(cpu, view, "_context").Store(cpu, context);
  Field<u32>(cpu, view, "_target").Store(cpu, target);
  Field<float>(cpu, view, "_frameWidth").Store(cpu, frame.width);
  Field<float>(cpu, view, "_frameHeight").Store(cpu, frame.height);
  if (Send(cpu, view, "_createSurface") == 0) {
    spdlog::error("[guest] TouchView: no surface");
    return 0;
  }
  Field<uint8_t>(cpu, view, "_autoresize").Store(cpu, 1);
  Send<void>(cpu, view, "startAnimation");
  return view;
}

// Pixel sizes of the current surface, truncated toward zero.
int32_t SurfaceWidth(CpuState* cpu, uint32_t view) {
  return static_cast<int32_t>(Field<float>(cpu, view, "_width").Load(cpu));
}

int32_t SurfaceHeight(CpuState* cpu, uint32_t view) {
  return static_cast<int32_t>(Field<float>(cpu, view, "_height").Load(cpu));
}

}  // namespace guest_engine
