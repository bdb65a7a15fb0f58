#include "runtime/platform/linux/gl_backend_linux.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/core/runtime/log.h"
#include "runtime/platform/linux/host_view.h"
#include "runtime/platform/linux/sdl_native_window.h"
#include "runtime/platform/linux/x11_shm_presenter.h"

namespace emu2 {

namespace {

constexpr uint64_t PackSize(int32_t width, int32_t height) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32) |
         static_cast<uint32_t>(height);
}

void UnpackSize(uint64_t packed, int32_t* width, int32_t* height) {
  *width = static_cast<int32_t>(static_cast<uint32_t>(packed >> 32));
  *height = static_cast<int32_t>(static_cast<uint32_t>(packed));
}

bool HasExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const size_t len = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += len) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[len] == '\0' || p[len] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

bool HasExtensionSuffix(std::string_view name) {
  static constexpr std::string_view kSuffixes[] = {"OES", "EXT",   "KHR",  "NV",  "APPLE",
                                                   "IMG", "ANGLE", "QCOM", "ARB", "MESA"};
  for (std::string_view suffix : kSuffixes) {
    if (name.size() > suffix.size() + 2 && name.starts_with("gl") && name.ends_with(suffix)) {
      return true;
    }
  }
  return false;
}

// The EGL display of a platform (initialised once; EGL hands out one display per platform and
// native display). Displays are never terminated: several backends may share one.
EGLDisplay InitializedDisplay(EGLenum platform) {
  EGLDisplay display = eglGetPlatformDisplay(platform, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) return EGL_NO_DISPLAY;
  return display;
}

// A display that needs no window system: Mesa's surfaceless platform, else the first EGL device.
EGLDisplay HeadlessDisplay() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (HasExtension(client, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay display = InitializedDisplay(EGL_PLATFORM_SURFACELESS_MESA);
    if (display != EGL_NO_DISPLAY) return display;
  }
  if (HasExtension(client, "EGL_EXT_platform_device")) {
    auto query_devices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    EGLDeviceEXT device;
    EGLint count = 0;
    if (query_devices != nullptr && query_devices(1, &device, &count) && count > 0) {
      EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
      EGLint major = 0, minor = 0;
      if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor)) return display;
    }
  }
  return EGL_NO_DISPLAY;
}

GLuint CompileShader(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

constexpr const char* kPresentVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_uv;
varying vec2 v_uv;
void main() {
  v_uv = a_uv;
  gl_Position = vec4(a_position, 0.0, 1.0);
})";

constexpr const char* kPresentFragmentShader = R"(
precision mediump float;
varying vec2 v_uv;
uniform sampler2D u_frame;
void main() {
  gl_FragColor = texture2D(u_frame, v_uv);
})";

}  // namespace

struct LinuxGLBackend::Egl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig config = nullptr;
  EGLContext context = EGL_NO_CONTEXT;    // the guest's context
  EGLSurface pbuffer = EGL_NO_SURFACE;    // the guest's context is current on it
  EGLContext presenter = EGL_NO_CONTEXT;  // windowed: draws the frame into the window
  EGLSurface window = EGL_NO_SURFACE;
  bool ready = false;  // EnsureWindow succeeded
  // Fences (EGL_KHR_fence_sync): null when the display does not offer them.
  PFNEGLCREATESYNCKHRPROC create_sync = nullptr;
  PFNEGLCLIENTWAITSYNCKHRPROC client_wait_sync = nullptr;
  PFNEGLDESTROYSYNCKHRPROC destroy_sync = nullptr;
};

LinuxGLBackend::LinuxGLBackend() : egl_(std::make_unique<Egl>()) { InstallLogger(); }

LinuxGLBackend::~LinuxGLBackend() { DestroyContext(); }

