// The device's identity as the platform reports it: its network interfaces with their MAC
// and numeric addresses, the host name and the two device identifiers. The engine's Device
// functions (common/ostrel/device.h) order, filter and format these answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

struct PlatformNetworkAddress {
  int32_t version = 4;  // 4 or 6
  std::string address;  // numeric text, such as "127.0.0.1" or "::1"
};

struct PlatformNetworkInterface {
  std::string name;  // such as "en0"
  // Six upper-case hexadecimal byte pairs joined by colons; "" when it could not be read.
  std::string mac;
  std::vector<PlatformNetworkAddress> addresses;
};

struct DeviceIdentity {
  std::string hostName;
  // The system's unique device identifier; "" where the system offers none.
  std::string uniqueIdentifier;
  // The identifier shared by the applications of one device.
  std::string sharedDeviceId;
  std::vector<PlatformNetworkInterface> networkInterfaces;
};

}  // namespace ostrel
