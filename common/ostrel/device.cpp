/*
 * Gathers device facts from the platform layer and turns them into engine Strings. Names are cut
 * the way fixed system buffers would cut them. Network interfaces are grouped by name, each with
 * its IPv4 and IPv6 addresses and a checked MAC text, and the list can be written as JSON. Opening
 * a link reports failure through a native dialog whose texts come from an optional lookup. update
 * shows the same dialog for each URL the platform returns from takeUnopenedURLs.
 */
#include "common/ostrel/device.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "common/ostrel/debugger.h"
#include "common/ostrel/device/native_dialog.h"
#include "common/platform/platform.h"

namespace ostrel {

namespace {

// The address buffer of the system's numeric formatting, its terminating zero included.
constexpr size_t kAddressBufferBytes = 64;
// The host and machine name buffers, their terminating zero included.
constexpr size_t kNameBufferBytes = 256;

// A text cut to what a buffer of `bytes` bytes holds before its terminating zero, and at a
// zero byte inside it, as reading it into that buffer gives.
String bounded(const std::string& text, size_t bytes) {
  // find returns npos when there is no zero byte, so the min then picks bytes - 1. With 256 bytes,
  // a 300-byte name keeps 255 bytes and "ab\0cd" keeps 2.
  const size_t end = std::min(text.find('\0'), bytes - 1);
  return String(text.c_str(), static_cast<int32_t>(std::min(end, text.size())));
}

bool isMacText(const std::string& mac) {
  if (mac.size() != 17) return false;
  for (size_t i = 0; i < mac.size(); ++i) {
    const auto c = static_cast<unsigned char>(mac[i]);
    // Positions 2, 5, 8, 11 and 14 must be colons and every other byte an uppercase hex digit.
    // "AA:BB:CC:DD:EE:FF" passes; the lowercase form fails.
    if (i % 3 == 2 ? c != ':' : (std::isxdigit(c) == 0 || std::islower(c) != 0)) return false;
  }
  return true;
}

void appendEscaped(std::string& out, const String& text) {
  const char* bytes = text.c_str();
  for (int32_t i = 0; i < text.getByteLength(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\u00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

}  // namespace

namespace Device {

namespace {
TextLookup g_textLookup = nullptr;
}  // namespace

void setTextLookup(TextLookup lookup) { g_textLookup = lookup; }

String getText(const char* textId) {
  // Without a lookup, the id itself is shown as the text.
  return g_textLookup != nullptr ? g_textLookup(textId) : String(textId);
}

namespace {

void tellNotOpened(const String& url) {
  Debugger::doLog("[device] link not opened: %s\n", url.c_str());
  // The "<url>" placeholder in the message text is replaced by the link.
  NativeDialog::show(nullptr, getText("TID_LINK_NOT_OPENED_TITLE"),
                     getText("TID_LINK_NOT_OPENED").replace(String("<url>"), url),
                     getText("TID_BUTTON_OKAY"));
}

}  // namespace

bool openURL(const String& url) {
  if (platform().openURL(url.c_str())) return true;
  tellNotOpened(url);
  return false;
}

void update() {
  for (const std::string& url : platform().takeUnopenedURLs()) {
    tellNotOpened(String(url.c_str(), static_cast<int32_t>(url.size())));
  }
}

std::vector<NetworkInterface> getNetworkInterfaces() {
  const DeviceIdentity identity = platform().deviceIdentity();
  std::map<std::string, NetworkInterface> byName;  // ordered by byte comparison
  std::map<std::string, std::string> macs;
  for (const PlatformNetworkInterface& entry : identity.networkInterfaces) {
    for (const PlatformNetworkAddress& address : entry.addresses) {
      if (address.version != 4 && address.version != 6) continue;
      // The entry is created on the first IPv4 or IPv6 address, even when that address is rejected
      // below. An interface can therefore be listed with no addresses.
      NetworkInterface& item = byName[entry.name];
      item.name = String(entry.name.c_str(), static_cast<int32_t>(entry.name.size()));
      // Entries sharing a name are merged. The first non-empty MAC is kept, and a later empty one
      // cannot erase it.
      if (!macs.contains(entry.name) || macs[entry.name].empty()) macs[entry.name] = entry.mac;
      // Rejected here: an empty address, one too long for the 64-byte buffer (63 characters fit),
      // or one holding a zero byte. Each is warned about and left out.
      if (address.address.empty() || address.address.size() >= kAddressBufferBytes ||
          address.address.find('\0') != std::string::npos) {
        Debugger::warning(String::format("Error formatting IPv%d address from %s",
                                         address.version, entry.name.c_str()));
        continue;
      }
      item.addresses.push_back(
          {address.version, String(address.address.c_str(),
                                   static_cast<int32_t>(address.address.size()))});
    }
  }
  std::vector<NetworkInterface> result;
  result.reserve(byName.size());
  // The map's ordering makes the result sorted by interface name, byte by byte.
  for (auto& [name, item] : byName) {
    // Every name in byName was also written into macs, so this lookup adds no new entry.
    const std::string& mac = macs[name];
    if (isMacText(mac)) {
      item.mac = String(mac.c_str());
    } else {
      Debugger::warning(String::format("Failed to retrieve MAC address for %s", name.c_str()));
    }
    result.push_back(std::move(item));
  }
  return result;
}

String getNetworkInterfacesJSON(const std::vector<NetworkInterface>& interfaces) {
  std::string out = "[";
  for (size_t i = 0; i < interfaces.size(); ++i) {
    const NetworkInterface& item = interfaces[i];
    if (i > 0) out += ",";
    out += "{ \"interface\": \"";
    appendEscaped(out, item.name);
    out += "\", \"MAC\": \"";
    appendEscaped(out, item.mac);
    out += "\", \"addresses\": [";
    for (size_t j = 0; j < item.addresses.size(); ++j) {
      if (j > 0) out += ",";
      out += "{ \"proto\": \"IPv" + std::to_string(item.addresses[j].version) +
             "\", \"address\": \"";
      appendEscaped(out, item.addresses[j].address);
      // Each address object is closed with two spaces before the brace, and each interface with "]
      // }".
      out += "\"  }";
    }
    out += "] }";
  }
  out += "]";
  return String(out.c_str(), static_cast<int32_t>(out.size()));
}

String getNetworkInterfacesJSON() { return getNetworkInterfacesJSON(getNetworkInterfaces()); }

String getMachineName() { return bounded(platform().hardwareModel(), kNameBufferBytes); }

String getSystemVersion() { return bounded(platform().systemVersion(), kNameBufferBytes); }

String getHostName() { return bounded(platform().deviceIdentity().hostName, kNameBufferBytes); }

String getUniqueIdentifier() {
  return bounded(platform().deviceIdentity().uniqueIdentifier, kNameBufferBytes);
}

String getSharedDeviceId() {
  return bounded(platform().deviceIdentity().sharedDeviceId, kNameBufferBytes);
}

}  // namespace Device

}  // namespace ostrel
