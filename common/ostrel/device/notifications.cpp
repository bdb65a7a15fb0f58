/*
 * Wraps the platform's notification centre. A local notification is scheduled as a request, and
 * the platform's identifier is kept so that cancel can withdraw it later. The push service is a
 * single, lazily made instance that records the registration status, the device token and each
 * received payload as the platform reports them. registerAsReceiverSource hands the platform a
 * factory, so the receiver is made on the first request for it.
 */
#include "common/ostrel/device/notifications.h"

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_node.h"
#include "common/platform/platform.h"

namespace ostrel {

std::unique_ptr<LocalNotification> LocalNotification::schedule(const String& text,
                                                               int32_t seconds,
                                                               const String& soundName,
                                                               const char* kind) {
  LocalNotificationRequest request;
  // A null kind becomes the empty text, which cancelKind treats as no kind at all.
  request.kind = kind != nullptr ? kind : "";
  request.text = text.c_str();
  request.seconds = seconds;
  request.soundName = soundName.c_str();
  request.badgeNumber = 1;
  // The bundle's localised string for the key; this application's bundle has no table of
  // its own, so the key is its own text.
  request.action = LocalNotification::kAction;
  // The platform's identifier is kept for cancel, which skips an identifier of 0.
  return std::unique_ptr<LocalNotification>(
      new LocalNotification(platform().notifications().scheduleLocal(request)));
}

void LocalNotification::cancel() {
  if (m_notification != 0) platform().notifications().cancelLocal(m_notification);
}

void LocalNotification::cancelKind(const char* kind) {
  if (kind == nullptr || *kind == '\0') return;
  platform().notifications().cancelLocalKind(kind);
}

void LocalNotification::cancelAll() { platform().notifications().cancelAllLocal(); }

void LocalNotification::setBadgeNumber(int32_t number) {
  platform().notifications().setBadgeNumber(number);
}

namespace {
std::unique_ptr<PushNotificationService> g_pushService;
}  // namespace

PushNotificationService* PushNotificationService::createInstance() {
  // Repeated calls return the same instance. After destroyInstance the next call makes a new one
  // with status -1, no token and no notifications.
  if (g_pushService == nullptr) g_pushService.reset(new PushNotificationService());
  return g_pushService.get();
}

void PushNotificationService::destroyInstance() { g_pushService.reset(); }

PushNotificationService* PushNotificationService::getInstance() { return g_pushService.get(); }

void PushNotificationService::registerAsReceiverSource() {
  setRemoteNotificationReceiverSource(
      []() -> RemoteNotificationReceiver* { return PushNotificationService::createInstance(); });
}

// The engine's bits and the platform's bits differ for alert and sound, so each kind is mapped by
// name. For example, types 6 (alert and sound) give kRemoteAlert | kRemoteSound, and any other
// bits are dropped.
int32_t PushNotificationService::platformFlags(int32_t types) {
  int32_t flags = 0;
  if ((types & kTypeBadge) != 0) flags |= NotificationCenter::kRemoteBadge;
  if ((types & kTypeAlert) != 0) flags |= NotificationCenter::kRemoteAlert;
  if ((types & kTypeSound) != 0) flags |= NotificationCenter::kRemoteSound;
  return flags;
}

void PushNotificationService::registerForRemoteNotifications(int32_t types) {
  platform().notifications().registerForRemote(platformFlags(types));
  m_registrationRequested = true;
}

const uint8_t* PushNotificationService::getDeviceToken(int32_t* length) const {
  // The length is written even when there is no token, as 0, and the pointer is then null rather
  // than one into an empty vector.
  if (length != nullptr) *length = static_cast<int32_t>(m_deviceToken.size());
  return m_deviceToken.empty() ? nullptr : m_deviceToken.data();
}

void PushNotificationService::setDeviceToken(const uint8_t* bytes, int32_t length) {
  if (bytes == nullptr || length < 1)
    m_deviceToken.clear();
  else
    m_deviceToken.assign(bytes, bytes + length);
  Debugger::print(String("Set PushNotificationService device token of length:") +
                  static_cast<int32_t>(m_deviceToken.size()));
}

void PushNotificationService::onRegistrationResult(int32_t errorCode, const char* reason) {
  // The status is stored before the early return, so a success sets it to 0 and a failure sets it
  // to the platform's code.
  m_registrationStatus = errorCode;
  if (errorCode == 0) {
    Debugger::print("PushNotificationService registered succesfully");
    return;
  }
  Debugger::warning(String("PushNotificationService registration failed. Error code: ") +
                    errorCode + ", reason:" + (reason != nullptr ? reason : "Unknown"));
}

void PushNotificationService::addRemoteNotification(const String& payload, bool launchedApp) {
  m_remoteNotifications.push_back(RemoteNotification{payload, launchedApp});
}

void PushNotificationService::addRemoteNotification(const RemoteNotificationPayload& payload,
                                                    bool launchedApp) {
  LogicJSONObject object;
  // Each value is stored as a JSON string whatever its content. The object is then written out as
  // text, so both overloads keep the same stored form.
  for (const auto& [key, value] : payload)
    object.put(String(key.c_str()), new LogicJSONString(String(value.c_str())));
  StringBuilder text;
  object.writeToString(text);
  addRemoteNotification(String(text.c_str()), launchedApp);
}

}  // namespace ostrel
