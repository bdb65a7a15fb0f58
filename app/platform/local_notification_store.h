// The file in the sandbox that keeps the desktop notification centre's state across runs: the
// scheduled local notifications, the next name to give one, the application's badge number and
// the device token of the remote-notification registration. JSON text:
//
//   {"version":1,"nextId":4,"badge":1,"deviceToken":"<64 hexadecimal digits>",
//    "notifications":[{"id":3,"fireAt":<ms since 1970>,"text":"...","sound":"",
//                      "action":"View Details","badge":1,"kind":"comeBack"}]}
//
// "kind" (the kind of reminder, so that a later run can withdraw those of a kind) is written
// only for a notification that has one; a file without it reads as notifications of no kind.
//
// The file is untrusted input (anyone can edit it): reading never fails on its content. A text
// that is not such an object gives the empty state; an entry that is not a well-formed
// notification is left out; numbers out of range are clamped or the entry left out; the counts
// and text lengths are bounded. Saving writes a temporary file beside it, checks every write and
// renames it over the old one, so a crash leaves either the old file or the new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct StoredNotification {
  uint64_t id = 0;           // never 0
  int64_t fireAtMillis = 0;  // wall clock, milliseconds since 1970-01-01 UTC
  std::string text;
  std::string soundName;  // empty: the default sound
  std::string action;
  int32_t badgeNumber = 1;
  std::string kind;  // empty: none
};

struct NotificationStoreState {
  static constexpr size_t kMaxNotifications = 256;
  static constexpr size_t kMaxTextBytes = 4096;
  static constexpr size_t kDeviceTokenBytes = 32;

  uint64_t nextId = 1;  // the name the next notification gets; above every stored id
  int32_t badgeNumber = 0;
  std::vector<uint8_t> deviceToken;  // empty or kDeviceTokenBytes
  std::vector<StoredNotification> notifications;  // in the order they were scheduled
};

// The state in the text (see the file comment); the empty state for a text that is none.
NotificationStoreState ParseNotificationStore(std::string_view text);
std::string SerializeNotificationStore(const NotificationStoreState& state);

// The state in the file; the empty state when the file is missing or unreadable (`error`, when
// given, says why for an unreadable one; "" when the file is missing or was read).
NotificationStoreState LoadNotificationStore(const std::filesystem::path& file,
                                             std::string* error = nullptr);
// Replaces the file atomically; false with the reason when it could not be written.
bool SaveNotificationStore(const std::filesystem::path& file, const NotificationStoreState& state,
                           std::string* error = nullptr);

}  // namespace ostrel
