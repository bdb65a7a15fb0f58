// NSDate. A date made here is a plain object of class "NSDate" (max(recorded instance size, 64)
// bytes) that keeps its moment: word +4 holds a marker and words +8 and +12 the seconds since
// 1970-01-01 as a double. A date object without the marker (one the guest allocated itself,
// or the date formatter's shared answer) stands for the moment it is asked about.
//
// Times come from the host's calendar clock in whole seconds.
#include <cstdint>
#include <cstring>
#include <ctime>

#include "runtime/core/abi/foundation/foundation_values.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

constexpr u32 kDateMarker = 0x45544144;                  // "DATE"
constexpr double kReferenceDateSince1970 = 978307200.0;  // 2001-01-01 in seconds since 1970
constexpr double kDistantSeconds = 63113904000.0;        // about 2,000 years either way

double Now() { return static_cast<double>(std::time(nullptr)); }

u32 NewDate(Emulator& e, double since1970) {
  const u32 object = AllocInstanceOf(e, e.objc_runtime().GetOrCreateClass("NSDate"));
  if (object == 0) return 0;
  StoreU32(e.mem(), object + 4, kDateMarker);
  StoreGuest(e.mem(), object + 8, since1970);
  return object;
}

// The moment of a date object: its stored time, or now for one without.
double MomentOf(Emulator& e, u32 date) {
  if (date == 0 || !GuestRangeFits(date, 16) || LoadU32(e.mem(), date + 4) != kDateMarker)
    return Now();
  return LoadGuest<double>(e.mem(), date + 8);
}

u32 Date(Emulator& e, u32, u32) { return NewDate(e, Now()); }
u32 DistantPast(Emulator& e, u32, u32) { return NewDate(e, -kDistantSeconds); }
u32 DistantFuture(Emulator& e, u32, u32) { return NewDate(e, kDistantSeconds); }
u32 DateWithIntervalSinceNow(Emulator& e, u32, u32, double seconds) {
  return NewDate(e, Now() + seconds);
}
u32 DateWithIntervalSince1970(Emulator& e, u32, u32, double seconds) { return NewDate(e, seconds); }

double TimeIntervalSince1970(Emulator& e, u32 self, u32) { return MomentOf(e, self); }
double TimeIntervalSinceReferenceDate(Emulator& e, u32 self, u32) {
  return MomentOf(e, self) - kReferenceDateSince1970;
}
double TimeIntervalSinceNow(Emulator& e, u32 self, u32) { return MomentOf(e, self) - Now(); }

// -1 when the receiver is earlier, 1 when later, 0 when the same moment.
int32_t Compare(Emulator& e, u32 self, u32, u32 other) {
  const double a = MomentOf(e, self);
  const double b = MomentOf(e, other);
  return a < b ? -1 : (a > b ? 1 : 0);
}

constexpr const char* kDateClass = "NSDate";

constexpr HostMethodRow kNSDateMethods[] = {
    {kDateClass, kClass, "date", HostMethod<&Date>},
    {kDateClass, kClass, "distantPast", HostMethod<&DistantPast>},
    {kDateClass, kClass, "distantFuture", HostMethod<&DistantFuture>},
    {kDateClass, kClass, "dateWithTimeIntervalSinceNow:", HostMethod<&DateWithIntervalSinceNow>},
    {kDateClass, kClass, "dateWithTimeIntervalSince1970:", HostMethod<&DateWithIntervalSince1970>},
    {kDateClass, kInst, "timeIntervalSince1970", HostMethod<&TimeIntervalSince1970>},
    {kDateClass, kInst, "timeIntervalSinceReferenceDate",
     HostMethod<&TimeIntervalSinceReferenceDate>},
    {kDateClass, kInst, "timeIntervalSinceNow", HostMethod<&TimeIntervalSinceNow>},
    {kDateClass, kInst, "compare:", HostMethod<&Compare>},
};

}  // namespace

void RegisterNSDateHandlers(ObjcRuntime& runtime) { RegisterHostMethods(runtime, kNSDateMethods); }

}  // namespace emu2
