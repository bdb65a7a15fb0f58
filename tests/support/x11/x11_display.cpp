/*
 * Wraps one Xlib connection for tests: it inspects top-level windows, the focus, window sizes and
 * pixels, and acts on windows as a window manager or a user would (focus, map, unmap, paint,
 * keys). Each method turns the stored opaque pointer back into a Display* through D, and most end
 * with XSync so the request has reached the server before the test looks again. Queries on windows
 * that may have vanished run with IgnoreErrors installed. The previous handler comes back only
 * after an XSync, so X errors from those queries are swallowed rather than reaching the default
 * handler.
 */
#include "tests/support/x11/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>

namespace test_support {

namespace {

Display* D(void* display) { return static_cast<Display*>(display); }

// A window's property of one 32-bit item of `type`, or nothing.
bool OneItem(Display* display, Window window, Atom property, Atom type, unsigned long* out) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Asks for one 32-bit item without deleting it. Success needs the reply's type, format 32 and
  // count 1 all to match, so a property of another type or length yields false.
  const bool read = XGetWindowProperty(display, window, property, 0, 1, False, type, &actual,
                                       &format, &count, &after, &data) == Success &&
                    actual == type && format == 32 && count == 1 && data != nullptr;
  // Xlib hands format-32 items back as C longs, so the item is read as unsigned long whatever the
  // platform's long size.
  if (read) *out = *reinterpret_cast<unsigned long*>(data);
  // Data is freed whenever Xlib returned it, also when the checks above reject the reply.
  if (data != nullptr) XFree(data);
  return read;
}

// Swallows X errors for windows that may disappear between being listed and being queried.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// On failure m_display stays null and ok() reports false.
X11Display::X11Display() { m_display = XOpenDisplay(nullptr); }

X11Display::~X11Display() {
  if (m_display != nullptr) XCloseDisplay(D(m_display));
}

bool X11Display::hasWindowManager() {
  Display* display = D(m_display);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  unsigned long manager = 0;
  // The root always exists, so this read runs before errors are ignored; no single-window property
  // there means no EWMH manager.
  if (!OneItem(display, DefaultRootWindow(display), check, XA_WINDOW, &manager)) return false;
  // The window the root names may be stale, so reading its property can raise BadWindow; errors
  // are ignored for that read only.
  XErrorHandler previous = XSetErrorHandler(&IgnoreErrors);
  unsigned long itself = 0;
  const bool named = OneItem(display, manager, check, XA_WINDOW, &itself);
  // Syncing before restoring the handler makes any error from the read reach IgnoreErrors, not the
  // previous handler.
  XSync(display, False);
  XSetErrorHandler(previous);
  // The manager window must name itself, e.g. root → 0x400001 and 0x400001 → 0x400001; a different
  // or unreadable answer means no manager.
  return named && itself == manager;
}

X11Display::WindowId X11Display::topLevelWhere(const std::function<bool(WindowId)>& matches) {
  Display* display = D(m_display);
  Window rootWindow = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  WindowId found = 0;
  // Windows may go while they are looked at.
  XErrorHandler previous = XSetErrorHandler(&IgnoreErrors);
  // XQueryTree lists the root's children bottom to top in stacking order, so the lowest-stacked
  // viewable match is the one returned.
  if (XQueryTree(display, DefaultRootWindow(display), &rootWindow, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      XWindowAttributes attributes;
      // Windows that cannot be read (already destroyed) or are not viewable are skipped before the
      // callback sees them.
      if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
          attributes.map_state != IsViewable) {
        continue;
      }
      // The callback runs while errors are still ignored, so its own reads on vanished windows
      // fail quietly too.
      if (matches(children[i])) found = children[i];
    }
  }
  // children is freed only when the query allocated it.
  if (children != nullptr) XFree(children);
  XSync(display, False);
  XSetErrorHandler(previous);
  return found;
}

X11Display::WindowId X11Display::windowOfProcess(pid_t pid) {
  Display* display = D(m_display);
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  // Matches a window whose _NET_WM_PID is a single CARDINAL equal to pid; windows without the
  // property never match.
  return topLevelWhere([&](WindowId window) {
    unsigned long owner = 0;
    return OneItem(display, window, pidAtom, XA_CARDINAL, &owner) &&
           owner == static_cast<unsigned long>(pid);
  });
}

X11Display::WindowId X11Display::windowTitled(const std::string& title) {
  Display* display = D(m_display);
  return topLevelWhere([&](WindowId window) {
    XTextProperty name{};
    // A missing WM_NAME is no match; otherwise name.value is Xlib-allocated and freed below.
    if (XGetWMName(display, window, &name) == 0 || name.value == nullptr) return false;
    // The length is checked first so memcmp never reads past name.value; the comparison is byte
    // for byte.
    const bool same = name.nitems == title.size() &&
                      std::memcmp(name.value, title.data(), title.size()) == 0;
    XFree(name.value);
    return same;
  });
}

