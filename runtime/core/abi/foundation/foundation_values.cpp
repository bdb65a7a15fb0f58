// Handler groups 2 to 4, 12 and 14 of the emulated Foundation and the system services, each in
// its set-up order.
#include "runtime/core/abi/foundation/foundation_values.h"

#include "runtime/core/abi/handler_groups.h"

namespace emu2 {

void RegisterStringHandlers(ObjcRuntime& runtime) { RegisterNSStringHandlers(runtime); }

void RegisterNumberValueDateHandlers(ObjcRuntime& runtime) {
  RegisterNSNumberHandlers(runtime);
  RegisterNSDateHandlers(runtime);
}

// NSFileManager, between NSDictionary and NSMutableDictionary, comes with the file family.
void RegisterCollectionHandlers(ObjcRuntime& runtime) {
  RegisterNSArrayHandlers(runtime);
  RegisterNSDictionaryHandlers(runtime);
  RegisterNSMutableDictionaryHandlers(runtime);
  RegisterNSSetHandlers(runtime);
}

void RegisterSystemServicesGroupHandlers(ObjcRuntime& runtime) {
  RegisterSystemServiceHandlers(runtime);
}

void RegisterDeviceIdentityGroupHandlers(ObjcRuntime& runtime) {
  RegisterDeviceIdentityHandlers(runtime);
}

}  // namespace emu2
