// Handler group 1, in the set-up's order of classes: NSAutoreleasePool, NSObject, NSThread,
// NSLock, NSRecursiveLock, NSCondition.
#include "runtime/core/abi/foundation/foundation_core.h"
#include "runtime/core/abi/handler_groups.h"

namespace emu2 {

void RegisterFoundationCoreHandlers(ObjcRuntime& runtime) {
  RegisterNSAutoreleasePoolHandlers(runtime);
  RegisterNSObjectHandlers(runtime);
  RegisterNSThreadHandlers(runtime);
  RegisterNSLockHandlers(runtime);
}

}  // namespace emu2
