// emu2::GLBackend on Linux: EGL + OpenGL ES 2 (Mesa).
//
// The guest renders into an offscreen framebuffer (a colour texture and a depth-stencil
// renderbuffer of the drawable size); that framebuffer is the backend's DefaultFramebuffer, the
// one "that shows on screen". The guest's EGL context is current on a small pbuffer.
//
// - Windowed (AttachWindow): the EGL display is on the X11 platform with its own connection to
//   the X server, and the SDL window's native window gets an EGL window surface. A second
//   context, sharing objects with the guest's, is current on that window surface only inside
//   Present, where it draws the offscreen colour texture aspect-fitted into the window (black
//   bars) and swaps. The guest's GL state is never touched by the presentation. SDL's own GL
//   context is not used: our EGL code is then the same in both modes, and the window surface is
//   driven from the emulator thread only.
//   On the software renderer (Mesa's llvmpipe or softpipe) a window that shows the frame one
//   pixel per pixel (the fitted view has the drawable's size) gets it through the X server's
//   shared memory instead (X11ShmPresenter, on a connection of its own): the frame is read
//   straight into the window's shared image and the server copies it to the window. The
//   presenter's pass (a clear and a textured quad of the whole window, rasterised by the CPU)
//   and the EGL swap's copy of the window through the X connection are then not made. SDL's
//   connection, which the main thread waits on for events, is never used from here (sharing it
//   made the main thread spin on the replies the emulator thread waited for). DetachWindow
//   (main thread) ends every present into the window before the window goes.
// - Headless (AttachPbuffer): the EGL display is Mesa's surfaceless platform (or, failing that,
//   the first EGL device), llvmpipe when there is no GPU; Present reports GL errors, hands the
//   frame to the driver's rasteriser threads with a fence after it, and waits for the fence of
//   the frame before: the rasteriser draws frame N while the game makes frame N+1, and never
//   more than those two frames are in flight, which lets the driver run and free its recorded
//   commands (without a fence, Present finishes each frame).
//
// In both modes ReadFrame copies the current frame out (top row first), once it is drawn, so
// that the shell can write PNG frames; a present hook lets it do so right after each Present.
//
// Threads: Attach*, PushInputEvent, MarkDrawableDirty and SetLayerDrawableSize on the main
// thread; every GLBackend operation and ReadFrame on the emulator thread, the one GL thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/platform/gl_backend.h"

struct SDL_Window;

namespace emu2 {

class X11ShmPresenter;

// A frame read back from the default framebuffer: RGBA8, rows from the top, no padding.
struct Frame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

class LinuxGLBackend final : public GLBackend {
 public:
  LinuxGLBackend();
  ~LinuxGLBackend() override;
  LinuxGLBackend(const LinuxGLBackend&) = delete;
  LinuxGLBackend& operator=(const LinuxGLBackend&) = delete;

  // Main thread, before the emulator thread boots. The windowed target is the SDL window's
  // native X11 window (the window must outlive the backend's use of it); false, with a message,
  // when SDL cannot tell the native window or it is not an X11 window. The headless target is a
  // pbuffer. The target is read by the EnsureWindow that creates the context; attaching after
  // that changes nothing until a failed EnsureWindow is retried.
  bool AttachWindow(SDL_Window* window);
  void AttachPbuffer();
  // Any thread, after the target is attached: initialises the target's EGL display (loading
  // the driver takes a good part of a second with a software renderer). The shell runs it on a
  // thread of its own while the emulator boots; the context's creation then finds the display
  // ready, or waits for this initialisation to finish. False when there is no display.
  bool PrepareDisplay();
  // Main thread, before the attached window is destroyed: no Present draws into it any more;
  // one that is running finishes first.
  void DetachWindow();

  // Main thread (or the shell's scripted input): appends a copy of the event to the input
  // queue; answers its number, the events pushed so far with this one.
  uint64_t PushInputEvent(const InputEvent& event);
  // Any thread: the events the frame loop has taken from the queue so far (PollEvent), and the
  // frames it has begun (FrameTick, the first step of a frame, before it takes the input). An
  // event taken in frame F reached the guest once frame F + 1 has begun: F's pending calls,
  // those the event made among them, were drained before F + 1 began (when a display link
  // fired in F, as it does every frame while the view animates).
  uint64_t input_events_taken() const;
  uint64_t frames_begun() const { return frames_begun_.load(std::memory_order_acquire); }
  // Any thread: the application's life cycle as the events pushed so far leave it (kinds 7 to
  // 10): active, and in the foreground, from the launch until the first of them.
  bool lifecycle_active() const { return lifecycle_active_.load(std::memory_order_acquire); }
  bool lifecycle_foreground() const {
    return lifecycle_foreground_.load(std::memory_order_acquire);
  }
  // Main thread: the next Present re-allocates the drawable at the layer drawable size.
  void MarkDrawableDirty();
  // Main thread: the drawable size in pixels that the host view asks for (its width and height
  // times its contents scale). EnsureWindow and the re-allocation after MarkDrawableDirty use it;
  // until it is set they fall back to the size given to SetDrawableSize, then to EnsureWindow's.
  void SetLayerDrawableSize(int32_t width, int32_t height);
  // Whether a re-allocation is pending (for diagnostics and tests).
  bool drawable_dirty() const { return drawable_dirty_.load(std::memory_order_acquire) != 0; }

