// DesktopNotificationCenter: the engine's notification centre on the Linux desktop.
//
// Local notifications are kept in a file of the sandbox (local_notification_store.h), so they
// survive a restart; cancel, cancel-kind and cancel-all take them out of it (a later run
// withdraws the reminders of a kind that an earlier run scheduled). A thread of the centre
// shows each one when it falls due while the application runs, and start() shows at once those
// that fell due while it was closed. Showing goes through the `show` hook (the desktop's
// notification service); where that does not answer, or there is none, the notification is one
// plain log line "[notifications] <text>". The application's badge number is kept in the file
// too and handed to the `badge` hook (the window title shows it). The badge counts what fell
// due while the player was away: a notification shown while the application is away sets it to
// the notification's badge number, as a device does; one shown while the application is in
// front (the `inFront` hook), at the start among them, leaves it alone, as a device leaves its
// icon's badge alone for the application in front. The start clears a badge kept from a run
// before: the player is back (the game clears it itself on each return from away).
//
// A remote-notification registration is answered at once, on the caller's thread (the game's):
// with a device token made on this machine and kept in the file (the same token every run), or,
// when the file cannot keep it, with the error kTokenNotKept and its reason. The answer goes to
// the `remoteAnswer` hook; without one, to the engine's remote-notification receiver
// (remote_notifications.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/local_notification_store.h"
#include "common/platform/device_services.h"

namespace ostrel {

class DesktopNotificationCenter : public NotificationCenter {
 public:
  // The error of a registration whose device token the sandbox cannot keep.
  static constexpr int32_t kTokenNotKept = 1;
  // The store's name in the sandbox.
  static constexpr const char* kFileName = "local_notifications.json";

  struct Hooks {
    // Milliseconds since 1970-01-01 UTC (empty: the system clock).
    std::function<int64_t()> now;
    // Shows one notification; true when the desktop took it (empty: none, the log line).
    std::function<bool(const StoredNotification&)> show;
    // The badge number to show (empty: not shown). Calls are serialised, and the last one
    // carries the number the centre keeps last (the thread's and the game's calls alike).
    std::function<void(int32_t)> badge;
    // Whether the application is in front, where the player sees it (empty: never, a centre
    // without an application). Any thread.
    std::function<bool()> inFront;
    // The registration's answer: 0 and the token, or an error code and its reason.
    std::function<void(int32_t code, const std::string& reason,
                       const std::vector<uint8_t>& token)>
        remoteAnswer;
  };

  // Reads the store in `file` and shows its badge number (nothing else until start).
  DesktopNotificationCenter(std::filesystem::path file, Hooks hooks);
  // Stops the thread; the scheduled notifications stay in the file.
  ~DesktopNotificationCenter() override;
  DesktopNotificationCenter(const DesktopNotificationCenter&) = delete;
  DesktopNotificationCenter& operator=(const DesktopNotificationCenter&) = delete;

  // The application starts: clears the badge when it is in front, shows what fell due while it
  // was closed, then starts the thread that shows the rest when due.
  void start();
  // Shows every notification due now and takes it out of the store; the number shown. The
  // thread calls it; tests call it without one.
  int32_t deliverDue();

  uint64_t scheduleLocal(const LocalNotificationRequest& request) override;
  void cancelLocal(uint64_t notification) override;
  void cancelLocalKind(const std::string& kind) override;
  void cancelAllLocal() override;
  void setBadgeNumber(int32_t number) override;
  void registerForRemote(int32_t platformFlags) override;

  // What the store holds now.
  std::vector<StoredNotification> scheduled() const;
  int32_t badgeNumber() const;
  const std::filesystem::path& file() const { return m_file; }

 private:
  int64_t now() const;
  bool inFront() const { return m_hooks.inFront && m_hooks.inFront(); }
  // Writes the store; a failure is logged (the state in memory stands).
  bool saveLocked(std::string* error = nullptr);
  void run();
  // Hands the badge number kept now to the `badge` hook.
  void publishBadge();

  std::filesystem::path m_file;
  Hooks m_hooks;
  mutable std::mutex m_mutex;
  // Held while the badge is read and handed on (never while m_mutex is held).
  std::mutex m_badgeMutex;
  std::condition_variable m_changed;
  NotificationStoreState m_state;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace ostrel
