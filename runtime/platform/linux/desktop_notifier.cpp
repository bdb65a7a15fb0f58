#include "runtime/platform/linux/desktop_notifier.h"

#include <libnotify/notify.h>
#include <spdlog/spdlog.h>

namespace emu2 {
namespace {

// libnotify refuses an action without a callback (a critical warning, and the action is not
// added). Nothing answers a click on it: the service closes the notification, and the
// application's window stays where it is (nothing brings it to the front).
void IgnoreAction(NotifyNotification*, char*, gpointer) {}

}  // namespace

DesktopNotifier::DesktopNotifier(std::string application)
    : application_(std::move(application)) {}

DesktopNotifier::~DesktopNotifier() {
  std::lock_guard lock(mutex_);
  if (initialised_) notify_uninit();
}

bool DesktopNotifier::Show(std::string_view title, std::string_view body,
                           std::string_view action) {
  std::lock_guard lock(mutex_);
  if (failed_) return false;
  if (!initialised_) {
    if (!notify_init(application_.c_str())) {
      failed_ = true;
      return false;
    }
    initialised_ = true;
  }
  const std::string summary(title);
  const std::string text(body);
  NotifyNotification* notification =
      notify_notification_new(summary.c_str(), text.c_str(), nullptr);
  if (notification == nullptr) return false;
  if (!action.empty()) {
    // The default action (a click on the notification) carries the action's title; its
    // handler does nothing, so a click only closes the notification.
    const std::string label(action);
    notify_notification_add_action(notification, "default", label.c_str(), IgnoreAction,
                                   nullptr, nullptr);
  }
  GError* error = nullptr;
  const bool shown = notify_notification_show(notification, &error) != 0;
  if (!shown) {
    spdlog::info("[emu2] the desktop's notification service does not answer: {}",
                 error != nullptr && error->message != nullptr ? error->message : "unknown");
    failed_ = true;
  }
  if (error != nullptr) g_error_free(error);
  g_object_unref(G_OBJECT(notification));
  return shown;
}

}  // namespace emu2
