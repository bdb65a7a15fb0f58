// The emulated QuartzCore, EAGL context and run-loop machinery that the guest's rendering rests
// on: the layers behind views, the EAGL context, the display links and the run loop.
//
// The run loop never runs: the frame loop stands in for it. Each frame it
//   - re-stores the screen colour renderbuffer (UIKitState::screen_colour_renderbuffer, set by
//     renderbufferStorage:fromDrawable:) when the drawable size changed, and
//   - fires the display links: PostDisplayLinkCalls queues one guest call per link that is not
//     paused and has a guest method, in creation order.
//
// Guest-visible objects (32-bit little-endian words; from the guest heap, never freed):
//   layer         64 bytes {isa "CAEAGLLayer" or "CALayer", owning view, drawable properties,
//                 opaque flag (1 at start), bounds (four floats: x, y, width, height), zeros};
//                 made only by LayerForView
//   EAGL context  at least 16 bytes {isa, rendering API, ...}
//   display link  at least 32 bytes, class word only
//   run loop      at least 16 bytes, class word only; a new one for every request
//
// The handlers run on the emulator thread; the display-link list, the view-to-layer map and the
// current context (the Emulator's QuartzCoreState, quartzcore_state.h) are still kept under a
// lock, so a message that a guest thread sends cannot corrupt them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/core/abi/uikit/uikit_types.h"

namespace emu2 {

class Emulator;
class ObjcRuntime;

// ---- Layers ---------------------------------------------------------------------------------

constexpr uint32_t kLayerObjectSize = 64;
constexpr uint32_t kLayerViewOffset = 4;
constexpr uint32_t kLayerDrawablePropertiesOffset = 8;
constexpr uint32_t kLayerOpaqueOffset = 12;
constexpr uint32_t kLayerBoundsOffset = 16;  // a GuestRect

// The layer of a view, made on the first request: a "CAEAGLLayer" when the name of the view's
// own class (the class in its isa, not a superclass) contains "EAGL", else a "CALayer"; owning
// view = the view, drawable properties 0, opaque 1. Later requests answer the same object.
// 0 for view 0, and when the heap cannot make the layer (a later request tries again).
uint32_t LayerForView(Emulator& emulator, uint32_t view);

// The bounds of a layer (zeros for layer 0), and setting them (nothing for layer 0). Views
// answer `bounds` with their layer's, and initWithFrame: gives the layer the frame's size.
GuestRect LayerBounds(Emulator& emulator, uint32_t layer);
void SetLayerBounds(Emulator& emulator, uint32_t layer, GuestRect bounds);

// ---- EAGL context ---------------------------------------------------------------------------

constexpr uint32_t kContextObjectSize = 16;
constexpr uint32_t kContextApiOffset = 4;
// The window title that the context set-up gives the GL backend.
constexpr std::string_view kGLWindowTitle = "Velmori - Nimbo";
// The internal format of the screen colour renderbuffer's storage (GL_RGBA8_OES).
constexpr uint32_t kScreenColourFormat = 0x8058;

// What the guest last passed to EAGLContext's setCurrentContext: (0 at start).
uint32_t CurrentEAGLContext(Emulator& emulator);

// ---- Display links --------------------------------------------------------------------------

// One display link as the frame loop fires it: a call of `imp` with (target, selector, link).
struct DisplayLinkRecord {
  uint32_t link = 0;  // the CADisplayLink object
  uint32_t target = 0;
  uint32_t selector = 0;  // guest address of the selector's name
  uint32_t imp = 0;       // the target's guest method for the selector; 0: never fires
  bool paused = false;
};

// The display-link list in creation order (a copy).
std::vector<DisplayLinkRecord> DisplayLinks(Emulator& emulator);
// Queues a call {target, selector, link} of the method of every record that fires this frame
// (not paused, with a guest method), in creation order, on the emulator's pending-call queue,
// label "CADisplayLink"; answers how many were queued.
uint32_t PostDisplayLinkCalls(Emulator& emulator);

// ---- Registration ---------------------------------------------------------------------------

// The class families of handler group 9 that live here, each registered from its own table.
void RegisterLayerHandlers(ObjcRuntime& runtime);        // CALayer, CAEAGLLayer
void RegisterDisplayLinkHandlers(ObjcRuntime& runtime);  // CADisplayLink
void RegisterRunLoopHandlers(ObjcRuntime& runtime);      // NSRunLoop

}  // namespace emu2
