/*
 * Fills and animates the end-of-battle window from the level's battle log. The constructor copies
 * the log's numbers, finds the stars and text fields in the clip, and lays out the troop tiles and
 * the home button. It then calls update(0), which leaves the window invisible at twice its size
 * with every count at 0. Each update runs the appearance first, then the count-up shaped by
 * countShare, while chaining the star fills.
 */
#include "client/hud/battle_end_screen.h"

#include <algorithm>
#include <cmath>

#include "client/gui/data_icon.h"
#include "client/hud/hud_button.h"
#include "client/sound/sound_manager.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_data_slot.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

// Quadratic ease-out of p in [0, 1].
float easeOut(float p) { return -p * (p - 2.0f); }

}  // namespace

// Eases over two halves: p is the progress doubled, so the first half is 0.5·p² and the second
// mirrors it. Traced: 0.25 gives 0.125, 0.5 gives exactly 0.5, 0.75 gives q 0.5 and 0.875, and 1
// gives 1.
float BattleEndScreen::countShare(float progress) {
  const float p = std::clamp(progress, 0.0f, 1.0f) * 2.0f;
  if (p < 1.0f) return 0.5f * p * p;
  const float q = p - 1.0f;
  return -0.5f * (q * (q - 2.0f) - 1.0f);
}

BattleEndScreen::BattleEndScreen(MovieClip* clip, const LogicLevel& level, const String& homeText,
                                 const ClipSource& tiles)
    : m_clip(clip) {
  // Without a log every number and the star count stay 0.
  const LogicBattleLog* log = level.getBattleLog();
  if (log != nullptr) {
    m_stars = log->getStars();
    m_destruction = log->getDestructionPercentage();
    m_score = log->getAttackerScore();
    m_lootedGold = log->getLootCount(LogicDataTables::getGoldData());
    m_lootedElixir = log->getLootCount(LogicDataTables::getElixirData());
  }
  // The result's music, once, in the place of the battle's.
  if (SoundManager* sound = SoundManager::getInstance()) sound->battleEnded(m_stars);
  // The music still plays without a clip; the window then stays empty and update returns at once.
  if (m_clip == nullptr) return;
  // Zero stars hides the victory title and any star hides the defeat title, so only the matching
  // one stays.
  if (DisplayObject* hidden = m_clip->getChildByName(m_stars == 0 ? "TID_VICTORY" : "TID_DEFEAT")) {
    hidden->setVisible(false);
  }
  m_goldText = m_clip->getTextFieldByName("gold");
  m_elixirText = m_clip->getTextFieldByName("elixir");
  m_pointsText = m_clip->getTextFieldByName("points");
  m_damageText = m_clip->getTextFieldByName("damage");
  for (int32_t i = 0; i < 3; ++i) {
    m_starClips[i] = m_clip->getMovieClipByName(String::format("star%i", i + 1).c_str());
    if (m_starClips[i] != nullptr) m_starClips[i]->gotoAndStop(0);
  }

  // One tile per troop type of the game: the used ones first, then empty places, in rows that
  // wrap at the placeholder's width.
  DisplayObject* area = m_clip->getChildByName("troop_area");
  const LogicDataTable* characters = LogicDataTables::getTable(LogicDataType::kCharacter);
  if (area != nullptr && characters != nullptr && tiles) {
    const int32_t used = log != nullptr ? static_cast<int32_t>(log->getUnits().size()) : 0;
    const float areaWidth = area->getWidth();
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    for (int32_t i = 0; i < characters->getItemCount(); ++i) {
      // Only the first `used` rows get a slot from the log's units and the rest become empty
      // tiles, so the tile count follows the character table, not the army.
      const LogicDataSlot* slot = i < used ? ownedAt(log->getUnits(), i) : nullptr;
      std::unique_ptr<MovieClip> tile(tiles(slot != nullptr ? "troop_bgr" : "troop_bgr_empty"));
      // A tile the source cannot make ends the layout, and no further tiles, used or empty, are
      // made.
      if (tile == nullptr) break;
      if (slot != nullptr) {
        auto icon = std::make_unique<DataIcon>(slot->getData());
        icon->replaceInstanceWithIcon(tile.get(), String("icon"), false);
        if (TextField* count = tile->getTextFieldByName("count")) {
          count->setText(String::format("x%i", slot->getCount()));
        }
        m_troopIcons.push_back(std::move(icon));
      }
      const float width = tile->getWidth();
      tile->setXY(std::floor(area->getX() + offsetX), std::floor(area->getY() + offsetY));
      offsetX += width + kTileGap;
      // Wraps when another tile of this width would not fit in the row. With an area 300 wide,
      // tiles 70 wide and the gap of 4, x runs 0, 74, 148, 222; then 296 + 70 reaches 300, so the
      // fifth tile starts a new row at x 0.
      if (offsetX + width >= areaWidth) {
        offsetY += tile->getHeight() + kTileGap;
        offsetX = 0.0f;
      }
      m_clip->addChild(tile.get());
      m_troopTiles.push_back(std::move(tile));
    }
  }

  // The home button takes touches only inside interactive parents.
  setInteractive(true);
  m_clip->setInteractive(true);
  addChild(m_clip.get());
  if (DisplayObject* face = m_clip->getChildByName("home_button")) {
    m_homeButton = std::make_unique<VanticButton>();
    m_homeButton->setMovieClip(face, true);
    m_homeButton->setText(homeText);
    m_homeButton->setListener(this);
    m_clip->addChild(m_homeButton.get());
  }
  // Measured before the appearance scales the clip up.
  Rect rest;
  m_clip->getBounds(this, &rest);
  m_restTop = rest.top;
  update(0.0f);
}

