// GameView: what a screen may read of the game it shows: the level on screen, the player's
// avatar, texts in the player's language, clips of the loaded content and the stage's size.
// Read-only: what a screen does goes through the ports it is given for commands (CommandQueue),
// server messages (MessageSender) and windows (PopupHost), and its own context's operations.
//
// One view is current (GameView::current): the running game mode's while one lives (it lends
// its view to the engine context), else a test's that made itself current, else the base view
// below: no level and no avatar, the GUI helpers' texts and clips, the Stage's size.
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"

namespace ostrel {

class LogicAvatar;
class LogicClientAvatar;
class LogicLevel;
class LogicLong;
class MovieClip;
struct OwnAllianceFacts;

class GameView {
 public:
  // The stage's size without a Stage: a phone's, in stage units.
  static constexpr int32_t kDefaultStageWidth = 960;
  static constexpr int32_t kDefaultStageHeight = 640;

  virtual ~GameView() = default;

  // The current view (never null).
  static GameView& current();

  // The level on screen, or null.
  virtual LogicLevel* getLevel();
  // The player's avatar: the visitor in an attack or a visit, else the home's owner; null
  // without a level. The base view asks the level.
  virtual LogicAvatar* getPlayerAvatar();
  // The same avatar as the client avatar it always is on the client, or null.
  LogicClientAvatar* getPlayerClientAvatar();
  // The player's avatar id, or null.
  const LogicLong* getPlayerId();
  // The player's own alliance and role as the client knows them now (OwnAlliance: the home
  // avatar's at home, kept current from the server's answers in a visit too); the player
  // avatar's while no alliance manager keeps them.
  OwnAllianceFacts getOwnAlliance();
  // The text of an id in the player's language (GUIHelpers::getText).
  virtual String getText(const char* textId);
  // Whether the string table has the id (true without a string table: the ids show as they
  // are).
  virtual bool hasText(const char* textId);
  // A new clip (owned by the caller) of an export of a loaded file; `localized`: the GUI
  // helpers' way (the small-screen variant, texts translated), else the plain export. Null,
  // with a warning, when the file is not loaded or has no such export (none for a null name).
  virtual MovieClip* getMovieClip(const char* file, const char* exportName, bool localized);
  // The stage's size in whole stage units (kDefaultStageWidth x kDefaultStageHeight without a
  // Stage).
  virtual int32_t getStageWidth();
  virtual int32_t getStageHeight();
};

}  // namespace ostrel