bool LinuxGLBackend::AttachWindow(SDL_Window* window) {
  uint64_t xid = 0;
  std::string why;
  if (!SdlX11WindowId(window, &xid, &why)) {
    spdlog::error("[emu2] LinuxGLBackend: cannot attach the window: {}", why);
    return false;
  }
  window_id_.store(xid);
  {
    std::lock_guard lock(window_mutex_);
    window_attached_ = true;
  }
  target_.store(Target::kWindow);
  return true;
}

void LinuxGLBackend::DetachWindow() {
  std::lock_guard lock(window_mutex_);
  window_attached_ = false;
}

void LinuxGLBackend::AttachPbuffer() { target_.store(Target::kPbuffer); }

uint64_t LinuxGLBackend::PushInputEvent(const InputEvent& event) {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back(event);
  switch (event.kind) {
    case InputEvent::kWillResignActive:
      lifecycle_active_.store(false, std::memory_order_release);
      break;
    case InputEvent::kDidEnterBackground:
      lifecycle_foreground_.store(false, std::memory_order_release);
      break;
    case InputEvent::kWillEnterForeground:
      lifecycle_foreground_.store(true, std::memory_order_release);
      break;
    case InputEvent::kDidBecomeActive:
      lifecycle_active_.store(true, std::memory_order_release);
      break;
    default:
      break;
  }
  return ++pushed_;
}

bool LinuxGLBackend::PollEvent(InputEvent* out) {
  std::lock_guard lock(queue_mutex_);
  if (queue_.empty()) return false;
  *out = queue_.front();
  queue_.pop_front();
  ++taken_;
  return true;
}

uint64_t LinuxGLBackend::input_events_taken() const {
  std::lock_guard lock(queue_mutex_);
  return taken_;
}

void LinuxGLBackend::MarkDrawableDirty() { drawable_dirty_.store(1, std::memory_order_release); }

void LinuxGLBackend::SetLayerDrawableSize(int32_t width, int32_t height) {
  layer_size_.store(width > 0 && height > 0 ? PackSize(width, height) : 0);
}

void LinuxGLBackend::SetDrawableSize(uint32_t width, uint32_t height) {
  const bool valid = width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX;
  requested_size_.store(valid ? PackSize(static_cast<int32_t>(width), static_cast<int32_t>(height))
                              : 0);
}

void LinuxGLBackend::GetDrawableSize(int32_t* width, int32_t* height) {
  *width = drawable_width_;
  *height = drawable_height_;
}

GLBackend::HostProc LinuxGLBackend::GetProcAddress(const char* name) {
  if (name == nullptr) return nullptr;
  if (void* symbol = dlsym(RTLD_DEFAULT, name)) return reinterpret_cast<HostProc>(symbol);
  // Extension entry points (glGenVertexArraysOES, ...) are not exported by the GL library. EGL
  // hands out a dispatch stub for any name starting with "gl", so only names with an extension
  // suffix are asked for there: a core name that the library lacks stays unresolved.
  if (!HasExtensionSuffix(name)) return nullptr;
  return reinterpret_cast<HostProc>(eglGetProcAddress(name));
}

void LinuxGLBackend::SetPresentHook(std::function<void(LinuxGLBackend&)> hook) {
  present_hook_ = std::move(hook);
}

namespace {
// Which context this thread last made current through this file, and the context epoch at that
// time. Asking EGL (eglGetCurrentContext) costs a system call in the dispatch library, and
// MakeCurrent runs before every passthrough GL call; destroying any context bumps the epoch, so
// a handle that EGL reuses for a new context is never mistaken for the cached one.
std::atomic<uint64_t> g_context_epoch{1};
struct CurrentContextCache {
  EGLContext context = EGL_NO_CONTEXT;
  uint64_t epoch = 0;
};
thread_local CurrentContextCache t_current;

bool MakeCurrentTracked(EGLDisplay display, EGLSurface draw, EGLSurface read, EGLContext context) {
  if (!eglMakeCurrent(display, draw, read, context)) {
    t_current = CurrentContextCache{};
    return false;
  }
  t_current = CurrentContextCache{context, g_context_epoch.load(std::memory_order_acquire)};
  return true;
}
}  // namespace

