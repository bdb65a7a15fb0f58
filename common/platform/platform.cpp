/*
 * Supplies the base Platform's defaults (host sockets, no dialog, no opener, inert services) and
 * the process-wide choice of platform: an atomic pointer to the installed one, a host platform to
 * fall back on, and a counter raised on every installation.
 */
#include "common/platform/platform.h"

#include <atomic>

#include "common/platform/host_platform.h"
#include "common/platform/host_socket.h"

namespace ostrel {

std::unique_ptr<Socket> Platform::createSocket() { return std::make_unique<HostSocket>(); }

void Platform::showDialog(const DialogRequest& /*request*/, DialogAnswer /*answer*/) {}

bool Platform::openURL(const std::string& /*url*/) { return false; }

NotificationCenter& Platform::notifications() {
  // The static is built once on first use and lives until exit, so every caller gets a reference
  // to the same inert service.
  static NullNotificationCenter none;
  return none;
}

MediaViews& Platform::mediaViews() {
  static NullMediaViews none;
  return none;
}

BillingStore& Platform::billingStore() {
  static NullBillingStore none;
  return none;
}

SocialNetwork& Platform::socialNetwork() {
  static NullSocialNetwork none;
  return none;
}

GameCenterService& Platform::gameCenter() {
  static NullGameCenterService none;
  return none;
}

namespace {

std::atomic<Platform*> g_installed{nullptr};
std::atomic<uint32_t> g_generation{0};

Platform& defaultPlatform() {
  static HostPlatform host;
  return host;
}

}  // namespace

Platform& platform() {
  Platform* installed = g_installed.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : defaultPlatform();
}

Platform* installPlatform(Platform* platform) {
  Platform* previous = g_installed.exchange(platform, std::memory_order_acq_rel);
  // The counter rises on every call, even when the same pointer or nullptr is installed again, so
  // caches rebuild after any installation.
  g_generation.fetch_add(1, std::memory_order_acq_rel);
  return previous;
}

uint32_t platformGeneration() { return g_generation.load(std::memory_order_acquire); }

}  // namespace ostrel
