// A notification store file of arbitrary bytes: reading never fails, what it reads keeps the
// store's bounds, and written back and read again it gives the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/platform/local_notification_store.h"

namespace {

bool sameState(const ostrel::NotificationStoreState& a, const ostrel::NotificationStoreState& b) {
  if (a.nextId != b.nextId || a.badgeNumber != b.badgeNumber ||
      a.deviceToken != b.deviceToken || a.notifications.size() != b.notifications.size())
    return false;
  for (size_t i = 0; i < a.notifications.size(); ++i) {
    const ostrel::StoredNotification& x = a.notifications[i];
    const ostrel::StoredNotification& y = b.notifications[i];
    if (x.id != y.id || x.fireAtMillis != y.fireAtMillis || x.text != y.text ||
        x.soundName != y.soundName || x.action != y.action || x.badgeNumber != y.badgeNumber ||
        x.kind != y.kind)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using ostrel::NotificationStoreState;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const NotificationStoreState state = ostrel::ParseNotificationStore(text);
  if (state.notifications.size() > NotificationStoreState::kMaxNotifications) std::abort();
  if (!state.deviceToken.empty() &&
      state.deviceToken.size() != NotificationStoreState::kDeviceTokenBytes)
    std::abort();
  for (const ostrel::StoredNotification& n : state.notifications) {
    if (n.id == 0 || n.id >= state.nextId || n.fireAtMillis < 0 || n.badgeNumber < 0 ||
        n.text.size() > NotificationStoreState::kMaxTextBytes ||
        n.kind.size() > NotificationStoreState::kMaxTextBytes)
      std::abort();
  }
  // Texts that are not UTF-8 are written with replacement characters: the round trip holds for
  // the state written once.
  const NotificationStoreState once =
      ostrel::ParseNotificationStore(ostrel::SerializeNotificationStore(state));
  const NotificationStoreState twice =
      ostrel::ParseNotificationStore(ostrel::SerializeNotificationStore(once));
  if (!sameState(once, twice)) std::abort();
  if (once.notifications.size() != state.notifications.size()) std::abort();
  return 0;
}
