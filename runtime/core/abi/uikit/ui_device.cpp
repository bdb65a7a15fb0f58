// UIDevice: the current device and its identity strings ("iPhone OS" "8.0" on an "iPhone" or
// an "iPad"), answered by the UIKit host and remembered, so every call returns the same object.
// uniqueIdentifier and identifierForVendor are answered with the system services.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/abi/uikit/uikit_handlers.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/platform/uikit_host.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

u32 CurrentDevice(Emulator& emulator, u32 self, u32 cmd);
u32 SystemVersion(Emulator& emulator, u32 self, u32 cmd);
u32 SystemName(Emulator& emulator, u32 self, u32 cmd);
u32 Model(Emulator& emulator, u32 self, u32 cmd);
u32 Name(Emulator& emulator, u32 self, u32 cmd);
u32 UserInterfaceIdiom(Emulator& emulator, u32 self, u32 cmd);
GuestPtr<const char> MachineUTF8String(Emulator& emulator, u32 self, u32 cmd);

constexpr const char* kDevice = "UIDevice";
constexpr HostMethodRow kUIDeviceMethods[] = {
    {kDevice, MethodSide::kClass, "currentDevice", HostMethod<&CurrentDevice>},
    {kDevice, MethodSide::kInstance, "systemVersion", HostMethod<&SystemVersion>},
    {kDevice, MethodSide::kInstance, "systemName", HostMethod<&SystemName>},
    {kDevice, MethodSide::kInstance, "model", HostMethod<&Model>},
    {kDevice, MethodSide::kInstance, "name", HostMethod<&Name>},
    {kDevice, MethodSide::kInstance, "userInterfaceIdiom", HostMethod<&UserInterfaceIdiom>},
    {kDevice, MethodSide::kInstance, "UTF8String", HostMethod<&MachineUTF8String>},
    {kDevice, MethodSide::kInstance, "orientation", HostMethod<&Inert>},
    {kDevice, MethodSide::kInstance, "batteryLevel", HostMethod<&Inert>},
    {kDevice, MethodSide::kInstance, "batteryState", HostMethod<&Inert>},
    {kDevice, MethodSide::kInstance, "beginGeneratingDeviceOrientationNotifications",
     HostMethod<&Inert>},
    {kDevice, MethodSide::kInstance, "endGeneratingDeviceOrientationNotifications",
     HostMethod<&Inert>},
    {kDevice, MethodSide::kInstance, "isGeneratingDeviceOrientationNotifications",
     HostMethod<&Inert>},
    {kDevice, MethodSide::kInstance, "playInputClick", HostMethod<&Inert>},
    {kDevice, MethodSide::kInstance, "setBatteryMonitoringEnabled:", HostMethod<&Inert>},
    {kDevice, MethodSide::kInstance, "setProximityMonitoringEnabled:", HostMethod<&Inert>},
};

u32 CurrentDevice(Emulator& emulator, u32 self, u32) {
  return RememberObject(emulator, &UIKitState::device,
                        [&] { return NewObjectOfAtLeast(emulator, self, 64); });
}

// A string object around a copy of the host's text, made once per slot.
template <std::string_view (UIKitHost::*Text)()>
u32 RememberedString(Emulator& emulator, u32 UIKitState::*slot) {
  return RememberObject(emulator, slot, [&]() -> u32 {
    UIKitHost* host = emulator.uikit_host();
    return host ? NewGuestString(emulator, (host->*Text)()) : NewGuestString(emulator, "");
  });
}

u32 SystemVersion(Emulator& emulator, u32, u32) {
  return RememberedString<&UIKitHost::SystemVersion>(emulator, &UIKitState::system_version);
}

u32 SystemName(Emulator& emulator, u32, u32) {
  return RememberedString<&UIKitHost::SystemName>(emulator, &UIKitState::system_name);
}

u32 Model(Emulator& emulator, u32, u32) {
  return RememberedString<&UIKitHost::Model>(emulator, &UIKitState::model);
}

u32 Name(Emulator& emulator, u32, u32) {
  return RememberedString<&UIKitHost::DeviceName>(emulator, &UIKitState::device_name);
}

u32 UserInterfaceIdiom(Emulator& emulator, u32, u32) {
  UIKitHost* host = emulator.uikit_host();
  return host ? host->UserInterfaceIdiom() : 0;
}

// The guest asks the device for its machine name as a C string; it is "iPhone5,1" on either
// idiom, as the guest has always been told.
GuestPtr<const char> MachineUTF8String(Emulator& emulator, u32, u32) {
  return GuestPtr<const char>(RememberObject(emulator, &UIKitState::machine, [&]() -> u32 {
    static constexpr char kMachine[] = "iPhone5,1";
    const u32 buffer = emulator.heap().Allocate(sizeof kMachine);
    if (buffer != 0) std::memcpy(emulator.mem() + buffer, kMachine, sizeof kMachine);
    return buffer;
  }));
}

}  // namespace

void RegisterUIDeviceHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kUIDeviceMethods);
}

}  // namespace emu2
