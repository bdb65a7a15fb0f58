// Local and remote (push) notifications.
//
// LocalNotification schedules a notification some seconds ahead through the platform's
// notification centre and can cancel it; PushNotificationService asks for remote notifications
// and keeps the platform's answer (status and device token) and the remote notifications the
// application received, which the application controller hands it: the service is the
// platform's remote-notification receiver (common/platform/remote_notifications.h) once
// registerAsReceiverSource has run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/string.h"
#include "common/platform/remote_notifications.h"

namespace ostrel {

// The one interface of local notifications: GameMain's come-back reminders and the buildings'
// ready reminders go through it to the platform's notification centre (Platform::notifications).
class LocalNotification {
 public:
  // The title of every local notification's action.
  static constexpr const char* kAction = "View Details";

  virtual ~LocalNotification() = default;  // the notification stays scheduled
  LocalNotification(const LocalNotification&) = delete;
  LocalNotification& operator=(const LocalNotification&) = delete;

  // Schedules `text` `seconds` from now with the sound named (empty: the default sound), the
  // action kAction and badge number 1; `kind` (empty: none) names the kind of reminder, which
  // the platform keeps with it for cancelKind.
  static std::unique_ptr<LocalNotification> schedule(const String& text, int32_t seconds,
                                                     const String& soundName,
                                                     const char* kind = "");
  // Withdraws this notification.
  void cancel();
  // Withdraws every local notification of the kind (not empty), also those that an earlier run
  // of the application scheduled; the others stay.
  static void cancelKind(const char* kind);
  // Withdraws every local notification of the application.
  static void cancelAll();
  // The application icon's badge number.
  static void setBadgeNumber(int32_t number);

 private:
  explicit LocalNotification(uint64_t notification) : m_notification(notification) {}
  uint64_t m_notification;  // the platform's name for it (0: nothing scheduled)
};

class PushNotificationService : public RemoteNotificationReceiver {
 public:
  // Engine kinds of remote notification.
  static constexpr int32_t kTypeBadge = 1;
  static constexpr int32_t kTypeAlert = 2;
  static constexpr int32_t kTypeSound = 4;

  struct RemoteNotification {
    String payload;  // the notification's payload as the platform gave it
    bool launchedApp = false;
  };

  // The instance, made on the first call.
  static PushNotificationService* createInstance();
  static void destroyInstance();
  // The instance; null before createInstance and after destroyInstance.
  static PushNotificationService* getInstance();
  // Makes the service the source of the platform's remote-notification receiver: the receiver
  // is createInstance() (the instance, made when absent).
  static void registerAsReceiverSource();

  // Asks the platform for the engine kinds given (badge 1, alert 2, sound 4), then notes that
  // registration was asked for.
  void registerForRemoteNotifications(int32_t types);
  bool isRegistrationRequested() const { return m_registrationRequested; }
  // -1 while the platform has not answered, 0 after a successful registration, else the
  // platform's error code.
  int32_t getRegistrationStatus() const { return m_registrationStatus; }
  // The last token delivered (null before one) and its length in *length.
  const uint8_t* getDeviceToken(int32_t* length) const;
  // Keeps a copy of the token; no bytes or a length below 1 keep no token.
  void setDeviceToken(const uint8_t* bytes, int32_t length) override;
  // The platform's answer: 0 success, else its error code with a reason (null: "Unknown").
  void onRegistrationResult(int32_t errorCode, const char* reason) override;
  void addRemoteNotification(const String& payload, bool launchedApp);
  // The platform's payload, kept as the compact JSON object of its entries (texts), in key
  // order.
  void addRemoteNotification(const RemoteNotificationPayload& payload, bool launchedApp) override;
  const std::vector<RemoteNotification>& getRemoteNotifications() const {
    return m_remoteNotifications;
  }

  // The platform's flags (badge 1, sound 2, alert 4) for engine kinds.
  static int32_t platformFlags(int32_t types);

 private:
  PushNotificationService() = default;

  bool m_registrationRequested = false;
  std::vector<uint8_t> m_deviceToken;
  std::vector<RemoteNotification> m_remoteNotifications;
  int32_t m_registrationStatus = -1;
};

}  // namespace ostrel
