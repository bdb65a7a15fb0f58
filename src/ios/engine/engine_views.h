// The engine's guest views: EAGLView, the OpenGL ES view that owns the context, the screen
// framebuffer and the display link, and EAGLTouchScreenView, the full-screen EAGLView that records
// the touches for the engine's touch manager. Both are guest classes of the application's image,
// written as guest code: they reach the emulated frameworks only through message sends and
// the GL imports.
#pragma once

#include <cstdint>

#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"
#include "src/ios/engine/touch_view_source.h"

namespace guest_engine {

inline constexpr const char* kEAGLView = "EAGLView";
inline constexpr const char* kTouchView = "EAGLTouchScreenView";

// The image the classes are added to (for their ivar offsets); set by AddEngineViews.
void AddEngineViews(guestkit::ImageBuilder& builder, const guestkit::BuiltImage& (*image)());

// [[EAGLTouchScreenView alloc] initWithFrame:frame] and its surface; nil when the surface cannot be
// made. The display link (target `target`, selector "update") starts at once.
uint32_t MakeTouchView(guestkit::CpuState* cpu, guestkit::GuestRect frame, uint32_t target);

// The fingers the touch view recorded, for the engine's touch manager.
TouchViewSource& Touches();

// The surface size in pixels of the view.
int32_t SurfaceWidth(guestkit::CpuState* cpu, uint32_t view);
int32_t SurfaceHeight(guestkit::CpuState* cpu, uint32_t view);

}  // namespace guest_engine