  // Emulator thread: copies the default framebuffer out; false without a context.
  bool ReadFrame(Frame* out);
  // Emulator thread: called at the end of every Present (the shell reads frames from it).
  void SetPresentHook(std::function<void(LinuxGLBackend&)> hook);
  // Emulator thread (the present hook): how long the emulator thread waited for frames to be
  // finished since the Present before, in nanoseconds: windowed, the last Present's driver
  // drawing what the frame queued and showing it; headless, the last Present's wait for the
  // frame before it, and a ReadFrame's wait for the frame it read (see Present), which fall
  // in the same gap between two presents.
  int64_t last_finish_ns() const { return last_finish_ns_; }
  // Any thread: from now on Present shows, flushes and hooks nothing (the shell has presented
  // all the frames it was asked for while the guest still runs).
  void StopPresenting() { stopped_.store(true, std::memory_order_release); }
  bool presenting_stopped() const { return stopped_.load(std::memory_order_acquire); }

  // How the windowed frames were presented so far: through the window's shared image, or drawn
  // into the window's EGL surface and swapped (for tests and diagnostics).
  uint64_t shared_presents() const { return shared_presents_.load(std::memory_order_relaxed); }
  uint64_t swapped_presents() const { return swapped_presents_.load(std::memory_order_relaxed); }

  // GLBackend.
  bool EnsureWindow(uint32_t width, uint32_t height, const char* title) override;
  void MakeCurrent() override;
  void Present() override;
  void FrameTick() override { frames_begun_.fetch_add(1, std::memory_order_acq_rel); }
  HostProc GetProcAddress(const char* name) override;
  uint32_t DefaultFramebuffer() override { return framebuffer_; }
  bool SupportsPrecisionQualifiers() override { return true; }
  void GetDrawableSize(int32_t* width, int32_t* height) override;
  void SetDrawableSize(uint32_t width, uint32_t height) override;
  bool PollEvent(InputEvent* out) override;

 private:
  struct Egl;  // EGL handles, kept out of this header

  enum class Target { kNone, kWindow, kPbuffer };

  bool CreateContext(uint32_t width, uint32_t height);
  void DestroyContext();
  bool AllocateDrawable(int32_t width, int32_t height);
  void ReallocateDrawable();
  void DrainGLErrors();
  void PresentToWindow();
  bool PresentShared();
  bool EnsurePresenter();
  void FinishHeadlessFrame();
  void WaitForDrawnFrame();

  std::unique_ptr<Egl> egl_;
  std::atomic<Target> target_{Target::kNone};
  std::atomic<uint64_t> window_id_{0};  // X11 window of the attached SDL window

  uint32_t framebuffer_ = 0;
  uint32_t colour_texture_ = 0;
  uint32_t depth_stencil_ = 0;
  uint32_t depth_stencil_format_ = 0;
  int32_t drawable_width_ = 0;
  int32_t drawable_height_ = 0;
  std::atomic<uint64_t> layer_size_{0};      // width << 32 | height; 0 when unset
  std::atomic<uint64_t> requested_size_{0};  // from SetDrawableSize
  std::atomic<uint8_t> drawable_dirty_{0};
  std::atomic<bool> stopped_{false};
  uint32_t reported_errors_ = 0;  // bit n: a GL error with n as its low five bits was logged

  // Whether the window of AttachWindow may be drawn into (until DetachWindow); window_mutex_ is
  // held by Present's whole use of the window.
  std::mutex window_mutex_;
  bool window_attached_ = false;
  std::unique_ptr<X11ShmPresenter> shm_;  // the window's shared image, when it has one
  bool shm_tried_ = false;
  // What the guest's context offers the shared image's path (set when it is made).
  bool software_renderer_ = false;  // Mesa rasterises on the CPU
  bool read_bgra_ = false;          // glReadPixels gives GL_BGRA_EXT
  bool pack_row_length_ = false;    // GL_PACK_ROW_LENGTH (OpenGL ES 3)
  bool pack_invert_ = false;        // GL_PACK_INVERT_MESA: rows read from the top
  std::atomic<uint64_t> shared_presents_{0};
  std::atomic<uint64_t> swapped_presents_{0};

  uint32_t present_program_ = 0;  // presenter context objects
  uint32_t present_buffer_ = 0;
  std::function<void(LinuxGLBackend&)> present_hook_;
  int64_t last_finish_ns_ = 0;
  // Headless: the fence after the frame presented last, until the frame is known to be drawn
  // (an EGLSync; null when none is pending or fences are not offered).
  void* drawn_fence_ = nullptr;
  // Headless: what ReadFrame waited for its frame to be drawn since the last Present (the next
  // Present counts it in last_finish_ns_).
  int64_t read_wait_ns_ = 0;

  mutable std::mutex queue_mutex_;
  std::deque<InputEvent> queue_;
  uint64_t pushed_ = 0;  // events pushed and taken so far (under queue_mutex_)
  uint64_t taken_ = 0;
  std::atomic<uint64_t> frames_begun_{0};
  std::atomic<bool> lifecycle_active_{true};
  std::atomic<bool> lifecycle_foreground_{true};
};

// The process-wide backend, built on first use (thread-safe static initialisation) by whichever
// of the shell, the host view or the Emulator's configuration comes first.
LinuxGLBackend& ProcessGLBackend();

namespace platform {
// The shell's calls on the process-wide backend, on the main thread before the emulator boots.
bool LinuxAttachWindow(SDL_Window* window);
void LinuxAttachPbuffer();
}  // namespace platform

}  // namespace emu2
