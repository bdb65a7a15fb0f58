// NSRunLoop: the guest may ask for a run loop (to add its display link to) and may ask it to
// run, but the run loop never runs: the frame loop stands in for it. Every request makes a new
// object, and running returns at once.
#include <cstdint>

#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

u32 NewRunLoop(Emulator& emulator, u32 self, u32 cmd);

constexpr const char* kRunLoop = "NSRunLoop";
constexpr HostMethodRow kNSRunLoopMethods[] = {
    {kRunLoop, MethodSide::kClass, "currentRunLoop", HostMethod<&NewRunLoop>},
    {kRunLoop, MethodSide::kClass, "mainRunLoop", HostMethod<&NewRunLoop>},
    {kRunLoop, MethodSide::kInstance, "run", HostMethod<&Inert>},
    {kRunLoop, MethodSide::kInstance, "runUntilDate:", HostMethod<&Inert>},
    {kRunLoop, MethodSide::kInstance, "runMode:beforeDate:", HostMethod<&Inert>},
};

constexpr u32 kRunLoopObjectSize = 16;

u32 NewRunLoop(Emulator& emulator, u32 self, u32) {
  return NewObjectOfAtLeast(emulator, self, kRunLoopObjectSize);
}

}  // namespace

void RegisterRunLoopHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kNSRunLoopMethods);
}

}  // namespace emu2
