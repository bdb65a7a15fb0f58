// The desktop's notification service (the freedesktop notification daemon over D-Bus, through
// libnotify): shows one notification with a title, a body and the title of its default action.
// Where no service answers (no session bus, no daemon: headless runs, CI), Show answers false
// and the caller says it in the log instead.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace emu2 {

class DesktopNotifier {
 public:
  // `application` names the sender to the service.
  explicit DesktopNotifier(std::string application);
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // True when the service took the notification. Any thread; calls are serialised.
  bool Show(std::string_view title, std::string_view body, std::string_view action);

 private:
  std::mutex mutex_;
  std::string application_;
  bool initialised_ = false;
  bool failed_ = false;  // the service did not answer once: it is not asked again
};

}  // namespace emu2
