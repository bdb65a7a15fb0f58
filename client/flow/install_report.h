// InstallReport: the device's three identifiers as the game keeps them, and the one install
// report of the device: a POST of "open_udid=%s&appid=vantic&platform=%s&udid=%s&mac_address=%s"
// (the shared id, "iOS", the unique id, the first real hardware address) to the install-tracking
// service's "/tracking/login", sent once per installation: the key-value store's "appInstalled"
// ("TRUE") is written before the report, so neither a failed report nor a later start sends
// another. The answer is not read; the client lives as long as the report object.
#pragma once

#include <memory>
#include <string>

#include "common/ostrel/string.h"
#include "common/platform/http_client.h"

namespace ostrel {

class InstallReport {
 public:
  static constexpr const char* kInstalledKey = "appInstalled";
  static constexpr const char* kInstalledValue = "TRUE";
  static constexpr const char* kZeroMac = "00:00:00:00:00:00";

  // `url`: the report's address; `clients` makes its HTTP client (empty: the platform's).
  explicit InstallReport(std::string url, HTTPClient::Factory clients = {});
  ~InstallReport();

  // Fills each identifier that is still empty: the hardware address of the first interface
  // whose address is neither empty nor all zeros (else the last interface's), the shared
  // device id, the unique identifier.
  void updateDeviceIds();
  // Sends the report unless this object or an earlier start already did.
  void trackInstallOnce();

  // "iOS": the platform the report names.
  static String getPlatformName() { return "iOS"; }
  const String& getMacAddress() const { return m_macAddress; }
  const String& getSharedDeviceId() const { return m_sharedDeviceId; }
  const String& getDeviceId() const { return m_deviceId; }
  // The report's client; null until a report was sent.
  HTTPClient* getClient() const { return m_client.get(); }

 private:
  std::string m_url;
  HTTPClient::Factory m_clients;
  String m_macAddress;
  String m_sharedDeviceId;
  String m_deviceId;
  std::unique_ptr<HTTPClient> m_client;
};

}  // namespace ostrel
