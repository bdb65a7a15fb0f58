// GameCenter: the engine's thin layer over the platform's Game Center (GameCenterService of
// common/platform/social_services.h). It signs the local player in, loads the local player's
// friend ids and the ids' players (aliases and, when asked, photos), and reports every result
// to one IGameCenterListener. It keeps nothing but the listener.
//
// The platform's completions run from update (the service's dispatchPending), once per frame on
// the game's thread; they call the listener set at the time they run. A completion that outlives
// its GameCenter does nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/string.h"
#include "common/platform/social_services.h"

namespace ostrel {

class Texture;

struct GameCenterPlayer {
  String playerId;
  String alias;
};

class IGameCenterListener {
 public:
  virtual ~IGameCenterListener() = default;
  // The local player's authenticated flag at the moment of the answer, and the player (null
  // after an error).
  virtual void onAuthenticated(bool authenticated, const GameCenterPlayer* localPlayer) = 0;
  // The friends' ids; valid only during the call.
  virtual void onFriendsLoaded(int32_t count, const String* playerIds) = 0;
  // The players asked for; valid only during the call.
  virtual void onPlayersLoaded(int32_t count, const GameCenterPlayer* players) = 0;
  // A player's photo; the receiver owns the texture. This implementation deletes it.
  virtual void onPlayerPhotoLoaded(const String& playerId, Texture* photo);
};

class GameCenter {
 public:
  // The platform's Game Center unless given.
  GameCenter();
  explicit GameCenter(GameCenterService& service);
  ~GameCenter();
  GameCenter(const GameCenter&) = delete;
  GameCenter& operator=(const GameCenter&) = delete;

  void setListener(IGameCenterListener* listener) { m_pListener = listener; }
  IGameCenterListener* getListener() const { return m_pListener; }

  // Signs the local player in; a missing listener is a fatal assertion.
  void authenticate();
  // Loads the local player's friend ids when the local player is signed in; a missing listener
  // is a fatal assertion.
  void requestFriends();
  // Loads the players of the ids when the local player is signed in. photoMode 0 asks for no
  // photo, 1 for small photos, any other for normal ones; a non-empty photoPath writes each
  // photo to that file as PNG instead of reporting it.
  void requestPlayerDetails(int32_t count, const String* playerIds, int32_t photoMode,
                            const String& photoPath);
  // Runs the platform's pending completions.
  void update();

  // "(domain,code) description".
  static String describeError(const GameCenterError& error);
  // A texture of the photo's RGBA pixels; null for a photo without pixels.
  static Texture* textureFromImage(const GameCenterPhoto& photo);
  // Writes the photo as a PNG file through a temporary file renamed into place; false (and
  // nothing at the path) when it could not be written.
  static bool writePhotoPNG(const GameCenterPhoto& photo, const String& path);

 private:
  // Lets completions tell whether their GameCenter still exists.
  struct Alive {
    GameCenter* owner;
  };

  GameCenterService& m_service;
  IGameCenterListener* m_pListener = nullptr;
  std::shared_ptr<Alive> m_alive;
};

}  // namespace ostrel