X11Display::WindowId X11Display::focus() {
  Window window = 0;
  int revert = 0;
  XGetInputFocus(D(m_display), &window, &revert);
  return window;
}

X11Display::WindowId X11Display::root() { return DefaultRootWindow(D(m_display)); }

void X11Display::setFocus(WindowId window) {
  XSetInputFocus(D(m_display), window, RevertToParent, CurrentTime);
  // Syncing makes the server apply the focus change before the test reads it back.
  XSync(D(m_display), False);
}

void X11Display::unmap(WindowId window) {
  XUnmapWindow(D(m_display), window);
  XSync(D(m_display), False);
}

void X11Display::map(WindowId window) {
  XMapWindow(D(m_display), window);
  XSync(D(m_display), False);
}

void X11Display::paintBlack(WindowId window) {
  Display* display = D(m_display);
  XWindowAttributes attributes;
  // The current width and height are needed; a window that cannot be read is left untouched.
  if (XGetWindowAttributes(display, window, &attributes) == 0) return;
  // A GC with default values (value mask 0), with only its foreground set to the screen's black
  // pixel.
  GC gc = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, gc, BlackPixel(display, DefaultScreen(display)));
  XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned int>(attributes.width),
                 static_cast<unsigned int>(attributes.height));
  XFreeGC(display, gc);
  XSync(display, False);
}

void X11Display::pressReturn(WindowId window) {
  Display* display = D(m_display);
  // Value-initialised, so x, y, state (no modifiers), subwindow and time are all zero.
  XKeyEvent key{};
  key.display = display;
  key.window = window;
  key.root = DefaultRootWindow(display);
  // The keycode comes from the server's current keyboard mapping for the Return keysym.
  key.keycode = XKeysymToKeycode(display, XK_Return);
  key.same_screen = True;
  key.type = KeyPress;
  // Sent straight to the window with propagate True, so an ancestor selecting the mask gets it if
  // the window does not; the press always goes out before the release.
  XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
  key.type = KeyRelease;
  XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
  XSync(display, False);
}

bool X11Display::size(WindowId window, int32_t* width, int32_t* height) {
  Display* display = D(m_display);
  XWindowAttributes attributes;
  // The window id may be stale, so errors are ignored, and a failed read leaves 0 × 0 in the
  // outputs.
  XErrorHandler previous = XSetErrorHandler(&IgnoreErrors);
  const bool read = XGetWindowAttributes(display, window, &attributes) != 0;
  XSync(display, False);
  XSetErrorHandler(previous);
  *width = read ? attributes.width : 0;
  *height = read ? attributes.height : 0;
  return read;
}

std::vector<uint32_t> X11Display::pixels(WindowId window, int32_t* width, int32_t* height) {
  Display* display = D(m_display);
  XWindowAttributes attributes;
  XErrorHandler previous = XSetErrorHandler(&IgnoreErrors);
  XImage* image = nullptr;
  // Only a viewable window is captured, since XGetImage on an unviewable one raises BadMatch;
  // other failures leave image null under the ignoring handler.
  if (XGetWindowAttributes(display, window, &attributes) != 0 &&
      attributes.map_state == IsViewable) {
    image = XGetImage(display, window, 0, 0, static_cast<unsigned int>(attributes.width),
                      static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  *width = *height = 0;
  // The outputs are already 0, so a failed capture reports 0 × 0 and an empty vector.
  if (image == nullptr) return {};
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(image->width) * static_cast<size_t>(image->height));
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      // Row-major from the top-left. The mask keeps the low 24 bits, which on a 24-bit TrueColor
      // visual are red, green and blue.
      out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
    }
  }
  *width = image->width;
  *height = image->height;
  XDestroyImage(image);
  return out;
}

int32_t X11Display::litPixels(WindowId window) {
  int32_t width = 0, height = 0;
  const std::vector<uint32_t> all = pixels(window, &width, &height);
  // An empty vector means the window could not be read, reported as -1.
  if (all.empty()) return -1;
  int32_t lit = 0;
  // Samples every 8th column of every 8th row from (0, 0); a 20 × 10 window checks x = 0, 8, 16 at
  // y = 0 and 8, six pixels in all.
  for (int32_t y = 0; y < height; y += 8) {
    for (int32_t x = 0; x < width; x += 8) {
      if (all[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] != 0)
        ++lit;
    }
  }
  return lit;
}

}  // namespace test_support
