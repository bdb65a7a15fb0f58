/*
 * Wraps the platform's Game Center service. Each request passes a completion that captures only a
 * weak handle to the shared Alive record and checks it before touching the GameCenter or its
 * listener. Results are turned from the platform's std::string types into engine Strings and
 * reported to the listener set at that moment. Photos become textures, or PNG files when a path is
 * given. A completion whose GameCenter is gone returns without effect.
 */
#include "client/social/game_center.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/texture.h"
#include "common/platform/platform.h"

namespace ostrel {

namespace {

// Copies by byte length rather than up to the first null.
String textOf(const std::string& text) {
  return String(text.c_str(), static_cast<int32_t>(text.size()));
}

GameCenterPlayer playerOf(const GameCenterPlayerInfo& info) {
  return GameCenterPlayer{textOf(info.playerId), textOf(info.alias)};
}

// The photo's pixels match its size, and its sides are within the texture limit.
bool isWholePhoto(const GameCenterPhoto& photo) {
  if (photo.width <= 0 || photo.height <= 0 || photo.width > Texture::kMaxFileSide ||
      photo.height > Texture::kMaxFileSide) {
    return false;
  }
  // Four bytes per pixel, so a 2 by 3 photo needs exactly 24 bytes; the product is computed in
  // size_t.
  return photo.rgba.size() == static_cast<size_t>(photo.width) * photo.height * 4u;
}

}  // namespace

// Defined with the PNG writer (game_center_png.cpp).
bool encodeRgbaPNG(const GameCenterPhoto& photo, std::vector<uint8_t>* png);

void IGameCenterListener::onPlayerPhotoLoaded(const String& /*playerId*/, Texture* photo) {
  // The default takes ownership, so a listener without its own override still frees each texture.
  delete photo;
}

GameCenter::GameCenter() : GameCenter(platform().gameCenter()) {}

GameCenter::GameCenter(GameCenterService& service)
    : m_service(service), m_alive(std::make_shared<Alive>(Alive{this})) {}

// Clearing the owner makes any completion that still holds the shared record return; the record
// itself goes with m_alive right after.
GameCenter::~GameCenter() { m_alive->owner = nullptr; }

void GameCenter::authenticate() {
  Debugger::doAssert(m_pListener != nullptr, "m_pListener");
  std::weak_ptr<Alive> alive = m_alive;
  m_service.authenticateLocalPlayer([alive](const GameCenterError* error) {
    auto self = alive.lock();
    // An expired handle and a cleared owner both mean the GameCenter is gone.
    if (self == nullptr || self->owner == nullptr) return;
    GameCenter& center = *self->owner;
    if (error == nullptr) {
      const GameCenterPlayer player = playerOf(center.m_service.localPlayer());
      if (center.m_pListener != nullptr) {
        // The flag is read from the service at this moment rather than assumed from the missing
        // error.
        center.m_pListener->onAuthenticated(center.m_service.isLocalPlayerAuthenticated(), &player);
      }
      return;
    }
    // A user cancel in Game Center's own domain is expected and not warned about; every error
    // still reports failure with no player.
    if (!(error->domain == GameCenterError::kDomain &&
          error->code == GameCenterError::kCancelled)) {
      Debugger::warning("GameCenter authentication fail: " + describeError(*error));
    }
    if (center.m_pListener != nullptr) center.m_pListener->onAuthenticated(false, nullptr);
  });
}

void GameCenter::requestFriends() {
  Debugger::doAssert(m_pListener != nullptr, "m_pListener");
  if (!m_service.isLocalPlayerAuthenticated()) return;
  std::weak_ptr<Alive> alive = m_alive;
  m_service.loadFriends([alive](const std::vector<std::string>* ids, const GameCenterError* error) {
    auto self = alive.lock();
    if (self == nullptr || self->owner == nullptr) return;
    if (error != nullptr) {
      Debugger::warning("GameCenter friend request fail: " + describeError(*error));
      return;
    }
    // A success without ids reports nothing to the listener.
    if (ids == nullptr) return;
    std::vector<String> playerIds;
    playerIds.reserve(ids->size());
    for (const std::string& id : *ids) playerIds.push_back(textOf(id));
    if (IGameCenterListener* listener = self->owner->m_pListener) {
      listener->onFriendsLoaded(static_cast<int32_t>(playerIds.size()), playerIds.data());
    }
  });
}

void GameCenter::requestPlayerDetails(int32_t count, const String* playerIds, int32_t photoMode,
                                      const String& photoPath) {
  if (!m_service.isLocalPlayerAuthenticated()) return;
  std::vector<std::string> ids;
  // A null id array yields an empty request, whatever the count.
  for (int32_t i = 0; i < count && playerIds != nullptr; ++i)
    ids.emplace_back(playerIds[i].c_str());
  std::weak_ptr<Alive> alive = m_alive;
  // The path is copied into the completion, since the caller's reference need not live until it
  // runs.
  const String path = photoPath;
  m_service.loadPlayers(
      ids, [alive, photoMode, path](const std::vector<GameCenterPlayerInfo>* players,
                                    const GameCenterError* error) {
        auto self = alive.lock();
        if (self == nullptr || self->owner == nullptr) return;
        if (error != nullptr) {
          Debugger::warning("Error loading gamecenter user details: " + describeError(*error));
          return;
        }
        GameCenter& center = *self->owner;
        std::vector<GameCenterPlayer> loaded;
        if (players != nullptr) {
          for (const GameCenterPlayerInfo& info : *players) {
            loaded.push_back(playerOf(info));
            // With photoMode 0, or for a player whose photo the service cannot load, only the
            // alias is collected.
            if (photoMode == 0 || !center.m_service.canLoadPhoto(info.playerId)) continue;
            const String playerId = textOf(info.playerId);
            center.m_service.loadPhoto(
                info.playerId, photoMode == 1,
                [alive, path, playerId](const GameCenterPhoto* photo,
                                        const GameCenterError* photoError) {
                  auto photoSelf = alive.lock();
                  if (photoSelf == nullptr || photoSelf->owner == nullptr) return;
                  if (photoError != nullptr) {
                    Debugger::warning("GameCenter loadPhoto error: " + describeError(*photoError));
                    return;
                  }
                  if (photo == nullptr) return;
                  // Writing the file takes the place of the listener report; a failed write is
                  // only warned about.
                  if (!path.isEmpty()) {
                    writePhotoPNG(*photo, path);
                    return;
                  }
                  Texture* texture = textureFromImage(*photo);
                  if (texture == nullptr) return;
                  if (IGameCenterListener* listener = photoSelf->owner->m_pListener) {
                    listener->onPlayerPhotoLoaded(playerId, texture);
                  } else {
                    delete texture;
                  }
                });
          }
        }
        // The players are reported once every photo request of this answer has been issued, in the
        // service's order.
        if (center.m_pListener != nullptr) {
          center.m_pListener->onPlayersLoaded(static_cast<int32_t>(loaded.size()), loaded.data());
        }
      });
}

void GameCenter::update() { m_service.dispatchPending(); }

String GameCenter::describeError(const GameCenterError& error) {
  return String::format("(%s,%d) %s", error.domain.c_str(), error.code, error.description.c_str());
}

Texture* GameCenter::textureFromImage(const GameCenterPhoto& photo) {
  if (!isWholePhoto(photo)) {
    Debugger::warning("GameCenter photo: its pixels do not match its size");
    return nullptr;
  }
  auto* texture = new Texture();
  texture->create(photo.width, photo.height, 4, photo.rgba.data(), 1, 1);
  return texture;
}

bool GameCenter::writePhotoPNG(const GameCenterPhoto& photo, const String& path) {
  std::vector<uint8_t> png;
  if (!isWholePhoto(photo) || !encodeRgbaPNG(photo, &png)) {
    Debugger::warning("GameCenter photo: not written to " + path);
    return false;
  }
  // The PNG goes to "<path>.tmp" first; only a fully written and closed file is renamed over the
  // target, so a failure leaves no partial file at the path.
  const std::string target = path.c_str();
  const std::string temporary = target + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  bool written = file != nullptr;
  if (written) {
    written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // A failed close counts as a failed write, since buffered bytes may be lost.
    written = std::fclose(file) == 0 && written;
  }
  if (written) written = std::rename(temporary.c_str(), target.c_str()) == 0;
  if (!written) {
    // Removes whatever temporary file was made, including one whose rename failed.
    std::remove(temporary.c_str());
    Debugger::warning("GameCenter photo: not written to " + path);
  }
  return written;
}

}  // namespace ostrel
