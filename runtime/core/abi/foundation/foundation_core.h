// The root object, autorelease pool, thread and lock families of the emulated Foundation
// (handler group 1). Each family's file opens with its table of rows and registers it here.
#pragma once

namespace emu2 {

class ObjcRuntime;

void RegisterNSAutoreleasePoolHandlers(ObjcRuntime& runtime);
void RegisterNSObjectHandlers(ObjcRuntime& runtime);
void RegisterNSThreadHandlers(ObjcRuntime& runtime);
// NSLock, NSRecursiveLock and NSCondition, in that order.
void RegisterNSLockHandlers(ObjcRuntime& runtime);

}  // namespace emu2