void LinuxGLBackend::MakeCurrent() {
  if (egl_->context == EGL_NO_CONTEXT) return;
  if (t_current.context == egl_->context &&
      t_current.epoch == g_context_epoch.load(std::memory_order_acquire))
    return;
  MakeCurrentTracked(egl_->display, egl_->pbuffer, egl_->pbuffer, egl_->context);
}

bool LinuxGLBackend::EnsureWindow(uint32_t width, uint32_t height, const char* /*title*/) {
  if (egl_->ready) return true;
  if (target_.load() == Target::kNone) {
    spdlog::error(
        "[emu2] LinuxGLBackend: no window or pbuffer attached — the app shell must call "
        "emu2::platform::LinuxAttachWindow() or emu2::platform::LinuxAttachPbuffer() before the "
        "emulator boots");
    return false;
  }
  // A failure tears everything down again, so that a later call retries from the start instead
  // of reporting a half-built context as ready.
  if (!CreateContext(width, height)) {
    DestroyContext();
    return false;
  }
  egl_->ready = true;
  return true;
}

bool LinuxGLBackend::PrepareDisplay() {
  switch (target_.load()) {
    case Target::kWindow:
      return InitializedDisplay(EGL_PLATFORM_X11_KHR) != EGL_NO_DISPLAY;
    case Target::kPbuffer:
      return HeadlessDisplay() != EGL_NO_DISPLAY;
    case Target::kNone:
      break;
  }
  return false;
}

