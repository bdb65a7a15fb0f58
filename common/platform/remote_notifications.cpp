/*
 * Keeps the registered source in one atomic function pointer; each lookup calls the source again,
 * so the source decides whether to create the receiver or answer an existing one.
 */
#include "common/platform/remote_notifications.h"

#include <atomic>

namespace ostrel {

namespace {

std::atomic<RemoteNotificationReceiverSource> g_source{nullptr};

}  // namespace

RemoteNotificationReceiverSource setRemoteNotificationReceiverSource(
    RemoteNotificationReceiverSource source) {
  return g_source.exchange(source, std::memory_order_acq_rel);
}

RemoteNotificationReceiver* remoteNotificationReceiver() {
  const RemoteNotificationReceiverSource source = g_source.load(std::memory_order_acquire);
  return source != nullptr ? source() : nullptr;
}

}  // namespace ostrel
