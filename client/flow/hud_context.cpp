// The game's answers to the HUD's ports: HudContext and the object menu's running source.
#include "client/hud/hud_context.h"

#include <memory>
#include <utility>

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
  if (effects == nullptr) {
    delete clip;
    return;
  }
  CollectedItem* item = effects->addCollectedItem(fromX, fromY, toX, toY, delay, duration, clip);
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
  return gameLog != nullptr && gameLog->consumeNewBattleReport();
}

std::unique_ptr<TutorialGame> HudContext::createTutorialGame() { return nullptr; }

TextBoxBase* HudContext::createBattleBriefingScreen() { return new BattleBriefingScreen(); }

namespace {

// The running game: the world input's selection, the HUD's input block.
class RunningMenuSource : public GameObjectMenuSource {
 public:
  GameObject* getSelected() override {
    GameMode* mode = GameMode::getInstance();
    GameModeWorld* world = mode != nullptr ? mode->getWorld() : nullptr;
    GameInput* input = world != nullptr ? world->getGameInput() : nullptr;
    return input != nullptr ? input->getSelectedGameObject() : nullptr;
  }
  bool isInputBlocked() override {
    HUD* hud = HUD::getInstance();
    return hud != nullptr && hud->isInputBlocked();
  }
};

}  // namespace

std::unique_ptr<GameObjectMenuSource> makeRunningMenuSource() {
  return std::make_unique<RunningMenuSource>();
}

}  // namespace ostrel