bool LinuxGLBackend::CreateContext(uint32_t width, uint32_t height) {
  const bool windowed = target_.load() == Target::kWindow;
  Egl& egl = *egl_;
  egl.display = windowed ? InitializedDisplay(EGL_PLATFORM_X11_KHR) : HeadlessDisplay();
  if (egl.display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_ES_API)) {
    spdlog::error("[emu2] LinuxGLBackend: no EGL display (0x{:x})", eglGetError());
    spdlog::error("[emu2] LinuxGLBackend: EGL context init failed");
    return false;
  }

  const EGLint surface_types = windowed ? (EGL_WINDOW_BIT | EGL_PBUFFER_BIT) : EGL_PBUFFER_BIT;
  const EGLint config_attribs[] = {EGL_SURFACE_TYPE,
                                   surface_types,
                                   EGL_RENDERABLE_TYPE,
                                   EGL_OPENGL_ES2_BIT,
                                   EGL_RED_SIZE,
                                   8,
                                   EGL_GREEN_SIZE,
                                   8,
                                   EGL_BLUE_SIZE,
                                   8,
                                   EGL_NONE};
  EGLConfig configs[64];
  EGLint config_count = 0;
  if (!eglChooseConfig(egl.display, config_attribs, configs, 64, &config_count) ||
      config_count == 0) {
    spdlog::error("[emu2] LinuxGLBackend: no EGL config for OpenGL ES 2 (0x{:x})", eglGetError());
    spdlog::error("[emu2] LinuxGLBackend: EGL context init failed");
    return false;
  }

  if (windowed) {
    // The window's visual decides which configs it accepts; take the first that works.
    unsigned long xid = static_cast<unsigned long>(window_id_.load());
    for (EGLint i = 0; i < config_count && egl.window == EGL_NO_SURFACE; ++i) {
      egl.window = eglCreatePlatformWindowSurface(egl.display, configs[i], &xid, nullptr);
      if (egl.window != EGL_NO_SURFACE) egl.config = configs[i];
    }
    if (egl.window == EGL_NO_SURFACE) {
      spdlog::error("[emu2] LinuxGLBackend: window surface creation failed (0x{:x})",
                    eglGetError());
      return false;
    }
  } else {
    egl.config = configs[0];
  }

  if (HasExtension(eglQueryString(egl.display, EGL_EXTENSIONS), "EGL_KHR_fence_sync")) {
    egl.create_sync =
        reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
    egl.client_wait_sync =
        reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
    egl.destroy_sync =
        reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
    if (egl.create_sync == nullptr || egl.client_wait_sync == nullptr ||
        egl.destroy_sync == nullptr) {
      egl.create_sync = nullptr;
    }
  }

  const EGLint context_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  egl.context = eglCreateContext(egl.display, egl.config, EGL_NO_CONTEXT, context_attribs);
  if (egl.context == EGL_NO_CONTEXT) {
    spdlog::error("[emu2] LinuxGLBackend: EGL context init failed");
    return false;
  }
  if (windowed) {
    egl.presenter = eglCreateContext(egl.display, egl.config, egl.context, context_attribs);
    if (egl.presenter == EGL_NO_CONTEXT) {
      spdlog::error("[emu2] LinuxGLBackend: EGL context init failed");
      return false;
    }
  }
  const EGLint pbuffer_attribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
  egl.pbuffer = eglCreatePbufferSurface(egl.display, egl.config, pbuffer_attribs);
  if (egl.pbuffer == EGL_NO_SURFACE ||
      !MakeCurrentTracked(egl.display, egl.pbuffer, egl.pbuffer, egl.context)) {
    spdlog::error("[emu2] LinuxGLBackend: pbuffer creation failed (0x{:x})", eglGetError());
    return false;
  }

  // The drawable: what the host view asks for, else what the guest asked for, else the window
  // size the guest passed here.
  int32_t w = 0, h = 0;
  UnpackSize(layer_size_.load(), &w, &h);
  if (w <= 0 || h <= 0) UnpackSize(requested_size_.load(), &w, &h);
  if ((w <= 0 || h <= 0) && width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX) {
    w = static_cast<int32_t>(width);
    h = static_cast<int32_t>(height);
  }

  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  // What the window surface's present needs of the context: a renderer on the CPU (with a GPU
  // the presenter's pass costs the CPU nothing and the swap is the driver's), a read in the
  // surface's byte order, and rows read into a wider surface ("OpenGL ES 3.x" has the row
  // length) and from the top where Mesa offers it.
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  software_renderer_ = renderer != nullptr && (std::strstr(renderer, "llvmpipe") != nullptr ||
                                               std::strstr(renderer, "softpipe") != nullptr);
  read_bgra_ = HasExtension(extensions, "GL_EXT_read_format_bgra");
  pack_invert_ = HasExtension(extensions, "GL_MESA_pack_invert");
  static constexpr std::string_view kEs = "OpenGL ES ";
  pack_row_length_ = version != nullptr && std::string_view(version).starts_with(kEs) &&
                     std::atoi(version + kEs.size()) >= 3;
  depth_stencil_format_ = HasExtension(extensions, "GL_OES_packed_depth_stencil")
                              ? GL_DEPTH24_STENCIL8_OES
                              : GL_DEPTH_COMPONENT16;
  GLint previous_texture = 0, previous_renderbuffer = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_texture);
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous_renderbuffer);
  glGenFramebuffers(1, &framebuffer_);
  glGenTextures(1, &colour_texture_);
  glGenRenderbuffers(1, &depth_stencil_);
  const bool stored = AllocateDrawable(w, h);
  if (stored) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_texture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_stencil_);
    if (depth_stencil_format_ == GL_DEPTH24_STENCIL8_OES) {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                depth_stencil_);
    }
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_texture));
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous_renderbuffer));
  while (glGetError() != GL_NO_ERROR) {
  }  // the set-up's own errors are not the guest's
  if (!stored) {
    spdlog::error("[emu2] LinuxGLBackend: drawable storage of {}x{} failed", w, h);
    return false;
  }
  drawable_width_ = w;
  drawable_height_ = h;

  // The offscreen framebuffer stays bound, as the default framebuffer is after set-up.
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    spdlog::error("[emu2] LinuxGLBackend: {} framebuffer incomplete (0x{:x})",
                  windowed ? "window" : "pbuffer", status);
    return false;
  }
  return true;
}

