/*
 * Fills the device identifiers lazily and sends the install report at most once. trackInstallOnce
 * stops early while a client exists or the store has the installed key; otherwise it writes the
 * key, fills the identifiers, makes a client from the factory or the platform, and posts a
 * form-encoded body. The client is kept in m_client.
 */
#include "client/flow/install_report.h"

#include <utility>
#include <vector>

#include "common/ostrel/debugger.h"
#include "common/ostrel/device.h"
#include "common/platform/platform.h"

namespace ostrel {

InstallReport::InstallReport(std::string url, HTTPClient::Factory clients)
    : m_url(std::move(url)), m_clients(std::move(clients)) {}

InstallReport::~InstallReport() = default;

void InstallReport::updateDeviceIds() {
  if (m_macAddress.isEmpty()) {
    // Each interface's address is stored in turn; only a list with no interfaces leaves it empty.
    for (const NetworkInterface& nic : Device::getNetworkInterfaces()) {
      m_macAddress = nic.mac;
      if (!nic.mac.isEmpty() && nic.mac != String(kZeroMac)) break;
    }
  }
  if (m_sharedDeviceId.isEmpty()) m_sharedDeviceId = Device::getSharedDeviceId();
  if (m_deviceId.isEmpty()) m_deviceId = Device::getUniqueIdentifier();
}

void InstallReport::trackInstallOnce() {
  // A client exists only after this object has already sent.
  if (m_client != nullptr) return;
  KeyValueStore& store = platform().keyValueStore();
  if (store.has(kInstalledKey)) return;
  // The mark goes first: a report that fails is not sent again.
  if (!store.save(kInstalledKey, kInstalledValue))
    Debugger::warning("InstallReport: the installed mark cannot be stored");
  updateDeviceIds();
  m_client = m_clients ? m_clients() : platform().createHTTPClient();
  // With no client the mark is already stored, so this installation sends no report.
  if (m_client == nullptr) return;
  // Joined without a formatting cut: the identifiers are at most 255 bytes each.
  const std::string body = std::string("open_udid=") + m_sharedDeviceId.c_str() +
                           "&appid=vantic&platform=" + getPlatformName().c_str() +
                           "&udid=" + m_deviceId.c_str() + "&mac_address=" +
                           m_macAddress.c_str();
  Debugger::doLog("[flow] install report to %s\n", m_url.c_str());
  m_client->post(m_url, std::vector<uint8_t>(body.begin(), body.end()), nullptr);
}

}  // namespace ostrel
