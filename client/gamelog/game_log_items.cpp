/*
 * Builds the game log's rows from stream entries. Each row keeps a pointer to its entry and
 * rewrites its age text from the entry's age once a minute through the virtual setAgeText, while
 * the window reads getHeight to stack rows and isRemoved to drop them. A battle report row loads
 * its battle log JSON once, builds a collapsed and an expanded face, fills both with the same
 * player, loot, star and point data, and animates its height between them. Invitation and alliance
 * answer rows use a single face, and answers to invitations and revenge attacks leave as messages.
 */
#include "client/gamelog/game_log_items.h"

#include <algorithm>
#include <cmath>

#include "client/gui/data_icon.h"
#include "client/gui/game_view.h"
#include "client/gui/own_alliance.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/time_text.h"
#include "client/net/message_manager.h"
#include "client/popups/action_env.h"
#include "client/world/game_transition.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/resource_manager.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/data/logic_data_slot.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"

namespace ostrel {

namespace {

// Writes into a named field of the clip; a null clip or a missing field changes nothing, so
// callers may pass faces that failed to load.
void setItemFieldText(MovieClip* clip, const char* name, const String& text) {
  if (clip == nullptr) return;
  if (TextField* field = clip->getTextFieldByName(name)) field->setText(text);
}

// Same null handling as setItemFieldText, for a number.
void setFieldNumber(MovieClip* clip, const char* name, int32_t value) {
  if (clip == nullptr) return;
  if (TextField* field = clip->getTextFieldByName(name)) field->setNumber(value, 0);
}

// "xp_level" inside the movie clip "xp".
void setLevel(MovieClip* clip, int32_t level) {
  // A null clip, or one without an "xp" child, writes nothing, since setFieldNumber checks for
  // null as well.
  if (clip == nullptr) return;
  setFieldNumber(clip->getMovieClipByName("xp"), "xp_level", level);
}

// With no message manager running, the message is destructed and deleted here, so the caller must
// not use it after this call.
void send(PelagonMessage* message) {
  if (MessageManager* messages = MessageManager::getInstance()) {
    messages->sendMessage(message);
    return;
  }
  Debugger::warning("game log: no connection, message dropped");
  message->destruct();
  delete message;
}

// A face placed at its own half size inside its row.
void centre(MovieClip* clip) { clip->setXY(clip->getWidth() / 2.0f, clip->getHeight() / 2.0f); }

}  // namespace

// The log is made before parsing so that every path returns a non-null result; a null text skips
// the parser and takes the same empty-log path as a failed parse.
std::unique_ptr<LogicBattleLog> loadBattleLog(const String* json) {
  auto log = std::make_unique<LogicBattleLog>();
  std::unique_ptr<LogicJSONObject> tree(json != nullptr ? LogicJSONParser::parseObject(*json)
                                                        : nullptr);
  if (tree == nullptr) {
    Debugger::warning("battle log JSON does not parse, the report shows an empty log");
    return log;
  }
  log->load(tree.get());
  return log;
}

// The age is cut to whole minutes before formatting, so 185 seconds gives 180 and no seconds are
// shown; any age below 60, negative ones included, gives an empty text.
String streamEntryAgeText(int32_t ageSeconds) {
  if (ageSeconds < 60) return String();
  return GUIHelpers::getText("TID_STREAM_ENTRY_AGE")
      .replace(String("<time>"), TimeText::formatDuration(ageSeconds / 60 * 60, false));
}

// ---- GameLogItem

GameLogItem::GameLogItem(AvatarStreamEntry* entry)
    : Sprite(2), m_entryId(entry->getId()), m_entry(entry) {}

GameLogItem::~GameLogItem() = default;

// The timer starts at 0, so the first update with dt above 0 pushes it below 0 and refreshes at
// once, while dt 0 leaves it at 0 and refreshes nothing. After a refresh the next comes once 60
// more seconds of dt have passed: frames of 0.016 s refresh about every 3750 frames.
void GameLogItem::update(float dt) {
  m_ageRefreshTimer -= dt;
  if (m_ageRefreshTimer >= 0.0f) return;
  setAgeText(streamEntryAgeText(m_entry->getAgeSeconds()));
  m_ageRefreshTimer = 60.0f;
}

// Only the entry's own removed flag; InviteItem widens this.
bool GameLogItem::isRemoved() const { return m_entry->isRemoved(); }

// Each call loads a new clip; the callers wrap it in a unique_ptr or hand it to a button.
MovieClip* GameLogItem::clip(const char* exportName) {
  return GUIHelpers::getMovieClip(String(kUiFile), String(exportName));
}

// A sender without a name clears "player_name" instead of leaving the clip's own text.
void GameLogItem::setSenderTexts(MovieClip* face) const {
  const String* name = m_entry->getSenderName();
  setItemFieldText(face, "player_name", name != nullptr ? *name : String());
  setLevel(face, m_entry->getSenderLevel());
}

// ---- BattleLogItem

BattleLogItem::BattleLogItem(BattleReportStreamEntry* entry)
    : GameLogItem(entry), m_battleLog(loadBattleLog(entry->getBattleLog())) {
  setInteractive(true);
  m_stars = m_battleLog->getStars();
  Debugger::doLog("[hud] battle log row %d: %d stars, %d%%\n", entry->getId(), m_stars,
                  m_battleLog->getDestructionPercentage());
  // Any star means the defence was lost and loads the "_lost" faces; 0 stars loads the "_win"
  // faces and later hides the stars.
  const bool lost = m_stars > 0;
  std::unique_ptr<MovieClip> minimized(clip(lost ? "minimized_lost" : "minimized_win"));
  std::unique_ptr<MovieClip> maximized(clip(lost ? "maximized_lost" : "maximized_win"));
  // When either face is missing the row keeps no faces or buttons: the loaded clip is freed on
  // return, getHeight gives 0 and setAgeText writes nowhere.
  if (minimized == nullptr || maximized == nullptr) return;
  m_minimizedClip = minimized.get();
  m_maximizedClip = maximized.get();
  // Both faces are placed by the collapsed face's size, so they share one position.
  const float w = m_minimizedClip->getWidth();
  const float h = m_minimizedClip->getHeight();
  for (MovieClip* face : {m_minimizedClip, m_maximizedClip}) {
    face->setXY(w / 2.0f, h / 2.0f);
    face->setInteractive(true);
  }
  // Each face's ownership passes to its button here, so m_minimizedClip and m_maximizedClip stay
  // valid only while the buttons live.
  m_minimizedButton = std::make_unique<VanticButton>();
  m_minimizedButton->setMovieClip(minimized.release(), false);
  m_minimizedButton->setListener(this);
  addChild(m_minimizedButton.get());
  m_maximizedButton = std::make_unique<VanticButton>();
  m_maximizedButton->setMovieClip(maximized.release(), false);
  m_maximizedButton->setListener(this);
  addChild(m_maximizedButton.get());
  // The row starts collapsed; afterwards update keeps both buttons' visibility in step with
  // m_expanded.
  m_maximizedButton->setVisible(false);

  // The revenge button exists only when the expanded face has a "button" child, and starts hidden
  // once the entry's revenge has been used.
  if (DisplayObject* face = m_maximizedClip->getChildByName("button")) {
    m_revengeButton = std::make_unique<VanticButton>();
    m_revengeButton->setMovieClip(face, true);
    m_revengeButton->setText(GUIHelpers::getText("TID_BUTTON_REVENGE"));
    m_revengeButton->setListener(this);
    m_maximizedClip->addChild(m_revengeButton.get());
    m_revengeButton->setVisible(!entry->isRevengeUsed());
  }
  // Troops go on the expanded face only, the rest on both, so m_extraClips holds the troop slots,
  // then the expanded face's stars, then the collapsed face's stars.
  createTroopIcons(m_maximizedClip);
  for (MovieClip* face : {m_maximizedClip, m_minimizedClip}) {
    setPlayerInfo(face);
    setLoot(face);
    showStars(face);
    showPoints(face);
  }
}

// Clips this row added to its faces are taken off their parents before their unique_ptrs free
// them; the revenge button is detached and freed before the buttons holding the faces go.
BattleLogItem::~BattleLogItem() {
  for (auto& clipPtr : m_extraClips) clipPtr->removeFromParent();
  m_extraClips.clear();
  m_icons.clear();
  if (m_revengeButton != nullptr) m_revengeButton->removeFromParent();
  m_revengeButton.reset();
  if (m_minimizedButton != nullptr) m_minimizedButton->removeFromParent();
  if (m_maximizedButton != nullptr) m_maximizedButton->removeFromParent();
}

// Lays out the units from the "troop_area" marker, then the alliance badge as a last slot with
// count 0 when alliance troops were used; count 0 writes no "amount". The cursor moves by the
// truncated slot width plus 2: a marker at x 10.7 and slots 40.5 wide give 10, 52, 94.
void BattleLogItem::createTroopIcons(MovieClip* face) {
  DisplayObject* area = face->getChildByName("troop_area");
  if (area == nullptr) return;
  float x = std::trunc(area->getX());
  const float y = area->getY();
  std::vector<std::pair<const LogicData*, int32_t>> slots;
  for (const std::unique_ptr<LogicDataSlot>& unit : m_battleLog->getUnits()) {
    slots.emplace_back(unit->getData(), unit->getCount());
  }
  if (m_battleLog->isAllianceUsed()) slots.emplace_back(m_battleLog->getAllianceBadge(), 0);
  for (const auto& [data, count] : slots) {
    // A slot whose data is null or whose clip fails to load is skipped and takes no room.
    if (data == nullptr) continue;
    std::unique_ptr<MovieClip> slot(ResourceManager::getMovieClip(String(kUiFile),
                                                                  String("troop_active")));
    if (slot == nullptr) continue;
    auto icon = std::make_unique<DataIcon>(data);
    icon->replaceInstanceWithIcon(slot.get(), String("troop_icon"), false);
    const float sw = slot->getWidth();
    // Each slot sits half its size right of and below the cursor.
    slot->setXY(x + sw / 2.0f, y + slot->getHeight() / 2.0f);
    face->addChild(slot.get());
    if (count > 0) setItemFieldText(slot.get(), "amount", String::format("X%d", count));
    m_icons.push_back(std::move(icon));
    m_extraClips.push_back(std::move(slot));
    x += std::trunc(sw) + 2.0f;
  }
}

// The alliance icon is made only when the log has a badge, but the alliance name is written in any
// case.
void BattleLogItem::setPlayerInfo(MovieClip* face) {
  setSenderTexts(face);
  if (const LogicData* badge = m_battleLog->getAllianceBadge()) {
    auto icon = std::make_unique<DataIcon>(badge);
    icon->replaceInstanceWithIcon(face, String("alliance_icon"), false);
    m_icons.push_back(std::move(icon));
  }
  setItemFieldText(face, "alliance_name", m_battleLog->getAllianceName());
}

// For gold and elixir the last matching loot slot wins; a missing one shows 0.
void BattleLogItem::setLoot(MovieClip* face) {
  int32_t gold = 0;
  int32_t elixir = 0;
  for (const std::unique_ptr<LogicDataSlot>& slot : m_battleLog->getLoot()) {
    if (slot->getData() == LogicDataTables::getGoldData()) gold = slot->getCount();
    if (slot->getData() == LogicDataTables::getElixirData()) elixir = slot->getCount();
  }
  setFieldNumber(face, "loot_gold", gold);
  setFieldNumber(face, "loot_elixir", elixir);
}

// A won defence shows no stars. Otherwise three "star_rating" clips follow the "rating" marker,
// frame 0 for each star won and frame 1 for the rest: 2 stars give 0, 0, 1. A clip that fails to
// load ends the row early.
void BattleLogItem::showStars(MovieClip* face) {
  if (isDefenceWon()) return;
  DisplayObject* rating = face->getChildByName("rating");
  if (rating == nullptr) return;
  float x = std::trunc(rating->getX());
  const float y = std::trunc(rating->getY());
  for (int32_t i = 0; i < 3; ++i) {
    std::unique_ptr<MovieClip> star(ResourceManager::getMovieClip(String(kUiFile),
                                                                  String("star_rating")));
    if (star == nullptr) return;
    star->gotoAndStop(i < m_stars ? 0 : 1);
    const float sw = star->getWidth();
    star->setXY(x + sw / 2.0f, y + star->getHeight() / 2.0f);
    face->addChild(star.get());
    // The width plus 3 is truncated as a sum, unlike the troop slots, which truncate the width
    // first.
    x += std::trunc(sw + 3.0f);
    m_extraClips.push_back(std::move(star));
  }
}

void BattleLogItem::showPoints(MovieClip* face) {
  setFieldNumber(face, "points", m_battleLog->getDefenderScore());
}

// Both faces get the text, so whichever is shown stays current; a missing face is null and
// skipped.
void BattleLogItem::setAgeText(const String& text) {
  setItemFieldText(m_minimizedClip, "time", text);
  setItemFieldText(m_maximizedClip, "time", text);
}

// Progress moves 6 per second towards 1 while expanded and towards 0 otherwise, clamped, so a full
// change takes 1/6 s; the buttons switch at once and only the height animates.
void BattleLogItem::update(float dt) {
  const float step = dt * kExpandSpeed;
  m_expandProgress = std::clamp(m_expandProgress + (m_expanded ? step : -step), 0.0f, 1.0f);
  GameLogItem::update(dt);
  if (m_minimizedButton != nullptr) m_minimizedButton->setVisible(!m_expanded);
  if (m_maximizedButton != nullptr) m_maximizedButton->setVisible(m_expanded);
}

// At progress 0.5 with faces 200 and 80 high, expanding gives t 0.707 and a height near 165,
// collapsing t 0.293 and near 115.
float BattleLogItem::getHeight() {
  if (m_minimizedClip == nullptr || m_maximizedClip == nullptr) return 0.0f;
  const float p = m_expandProgress;
  constexpr float kHalfPi = 1.57079632679f;
  // Sine ease-out while expanding, ease-in while collapsing.
  const float t = m_expanded ? std::sin(p * kHalfPi) : 1.0f - std::cos(p * kHalfPi);
  return m_maximizedClip->getHeight() * t + m_minimizedClip->getHeight() * (1.0f - t);
}

// A click on the collapsed face expands; any other non-revenge button, the expanded face included,
// collapses.
void BattleLogItem::buttonClicked(CustomButton* button) {
  if (button != nullptr && button == m_revengeButton.get()) {
    revenge();
    return;
  }
  m_expanded = button == m_minimizedButton.get();
}

// A missing or zero home id only warns, a started shutdown shows a message, no game mode or a
// non-idle transition returns silently, and zero troops across the avatar's unit counts sends an
// event and shows "TID_NO_TROOPS".
void BattleLogItem::revenge() {
  const LogicLong* home = m_battleLog->getHomeId();
  if (home == nullptr || (home->getHigherInt() == 0 && home->getLowerInt() == 0)) {
    Debugger::warning("battle log home ID is zero!");
    return;
  }
  ActionEnv& env = ActionEnv::get();
  if (env.isShutdownStarted()) {
    env.showMessage(GUIHelpers::getText("TID_SHUTDOWN_ATTACK_DISABLED"), true);
    return;
  }
  if (!env.hasGameMode() || env.getTransition() != GameTransition::kIdle) return;
  int32_t units = 0;
  if (LogicAvatar* avatar = GameView::current().getPlayerAvatar()) {
    if (const LogicDataSlots* counts = avatar->getUnitCounts()) {
      for (const std::unique_ptr<LogicDataSlot>& slot : *counts) units += slot->getCount();
    }
  }
  if (units == 0) {
    env.sendEvent("Game", "Battle", "Attack revenge", "no_troops");
    env.showLocalizedMessage("TID_NO_TROOPS", true);
    return;
  }
  // The transition leaves idle before sending, so a repeated click returns at the idle check.
  env.setTransition(GameTransition::kAttack);
  auto* message = new AttackHomeMessage();
  message->setAttackSource(2);
  message->setStreamEntryId(getEntryId());
  // The message gets its own LogicLong built from the log's home id, not the log's pointer.
  message->setHomeId(new LogicLong(home->getHigherInt(), home->getLowerInt()));
  send(message);
}

// ---- InviteItem

InviteItem::InviteItem(AllianceInvitationAvatarStreamEntry* entry, MessageSender* sender)
    : GameLogItem(entry),
      m_sender(sender != nullptr ? *sender : MessageManager::instanceSender()) {
  setInteractive(true);
  // Without the "alliance_invite" clip the row has no face or buttons and getHeight gives 0.
  m_clip.reset(clip("alliance_invite"));
  if (m_clip == nullptr) return;
  m_clip->setInteractive(true);
  centre(m_clip.get());
  addChild(m_clip.get());
  // Each answer button is made only when the face has that child; a missing one stays null.
  for (auto [button, name] : {std::pair{&m_yesButton, "button_yes"}, {&m_noButton, "button_no"}}) {
    DisplayObject* face = m_clip->getChildByName(name);
    if (face == nullptr) continue;
    *button = std::make_unique<VanticButton>();
    (*button)->setMovieClip(face, true);
    (*button)->setListener(this);
    m_clip->addChild(button->get());
  }
  setSenderTexts(m_clip.get());
  // Both alliance name fields are written only when the entry names an alliance.
  if (const String* alliance = entry->getAllianceName()) {
    setItemFieldText(m_clip.get(), "alliance_name_1", *alliance);
    setItemFieldText(m_clip.get(), "alliance_name_2", *alliance);
  }
}

// Buttons come off the face before the face comes off the row; the members then free them.
InviteItem::~InviteItem() {
  if (m_yesButton != nullptr) m_yesButton->removeFromParent();
  if (m_noButton != nullptr) m_noButton->removeFromParent();
  if (m_clip != nullptr) m_clip->removeFromParent();
}

float InviteItem::getHeight() { return m_clip != nullptr ? m_clip->getHeight() : 0.0f; }

// While the player is in an alliance every invitation counts as removed, even when its entry is
// not flagged.
bool InviteItem::isRemoved() const {
  if (GameView::current().getOwnAlliance().inAlliance) return true;
  return GameLogItem::isRemoved();
}

void InviteItem::setAgeText(const String& text) { setItemFieldText(m_clip.get(), "time", text); }

// Only the decline button sends the removal; any other click, null included, sends the join. Both
// use the sender chosen at construction.
void InviteItem::buttonClicked(CustomButton* button) {
  if (button != nullptr && button == m_noButton.get()) {
    auto* message = new RemoveAvatarStreamEntryMessage();
    message->setStreamEntryId(getEntryId());
    m_sender.sendMessage(message);
    return;
  }
  auto* message = new JoinAllianceUsingInvitationMessage();
  message->setStreamEntryId(getEntryId());
  m_sender.sendMessage(message);
}

// ---- JoinAllianceResponseItem

JoinAllianceResponseItem::JoinAllianceResponseItem(JoinAllianceResponseAvatarStreamEntry* entry)
    : GameLogItem(entry) {
  setInteractive(true);
  // Without the "alliance_message" clip the row is empty and getHeight gives 0.
  m_clip.reset(clip("alliance_message"));
  if (m_clip == nullptr) return;
  // The background stays on frame 0 for accepted and declined answers alike.
  if (MovieClip* bg = m_clip->getMovieClipByName("bg")) bg->gotoAndStop(0);
  m_clip->setInteractive(true);
  centre(m_clip.get());
  addChild(m_clip.get());
  setItemFieldText(m_clip.get(), "message_text",
                   GUIHelpers::getText(entry->isAccepted() ? "TID_ALLIANCE_REQUEST_ACCEPTED"
                                                           : "TID_ALLIANCE_REQUEST_DECLINED"));
  setSenderTexts(m_clip.get());
  // A missing name clears the field; a missing badge leaves "alliance_icon" untouched.
  const String* alliance = entry->getAllianceName();
  setItemFieldText(m_clip.get(), "alliance_name", alliance != nullptr ? *alliance : String());
  if (const LogicData* badge = entry->getAllianceBadge()) {
    m_allianceIcon = std::make_unique<DataIcon>(badge);
    m_allianceIcon->replaceInstanceWithIcon(m_clip.get(), String("alliance_icon"), false);
  }
}

// The badge icon is freed before the face is detached from the row.
JoinAllianceResponseItem::~JoinAllianceResponseItem() {
  m_allianceIcon.reset();
  if (m_clip != nullptr) m_clip->removeFromParent();
}

float JoinAllianceResponseItem::getHeight() {
  return m_clip != nullptr ? m_clip->getHeight() : 0.0f;
}

void JoinAllianceResponseItem::setAgeText(const String& text) {
  setItemFieldText(m_clip.get(), "time", text);
}

}  // namespace ostrel