// Gives the colour texture and the depth-stencil renderbuffer storage of width x height. The
// caller restores the texture and renderbuffer bindings. False, with nothing allocated, when the
// size is empty or beyond the implementation's limits; false after a GL error otherwise.
bool LinuxGLBackend::AllocateDrawable(int32_t width, int32_t height) {
  GLint max_texture = 0, max_renderbuffer = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_renderbuffer);
  const GLint limit = std::min(max_texture, max_renderbuffer);
  if (width <= 0 || height <= 0 || width > limit || height > limit) return false;
  while (glGetError() != GL_NO_ERROR) {
  }  // callers have reported the guest's errors already
  glBindTexture(GL_TEXTURE_2D, colour_texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_stencil_);
  glRenderbufferStorage(GL_RENDERBUFFER, depth_stencil_format_, width, height);
  return glGetError() == GL_NO_ERROR;
}

void LinuxGLBackend::ReallocateDrawable() {
  int32_t w = 0, h = 0;
  UnpackSize(layer_size_.load(), &w, &h);
  if (w <= 0 || h <= 0) UnpackSize(requested_size_.load(), &w, &h);
  if (w == drawable_width_ && h == drawable_height_) return;
  GLint previous_texture = 0, previous_renderbuffer = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_texture);
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous_renderbuffer);
  if (AllocateDrawable(w, h)) {
    drawable_width_ = w;
    drawable_height_ = h;
  } else {
    spdlog::error("[emu2] LinuxGLBackend: drawable re-allocation failed");
    AllocateDrawable(drawable_width_, drawable_height_);  // keep a working framebuffer
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_texture));
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous_renderbuffer));
  while (glGetError() != GL_NO_ERROR) {
  }
}

void LinuxGLBackend::DrainGLErrors() {
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    const uint32_t bit = 1u << (error & 31u);
    if ((reported_errors_ & bit) == 0) {
      reported_errors_ |= bit;
      spdlog::error("[emu2] LinuxGLBackend: GL error 0x{:x} during guest frame", error);
    }
  }
}

void LinuxGLBackend::Present() {
  if (!egl_->ready || presenting_stopped()) return;
  MakeCurrent();
  if (drawable_dirty_.exchange(0, std::memory_order_acquire) != 0) {
    DrainGLErrors();  // the guest's errors are reported before the re-allocation runs
    ReallocateDrawable();
  }
  DrainGLErrors();
  const auto finishing = std::chrono::steady_clock::now();
  if (egl_->window != EGL_NO_SURFACE) {
    std::lock_guard lock(window_mutex_);
    if (!window_attached_) {
      glFlush();  // the window is going: nothing is shown any more
    } else if (PresentShared()) {
      shared_presents_.fetch_add(1, std::memory_order_relaxed);
    } else {
      PresentToWindow();
      swapped_presents_.fetch_add(1, std::memory_order_relaxed);
    }
  } else {
    FinishHeadlessFrame();
  }
  // A ReadFrame since the Present before (a PNG frame) waited for that frame to be drawn: the
  // wait is in the time between the two presents, so it counts here too.
  last_finish_ns_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - finishing)
                        .count() +
                    read_wait_ns_;
  read_wait_ns_ = 0;
  if (present_hook_) present_hook_(*this);
}

