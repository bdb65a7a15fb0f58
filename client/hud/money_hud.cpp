/*
 * Drives the resource counters in the HUD's top-right clip from the player's avatar. The
 * constructor makes one Row per resources-table row, at the same index, so update can read the
 * table row for each Row; a row whose clip is missing still tracks its amount. Each update
 * compares the avatar's amount with the last one shown, starts that row's counter towards the new
 * value, redraws the text while the counter runs, and sets the storage bar from the counted value
 * and the cap.
 */
#include "client/hud/money_hud.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "client/gui/game_view.h"
#include "client/hud/hud_button.h"
#include "client/hud/hud_context.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_resource_data.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"

namespace ostrel {

MoneyHUD::MoneyHUD(MovieClip* clip)
    : m_clip(clip),
      m_resources(LogicDataTables::getTable(LogicDataType::kResource)),
      m_name("money_hud") {
  if (m_clip != nullptr) {
    if (DisplayObject* face = m_clip->getChildByName("add_diamonds_button")) {
      m_addDiamondsButton = std::make_unique<HUDButton>(kAddDiamondsButtonType);
      m_addDiamondsButton->setMovieClip(face, true);
      m_clip->addChild(m_addDiamondsButton.get());
    }
  }
  const int32_t count = m_resources != nullptr ? m_resources->getItemCount() : 0;
  // The vector is sized to the whole table even without a clip, so the indexes of the table and
  // the rows always match.
  m_rows.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const auto* data = static_cast<const LogicResourceData*>(m_resources->getItemAt(i));
    Row& row = m_rows[static_cast<size_t>(i)];
    if (m_clip == nullptr || data == nullptr || data->getHudInstanceName().isEmpty()) continue;
    row.clip = m_clip->getMovieClipByName(data->getHudInstanceName().c_str());
    if (row.clip == nullptr) continue;
    row.bar = row.clip->getMovieClipByName("bar");
    row.text = row.clip->getTextFieldByName("text");
    row.capText = row.clip->getTextFieldByName("max_amount");
    if (row.text != nullptr) row.text->setNumber(0, 0);
    // The bar starts on its last frame, which shows an empty store, and the text starts at 0.
    if (row.bar != nullptr) row.bar->gotoAndStop(row.bar->getTotalFrames() - 1);
    row.clip->gotoAndStop(0);
  }
  // Every shownAmount is still 0 here, so the first update already counts up from 0 to each real
  // amount.
  update(0.0f);
}

MoneyHUD::~MoneyHUD() {
  // The button is taken out of the clip's children before its owning pointer deletes it.
  if (m_addDiamondsButton != nullptr) m_addDiamondsButton->removeFromParent();
}

void MoneyHUD::update(float dt) {
  LogicLevel* level = GameView::current().getLevel();
  LogicAvatar* player = level != nullptr ? level->getPlayerAvatar() : nullptr;
  if (player == nullptr || !player->isClientAvatar()) return;
  const auto* avatar = static_cast<const LogicClientAvatar*>(player);

  if (m_addDiamondsButton != nullptr) {
    m_addDiamondsButton->setVisible(level->getState() == LogicGameMode::kStateHome);
  }
  for (size_t i = 0; i < m_rows.size(); ++i) {
    Row& row = m_rows[i];
    const auto* data =
        static_cast<const LogicResourceData*>(m_resources->getItemAt(static_cast<int32_t>(i)));
    if (data == nullptr) continue;
    const bool running = row.counter.update(dt);
    const bool premium = data->isPremiumCurrency();
    // The premium row shows the avatar's diamonds and reads no cap.
    const int32_t amount = premium ? avatar->getDiamonds() : avatar->getResourceCount(data);
    const int32_t cap = premium ? 0 : avatar->getResourceCap(data);

    if (amount != row.shownAmount) {
      if (premium) Debugger::doLog("[hud] diamonds shown: %d -> %d\n", row.shownAmount, amount);
      const float from = row.counter.getValue();
      // The duration comes from the whole-unit distance: counting from 0 to 10 takes 10 × 0.06 =
      // 0.6 s, while counting to 500 would take 30 s and is capped at 1 s.
      const float distance = std::trunc(std::fabs(from - static_cast<float>(amount)));
      row.counter.start(from, static_cast<float>(amount),
                        std::min(kMaxCountSeconds, distance * kSecondsPerUnit));
      if (row.clip != nullptr) row.clip->gotoAndPlayUntil(1, 0);
      row.shownAmount = amount;
    }
    if (row.clip == nullptr) continue;
    // The text is rewritten only on frames where the counter runs.
    if (running && row.text != nullptr) row.text->setNumber(row.counter.getIntValue(), 1);
    if (row.capText != nullptr) row.capText->setNumber(cap, 0);
    if (premium) continue;
    if (cap <= 0) {
      // A village without storage: said once, and the bar is left as it is.
      if (!row.capWarned) {
        Debugger::warning(
            String("Resource cap is 0! Most likely the town hall is missing."));
        row.capWarned = true;
      }
      continue;
    }
    // The warning is re-armed once a cap exists, so losing the storage again is reported again.
    row.capWarned = false;
    if ((cap != row.shownCap || running) && row.bar != nullptr) {
      // The fraction is the empty share of the store, taken from the counted value. With a cap of
      // 1000 and 250 shown it is 0.75, so a bar of 20 frames stops at frame 15.
      float f = static_cast<float>(cap - row.counter.getIntValue()) / static_cast<float>(cap);
      f = std::clamp(f, 0.0f, 1.0f);
      row.bar->gotoAndStop(static_cast<int32_t>(f * static_cast<float>(row.bar->getTotalFrames())));
      row.shownCap = cap;
    }
  }
}

}  // namespace ostrel
