// NSAutoreleasePool: pools can be made, nested and drained, but nothing is ever released
// (objects are never freed).
#include <cstdint>

#include "runtime/core/abi/foundation/foundation_core.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/object_model.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

u32 Init(u32 self, u32 /*cmd*/) { return self; }

// drain, release, dealloc.
u32 Drain(u32 /*self*/, u32 /*cmd*/) { return 0; }

constexpr HostMethodRow kNSAutoreleasePoolMethods[] = {
    // new does not send init
    {"NSAutoreleasePool", MethodSide::kClass, "new", HostMethod<&AllocInstance>},
    {"NSAutoreleasePool", MethodSide::kClass, "alloc", HostMethod<&AllocInstance>},
    {"NSAutoreleasePool", MethodSide::kInstance, "init", HostMethod<&Init>},
    {"NSAutoreleasePool", MethodSide::kInstance, "drain", HostMethod<&Drain>},
    {"NSAutoreleasePool", MethodSide::kInstance, "release", HostMethod<&Drain>},
    {"NSAutoreleasePool", MethodSide::kInstance, "dealloc", HostMethod<&Drain>},
};

}  // namespace

void RegisterNSAutoreleasePoolHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kNSAutoreleasePoolMethods);
}

}  // namespace emu2
