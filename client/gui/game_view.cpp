/*
 * Gives screens read access to the game. current() returns the engine context's view, else one
 * shared base view. Level, avatar, client avatar and id are each derived from the one before, and
 * a null passes through the whole chain. The base getLevel returns null, so the base view gives no
 * avatar or id. Texts, clips and stage size fall back to the GUI helpers, the resource manager and
 * default sizes.
 */
#include "client/gui/game_view.h"

#include "client/gui/gui_helpers.h"
#include "client/gui/own_alliance.h"
#include "common/ostrel/csv_row.h"
#include "common/ostrel/csv_table.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/logic_string_table.h"
#include "common/ostrel/resource_manager.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/level/logic_level.h"

namespace ostrel {

GameView& GameView::current() {
  if (GameView* view = EngineContext::instance<GameView>()) return *view;
  // The base view keeps no state: one serves every context.
  static GameView base;
  return base;
}

LogicLevel* GameView::getLevel() { return nullptr; }

LogicAvatar* GameView::getPlayerAvatar() {
  LogicLevel* level = getLevel();
  return level != nullptr ? level->getPlayerAvatar() : nullptr;
}

LogicClientAvatar* GameView::getPlayerClientAvatar() {
  // dynamic_cast yields null for an avatar that is not a client avatar.
  return dynamic_cast<LogicClientAvatar*>(getPlayerAvatar());
}

const LogicLong* GameView::getPlayerId() {
  LogicClientAvatar* avatar = getPlayerClientAvatar();
  return avatar != nullptr ? avatar->getAvatarId() : nullptr;
}

OwnAllianceFacts GameView::getOwnAlliance() {
  LogicClientAvatar* player = getPlayerClientAvatar();
  // At home the player owns the level's home (no level: a screen of its own, whose avatar is
  // the player's); in a visit or a battle the home is another's.
  LogicLevel* level = getLevel();
  // With the base view (no level) this is always true, and the player avatar is null.
  const bool atHome = level == nullptr || level->getHomeOwnerAvatar() == getPlayerAvatar();
  // When an alliance manager exists, it reconciles the facts. Otherwise the player's own facts are
  // used, or empty facts (no alliance) without a player.
  if (OwnAlliance* own = OwnAlliance::instance()) return own->read(player, atHome);
  return player != nullptr ? OwnAllianceFacts::of(*player) : OwnAllianceFacts();
}

String GameView::getText(const char* textId) { return GUIHelpers::getText(textId); }

bool GameView::hasText(const char* textId) {
  const LogicStringTable* strings = LogicStringTable::getInstance();
  const CSVTable* table = strings != nullptr ? strings->getTable() : nullptr;
  // Without a table, every id counts as present, so ids show as they are.
  if (table == nullptr) return true;
  // A linear scan comparing row names exactly; the cost grows with the number of rows.
  for (int32_t i = 0; i < table->getRowCount(); ++i) {
    if (table->getRowAt(i)->getName() == String(textId)) return true;
  }
  return false;
}

MovieClip* GameView::getMovieClip(const char* file, const char* exportName, bool localized) {
  // A null export name returns before the loaded check, so it gives no warning.
  if (exportName == nullptr) return nullptr;
  if (!ResourceManager::isResourceLoaded(file)) {
    Debugger::warning(String::format("%s is not loaded for %s", file, exportName));
    return nullptr;
  }
  // A missing export is the resource manager's warning.
  if (localized) return GUIHelpers::getMovieClip(String(file), String(exportName));
  return ResourceManager::getMovieClip(file, exportName);
}

int32_t GameView::getStageWidth() {
  Stage* stage = Stage::getInstance();
  // A zero or negative width falls back to 960, the same as having no stage.
  return stage != nullptr && stage->getWidth() > 0 ? stage->getWidth() : kDefaultStageWidth;
}

int32_t GameView::getStageHeight() {
  Stage* stage = Stage::getInstance();
  // Same fallback, to 640.
  return stage != nullptr && stage->getHeight() > 0 ? stage->getHeight() : kDefaultStageHeight;
}

}  // namespace ostrel
