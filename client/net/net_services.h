// What the connection and the message manager ask of the rest of the client: the game flow
// (start-up and game modes, error popups), the HUD and the alliance manager. The client's game
// flow, HUD and alliance code implement these; until they exist, an absent service (null) is
// treated as the singleton not existing, and tests give recording fakes.
#pragma once

#include <cstdint>

namespace ostrel {

class LogicAvatar;
class LogicClientHome;
class PelagonMessage;
class String;

// A home to load with its avatars; every pointer handed over is owned by the receiver.
struct HomeToLoad {
  LogicClientHome* home = nullptr;
  LogicAvatar* homeOwner = nullptr;
  LogicAvatar* visitor = nullptr;  // the attacker or visitor; may be null
  int32_t passedSeconds = 0;
  int32_t state = 1;  // 1 own home, 2 attack, 4 visit
  int32_t attackSource = 0;
  int32_t revengeEntryId = 0;
};

class GameFlowServices {
 public:
  virtual ~GameFlowServices() = default;
  // The mode manager exists and is not loading the start-up mode.
  virtual bool isReadyForConnection() = 0;
  virtual void showErrorPopup(int32_t popup, int32_t code) = 0;
  virtual void setUpdateUrl(const String& url) = 0;
  virtual void setContentVersion(int32_t version) = 0;
  // The start-up mode exists; startContentUpdate takes both texts (either may be null).
  virtual bool hasInitMode() = 0;
  virtual void startContentUpdate(String* fingerprint, String* contentUrl) = 0;
  // The game mode exists.
  virtual bool hasGameMode() = 0;
  // Loads a home: the own home directly into an empty game mode or through the mode
  // manager; attack and visit homes through the mode manager. Takes everything in `load`.
  virtual void loadHome(const HomeToLoad& load) = 0;
  virtual void setShutdownStarted() = 0;
  // The game mode's transition (2: waiting for a matched attack) and its setter.
  virtual int32_t getGameModeTransition() = 0;
  virtual void setGameModeTransition(int32_t transition) = 0;
  // Seconds until the own home is free again: on the game mode when it exists, else on the
  // start-up mode.
  virtual void setWaitingToGoHomeTime(float seconds) = 0;
  // Analytics.
  virtual void sendEvent(const char* category, const char* action, const char* name,
                         const String& label) = 0;
};

class HudServices {
 public:
  virtual ~HudServices() = default;
  // A message by text id, looked up in the player's language; warning style when `warning`.
  virtual void showLocalizedMessage(const char* textId, bool warning) = 0;
  // The name popup's error text, when the name popup is open.
  virtual void setNamePopupError(const char* textId) = 0;
};

class AllianceServices {
 public:
  virtual ~AllianceServices() = default;
  // Every message the manager does not handle itself; the manager keeps no pointer to it.
  virtual void receiveMessage(PelagonMessage& message) = 0;
};

// The services in use; a null member is a service that does not exist.
struct NetServices {
  GameFlowServices* gameFlow = nullptr;
  HudServices* hud = nullptr;
  AllianceServices* alliance = nullptr;
};

}  // namespace ostrel
