/*
 * Registers tables of host method handlers with the Objective-C runtime, and reaches a
 * MethodCall's runtime through its emulator.
 */
#include "runtime/core/abi/objc/host_method.h"

#include "runtime/core/runtime/emulator.h"

namespace emu2 {

ObjcRuntime& MethodCall::runtime() const { return emulator.objc_runtime(); }

void RegisterHostMethods(ObjcRuntime& runtime, std::span<const HostMethodRow> rows) {
  for (const HostMethodRow& row : rows) {
    // kClassAndInstance passes both tests, so it registers the class side (true) before the
    // instance side (false).
    if (row.side != MethodSide::kInstance)
      runtime.RegisterHostMethod(row.class_name, true, row.selector, row.handler);
    if (row.side != MethodSide::kClass)
      runtime.RegisterHostMethod(row.class_name, false, row.selector, row.handler);
  }
}

}  // namespace emu2
