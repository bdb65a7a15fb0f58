/*
 * Gives the default HudContext answers for a HUD that runs without a game mode. Each answer
 * reaches a game singleton (GameMode, GameMain or GameLogManager) and falls back to null, 0 or
 * false when that singleton is missing. flyCollectedItem takes ownership of the clip: it either
 * hands the clip to the world's effect manager or deletes it. The battle briefing window is
 * created fresh on each call and is owned by the caller.
 */
#include "client/hud/hud_context.h"

#include "client/flow/game_main.h"
#include "client/flow/game_mode.h"
#include "client/flow/game_mode_world.h"
#include "client/flow/tutorial.h"
#include "client/gamelog/game_log_manager.h"
#include "client/popups/battle_briefing_screen.h"
#include "client/world/collected_item.h"
#include "client/world/effect_manager.h"
#include "common/ostrel/flash/movie_clip.h"

namespace ostrel {

// Null when no game mode exists, or when the mode has no command manager.
LogicCommandManager* HudContext::getCommandManager() {
  GameMode* mode = GameMode::getInstance();
  return mode != nullptr ? mode->getCommandManager() : nullptr;
}

Sprite* HudContext::getRootLayer() {
  GameMain* main = GameMain::getExistingInstance();
  return main != nullptr ? main->getLayer(0) : nullptr;
}

void HudContext::flyCollectedItem(MovieClip* clip, float fromX, float fromY, float toX, float toY,
                                  float delay, float duration, float startScale, float endScale) {
  GameMode* mode = GameMode::getInstance();
  EffectManager* effects =
      mode != nullptr && mode->getWorld() != nullptr ? mode->getWorld()->getEffectManager() : nullptr;
  // The clip is owned here, so with nowhere to fly it, deleting it is the only way to dispose of
  // it.
  if (effects == nullptr) {
    delete clip;
    return;
  }
  CollectedItem* item = effects->addCollectedItem(fromX, fromY, toX, toY, delay, duration, clip);
  // The scale range is set only on an item the effect manager actually returned.
  if (item != nullptr) item->setScaleRange(startScale, endScale);
}

int32_t HudContext::getNewLogEntryCount() {
  GameLogManager* gameLog = GameLogManager::getInstance();
  return gameLog != nullptr ? gameLog->getNewEntryCount() : 0;
}

int32_t HudContext::getLogEntryCount() {
  GameLogManager* gameLog = GameLogManager::getInstance();
  return gameLog != nullptr ? gameLog->getEntryCount() : 0;
}

bool HudContext::takeBriefingRequest() {
  GameLogManager* gameLog = GameLogManager::getInstance();
  // False without a game log. Otherwise the answer comes from the log's consume call, so calling
  // this is not a plain read.
  return gameLog != nullptr && gameLog->consumeNewBattleReport();
}

// Null tells the HUD's tutorials to use TutorialGame's own answers.
std::unique_ptr<TutorialGame> HudContext::createTutorialGame() { return nullptr; }

TextBoxBase* HudContext::createBattleBriefingScreen() { return new BattleBriefingScreen(); }

}  // namespace ostrel
