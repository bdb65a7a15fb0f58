// Device: the device's identity as the game reports it (network interfaces with their MAC and
// numeric addresses, the same list as JSON text, the machine name, the system version, the host
// name and the two device identifiers) and opening URLs, answered from the installed platform.
// The key-value store is the platform's KeyValueStore (platform().keyValueStore()).
#pragma once

#include <cstdint>
#include <vector>

#include "common/ostrel/string.h"

namespace ostrel {

struct NetworkAddress {
  int32_t version = 4;  // 4 or 6
  String address;       // numeric text
};

struct NetworkInterface {
  String name;
  String mac;  // "00:1A:2B:3C:4D:5E", or empty when it could not be read
  std::vector<NetworkAddress> addresses;
};

namespace Device {

// Asks the platform to open `url`, without waiting for the machine's opener; false when it is
// not opened at once. A link the platform does not open is not lost in silence: the player is
// told in a native alert ("TID_LINK_NOT_OPENED_TITLE", "TID_LINK_NOT_OPENED" with the link in
// place of <url>, the button "TID_BUTTON_OKAY"), at once or, when the opener answers later
// that nothing opens it, from the update that hears it.
bool openURL(const String& url);
// Tells the player of the links the platform's opener has since given back (the alert above);
// the game calls it every frame on its thread.
void update();
// The texts of the device's own messages in the player's language: the game installs its
// lookup (GUIHelpers::getText); without one (null), a text is its id.
using TextLookup = String (*)(const char* textId);
void setTextLookup(TextLookup lookup);
String getText(const char* textId);
// Every interface with an IPv4 or IPv6 address, ordered by name (byte order); an interface
// the platform lists twice is one entry with the addresses of both, in the platform's order.
// An address of another version, or whose text does not fit the 64-byte address buffer, is
// left out with the warning "Error formatting IPv%d address from %s"; a MAC that is not six
// hexadecimal byte pairs is read as empty with the warning "Failed to retrieve MAC address
// for %s".
std::vector<NetworkInterface> getNetworkInterfaces();
// The interface list as JSON text, for example
//   [{ "interface": "en0", "MAC": "02:00:00:00:00:01", "addresses": [{ "proto": "IPv4",
//   "address": "192.0.2.1"  }] }]
// (two blanks before an address object's closing brace; "[]" for no interface). Every text is
// escaped: '"' and '\' get a backslash, control characters are written as \u00XX.
String getNetworkInterfacesJSON();
String getNetworkInterfacesJSON(const std::vector<NetworkInterface>& interfaces);
// The hardware model ("iPhone5,1"), at most 255 bytes.
String getMachineName();
String getSystemVersion();
// At most 255 bytes.
String getHostName();
// Empty where the platform offers none.
String getUniqueIdentifier();
String getSharedDeviceId();

}  // namespace Device

}  // namespace ostrel
