// The engine's receiver of the platform's remote-notification answers: the registration
// result, the device token and the notifications that arrive. The push-notification service
// registers a source that answers it (creating the service when absent); the application
// controller feeds it on the game's thread. Without a registered source the answers are
// dropped.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace ostrel {

// A notification's payload: its top-level entries as texts (a value that is no text is given
// as its description).
using RemoteNotificationPayload = std::map<std::string, std::string>;

class RemoteNotificationReceiver {
 public:
  virtual ~RemoteNotificationReceiver() = default;
  // 0 after a successful registration, else the platform's error code with its failure reason
  // (nullptr when the error gives none).
  virtual void onRegistrationResult(int32_t errorCode, const char* reason) = 0;
  virtual void setDeviceToken(const uint8_t* bytes, int32_t length) = 0;
  // `launchedApp`: the notification launched the application.
  virtual void addRemoteNotification(const RemoteNotificationPayload& payload,
                                     bool launchedApp) = 0;
};

// Answers the receiver, creating it when absent; null when there is none to create.
using RemoteNotificationReceiverSource = RemoteNotificationReceiver* (*)();
// Registers `source` (nullptr: none) and returns the one registered before.
RemoteNotificationReceiverSource setRemoteNotificationReceiverSource(
    RemoteNotificationReceiverSource source);
// The receiver of the registered source; null without a source.
RemoteNotificationReceiver* remoteNotificationReceiver();

}  // namespace ostrel
