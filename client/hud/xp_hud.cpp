/*
 * Shows the player's experience level, points and name in a HUD clip that is visible only in the
 * home state, and plays a one-shot level-up badge on a separate layer. The constructor caches the
 * clip's named children. update refreshes the name each time but redraws the level, points and bar
 * only when they change, and it removes the badge once the badge stops playing. showLevelUp
 * replaces any badge that is still showing.
 */
#include "client/hud/xp_hud.h"

#include <algorithm>
#include <cmath>

#include "client/gui/game_view.h"
#include "client/hud/hud_context.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_level_data.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"

namespace ostrel {

// Any missing child stays null and is skipped later; with a null clip, only the level-up badge
// works.
XpHUD::XpHUD(MovieClip* clip, Sprite* badgeLayer) : m_badgeLayer(badgeLayer), m_clip(clip) {
  if (m_clip == nullptr) return;
  m_bar = m_clip->getMovieClipByName("bar");
  if (MovieClip* icon = m_clip->getMovieClipByName("icon")) {
    m_levelText = icon->getTextFieldByName("level");
  }
  m_pointsText = m_clip->getTextFieldByName("points");
  m_nameText = m_clip->getTextFieldByName("Name");
}

XpHUD::~XpHUD() {
  // The badge layer is not owned, so the badge is detached here and the unique_ptr then deletes
  // it.
  if (m_levelUpClip != nullptr) m_levelUpClip->removeFromParent();
}

int32_t XpHUD::barFrame(int32_t frameCount, int32_t points, int32_t needed) {
  if (frameCount <= 0) return 0;
  if (needed <= 0) return 0;  // nothing to reach: a full bar
  // The 64-bit product keeps frameCount times points from overflowing.
  const int64_t filled = static_cast<int64_t>(frameCount) * points / needed;
  // Frame 0 is a full bar and the last frame an empty one. For example, with 100 frames and 30 of
  // 120 points, filled is 25, which gives frame 74. Points at or over the need clamp to 0, and
  // negative points clamp to the last frame.
  const int64_t frame = static_cast<int64_t>(frameCount) - 1 - filled;
  return static_cast<int32_t>(std::clamp<int64_t>(frame, 0, frameCount - 1));
}

void XpHUD::update(float /*dt*/) {
  if (m_levelUpClip != nullptr && !m_levelUpClip->isPlaying()) {
    m_levelUpClip->removeFromParent();
    m_levelUpClip.reset();
  }
  if (m_clip == nullptr) return;
  LogicLevel* level = GameView::current().getLevel();
  if (level == nullptr) return;
  // Visibility is set on every call, even when nothing else is redrawn.
  m_clip->setVisible(level->getState() == LogicGameMode::kStateHome);
  LogicAvatar* player = level->getPlayerAvatar();
  if (player == nullptr || !player->isClientAvatar()) return;
  const auto* avatar = static_cast<const LogicClientAvatar*>(player);
  const int32_t expLevel = avatar->getExpLevel();
  const int32_t points = avatar->getExpPoints();
  if (m_nameText != nullptr) {
    m_nameText->setText(avatar->getName() != nullptr ? *avatar->getName() : String());
  }
  // The cached values start unset in the header, so the first update with a client avatar always
  // draws.
  if (points == m_shownPoints && expLevel == m_shownLevel) return;

  // A level outside the table reads its nearest row.
  int32_t needed = 0;
  const LogicDataTable* table = LogicDataTables::getTable(LogicDataType::kExperienceLevel);
  const int32_t rows = table != nullptr ? table->getItemCount() : 0;
  if (rows > 0) {
    // For example, with 10 rows, level 12 reads index 9 and level 0 reads index 0. With no table,
    // needed stays 0 and the bar shows full.
    const int32_t index = std::clamp(expLevel, 1, rows) - 1;
    if (const auto* row = static_cast<const LogicExperienceLevelData*>(table->getItemAt(index))) {
      needed = row->getExpPoints();
    }
  }
  if (m_pointsText != nullptr) m_pointsText->setNumber(points, 1);
  if (m_levelText != nullptr) m_levelText->setNumber(expLevel, 0);
  if (m_bar != nullptr) m_bar->gotoAndStop(barFrame(m_bar->getTotalFrames(), points, needed));
  m_clip->gotoAndPlayUntil(1, 0);
  m_shownLevel = expLevel;
  m_shownPoints = points;
}

void XpHUD::showLevelUp(int32_t level) {
  if (m_levelUpClip != nullptr) {
    m_levelUpClip->removeFromParent();
    m_levelUpClip.reset();
  }
  m_levelUpClip.reset(GameView::current().getMovieClip(HudContext::kUiFile, "level_up", true));
  if (m_levelUpClip == nullptr) return;
  if (MovieClip* star = m_levelUpClip->getMovieClipByName("star")) {
    if (TextField* text = star->getTextFieldByName("level")) text->setNumber(level, 0);
  }
  // Without looping the badge stops at its end, which update detects through isPlaying to remove
  // it.
  m_levelUpClip->setLooping(false);
  // The badge is centred across the stage and placed 40% of the way down, so a 1024×768 stage puts
  // it at (512, 307).
  m_levelUpClip->setXY(static_cast<float>(GameView::current().getStageWidth() / 2),
                       std::floor(static_cast<float>(GameView::current().getStageHeight()) * 0.4f));
  if (m_badgeLayer != nullptr) m_badgeLayer->addChild(m_levelUpClip.get());
}

}  // namespace ostrel