// Nothing is swapped on a pbuffer, so nothing else ends the frame: without a flush the driver
// keeps recording every frame's commands (and their memory) and never runs them. A flush alone
// only hands the frame to the rasteriser threads and returns; when they draw more slowly than
// the frame loop records, the driver opens a new scene for every frame still being drawn (and
// for every render-target switch within it), and each scene keeps the commands and textures of
// its last use until the driver happens to reuse it: hundreds of megabytes. So the frame is
// flushed with a fence after it, and the fence of the frame before is waited for, as a swap
// chain of two buffers waits: the rasteriser draws this frame while the game makes the next
// one, one frame's drawing that is slow delays the next present only by what it takes beyond
// a frame's time, and no more than two frames are ever in flight. Without fences the frame is
// finished here.
void LinuxGLBackend::FinishHeadlessFrame() {
  Egl& egl = *egl_;
  EGLSyncKHR fence = egl.create_sync != nullptr
                         ? egl.create_sync(egl.display, EGL_SYNC_FENCE_KHR, nullptr)
                         : EGL_NO_SYNC_KHR;
  if (fence == EGL_NO_SYNC_KHR) {
    WaitForDrawnFrame();
    glFinish();
    return;
  }
  glFlush();
  WaitForDrawnFrame();
  drawn_fence_ = fence;
}

// Waits until the frame presented last is drawn (its fence signalled), if it may not be yet.
void LinuxGLBackend::WaitForDrawnFrame() {
  if (drawn_fence_ == nullptr) return;
  Egl& egl = *egl_;
  const EGLSyncKHR fence = static_cast<EGLSyncKHR>(drawn_fence_);
  drawn_fence_ = nullptr;
  if (egl.client_wait_sync(egl.display, fence, EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, EGL_FOREVER_KHR) ==
      EGL_FALSE) {
    glFinish();  // a wait that failed: the frame is finished the plain way
  }
  egl.destroy_sync(egl.display, fence);
}

bool LinuxGLBackend::EnsurePresenter() {
  if (present_program_ != 0) return true;
  GLuint vertex = CompileShader(GL_VERTEX_SHADER, kPresentVertexShader);
  GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kPresentFragmentShader);
  if (vertex == 0 || fragment == 0) {
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return false;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glBindAttribLocation(program, 0, "a_position");
  glBindAttribLocation(program, 1, "a_uv");
  glLinkProgram(program);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    glDeleteProgram(program);
    return false;
  }
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "u_frame"), 0);
  // A strip over the whole viewport; texture row 0 is the frame's bottom row, as on screen.
  static constexpr GLfloat kQuad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
  glGenBuffers(1, &present_buffer_);
  glBindBuffer(GL_ARRAY_BUFFER, present_buffer_);
  glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat),
                        reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  present_program_ = program;
  return true;
}

