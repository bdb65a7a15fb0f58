// NotificationManager: asks the device for push notifications once the player has got past the
// very beginning (home village, town hall level 1 or more, no tutorial running) and tells the
// game server the device token the device hands out, once. The game mode makes it in the first
// such frame and updates it every frame; it lives until the game is destroyed (a restart keeps
// it), so the registration is asked for and the token sent at most once per run.
//
// The token goes out in a SetDeviceTokenMessage as soon as both the login (connection state 6)
// and the device's answer are there, in whichever order they come; a refused registration sends
// an empty token (with a warning for an error code of 1 or more).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "client/gui/ui_actions.h"

namespace ostrel {

class NotificationManager {
 public:
  // Badge (1) and alert (2), no sound.
  static constexpr int32_t kRemoteTypes = 3;
  // The logic state of the home village.
  static constexpr int32_t kHomeState = 1;

  // The server connection's state (the default: ServerConnection's, 0 without one).
  using ConnectionState = std::function<int32_t()>;

  // A manager that has asked the push notification service for remote notifications (GameMain
  // owns the game's). The token goes to `send` (not owned; null: the message manager's
  // instanceSender).
  static std::unique_ptr<NotificationManager> create(MessageSender* send = nullptr,
                                                     ConnectionState connectionState = {});
  // Makes the instance with create (replacing one).
  static NotificationManager* createInstance(MessageSender* send = nullptr,
                                             ConnectionState connectionState = {});
  // Deletes the instance, which destroys the push notification service.
  static void destroyInstance();
  // The instance, or null.
  static NotificationManager* getInstance();

  // Whether the game mode makes the manager this frame.
  static bool shouldCreate(int32_t logicState, int32_t townHallLevel, bool tutorialRunning);

  ~NotificationManager();
  NotificationManager(const NotificationManager&) = delete;
  NotificationManager& operator=(const NotificationManager&) = delete;

  // Sends the token once the login and the device's answer are there; dt is not used.
  void update(float dt);
  bool isTokenSent() const { return m_tokenSent; }

 private:
  NotificationManager(MessageSender* send, ConnectionState connectionState);

  MessageSender* m_send;
  ConnectionState m_connectionState;
  bool m_tokenSent = false;
};

}  // namespace ostrel