BattleEndScreen::~BattleEndScreen() {
  // The icons go first. The tiles, the button and the clip are taken out of their parents before
  // their owning members delete them, so they are no longer children when freed.
  m_troopIcons.clear();
  for (auto& tile : m_troopTiles) tile->removeFromParent();
  m_troopTiles.clear();
  if (m_homeButton != nullptr) m_homeButton->removeFromParent();
  if (m_clip != nullptr) m_clip->removeFromParent();
}

void BattleEndScreen::update(float dt) {
  if (m_clip == nullptr) return;
  // The progress grows by kAppearSpeed a second, so the appearance lasts a third of a second. At
  // progress 0.5 easeOut gives 0.75, so the scale is 1.25 and the alpha 0.5.
  if (m_appearProgress < 1.0f) {
    setVisible(true);
    m_appearProgress = std::min(1.0f, m_appearProgress + kAppearSpeed * dt);
    setAlpha(m_appearProgress);
    m_clip->setScale(2.0f - easeOut(m_appearProgress));
  } else if (m_countProgress < 1.0f) {
    m_countProgress = std::min(1.0f, m_countProgress + dt);
  }
  if (m_appearProgress == 1.0f) {
    // The earned stars fill one after the other; the others stay on their first frame.
    MovieClip* first = m_starClips[0];
    if (first != nullptr && m_stars >= 1 && !first->isPlaying() &&
        first->getCurrentFrame() != first->getTotalFrames() - 1) {
      first->gotoAndPlayUntil(first->getCurrentFrame(), first->getTotalFrames() - 1);
    }
    // Each later star waits until the one before rests on its last frame. With 3 stars k runs 0
    // and 1, so star2 follows star1 and star3 follows star2.
    for (int32_t k = 0; k + 1 < std::min(m_stars, 3); ++k) {
      MovieClip* done = m_starClips[k];
      MovieClip* next = m_starClips[k + 1];
      if (done == nullptr || next == nullptr) continue;
      if (done->getCurrentFrame() == done->getTotalFrames() - 1 && !next->isPlaying() &&
          next->getCurrentFrame() != next->getTotalFrames() - 1) {
        next->gotoAndPlayUntil(next->getCurrentFrame(), next->getTotalFrames() - 1);
      }
    }
  }
  const float v = countShare(m_countProgress);
  // Truncates toward zero: 1,000 gold at count progress 0.25 shows 125.
  const auto part = [v](int32_t value) {
    return static_cast<int32_t>(static_cast<float>(value) * v);
  };
  if (m_goldText != nullptr) m_goldText->setNumber(part(m_lootedGold), 0);
  if (m_elixirText != nullptr) m_elixirText->setNumber(part(m_lootedElixir), 0);
  if (m_pointsText != nullptr) m_pointsText->setNumber(part(m_score), 0);
  if (m_damageText != nullptr) m_damageText->setText(String::format("%i%%", part(m_destruction)));
}

void BattleEndScreen::buttonClicked(CustomButton* button) {
  if (button == m_homeButton.get()) HUDButton::goHome();
}

}  // namespace ostrel
