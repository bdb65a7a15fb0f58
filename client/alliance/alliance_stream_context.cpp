/*
 * Supplies the game's AllianceStreamContext. A private subclass answers each question from the
 * GameMode, HUD and MessageManager singletons, and game() hands out one shared instance of it. The
 * avatar id and chat analytics are built on top of these answers for every context.
 */
#include "client/alliance/alliance_stream_context.h"

#include "client/flow/game_mode.h"
#include "client/hud/hud.h"
#include "client/net/message_manager.h"
#include "common/ostrel/event_tracker.h"
#include "common/ostrel/track.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

class GameStreamContext : public AllianceStreamContext {
 public:
  LogicClientAvatar* getPlayerAvatar() override {
    GameMode* mode = GameMode::getInstance();
    return mode != nullptr ? dynamic_cast<LogicClientAvatar*>(mode->getPlayerAvatar()) : nullptr;
  }
  bool isPanelShown() override {
    GameMode* mode = GameMode::getInstance();
    LogicLevel* level = mode != nullptr ? mode->getLevel() : nullptr;
    // No game mode, no level, or a level outside its home state each hide the panel; only after
    // those checks is an open mission looked at.
    if (level == nullptr || level->getState() != LogicLevel::kStateHome) return false;
    return !level->hasOpenMission();
  }
  MessageSender& getSender() override { return MessageManager::instanceSender(); }
  PopupHost* getPopups() override { return HUD::getInstance(); }
  void closeHudPopups() override {
    if (HUD* hud = HUD::getInstance()) hud->closePopups();
  }
};

}  // namespace

const LogicLong* AllianceStreamContext::getPlayerId() {
  LogicClientAvatar* avatar = getPlayerAvatar();
  return avatar != nullptr ? avatar->getAvatarId() : nullptr;
}

void AllianceStreamContext::trackChatEvent(const char* what) {
  if (!Track::hasSession()) return;
  EventTracker::sendEvent("Social", "Alliance", "chat", what);
}

AllianceStreamContext& AllianceStreamContext::game() {
  // A function-local static, built on the first call and shared for the rest of the process.
  static GameStreamContext context;
  return context;
}

}  // namespace ostrel
