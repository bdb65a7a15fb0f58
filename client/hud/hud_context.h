// HudContext: what the HUD and its parts ask of the game around them beyond what they read of it
// (the level, texts, clips and the stage's size are the current GameView's): the display root
// they hang in, the game log's counts, the windows that other screens make for them, the command
// queue and the effect that flies a star. The base answers are those of a HUD without a game
// mode (the root layer is GameMain's, the counts the game log's); the game mode hands the HUD it
// makes its own context (GameHudContext, client/flow/game_hud_context.h), and tests hand the HUD
// a context of their own.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/string.h"

namespace ostrel {

class DisplayObject;
class GameObjectMenuSource;
class HUD;
class LogicCommandManager;
class MovieClip;
class Sprite;
class TextBoxBase;
class TutorialGame;

class HudContext {
 public:
  static constexpr const char* kUiFile = "sc/ui.sc";

  virtual ~HudContext() = default;

  // The game mode's command queue, or null (the base: null).
  virtual LogicCommandManager* getCommandManager();
  // Where the HUD's layers hang: GameMain's layer 0 (null without a GameMain).
  virtual Sprite* getRootLayer();
  // The game log: its count of unseen entries, of entries, and the one-shot briefing request.
  // The defaults read GameLogManager (0 and false without one).
  virtual int32_t getNewLogEntryCount();
  virtual int32_t getLogEntryCount();
  virtual bool takeBriefingRequest();
  // A new battle briefing window over the game log's entries (owned by the caller).
  virtual TextBoxBase* createBattleBriefingScreen();
  // What the HUD's tutorials ask of the game (null, the base: TutorialGame's own answers).
  virtual std::unique_ptr<TutorialGame> createTutorialGame();
  // What the HUD's object menu asks of the game: the selection (the base: none) and whether
  // `hud`, the HUD that makes the menu and outlives it, blocks input.
  virtual std::unique_ptr<GameObjectMenuSource> createMenuSource(const HUD& hud);
  // Flies `clip` (taken) across HUD layer 1 from one stage point to another, after `delay`
  // seconds, over `duration` seconds, its scale running from startScale to endScale. Without
  // an effect manager (the base) the clip is deleted.
  virtual void flyCollectedItem(MovieClip* clip, float fromX, float fromY, float toX, float toY,
                                float delay, float duration, float startScale, float endScale);
};

}  // namespace ostrel