// Draws the offscreen colour texture, aspect-fitted, into the window with the presenter context
// (all of whose state is ours), swaps, and makes the guest's context current again.
void LinuxGLBackend::PresentToWindow() {
  Egl& egl = *egl_;
  if (!MakeCurrentTracked(egl.display, egl.window, egl.window, egl.presenter)) return;
  if (present_program_ == 0) eglSwapInterval(egl.display, 0);  // the frame loop paces frames
  EGLint surface_width = 0, surface_height = 0;
  eglQuerySurface(egl.display, egl.window, EGL_WIDTH, &surface_width);
  eglQuerySurface(egl.display, egl.window, EGL_HEIGHT, &surface_height);
  glViewport(0, 0, surface_width, surface_height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (EnsurePresenter()) {
    const HostRect fit =
        AspectFitFrame(drawable_width_, drawable_height_,
                       HostRect{0, 0, double(surface_width), double(surface_height)});
    glViewport(static_cast<GLint>(fit.x), static_cast<GLint>(fit.y),
               static_cast<GLsizei>(fit.width), static_cast<GLsizei>(fit.height));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, colour_texture_);  // re-bound: picks up the guest's new frame
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  eglSwapBuffers(egl.display, egl.window);
  MakeCurrentTracked(egl.display, egl.pbuffer, egl.pbuffer, egl.context);
}

namespace {

constexpr GLenum kPackRowLength = 0x0D02;   // GL_PACK_ROW_LENGTH (OpenGL ES 3)
constexpr GLenum kPackInvertMesa = 0x8758;  // GL_PACK_INVERT_MESA

void SwapRows(uint8_t* a, uint8_t* b, size_t bytes);

}  // namespace

// The frame read straight into the window's shared image (MIT-SHM) at the fitted view's place,
// then put on the window by the X server. False, with nothing shown, when this path does not
// apply: a renderer with a GPU, no shared image for the window (see X11ShmPresenter::Open), a
// view that is scaled (the presenter's pass scales it), or a failed read (the path is then not
// tried again). Called with window_mutex_ held and the window attached.
bool LinuxGLBackend::PresentShared() {
  if (!software_renderer_ || !read_bgra_) return false;
  const int32_t w = drawable_width_, h = drawable_height_;
  // Where the frame goes in a window of width x height when it is shown one pixel per pixel;
  // false when it is scaled.
  double x0 = 0, y0 = 0;
  auto unscaled = [&](int32_t width, int32_t height) {
    const HostRect fit = AspectFitFrame(w, h, HostRect{0, 0, double(width), double(height)});
    x0 = std::round(fit.x);
    y0 = std::round(fit.y);
    return std::abs(fit.width - w) <= 0.01 && std::abs(fit.height - h) <= 0.01 &&
           std::abs(fit.x - x0) <= 0.01 && std::abs(fit.y - y0) <= 0.01 && x0 >= 0 && y0 >= 0 &&
           x0 + w <= width && y0 + h <= height;
  };
  int32_t window_width = 0, window_height = 0;
  if (!shm_tried_) {
    // Tried the first time a frame would be shown unscaled (the window surface's size, until
    // the shared image's connection hears of the sizes itself).
    EGLint surface_width = 0, surface_height = 0;
    eglQuerySurface(egl_->display, egl_->window, EGL_WIDTH, &surface_width);
    eglQuerySurface(egl_->display, egl_->window, EGL_HEIGHT, &surface_height);
    if (!unscaled(surface_width, surface_height)) return false;
    shm_tried_ = true;
    shm_ = X11ShmPresenter::Open(window_id_.load());
    if (shm_ == nullptr) {
      spdlog::info("[emu2] LinuxGLBackend: no shared image for the window (MIT-SHM); frames "
                   "are drawn into it and swapped");
    }
  }
  if (shm_ == nullptr) return false;
  shm_->WindowSize(&window_width, &window_height);
  if (!unscaled(window_width, window_height)) return false;
  int32_t image_width = 0, image_height = 0, image_pitch = 0;
  uint8_t* image = shm_->Begin(&image_width, &image_height, &image_pitch);
  // A size that changed since it was asked: this frame goes through the presenter.
  if (image == nullptr || image_width != window_width || image_height != window_height ||
      image_pitch % 4 != 0) {
    return false;
  }
  const size_t pitch = static_cast<size_t>(image_pitch);
  const size_t row = static_cast<size_t>(w) * 4;
  if (pitch != row && !pack_row_length_) return false;
  uint8_t* target = image + static_cast<size_t>(y0) * pitch + static_cast<size_t>(x0) * 4;
  GLint previous_framebuffer = 0, previous_alignment = 4, previous_row_length = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_framebuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &previous_alignment);
  if (pack_row_length_) glGetIntegerv(kPackRowLength, &previous_row_length);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  if (pack_row_length_) glPixelStorei(kPackRowLength, static_cast<GLint>(pitch / 4));
  if (pack_invert_) glPixelStorei(kPackInvertMesa, GL_TRUE);
  glReadPixels(0, 0, w, h, GL_BGRA_EXT, GL_UNSIGNED_BYTE, target);
  if (pack_invert_) glPixelStorei(kPackInvertMesa, GL_FALSE);
  if (pack_row_length_) glPixelStorei(kPackRowLength, previous_row_length);
  glPixelStorei(GL_PACK_ALIGNMENT, previous_alignment);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_framebuffer));
  if (glGetError() != GL_NO_ERROR) {
    spdlog::error("[emu2] LinuxGLBackend: the frame cannot be read into the window's shared "
                  "image; frames are drawn into the window and swapped");
    software_renderer_ = false;
    return false;
  }
  // GL's rows start at the bottom: turned over in place unless Mesa read them from the top.
  if (!pack_invert_) {
    for (int32_t y = 0; y < h / 2; ++y) {
      SwapRows(target + static_cast<size_t>(y) * pitch,
               target + static_cast<size_t>(h - 1 - y) * pitch, row);
    }
  }
  // The whole window: the bars go again too, so a window that was covered shows them.
  shm_->Put();
  return true;
}

