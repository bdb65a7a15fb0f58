/*
 * Builds the attacked briefing popup. selectEntries picks and orders the new battle reports and
 * sums their defender scores. The constructor then stacks one row clip per pick from the window's
 * attacker_area downward, fills the points field and adds the OK button. The screen owns its row
 * clips and detaches them from the window in its destructor, and any button closes it.
 */
#include "client/gamelog/battle_briefing_screen.h"

#include "client/gamelog/game_log_items.h"
#include "client/gamelog/game_log_manager.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/time_text.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/message/avatar_stream.h"

namespace ostrel {

std::vector<AvatarStreamEntry*> BattleBriefingScreen::selectEntries(const GameLogManager& manager,
                                                                    int32_t& points) {
  points = 0;
  std::vector<AvatarStreamEntry*> list;
  for (int32_t i = 0; i < manager.getEntryCount(); ++i) {
    AvatarStreamEntry* entry = manager.getEntry(i);
    if (entry == nullptr || entry->getStreamEntryType() != BattleReportStreamEntry::kType ||
        !entry->isNew()) {
      continue;
    }
    // The sum covers every new battle report, including any beyond the four listed rows.
    points += loadBattleLog(static_cast<BattleReportStreamEntry*>(entry)->getBattleLog())
                  ->getDefenderScore();
    size_t place = 0;
    while (place < list.size() && list[place]->getAgeSeconds() <= entry->getAgeSeconds()) ++place;
    // A place at row four or later means the entry is older than all four kept, so it is skipped.
    // Otherwise the oldest entry is popped after the insert.
    if (place >= static_cast<size_t>(kMaxRows)) continue;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), entry);
    if (list.size() > static_cast<size_t>(kMaxRows)) list.pop_back();
  }
  return list;
}

String BattleBriefingScreen::pointsText(int32_t points) {
  // Example: 12 gives "+12", 0 gives "0" and -5 gives "-5".
  return points > 0 ? String::format("+%i", points) : String::format("%i", points);
}

BattleBriefingScreen::BattleBriefingScreen(GameLogManager* manager)
    : TextBoxBase(String("sc/ui.sc"), String("you_have_been_attacked"), false) {
  if (manager == nullptr) manager = GameLogManager::getInstance();
  int32_t points = 0;
  std::vector<AvatarStreamEntry*> entries;
  // Without a manager the list is empty and the points stay 0.
  if (manager != nullptr) entries = selectEntries(*manager, points);
  Debugger::doLog("[hud] battle briefing: %d attack%s listed, points %s\n",
                  static_cast<int32_t>(entries.size()), entries.size() == 1 ? "" : "s",
                  pointsText(points).c_str());
  MovieClip* window = getMovieClip();
  // Without a window, no rows, points or OK button are set up.
  if (window == nullptr) return;
  DisplayObject* area = window->getChildByName("attacker_area");
  const float x = area != nullptr ? area->getX() : 0.0f;
  float y = area != nullptr ? area->getY() : 0.0f;
  for (AvatarStreamEntry* entry : entries) {
    std::unique_ptr<MovieClip> row(
        GUIHelpers::getMovieClip(String("sc/ui.sc"), String("you_have_been_attacked_player_entry")));
    // A missing row clip ends the list there, and rows already added stay.
    if (row == nullptr) break;
    if (TextField* name = row->getTextFieldByName("attacker_name")) {
      name->setText(entry->getSenderName() != nullptr ? *entry->getSenderName() : String());
    }
    if (TextField* level = row->getTextFieldByName("xp_level")) {
      level->setNumber(entry->getSenderLevel(), 0);
    }
    if (TextField* time = row->getTextFieldByName("attack_time")) {
      time->setText(GUIHelpers::getText("TID_STREAM_ENTRY_AGE")
                        .replace(String("<time>"),
                                 TimeText::formatDuration(entry->getAgeSeconds(), false)));
    }
    row->setXY(x, y);
    // Each row is placed its predecessor's height below the previous one, starting at the area's
    // top-left.
    y += row->getHeight();
    window->addChild(row.get());
    // The window holds the row only as a child, and m_entryClips owns it.
    m_entryClips.push_back(std::move(row));
  }
  if (TextField* field = window->getTextFieldByName("points")) field->setText(pointsText(points));
  addButton(String("ok_button"));
}

BattleBriefingScreen::~BattleBriefingScreen() {
  // Rows are detached from the window before the member vector deletes them.
  for (auto& row : m_entryClips) row->removeFromParent();
}

void BattleBriefingScreen::buttonClicked(CustomButton* /*button*/) { close(); }

}  // namespace ostrel
