// The host GL backend: owns the host OpenGL ES context and the framebuffer that shows on screen,
// presents the guest's frames, hands the GL passthrough its host entry points, and carries the
// input-event queue from the host main thread (where the host view receives touches and key
// input) to the emulator thread (where the frame loop turns them into guest calls).
//
// Every virtual operation runs on the emulator thread. The implementation on Linux is
// emu2::LinuxGLBackend (runtime/platform/linux/gl_backend_linux.h).
#pragma once

#include <cstdint>
#include <type_traits>

namespace emu2 {

// One queued input event; host-only, copied by value.
struct InputEvent {
  enum Kind : uint32_t {
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchEnded = 2,
    kTouchCancelled = 3,
    kTextInserted = 4,
    kBackspace = 5,
    // A zoom of the view about (x, y) by `scale`, from a device that has no second finger to
    // pinch with (a mouse wheel's step, the zoom keys).
    kZoom = 6,
    // The application's life cycle as the host window goes (losing or regaining the focus,
    // minimised or restored): the application delegate's message of the same name.
    kWillResignActive = 7,
    kDidEnterBackground = 8,
    kWillEnterForeground = 9,
    kDidBecomeActive = 10,
  };

  uint32_t kind = kTouchBegan;
  float x = 0;  // game points, origin at the top left of the game area; 0 for text
  float y = 0;
  uint32_t touch_id = 0;  // equal for every event of one finger from began to ended/cancelled
  char text[8] = {};      // kind 4: one composed character, at most 7 bytes of UTF-8, NUL-ended
  float scale = 1.0f;     // kind 6: the zoom's factor, above 1 closer, below 1 farther
};
static_assert(sizeof(InputEvent) == 28);
static_assert(std::is_trivially_copyable_v<InputEvent>);

class GLBackend {
 public:
  // A host GL entry point as returned by GetProcAddress; callers cast it to its real type.
  using HostProc = void (*)();

  virtual ~GLBackend() = default;

  // Makes sure a context and an on-screen framebuffer exist. The arguments are the window size in
  // points and its title as the guest's context set-up asks for them.
  virtual bool EnsureWindow(uint32_t width, uint32_t height, const char* title) = 0;
  // Makes the backend's context current on the calling thread (no-op without a context).
  virtual void MakeCurrent() = 0;
  // Shows the frame the guest has drawn (no-op without a context).
  virtual void Present() = 0;
  // Called once at the start of every frame of the frame loop.
  virtual void FrameTick() = 0;
  // A host GL function by name, or null.
  virtual HostProc GetProcAddress(const char* name) = 0;
  // Host framebuffer name that shows on screen (0 before EnsureWindow).
  virtual uint32_t DefaultFramebuffer() = 0;
  // Whether shader sources may keep their GLSL ES precision qualifiers.
  virtual bool SupportsPrecisionQualifiers() = 0;
  // Size of the on-screen drawable in pixels (0, 0 before EnsureWindow).
  virtual void GetDrawableSize(int32_t* width, int32_t* height) = 0;
  // The drawable size in pixels that the guest's context set-up asks for.
  virtual void SetDrawableSize(uint32_t width, uint32_t height) = 0;
  // Takes the oldest queued input event; false (output untouched) when the queue is empty.
  virtual bool PollEvent(InputEvent* out) = 0;
};

}  // namespace emu2
