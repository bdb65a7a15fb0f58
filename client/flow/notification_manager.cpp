/*
 * Keeps one manager per engine context that asks the push notification service for remote
 * notifications when it is created, and sends the device token to the server at most once from
 * update, which runs each frame. createInstance destroys any earlier instance and hands the new
 * one to the engine context. destroyInstance takes it back and deletes it, and the destructor then
 * destroys the push service that create made. The sender and the connection-state function fall
 * back to the message manager and the server connection, and either can be passed in instead.
 */
#include "client/flow/notification_manager.h"

#include "client/net/message_manager.h"
#include "client/net/server_connection.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/device/notifications.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/string.h"
#include "logic/message/login_messages.h"

namespace ostrel {

namespace {

// The connection's logged-in state.
constexpr int32_t kLoggedIn = 6;

}  // namespace

// A null sender or an empty state function gets the default. The default state is 0 while no
// ServerConnection exists, so update keeps waiting.
NotificationManager::NotificationManager(MessageSender* send, ConnectionState connectionState)
    : m_send(send != nullptr ? send : &MessageManager::instanceSender()),
      m_connectionState(connectionState ? std::move(connectionState) : ConnectionState([] {
        ServerConnection* connection = ServerConnection::getInstance();
        return connection != nullptr ? connection->getState() : 0;
      })) {}

// The engine context forgets this manager before the push service it created is destroyed.
NotificationManager::~NotificationManager() {
  EngineContext::current().forget(this);
  PushNotificationService::destroyInstance();
  m_tokenSent = false;
}

std::unique_ptr<NotificationManager> NotificationManager::create(MessageSender* send,
                                                                 ConnectionState connectionState) {
  std::unique_ptr<NotificationManager> manager(
      new NotificationManager(send, std::move(connectionState)));
  // This only asks for registration. The device's answer comes later and is polled in update
  // through getRegistrationStatus.
  PushNotificationService::createInstance()->registerForRemoteNotifications(kRemoteTypes);
  return manager;
}

NotificationManager* NotificationManager::createInstance(MessageSender* send,
                                                         ConnectionState connectionState) {
  // The earlier instance is deleted first, which also destroys its push service, before create
  // makes a new one.
  destroyInstance();
  NotificationManager* manager = create(send, std::move(connectionState)).release();
  EngineContext::current().adopt(manager);
  return manager;
}

void NotificationManager::destroyInstance() {
  // Out of reach before it is destroyed.
  EngineContext::current().takeInstance<NotificationManager>().reset();
}

NotificationManager* NotificationManager::getInstance() {
  return EngineContext::instance<NotificationManager>();
}

bool NotificationManager::shouldCreate(int32_t logicState, int32_t townHallLevel,
                                       bool tutorialRunning) {
  return logicState == kHomeState && townHallLevel >= 1 && !tutorialRunning;
}

void NotificationManager::update(float /*dt*/) {
  if (m_tokenSent) return;
  // Any state other than kLoggedIn (6), including the default 0, postpones the send to a later
  // frame without changing anything.
  if (m_connectionState() != kLoggedIn) return;
  PushNotificationService* service = PushNotificationService::getInstance();
  if (service == nullptr || !service->isRegistrationRequested()) return;
  const int32_t result = service->getRegistrationStatus();
  // -1 means there is no answer yet, 0 means success with a token, and 1 or more is an error code.
  // A value below -1 falls through with a null token and no warning.
  if (result == -1) return;

  const uint8_t* token = nullptr;
  int32_t length = 0;
  if (result == 0) {
    token = service->getDeviceToken(&length);
  } else if (result >= 1) {
    Debugger::warning(
        String::format("PushNotificationService registration failed (error code = %i)", result));
  }
  auto* message = new SetDeviceTokenMessage();
  // No token: an empty one (length 0), never a missing one.
  static constexpr uint8_t kNoBytes[1] = {0};
  // Without a token, a one-byte array is passed with length 0, so the message always carries an
  // empty token rather than a null pointer.
  message->setDeviceToken(token != nullptr ? token : kNoBytes, token != nullptr ? length : 0);
  m_send->sendMessage(message);
  // This is set only after the message was handed to the sender, so each manager sends exactly one
  // message.
  m_tokenSent = true;
}

}  // namespace ostrel
