/*
 * Keeps a schedule of local notifications and a badge number in a store file, saved after each
 * change, and delivers them when due. Scheduling and cancelling change m_state under m_mutex,
 * save, and wake the delivery thread through m_changed. That thread, begun by start(), sleeps
 * until the earliest fire time or at most a minute, then calls deliverDue(), which takes the due
 * entries out, shows them through the show hook or the log, and publishes the badge. Hooks can
 * supply the clock, the badge display, the notification display and the answer to remote
 * registration.
 */
#include "app/platform/desktop_notification_center.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>

#include <spdlog/spdlog.h>

#include "common/platform/remote_notifications.h"

namespace ostrel {

namespace {

// The thread looks at the clock at least this often, so a wall clock set forward is noticed.
constexpr int64_t kLongestWaitMillis = 60000;

}  // namespace

DesktopNotificationCenter::DesktopNotificationCenter(std::filesystem::path file, Hooks hooks)
    : m_file(std::move(file)), m_hooks(std::move(hooks)) {
  std::string error;
  m_state = LoadNotificationStore(m_file, &error);
  // A read error is only logged; the center goes on with the state LoadNotificationStore returned.
  if (!error.empty()) spdlog::warn("[notifications] \"{}\" not read: {}", m_file.string(), error);
  publishBadge();
}

DesktopNotificationCenter::~DesktopNotificationCenter() {
  {
    std::lock_guard lock(m_mutex);
    // Set under the lock so run() sees it before it waits or when woken; the notify ends a wait
    // early and join waits for the loop to leave.
    m_stopping = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

int64_t DesktopNotificationCenter::now() const {
  // Every fire time is compared against this one clock, so a now hook replaces the system clock
  // everywhere.
  if (m_hooks.now) return m_hooks.now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void DesktopNotificationCenter::publishBadge() {
  if (!m_hooks.badge) return;
  // The number is read while publishing is held, so the badge shown last is the number kept
  // last: a notification shown on the thread cannot put back the number that the game cleared
  // while it was being shown.
  std::lock_guard publishing(m_badgeMutex);
  int32_t number = 0;
  {
    std::lock_guard lock(m_mutex);
    number = m_state.badgeNumber;
  }
  m_hooks.badge(number);
}

// Callers hold m_mutex. On failure m_state stays changed in memory; only the reason is logged and
// copied out.
bool DesktopNotificationCenter::saveLocked(std::string* error) {
  std::string reason;
  if (SaveNotificationStore(m_file, m_state, &reason)) return true;
  spdlog::warn("[notifications] \"{}\" not written: {}", m_file.string(), reason);
  if (error != nullptr) *error = reason;
  return false;
}

void DesktopNotificationCenter::start() {
  // Anything that fell due while the game was not running is delivered before the thread starts; a
  // second start, or one after the destructor began, starts no thread.
  if (inFront()) setBadgeNumber(0);
  deliverDue();
  std::lock_guard lock(m_mutex);
  if (!m_thread.joinable() && !m_stopping) m_thread = std::thread([this] { run(); });
}

int32_t DesktopNotificationCenter::deliverDue() {
  std::vector<StoredNotification> due;
  // Asked before the lock: the hook may take locks of its own.
  const bool seen = inFront();
  {
    std::lock_guard lock(m_mutex);
    const int64_t t = now();
    // Moves every entry due at t to the front; with t = 1000 and fire times 1500, 900, 1000, the
    // due part is 900, 1000 and 1500 stays scheduled.
    auto firstLater = std::stable_partition(
        m_state.notifications.begin(), m_state.notifications.end(),
        [t](const StoredNotification& n) { return n.fireAtMillis <= t; });
    due.assign(m_state.notifications.begin(), firstLater);
    if (due.empty()) return 0;
    m_state.notifications.erase(m_state.notifications.begin(), firstLater);
    // Earliest shown first; the stable sort keeps equal times in the order they were scheduled.
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
      return a.fireAtMillis < b.fireAtMillis;
    });
    // A notification shown while the player is away sets the application's badge to its own
    // number; the application in front takes it without a badge.
    for (const StoredNotification& n : due) {
      // Visited in fire order, so the last positive number wins: numbers 3, 0, 5 leave the badge
      // at 5.
      if (!seen && n.badgeNumber > 0) m_state.badgeNumber = n.badgeNumber;
    }
    saveLocked();
  }
  // Shown outside the lock: the desktop's service may take its time.
  for (const StoredNotification& n : due) {
    // A missing show hook, or one returning false, falls back to a log line.
    const bool shown = m_hooks.show && m_hooks.show(n);
    if (!shown) spdlog::info("[notifications] {}", n.text);
  }
  publishBadge();
  return static_cast<int32_t>(due.size());
}

void DesktopNotificationCenter::run() {
  std::unique_lock lock(m_mutex);
  while (!m_stopping) {
    int64_t wait = kLongestWaitMillis;
    const int64_t t = now();
    for (const StoredNotification& n : m_state.notifications)
      wait = std::min(wait, std::max<int64_t>(0, n.fireAtMillis - t));
    if (wait > 0) {
      // Woken early by a change of the schedule or the end.
      m_changed.wait_for(lock, std::chrono::milliseconds(wait));
      continue;
    }
    // Released because deliverDue takes m_mutex itself.
    lock.unlock();
    deliverDue();
    lock.lock();
  }
}

uint64_t DesktopNotificationCenter::scheduleLocal(const LocalNotificationRequest& request) {
  StoredNotification n;
  // Each text is cut to at most kMaxTextBytes bytes.
  n.text = request.text.substr(0, NotificationStoreState::kMaxTextBytes);
  n.soundName = request.soundName.substr(0, NotificationStoreState::kMaxTextBytes);
  n.action = request.action.substr(0, NotificationStoreState::kMaxTextBytes);
  n.kind = request.kind.substr(0, NotificationStoreState::kMaxTextBytes);
  n.badgeNumber = std::max(0, request.badgeNumber);
  {
    std::lock_guard lock(m_mutex);
    // A full schedule returns 0 in place of an id and stores nothing.
    if (m_state.notifications.size() >= NotificationStoreState::kMaxNotifications) {
      spdlog::warn("[notifications] not scheduled, {} are waiting already: {}",
                   m_state.notifications.size(), n.text);
      return 0;
    }
    n.id = m_state.nextId++;
    // Negative delays count as 0, so the notification is due at once; the delay is widened to 64
    // bits before multiplying, so 90 s gives now + 90000.
    n.fireAtMillis = now() + static_cast<int64_t>(std::max(0, request.seconds)) * 1000;
    m_state.notifications.push_back(n);
    saveLocked();
  }
  m_changed.notify_all();
  return n.id;
}

void DesktopNotificationCenter::cancelLocal(uint64_t notification) {
  {
    std::lock_guard lock(m_mutex);
    auto& list = m_state.notifications;
    const auto end = std::remove_if(list.begin(), list.end(), [notification](const auto& n) {
      return n.id == notification;
    });
    // An unknown id changes nothing: no save and no wake.
    if (end == list.end()) return;
    list.erase(end, list.end());
    saveLocked();
  }
  m_changed.notify_all();
}

void DesktopNotificationCenter::cancelLocalKind(const std::string& kind) {
  // An empty kind would match every notification stored without a kind, so it cancels nothing.
  if (kind.empty()) return;
  {
    std::lock_guard lock(m_mutex);
    auto& list = m_state.notifications;
    const auto end =
        std::remove_if(list.begin(), list.end(), [&kind](const auto& n) { return n.kind == kind; });
    if (end == list.end()) return;
    list.erase(end, list.end());
    saveLocked();
  }
  m_changed.notify_all();
}

void DesktopNotificationCenter::cancelAllLocal() {
  {
    std::lock_guard lock(m_mutex);
    if (m_state.notifications.empty()) return;
    m_state.notifications.clear();
    saveLocked();
  }
  m_changed.notify_all();
}

void DesktopNotificationCenter::setBadgeNumber(int32_t number) {
  // Negative numbers become 0; the file is written only when the number changes, but the badge is
  // published on every call.
  number = std::max(0, number);
  {
    std::lock_guard lock(m_mutex);
    if (m_state.badgeNumber != number) {
      m_state.badgeNumber = number;
      saveLocked();
    }
  }
  publishBadge();
}

void DesktopNotificationCenter::registerForRemote(int32_t /*platformFlags*/) {
  std::vector<uint8_t> token;
  std::string error;
  {
    std::lock_guard lock(m_mutex);
    // A missing token, or one of the wrong length, is replaced.
    if (m_state.deviceToken.size() != NotificationStoreState::kDeviceTokenBytes) {
      // A token of this machine: random bytes, kept so that every run gives the same one.
      std::random_device random;
      std::vector<uint8_t> made;
      for (size_t i = 0; i < NotificationStoreState::kDeviceTokenBytes; ++i)
        made.push_back(static_cast<uint8_t>(random() & 0xFF));
      m_state.deviceToken = made;
      // An unsaved token is dropped, so the answer reports kTokenNotKept with the save's reason
      // instead of a token that would differ next run.
      if (!saveLocked(&error)) m_state.deviceToken.clear();
    }
    token = m_state.deviceToken;
  }
  const int32_t code = token.empty() ? kTokenNotKept : 0;
  const std::string reason =
      token.empty() ? "the device token cannot be kept in the sandbox: " + error : "";
  spdlog::info("[notifications] remote notifications: {}",
               code == 0 ? "registered with this machine's device token" : reason);
  // A remoteAnswer hook takes the answer in place of the receiver.
  if (m_hooks.remoteAnswer) {
    m_hooks.remoteAnswer(code, reason, token);
    return;
  }
  RemoteNotificationReceiver* receiver = remoteNotificationReceiver();
  if (receiver == nullptr) return;
  if (code == 0) {
    // Success is reported before the token is handed over.
    receiver->onRegistrationResult(0, nullptr);
    receiver->setDeviceToken(token.data(), static_cast<int32_t>(token.size()));
  } else {
    receiver->onRegistrationResult(code, reason.c_str());
  }
}

std::vector<StoredNotification> DesktopNotificationCenter::scheduled() const {
  std::lock_guard lock(m_mutex);
  // Returns a copy taken under the lock, so the caller can read it while the thread goes on
  // changing the schedule.
  return m_state.notifications;
}

int32_t DesktopNotificationCenter::badgeNumber() const {
  std::lock_guard lock(m_mutex);
  return m_state.badgeNumber;
}

}  // namespace ostrel
