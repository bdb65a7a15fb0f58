// The answers to the HUD's ports: HudContext's base (a HUD without a game mode) and the game
// mode's GameHudContext with the object menu's sources.
#include "client/hud/hud_context.h"

#include <memory>
#include <utility>

#include "client/flow/game_hud_context.h"
#include "client/flow/game_main.h"
#include "client/flow/game_mode.h"
#include "client/flow/game_mode_world.h"
#include "client/gamelog/battle_briefing_screen.h"
#include "client/gamelog/game_log_manager.h"
#include "client/hud/game_object_menu.h"
#include "client/hud/hud.h"
#include "client/hud/tutorial.h"
#include "client/world/collected_item.h"
#include "client/world/effect_manager.h"
#include "client/world/game_input.h"
#include "client/world/game_object.h"
#include "common/ostrel/flash/movie_clip.h"

namespace ostrel {

// The base context has no command manager; GameHudContext answers its mode's.
LogicCommandManager* HudContext::getCommandManager() { return nullptr; }

// Layer 0 of the running GameMain, or null while none exists.
Sprite* HudContext::getRootLayer() {
  GameMain* main = GameMain::getExistingInstance();
  return main != nullptr ? main->getLayer(0) : nullptr;
}

void HudContext::flyCollectedItem(MovieClip* clip, float /*fromX*/, float /*fromY*/,
                                  float /*toX*/, float /*toY*/, float /*delay*/,
                                  float /*duration*/, float /*startScale*/, float /*endScale*/) {
  // With no effects to fly it through, the base takes the clip and deletes it at once, so the
  // caller must not touch the clip after any call.
  delete clip;
}

void GameHudContext::flyCollectedItem(MovieClip* clip, float fromX, float fromY, float toX,
                                      float toY, float delay, float duration, float startScale,
                                      float endScale) {
  // The world and its effect manager may each be missing; either way the clip is deleted as in the
  // base, so on every path the clip's ownership leaves the caller.
  EffectManager* effects =
      m_mode.getWorld() != nullptr ? m_mode.getWorld()->getEffectManager() : nullptr;
  if (effects == nullptr) {
    delete clip;
    return;
  }
  // The effect manager is handed the clip; the scale range is set only when an item comes back.
  CollectedItem* item = effects->addCollectedItem(fromX, fromY, toX, toY, delay, duration, clip);
  if (item != nullptr) item->setScaleRange(startScale, endScale);
}

// Both counts are 0 when no GameLogManager exists.
int32_t HudContext::getNewLogEntryCount() {
  GameLogManager* gameLog = GameLogManager::getInstance();
  return gameLog != nullptr ? gameLog->getNewEntryCount() : 0;
}

int32_t HudContext::getLogEntryCount() {
  GameLogManager* gameLog = GameLogManager::getInstance();
  return gameLog != nullptr ? gameLog->getEntryCount() : 0;
}

// Without a log manager there is no request; otherwise the log manager's consume call gives the
// answer.
bool HudContext::takeBriefingRequest() {
  GameLogManager* gameLog = GameLogManager::getInstance();
  return gameLog != nullptr && gameLog->consumeNewBattleReport();
}

// The base makes no tutorial; the game context makes one over its mode.
std::unique_ptr<TutorialGame> HudContext::createTutorialGame() { return nullptr; }

// The caller gets a newly allocated screen.
TextBoxBase* HudContext::createBattleBriefingScreen() { return new BattleBriefingScreen(); }

namespace {

// A HUD without a game mode: nothing selected; the HUD's own input block.
class HudOnlyMenuSource final : public GameObjectMenuSource {
 public:
  // Only a reference is kept, so the HUD must outlive this source.
  explicit HudOnlyMenuSource(const HUD& hud) : m_hud(hud) {}
  GameObject* getSelected() override { return nullptr; }
  bool isInputBlocked() override { return m_hud.isInputBlocked(); }

 private:
  const HUD& m_hud;
};

// The game mode's: its world input's selection; the HUD's input block.
class GameModeMenuSource final : public GameObjectMenuSource {
 public:
  // Both are references: the mode and the HUD must outlive the source.
  GameModeMenuSource(GameMode& mode, const HUD& hud) : m_mode(mode), m_hud(hud) {}
  GameObject* getSelected() override {
    GameModeWorld* world = m_mode.getWorld();
    // The world and its input may each be null, and then nothing is selected; the selection is
    // read at each call, never cached.
    GameInput* input = world != nullptr ? world->getGameInput() : nullptr;
    return input != nullptr ? input->getSelectedGameObject() : nullptr;
  }
  bool isInputBlocked() override { return m_hud.isInputBlocked(); }

 private:
  GameMode& m_mode;
  const HUD& m_hud;
};

}  // namespace

// The base's source never has a selection, so the object menu acts on nothing.
std::unique_ptr<GameObjectMenuSource> HudContext::createMenuSource(const HUD& hud) {
  return std::make_unique<HudOnlyMenuSource>(hud);
}

LogicCommandManager* GameHudContext::getCommandManager() { return m_mode.getCommandManager(); }

std::unique_ptr<TutorialGame> GameHudContext::createTutorialGame() {
  return std::make_unique<GameTutorialGame>(m_mode);
}

// The game mode's source reads the selection from the mode's world input.
std::unique_ptr<GameObjectMenuSource> GameHudContext::createMenuSource(const HUD& hud) {
  return std::make_unique<GameModeMenuSource>(m_mode, hud);
}

}  // namespace ostrel
