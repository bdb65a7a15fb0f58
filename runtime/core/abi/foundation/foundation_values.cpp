// Handler groups 3 and 4 of the emulated Foundation, each family in its set-up order.
#include "runtime/core/abi/foundation/foundation_values.h"

#include "runtime/core/abi/handler_groups.h"

namespace emu2 {

void RegisterNumberValueDateHandlers(ObjcRuntime& runtime) {
  RegisterNSNumberHandlers(runtime);
  RegisterNSDateHandlers(runtime);
}

void RegisterCollectionHandlers(ObjcRuntime& runtime) {
  RegisterNSArrayHandlers(runtime);
  RegisterNSDictionaryHandlers(runtime);
  RegisterNSSetHandlers(runtime);
}

}  // namespace emu2
