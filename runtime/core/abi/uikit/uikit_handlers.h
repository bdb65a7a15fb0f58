// The per-family registration of the application, screen and device handlers (group 6, whose
// entry point is in abi/handler_groups.h with the other groups). Each family's file opens with
// its table of rows and registers it here.
#pragma once

#include "runtime/core/abi/handler_groups.h"

namespace emu2 {

class ObjcRuntime;

// Group 6 registers these three in this order.
void RegisterUIDeviceHandlers(ObjcRuntime& runtime);
void RegisterUIScreenHandlers(ObjcRuntime& runtime);
void RegisterUIApplicationHandlers(ObjcRuntime& runtime);

}  // namespace emu2
