/*
 * Builds the host side of the GL passthrough. Host entry points are looked up by slot from the
 * shared entry list, and a blit entry is chosen once from the context's version and extension
 * strings. One GlPassthrough is kept per emulator: either installed explicitly or made on first
 * use. GenGlNames and DeleteGlNames translate arrays of guest names through GlNameMap. They check
 * the guest range before touching memory and clear the binding shadows of deleted objects. The
 * gles helpers check guest ranges and strings and size the guest bytes an image transfer covers.
 */
#include "runtime/core/abi/gles/gl_passthrough.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/abi/gles/gl_call.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/log.h"

namespace emu2 {

namespace {

struct EntryNames {
  const char* first;
  const char* second;
};

// Indexed by GlEntry: it expands the same list in the same order, so each slot's names sit at that
// slot's value, and the static_assert fails the build if the counts differ.
constexpr EntryNames kEntryNames[] = {
#define EMU2_GL_ENTRY_NAMES(slot, first, second) {first, second},
    EMU2_GL_HOST_ENTRIES(EMU2_GL_ENTRY_NAMES)
#undef EMU2_GL_ENTRY_NAMES
};
static_assert(std::size(kEntryNames) == kGlEntryCount);

// These hold operation names for the log lines, indexed by the GlObjectKind cast to size_t, so
// their order must follow that enum's.
constexpr const char* kGenOps[kGlObjectKinds] = {"glGenTextures",     "glGenBuffers",
                                                 "glGenFramebuffers", "glGenRenderbuffers",
                                                 "glCreateShader",    "glCreateProgram"};
constexpr const char* kDeleteOps[kGlObjectKinds] = {"glDeleteTextures",     "glDeleteBuffers",
                                                    "glDeleteFramebuffers", "glDeleteRenderbuffers",
                                                    "glDeleteShader",       "glDeleteProgram"};

// Names handled by one glGen*/glDelete* call at most: the host buffer for them is made here,
// and no guest has a use for more.
constexpr int32_t kMaxNamesPerCall = 1 << 20;
// Names that fit the on-stack host buffer.
constexpr int32_t kStackNames = 32;

// Guest-supplied products that can exceed 64 bits saturate here; anything this large fails
// every range check.
constexpr uint64_t kTooBig = 1ull << 40;

// Zero returns early, so b is never a zero divisor. Otherwise the product is checked before it is
// formed: with a = 2^30 and b = 2^20, kTooBig / b is 2^20, less than a, so 2^40 comes back instead
// of 2^50.
uint64_t SatMul(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  if (a > kTooBig / b) return kTooBig;
  return a * b;
}

uint32_t FormatComponents(uint32_t format) {
  using namespace glenum;
  switch (format) {
    case kAlpha:
    case kLuminance:
    case kRedExt:
    case kDepthComponent:
    case kDepthStencilOes:
      return 1;
    case kLuminanceAlpha:
    case kRgExt:
      return 2;
    case kRgb:
      return 3;
    case kRgba:
    case kBgraExt:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

// Hands out the next free guest name and records its host name. The host name may be 0, as when
// GenGlNames ran without a host generator.
uint32_t GlNameMap::Add(uint32_t host) {
  // Names are never reused. Should the count ever wrap, 0 and names still alive are skipped.
  while (next_ == 0 || map_.count(next_) != 0) ++next_;
  const uint32_t guest = next_++;
  map_[guest] = host;
  return guest;
}

// An unknown guest name answers 0, the same as a name mapped to host 0; DeleteGlNames leaves both
// out of the host call.
uint32_t GlNameMap::Remove(uint32_t guest) {
  auto it = map_.find(guest);
  if (it == map_.end()) return 0;
  const uint32_t host = it->second;
  map_.erase(it);
  return host;
}

// Tries the slot's first name, then its second if there is one; the answer is nullptr with no
// backend or when neither name is found.
GLBackend::HostProc GlPassthrough::Resolve(GlEntry slot) const {
  if (backend_ == nullptr) return nullptr;
  const EntryNames& names = kEntryNames[static_cast<size_t>(slot)];
  if (GLBackend::HostProc proc = backend_->GetProcAddress(names.first)) return proc;
  return names.second != nullptr ? backend_->GetProcAddress(names.second) : nullptr;
}

// glBlitFramebuffer is core from GL ES 3.0; an ES 2 context may offer it as an extension. The
// version and extension strings decide, since the GL library exports the core name whatever
// the context's version.
GLBackend::HostProc GlPassthrough::BlitFramebuffer() {
  // resolved is set before any lookup, so every outcome is kept, nullptr included; if there is no
  // backend or glGetString on the first call, later calls get nullptr without asking again.
  if (blit_.resolved) return blit_.proc;
  blit_.resolved = true;
  using GetStringFn = const unsigned char* (*)(uint32_t);
  auto get_string = reinterpret_cast<GetStringFn>(Entry(GlEntry::kGetString));
  if (backend_ == nullptr || get_string == nullptr) return nullptr;
  MakeCurrent();
  auto text = [&](uint32_t name) {
    const unsigned char* s = get_string(name);
    return std::string(s != nullptr ? reinterpret_cast<const char*>(s) : "");
  };
  const std::string version = text(glenum::kVersion);
  // The padding makes find match whole tokens only, so a longer extension name that merely begins
  // with " GL_NV_framebuffer_blit" cannot match.
  const std::string extensions = " " + text(glenum::kExtensions) + " ";
  // "OpenGL ES 3.2 Mesa ...": the major version follows the prefix.
  constexpr std::string_view kPrefix = "OpenGL ES ";
  // "OpenGL ES 3.2 Mesa" has '3' right after the prefix and counts as ES 3. "OpenGL ES 2.0" does
  // not, and a string without the prefix falls through to the extension checks.
  const bool es3 = version.starts_with(kPrefix) && version.size() > kPrefix.size() &&
                   version[kPrefix.size()] >= '3' && version[kPrefix.size()] <= '9';
  if (es3) {
    blit_.proc = backend_->GetProcAddress("glBlitFramebuffer");
  } else if (extensions.find(" GL_NV_framebuffer_blit ") != std::string::npos) {
    blit_.proc = backend_->GetProcAddress("glBlitFramebufferNV");
  } else if (extensions.find(" GL_ANGLE_framebuffer_blit ") != std::string::npos) {
    blit_.proc = backend_->GetProcAddress("glBlitFramebufferANGLE");
  }
  return blit_.proc;
}

// The bit for an attribute is set only while that attribute is both enabled and sourced from
// client memory; an index past the shadowed attributes changes nothing.
void GlPassthrough::UpdateClientArrayMask(uint32_t index) {
  if (index >= kGlShadowedAttribs) return;
  const GlAttribArray& a = attribs_[index];
  const uint32_t bit = 1u << index;
  client_array_mask_ =
      (a.enabled && a.client) ? (client_array_mask_ | bit) : (client_array_mask_ & ~bit);
}

// An installed passthrough wins, and the acquire load pairs with the release store in
// InstallGlPassthrough. Without one, the emulator's slot makes one over its GL backend on first
// use and keeps the matching deleter.
GlPassthrough& GlPassthroughOf(Emulator& emulator) {
  if (GlPassthrough* installed =
          emulator.installed_gl_passthrough().load(std::memory_order_acquire))
    return *installed;
  return emulator.gl_passthrough_slot().GetOrMake(
      [&] { return new GlPassthrough(emulator.gl_backend()); },
      [](GlPassthrough* gl) { delete gl; });
}

// Storing nullptr sends GlPassthroughOf back to the slot's own passthrough.
void InstallGlPassthrough(Emulator& emulator, GlPassthrough* state) {
  emulator.installed_gl_passthrough().store(state, std::memory_order_release);
}

GlPassthrough& CurrentGlPassthrough() { return GlPassthroughOf(ImportEmulator()); }

void InstallGlPassthrough(GlPassthrough* state) { InstallGlPassthrough(ImportEmulator(), state); }

// Reads the binding from the shadow, so it follows the last glBindRenderbuffer or a deletion that
// cleared it.
uint32_t CurrentHostRenderbuffer(Emulator& emulator) {
  GlPassthrough& gl = GlPassthroughOf(emulator);
  return gl.names(GlObjectKind::kRenderbuffer).ToHost(gl.shadows().renderbuffer);
}

uint32_t CurrentHostRenderbuffer() { return CurrentHostRenderbuffer(ImportEmulator()); }

// The checks run in order. n == 0 or a null array does nothing. A negative n reaches the host with
// a null array so that glGetError reports the host's error. More than kMaxNamesPerCall is refused,
// and the 4n-byte guest array must lie inside guest memory. Only then are host names made and each
// guest slot written.
void GenGlNames(GlPassthrough& gl, GlObjectKind kind, GlGenNamesFn host_gen, int32_t n,
                uint32_t guest_array, uint8_t* mem) {
  const char* op = kGenOps[static_cast<size_t>(kind)];
  if (n == 0 || guest_array == 0) return;
  if (n < 0) {
    // The host answers GL_INVALID_VALUE for the guest's glGetError and touches no array.
    if (host_gen != nullptr) {
      gl.MakeCurrent();
      host_gen(n, nullptr);
    }
    return;
  }
  if (n > kMaxNamesPerCall) {
    spdlog::error("[emu2/gl] {}: {} names asked for at once; call skipped", op, n);
    return;
  }
  // n is at most 2^20 here, so the length is at most 4 MiB and cannot overflow.
  if (!gles::GuestRangeOk(op, guest_array, 4ull * static_cast<uint32_t>(n))) return;

  // Zeroed so that, without a host generator, every guest name maps to host 0.
  uint32_t on_stack[kStackNames] = {};
  std::vector<uint32_t> on_heap;
  uint32_t* host = on_stack;
  if (n > kStackNames) {
    on_heap.assign(static_cast<size_t>(n), 0);
    host = on_heap.data();
  }
  if (host_gen != nullptr) {
    gl.MakeCurrent();
    host_gen(n, host);
  }
  GlNameMap& names = gl.names(kind);
  for (int32_t k = 0; k < n; ++k) {
    StoreU32(mem, guest_array + 4u * static_cast<uint32_t>(k), names.Add(host[k]));
  }
}

// Each nonzero guest name leaves the map and its host name is queued. The shadows are cleared for
// that guest name even when the map did not know it.
void DeleteGlNames(GlPassthrough& gl, GlObjectKind kind, GlDeleteNamesFn host_delete, int32_t n,
                   uint32_t guest_array, uint8_t* mem) {
  const char* op = kDeleteOps[static_cast<size_t>(kind)];
  if (n == 0 || guest_array == 0) return;
  if (n < 0) {
    if (host_delete != nullptr) {
      gl.MakeCurrent();
      host_delete(n, nullptr);
    }
    return;
  }
  if (n > kMaxNamesPerCall) {
    spdlog::error("[emu2/gl] {}: {} names given at once; call skipped", op, n);
    return;
  }
  if (!gles::GuestRangeOk(op, guest_array, 4ull * static_cast<uint32_t>(n))) return;

  uint32_t on_stack[kStackNames];
  std::vector<uint32_t> on_heap;
  uint32_t* host = on_stack;
  if (n > kStackNames) {
    on_heap.resize(static_cast<size_t>(n));
    host = on_heap.data();
  }
  int32_t collected = 0;
  GlNameMap& names = gl.names(kind);
  GlBindingShadows& shadows = gl.shadows();
  for (int32_t k = 0; k < n; ++k) {
    const uint32_t guest = LoadU32(mem, guest_array + 4u * static_cast<uint32_t>(k));
    if (guest == 0) continue;
    if (const uint32_t h = names.Remove(guest); h != 0) host[collected++] = h;
    // Deleting a bound object unbinds it on the host; the guest's view follows, so that a
    // later vertex or index pointer is not taken for an offset into a buffer that is gone.
    switch (kind) {
      case GlObjectKind::kBuffer:
        gl.ForgetElementData(guest);
        if (shadows.array_buffer == guest) shadows.array_buffer = 0;
        if (shadows.element_array_buffer == guest) shadows.element_array_buffer = 0;
        break;
      case GlObjectKind::kFramebuffer:
        if (shadows.framebuffer == guest) shadows.framebuffer = 0;
        if (shadows.read_framebuffer == guest) shadows.read_framebuffer = 0;
        gl.ForgetFramebuffer(guest);
        // A new screen framebuffer (a surface made again) takes the place of a deleted one.
        if (gl.screen_framebuffer() == guest) gl.set_screen_framebuffer(0);
        break;
      case GlObjectKind::kRenderbuffer:
        if (shadows.renderbuffer == guest) shadows.renderbuffer = 0;
        gl.ForgetRenderbuffer(guest);
        break;
      default:
        break;
    }
  }
  // Only names the map knew reach the host. Guest names {0, 7, 9} with only 7 mapped give one host
  // delete of 7's host name; if none is known, there is no host call at all.
  if (collected != 0 && host_delete != nullptr) {
    gl.MakeCurrent();
    host_delete(collected, host);
  }
}

namespace gles {

bool GuestRangeOk(const char* op, uint32_t address, uint64_t length) {
  if (GuestRangeFits(address, length)) [[likely]]
    return true;
  spdlog::error(
      "[emu2/gl] {}: guest range 0x{:x} + {} bytes runs past the end of guest memory; call "
      "skipped",
      op, address, length);
  return false;
}

// *length is set even on failure. The string passes only when its length is below the room left
// from address, so its terminator lies inside guest memory.
bool GuestStringOk(const char* op, const uint8_t* mem, uint32_t address, uint64_t* length) {
  *length = GuestStrlen(mem, address);
  if (*length < GuestRoomFrom(address)) [[likely]]
    return true;
  spdlog::error("[emu2/gl] {}: guest string at 0x{:x} has no end inside guest memory; call skipped",
                op, address);
  return false;
}

// With guest type GL_RGB and GL_UNSIGNED_BYTE the answer is 3, and GL_RGBA with GL_FLOAT gives 16.
// Any unknown format or type also gives 16, the largest product in the table.
uint32_t PixelBytes(uint32_t format, uint32_t type) {
  using namespace glenum;
  switch (type) {
    case kUnsignedShort565:
    case kUnsignedShort4444:
    case kUnsignedShort5551:
      return 2;
    case kUnsignedInt248Oes:
      return 4;
    default:
      break;
  }
  const uint32_t components = FormatComponents(format);
  uint32_t component_bytes = 0;
  switch (type) {
    case kByte:
    case kUnsignedByte:
      component_bytes = 1;
      break;
    case kShort:
    case kUnsignedShort:
    case kHalfFloatOes:
      component_bytes = 2;
      break;
    case kInt:
    case kUnsignedInt:
    case kFloat:
      component_bytes = 4;
      break;
    default:
      break;
  }
  if (components == 0 || component_bytes == 0) return 16;
  return components * component_bytes;
}

// Every row except the last is padded to the alignment. Rows 3 RGB unsigned-byte pixels wide take
// 9 bytes, padded to 12 at alignment 4, so height 2 gives 12 + 9 = 21, and skip_rows 1 adds 12.
uint64_t ImageBytes(const GlPixelStore& store, int32_t width, int32_t height, uint32_t format,
                    uint32_t type) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t pixel = PixelBytes(format, type);
  const uint64_t row_pixels =
      store.row_length > 0 ? static_cast<uint64_t>(store.row_length) : uint64_t(width);
  const uint64_t alignment = static_cast<uint64_t>(std::max(store.alignment, 1));
  const uint64_t row = (row_pixels * pixel + alignment - 1) / alignment * alignment;
  const uint64_t skip = SatMul(static_cast<uint64_t>(std::max(store.skip_rows, 0)), row) +
                        SatMul(static_cast<uint64_t>(std::max(store.skip_pixels, 0)), pixel);
  const uint64_t body = SatMul(row, static_cast<uint64_t>(height - 1)) + uint64_t(width) * pixel;
  return std::min(skip + body, kTooBig);
}

}  // namespace gles

}  // namespace emu2
