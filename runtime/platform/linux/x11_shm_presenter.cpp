#include "runtime/platform/linux/x11_shm_presenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace emu2 {

namespace {

// Set while an attach is tried: the server refusing it (BadAccess: a display on another
// machine) must not end the process through Xlib's default handler.
bool g_attach_failed = false;
int NoteAttachError(Display*, XErrorEvent*) {
  g_attach_failed = true;
  return 0;
}

}  // namespace

struct X11ShmPresenter::State {
  Display* display = nullptr;
  ::Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  int completion_event = 0;  // the type of the server's "image taken" event
  int32_t width = 0;         // the window's size, as last told
  int32_t height = 0;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  bool pending = false;  // an image is put and not yet taken by the server
};

std::unique_ptr<X11ShmPresenter> X11ShmPresenter::Open(uint64_t window) {
  auto s = std::make_unique<State>();
  s->display = XOpenDisplay(nullptr);
  if (s->display == nullptr) return nullptr;
  s->window = static_cast<::Window>(window);
  XWindowAttributes attributes;
  int major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryVersion(s->display, &major, &minor, &pixmaps) ||
      XGetWindowAttributes(s->display, s->window, &attributes) == 0 ||
      attributes.visual == nullptr ||
      (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor) ||
      attributes.visual->red_mask != 0xFF0000 || attributes.visual->green_mask != 0xFF00 ||
      attributes.visual->blue_mask != 0xFF || (attributes.depth != 24 && attributes.depth != 32) ||
      ImageByteOrder(s->display) != LSBFirst) {
    XCloseDisplay(s->display);
    return nullptr;
  }
  s->visual = attributes.visual;
  s->depth = attributes.depth;
  s->width = attributes.width;
  s->height = attributes.height;
  s->completion_event = XShmGetEventBase(s->display) + ShmCompletion;
  s->gc = XCreateGC(s->display, s->window, 0, nullptr);
  // This connection hears of the window's size changes (each client has its own event mask).
  XSelectInput(s->display, s->window, StructureNotifyMask);
  std::unique_ptr<X11ShmPresenter> presenter(new X11ShmPresenter(std::move(s)));
  // A first image tells whether the server can attach the shared memory at all.
  int32_t w = 0, h = 0, pitch = 0;
  if (presenter->Begin(&w, &h, &pitch) == nullptr) return nullptr;
  return presenter;
}

X11ShmPresenter::X11ShmPresenter(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11ShmPresenter::~X11ShmPresenter() {
  DestroyImage();
  if (state_->gc != nullptr) XFreeGC(state_->display, state_->gc);
  XCloseDisplay(state_->display);
}

void X11ShmPresenter::DestroyImage() {
  State& s = *state_;
  if (s.image == nullptr) return;
  XShmDetach(s.display, &s.segment);
  XSync(s.display, False);  // detached before the memory goes
  s.image->data = nullptr;  // the shared memory is not XDestroyImage's to free
  XDestroyImage(s.image);
  shmdt(s.segment.shmaddr);
  s.image = nullptr;
  s.segment = XShmSegmentInfo{};
  s.pending = false;
}

void X11ShmPresenter::ReadEvents() {
  State& s = *state_;
  while (XPending(s.display) > 0) {
    XEvent event;
    XNextEvent(s.display, &event);
    if (event.type == ConfigureNotify && event.xconfigure.window == s.window) {
      s.width = event.xconfigure.width;
      s.height = event.xconfigure.height;
    } else if (event.type == s.completion_event) {
      s.pending = false;
    }
  }
}

void X11ShmPresenter::WindowSize(int32_t* width, int32_t* height) {
  ReadEvents();
  *width = state_->width;
  *height = state_->height;
}

uint8_t* X11ShmPresenter::Begin(int32_t* width, int32_t* height, int32_t* pitch) {
  State& s = *state_;
  ReadEvents();
  // The server may still be copying the previous frame out of the image.
  while (s.pending) {
    XEvent event;
    XNextEvent(s.display, &event);
    if (event.type == s.completion_event) {
      s.pending = false;
    } else if (event.type == ConfigureNotify && event.xconfigure.window == s.window) {
      s.width = event.xconfigure.width;
      s.height = event.xconfigure.height;
    }
  }
  if (s.image != nullptr && (s.image->width != s.width || s.image->height != s.height))
    DestroyImage();
  if (s.image == nullptr && s.width > 0 && s.height > 0) {
    XImage* image = XShmCreateImage(s.display, s.visual, static_cast<unsigned>(s.depth), ZPixmap,
                                    nullptr, &s.segment, static_cast<unsigned>(s.width),
                                    static_cast<unsigned>(s.height));
    if (image == nullptr) return nullptr;
    if (image->bits_per_pixel != 32) {
      XDestroyImage(image);
      return nullptr;
    }
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
    s.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* memory = s.segment.shmid >= 0 ? shmat(s.segment.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (memory == reinterpret_cast<void*>(-1)) {
      if (s.segment.shmid >= 0) shmctl(s.segment.shmid, IPC_RMID, nullptr);
      XDestroyImage(image);
      s.segment = XShmSegmentInfo{};
      return nullptr;
    }
    s.segment.shmaddr = image->data = static_cast<char*>(memory);
    s.segment.readOnly = False;
    std::memset(memory, 0, bytes);  // black: the bars around the frame
    g_attach_failed = false;
    XErrorHandler previous = XSetErrorHandler(&NoteAttachError);
    const bool attached = XShmAttach(s.display, &s.segment) != 0;
    XSync(s.display, False);
    XSetErrorHandler(previous);
    // Gone with the process whatever happens: the server keeps its attachment until detached.
    shmctl(s.segment.shmid, IPC_RMID, nullptr);
    if (!attached || g_attach_failed) {
      image->data = nullptr;
      XDestroyImage(image);
      shmdt(memory);
      s.segment = XShmSegmentInfo{};
      return nullptr;
    }
    s.image = image;
  }
  if (s.image == nullptr) return nullptr;
  *width = s.image->width;
  *height = s.image->height;
  *pitch = s.image->bytes_per_line;
  return reinterpret_cast<uint8_t*>(s.image->data);
}

void X11ShmPresenter::Put() {
  State& s = *state_;
  if (s.image == nullptr) return;
  XShmPutImage(s.display, s.window, s.gc, s.image, 0, 0, 0, 0,
               static_cast<unsigned>(s.image->width), static_cast<unsigned>(s.image->height), True);
  XFlush(s.display);
  s.pending = true;
}

}  // namespace emu2
