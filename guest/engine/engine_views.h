// The engine's guest views: EAGLView, the OpenGL ES view that owns the context, the screen
// framebuffer, the optional depth and multisample buffers and the display link, and
// EAGLTouchScreenView, the full-screen EAGLView that records the touches the engine's touch
// manager polls, and the accelerometer delegate Accel. All are guest classes of the application's
// image, written as guest code: they reach the emulated frameworks only through message sends
// and the imports.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/ostrel/touch_manager.h"
#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"

namespace guest::engine {

inline constexpr const char* kEAGLView = "EAGLView";
inline constexpr const char* kTouchView = "EAGLTouchScreenView";
inline constexpr const char* kAccel = "Accel";
// The image's global that holds the application controller, the display link's target.
inline constexpr const char* kAppControllerGlobal = "_appController";

// GL enums of the views' surface configuration.
inline constexpr uint32_t kGlRGB565 = 0x8D62;
inline constexpr uint32_t kGlRGBA8 = 0x8058;
inline constexpr uint32_t kGlDepth16 = 0x81A5;
inline constexpr uint32_t kGlDepth24 = 0x81A6;
inline constexpr uint32_t kGlFramebuffer = 0x8D40;

// Printed once the display-text resources exist.
inline constexpr const char* kDisplayTextLoaded = "Display text textures loaded\n";

// Touches a touch view records at once (its arrays have room for one more).
inline constexpr int32_t kMaxRecordedTouches = 7;
// The bounds of the zoom a touch view keeps between two polls (many wheel steps in one frame
// multiply; the camera's own limits are far inside these).
inline constexpr float kMinPolledZoom = 1.0f / 64.0f;
inline constexpr float kMaxPolledZoom = 64.0f;

// Adds the view classes, Accel, the device checks' category and state (guest/device), their
// strings and the application controller global to the image; `image` answers the built image (for ivar offsets and
// addresses) once it exists.
void AddEngineViews(guestkit::ImageBuilder& builder, const guestkit::BuiltImage& (*image)());

// The application controller global: set when launching finishes, read by startAnimation.
void SetApplicationController(guestkit::CpuState* cpu, uint32_t controller);
uint32_t ApplicationController(guestkit::CpuState* cpu);

// Prints a C string of the image (one the views added, such as kDisplayTextLoaded) through
// the guest's printf.
void PrintImageString(guestkit::CpuState* cpu, const char* text);

// [NSString stringWithUTF8String:] of host text, through a guest buffer of its own (malloc and
// free); 0 when there is no guest memory for it.
uint32_t NewGuestString(guestkit::CpuState* cpu, std::string_view text);

// glBindFramebuffer(GL_FRAMEBUFFER, framebuffer) through the views' GL imports.
void BindFramebuffer(guestkit::CpuState* cpu, uint32_t framebuffer);

// Pixels per point of the view's surface: the screen's scale from system version 4.0 on, else 1.
float SurfaceScale(guestkit::CpuState* cpu);

// The surface size in pixels of a view (its `_size`).
int32_t SurfaceWidth(guestkit::CpuState* cpu, uint32_t view);
int32_t SurfaceHeight(guestkit::CpuState* cpu, uint32_t view);

// The engine's touch source over a touch view: polls it by message sends of getTouchCount,
// getTouchWithId:::: and getZoom:::, and hands the positions on in pixels for the orientation (the screen
// metrics' convertTouchPoint, from what the view recorded when it was laid out), which the
// Stage turns into stage units.
class ViewTouchSource : public ostrel::TouchSource {
 public:
  // The CpuState to send from and the view to poll; a null view has no touches.
  void attach(guestkit::CpuState* cpu, uint32_t view);
  int32_t getTouchCount() override;
  void getTouch(int32_t index, int32_t* x, int32_t* y, int32_t* id) override;
  // The view's pending zoom (getZoom:::), its point in pixels as the touches' are.
  bool takeZoom(float* scale, int32_t* x, int32_t* y) override;

 private:
  guestkit::CpuState* m_cpu = nullptr;
  uint32_t m_view = 0;
};

}  // namespace guest::engine
