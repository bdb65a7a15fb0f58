// NSObject: the root-object messages that every guest object may receive. Guest methods always
// win over these (the send looks for a guest method anywhere in the class chain first), so
// they serve guest classes that inherit from the root class without overriding, and every
// emulated object.
//
// Objects are never freed, so memory management does nothing; introspection answers yes by
// returning the receiver (a non-zero word); copies are the receiver itself; key-value access
// stores and finds nothing.
#include <cstdint>

#include "runtime/core/abi/foundation/foundation_core.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/objc/objc_runtime.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

// init, self, retain, autorelease, copy..., description, valueForKey:...: the receiver. The
// arguments, as many as the selector takes, are not read.
template <typename... Args>
u32 ReturnSelf(u32 self, u32 /*cmd*/, Args...) {
  return self;
}

// performSelector: and its two-argument forms: the receiver; the selector is not performed.
template <typename... Objects>
u32 PerformSelector(u32 self, u32 /*cmd*/, u32 /*selector*/, Objects...) {
  return self;
}

// isKindOfClass:, isMemberOfClass:, conformsToProtocol:, respondsToSelector: answer yes to
// every argument, with the receiver's own (non-zero) address.
u32 AnswerYes(u32 self, u32 /*cmd*/, u32 /*argument*/) { return self; }

// hash and retainCount: the receiver's own address.
u32 OwnAddress(u32 self, u32 /*cmd*/) { return self; }

// class: a class answers itself; any other object its class word (for a receiver in the last
// bytes of guest memory, the bytes past the end read as zeros).
u32 ClassOf(MethodCall& call, u32 self, u32 /*cmd*/) {
  if (call.emulator.objc_runtime().FindClassRecord(self) != nullptr) return self;
  return LoadU32(call.mem(), self);
}

// superclass: the superclass of the receiver's class (of the receiver itself when it is a
// class), an imported framework class resolved to the emulated class it stands for; 0 for the
// root class and for a class the runtime has no record of, so that a walk up the chain ends.
u32 SuperclassOf(MethodCall& call, u32 self, u32 cmd) {
  const ObjcRuntime& runtime = call.emulator.objc_runtime();
  const ClassRecord* record = runtime.FindClassRecord(runtime.Alias(ClassOf(call, self, cmd)));
  if (record == nullptr || record->superclass == 0) return 0;
  return runtime.Alias(record->superclass);
}

constexpr MethodSide kBoth = MethodSide::kClassAndInstance;

constexpr HostMethodRow kNSObjectMethods[] = {
    {"NSObject", MethodSide::kClass, "alloc", HostMethod<&AllocInstance>},
    {"NSObject", MethodSide::kClass, "allocWithZone:", HostMethod<&AllocInstanceWithZone>},
    {"NSObject", MethodSide::kClass, "new", HostMethod<&AllocInstance>},  // does not send init
    {"NSObject", kBoth, "init", HostMethod<&ReturnSelf<>>},
    {"NSObject", kBoth, "self", HostMethod<&ReturnSelf<>>},
    {"NSObject", kBoth, "class", HostMethod<&ClassOf>},
    {"NSObject", kBoth, "superclass", HostMethod<&SuperclassOf>},
    {"NSObject", kBoth, "retain", HostMethod<&ReturnSelf<>>},
    {"NSObject", kBoth, "release", HostMethod<&Inert>},
    {"NSObject", kBoth, "autorelease", HostMethod<&ReturnSelf<>>},
    {"NSObject", kBoth, "hash", HostMethod<&OwnAddress>},
    {"NSObject", kBoth, "retainCount", HostMethod<&OwnAddress>},
    {"NSObject", kBoth, "isKindOfClass:", HostMethod<&AnswerYes>},
    {"NSObject", kBoth, "isMemberOfClass:", HostMethod<&AnswerYes>},
    {"NSObject", kBoth, "respondsToSelector:", HostMethod<&AnswerYes>},
    {"NSObject", kBoth, "conformsToProtocol:", HostMethod<&AnswerYes>},
    {"NSObject", kBoth, "performSelector:", HostMethod<&PerformSelector<>>},
    {"NSObject", kBoth, "performSelector:withObject:", HostMethod<&PerformSelector<u32>>},
    {"NSObject", kBoth,
     "performSelector:withObject:withObject:", HostMethod<&PerformSelector<u32, u32>>},
    {"NSObject", kBoth, "description", HostMethod<&ReturnSelf<>>},
    {"NSObject", kBoth, "debugDescription", HostMethod<&ReturnSelf<>>},
    {"NSObject", kBoth, "copy", HostMethod<&ReturnSelf<>>},
    {"NSObject", kBoth, "mutableCopy", HostMethod<&ReturnSelf<>>},
    {"NSObject", kBoth, "copyWithZone:", HostMethod<&ReturnSelf<u32>>},
    {"NSObject", kBoth, "mutableCopyWithZone:", HostMethod<&ReturnSelf<u32>>},
    {"NSObject", kBoth, "valueForKey:", HostMethod<&ReturnSelf<u32>>},
    {"NSObject", kBoth, "setValue:forKey:", HostMethod<&Inert>},
    {"NSObject", kBoth, "valueForKeyPath:", HostMethod<&ReturnSelf<u32>>},
    {"NSObject", kBoth, "setValue:forKeyPath:", HostMethod<&Inert>},
};

}  // namespace

void RegisterNSObjectHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kNSObjectMethods);
}

}  // namespace emu2
