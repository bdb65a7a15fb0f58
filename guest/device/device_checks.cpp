// The checks and the category, as guest code:
//
//   @interface UIDevice (machine) - (NSString*)machine; @end
//   BOOL isIPad(void), isIPad1stGen(void), isOSVersionAtLeast(NSString*), isOS4OrLater(void),
//        hasPasteboard(void);
//   EAGLTouchScreenView* currentGLView;  BOOL interfaceRotates;
#include "guest/device/device_checks.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <vector>

#include "runtime/guestkit/guest_ptr.h"
#include "guest/device/guest_locals.h"

namespace guest::device {

namespace {

using guestkit::CpuState;
using guestkit::GuestCall;
using guestkit::GuestFunction;
using guestkit::GuestPtr;
using guestkit::Send;
using guestkit::SendStret;
using guest::device::StackLocals;
using u32 = uint32_t;

// Foundation's values as the 32-bit guest sees them; NSNotFound is the largest signed 32-bit
// integer.
constexpr u32 kNSNumericSearch = 64;
constexpr int32_t kNSOrderedAscending = -1;
constexpr u32 kNSNotFound = 0x7FFFFFFF;
// The machine name's buffer, its terminating zero included.
constexpr u32 kMachineBufferBytes = 512;

// Names of the 4-byte data slots that AddDevice adds, zero-filled, to the image.
constexpr const char* kCurrentGLViewGlobal = "_currentGLView";
constexpr const char* kInterfaceRotatesGlobal = "_interfaceRotates";

// Set by AddDevice; every string and global lookup below calls it, so AddDevice must run before
// any check.
const guestkit::BuiltImage& (*g_image)() = nullptr;

u32 ClassRef(const char* name) { return guestkit::ClassImport(name); }
// Resolves only the texts that AddDevice added: "iPad", "iPad1,1", "UIPasteboard" and the C string
// "hw.machine".
u32 ConstantString(const char* text) { return g_image().ConstantStringAddress(text); }
u32 CString(const char* text) { return g_image().CStringAddress(text); }

struct Imports {
  guestkit::HostFunction Sysctlbyname, ClassFromString;
};

// Both imports are looked up on first use and kept; an unbound one is logged once and stays null.
const Imports& imports() {
  static const Imports table = [] {
    auto bind = [](const char* name) {
      guestkit::HostFunction fn = guestkit::FindImport(name);
      if (fn == nullptr) spdlog::error("[guest] import {} is not bound", name);
      return fn;
    };
    return Imports{bind("sysctlbyname"), bind("NSClassFromString")};
  }();
  return table;
}

// Goes through the guarded CallImport, so a null import answers 0 and the checks treat it as a
// failure or absence.
template <typename R = u32, typename... Args>
R Call(CpuState* cpu, guestkit::HostFunction fn, const Args&... args) {
  return guest::device::CallImport<R>(cpu, fn, args...);
}


// One cached answer of a runtime: computed again when the runtime (or its classes) changed, as
// the guest kit's selector cache is.
struct CachedAnswer {
  uint64_t epoch = 0;
  bool value = false;
};

// The answer is recomputed only when the runtime's epoch differs from the stored one; otherwise
// the stored value is returned without sending anything.
template <typename Compute>
bool Cached(CachedAnswer& cache, Compute&& compute) {
  const uint64_t epoch = guestkit::RuntimeEpoch();
  if (cache.epoch != epoch) {
    cache.value = compute();
    cache.epoch = epoch;
  }
  return cache.value;
}

u32 CurrentDevice(CpuState* cpu) { return Send(cpu, ClassRef("UIDevice"), "currentDevice"); }

// Two 32-bit fields, the layout that rangeOfString: returns on the guest, fetched by a
// struct-return send.
struct NSRange {
  u32 location;
  u32 length;
};

bool StringContains(CpuState* cpu, u32 string, u32 part) {
  // A nil string contains nothing.
  if (string == 0) return false;
  const NSRange range = SendStret<NSRange>(cpu, string, "rangeOfString:", part);
  // A match needs both a nonzero length and a found location.
  return range.length != 0 && range.location != kNSNotFound;
}

// - (NSString*)machine: the kernel's "hw.machine", its length asked first. A name that does not
// fit the buffer, or a failed query, answers the empty text: the buffer is never read unfilled.
u32 Machine(GuestCall& call, u32 /*self*/, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  // The first 8 bytes hold the length word and keep the buffer 8-aligned; the buffer follows at
  // offset 8.
  StackLocals locals(cpu, kMachineBufferBytes + 8);
  const GuestPtr<u32> length(locals.at(0));
  const u32 buffer = locals.at(8);
  // Both are zeroed first, so a failed length query leaves an empty text.
  GuestPtr<uint8_t>(buffer).Store(cpu, 0);
  length.Store(cpu, 0);
  const int32_t asked = Call<int32_t>(cpu, imports().Sysctlbyname, CString("hw.machine"), 0u,
                                      length.address(), 0u, 0u);
  // The first call only asks the size; a name needing 600 bytes exceeds 512, so the second call is
  // skipped and buffer[0] stays 0.
  if (asked == 0 && length.Load(cpu) <= kMachineBufferBytes) {
    if (Call<int32_t>(cpu, imports().Sysctlbyname, CString("hw.machine"), buffer,
                      length.address(), 0u, 0u) != 0)
      GuestPtr<uint8_t>(buffer).Store(cpu, 0);
  }
  // The last byte is always zeroed, so stringWithUTF8String: stops inside the buffer.
  GuestPtr<uint8_t>(buffer + kMachineBufferBytes - 1).Store(cpu, 0);
  return Send(cpu, ClassRef("NSString"), "stringWithUTF8String:", buffer);
}

GuestPtr<u32> Global(const char* name) { return GuestPtr<u32>(g_image().DataAddress(name)); }

}  // namespace

void AddDevice(guestkit::ImageBuilder& b, const guestkit::BuiltImage& (*image)()) {
  g_image = image;
  b.AddCategory("machine", guestkit::ClassRef::Import("UIDevice"))
      .InstanceMethod("machine", GuestFunction<&Machine>);
  for (const char* text : {"iPad", "iPad1,1", "UIPasteboard"}) b.AddConstantString(text);
  b.AddCString("hw.machine");
  b.AddData(kCurrentGLViewGlobal, std::vector<uint8_t>(4, 0));
  b.AddData(kInterfaceRotatesGlobal, std::vector<uint8_t>(4, 0));
}

// A device whose model is nil answers false.
bool isIPad(CpuState* cpu) {
  static CachedAnswer cache;
  return Cached(cache, [&] {
    return StringContains(cpu, Send(cpu, CurrentDevice(cpu), "model"), ConstantString("iPad"));
  });
}

bool isIPad1stGen(CpuState* cpu) {
  static CachedAnswer cache;
  return Cached(cache, [&] {
    const u32 machine = Send(cpu, CurrentDevice(cpu), "machine");
    return machine != 0 && Send<bool>(cpu, machine, "isEqualToString:", ConstantString("iPad1,1"));
  });
}

bool isOSVersionAtLeast(CpuState* cpu, std::string_view version) {
  const u32 system = Send(cpu, CurrentDevice(cpu), "systemVersion");
  // Without a version text the check passes.
  if (system == 0) return true;  // nothing to compare: not lower
  StackLocals locals(cpu, static_cast<u32>(version.size()) + 1);
  // The version is copied with its terminating zero into size+1 stack bytes, which live until the
  // return.
  guestkit::WriteCString(cpu->mem, GuestPtr<char>(locals.at(0)), version);
  const u32 wanted = Send(cpu, ClassRef("NSString"), "stringWithUTF8String:", locals.at(0));
  // With numeric search, "4.10" against "4.2" compares 10 with 2, so the answer is descending and
  // the check passes.
  return Send<int32_t>(cpu, system, "compare:options:", wanted, kNSNumericSearch) !=
         kNSOrderedAscending;
}

bool isOS4OrLater(CpuState* cpu) {
  static CachedAnswer cache;
  return Cached(cache, [&] { return isOSVersionAtLeast(cpu, "4.0"); });
}

bool hasPasteboard(CpuState* cpu) {
  // A nil class, or an unbound import, answers 0 and so false.
  return Call(cpu, imports().ClassFromString, ConstantString("UIPasteboard")) != 0;
}

void SetCurrentGLView(CpuState* cpu, uint32_t view) {
  // The slots are 4 bytes, the size of a guest pointer.
  Global(kCurrentGLViewGlobal).Store(cpu, view);
}
uint32_t CurrentGLView(CpuState* cpu) { return Global(kCurrentGLViewGlobal).Load(cpu); }
void SetInterfaceRotates(CpuState* cpu, bool rotates) {
  Global(kInterfaceRotatesGlobal).Store(cpu, rotates ? 1 : 0);
}
bool InterfaceRotates(CpuState* cpu) { return Global(kInterfaceRotatesGlobal).Load(cpu) != 0; }

ostrel::ScreenMetrics::ScreenInfo ScreenInfoFor(float width, float height, float scale) {
  ostrel::ScreenMetrics::ScreenInfo info;
  info.pointWidth = width;
  info.pointHeight = height;
  info.scale = scale;
  // Width and height are crossed on purpose: with 480 x 320 points at scale 2, scaledHeight is 960
  // and scaledWidth is 640.
  info.scaledHeight = width * scale;
  info.scaledWidth = height * scale;
  return info;
}

}  // namespace guest::device