namespace {

// Swaps two rows of `bytes` bytes through a stack buffer, whole blocks at a time (memcpy), not
// byte by byte: a frame read back for the PNG writer is turned upside down this way.
void SwapRows(uint8_t* a, uint8_t* b, size_t bytes) {
  uint8_t block[4096];
  for (size_t done = 0; done < bytes;) {
    const size_t n = std::min(sizeof block, bytes - done);
    std::memcpy(block, a + done, n);
    std::memcpy(a + done, b + done, n);
    std::memcpy(b + done, block, n);
    done += n;
  }
}

}  // namespace

bool LinuxGLBackend::ReadFrame(Frame* out) {
  if (!egl_->ready) return false;
  MakeCurrent();
  // The frame read is the one drawn, never one still being drawn; the wait counts in the next
  // Present's last_finish_ns().
  if (drawn_fence_ != nullptr) {
    const auto waiting = std::chrono::steady_clock::now();
    WaitForDrawnFrame();
    read_wait_ns_ += std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now() - waiting)
                         .count();
  }
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  const int32_t w = drawable_width_, h = drawable_height_;
  const size_t row = static_cast<size_t>(w) * 4;
  // Read straight into the caller's buffer (reused from frame to frame: no allocation once it
  // has the size), then turn it upside down in place.
  out->rgba.resize(row * static_cast<size_t>(h));
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out->rgba.data());
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  out->width = w;
  out->height = h;
  for (int32_t y = 0; y < h / 2; ++y) {
    SwapRows(out->rgba.data() + static_cast<size_t>(y) * row,
             out->rgba.data() + static_cast<size_t>(h - 1 - y) * row, row);
  }
  return true;
}

void LinuxGLBackend::DestroyContext() {
  Egl& egl = *egl_;
  if (egl.display != EGL_NO_DISPLAY) {
    const EGLContext current = eglGetCurrentContext();
    if (current != EGL_NO_CONTEXT && (current == egl.context || current == egl.presenter)) {
      MakeCurrentTracked(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    g_context_epoch.fetch_add(1, std::memory_order_acq_rel);
    if (drawn_fence_ != nullptr) {
      egl.destroy_sync(egl.display, static_cast<EGLSyncKHR>(drawn_fence_));
    }
    // The GL objects go with the contexts' share group.
    if (egl.presenter != EGL_NO_CONTEXT) eglDestroyContext(egl.display, egl.presenter);
    if (egl.context != EGL_NO_CONTEXT) eglDestroyContext(egl.display, egl.context);
    if (egl.window != EGL_NO_SURFACE) eglDestroySurface(egl.display, egl.window);
    if (egl.pbuffer != EGL_NO_SURFACE) eglDestroySurface(egl.display, egl.pbuffer);
  }
  egl = Egl{};
  drawn_fence_ = nullptr;
  read_wait_ns_ = 0;
  shm_.reset();
  shm_tried_ = false;
  framebuffer_ = colour_texture_ = depth_stencil_ = 0;
  present_program_ = present_buffer_ = 0;
  drawable_width_ = drawable_height_ = 0;
}

LinuxGLBackend& ProcessGLBackend() {
  // Never destroyed: the emulator thread may still render while the process exits.
  static LinuxGLBackend* backend = new LinuxGLBackend();
  return *backend;
}

namespace platform {

bool LinuxAttachWindow(SDL_Window* window) { return ProcessGLBackend().AttachWindow(window); }

void LinuxAttachPbuffer() { ProcessGLBackend().AttachPbuffer(); }

}  // namespace platform

}  // namespace emu2
