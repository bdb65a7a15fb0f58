/*
 * Builds the rows of the alliance lists (alliances, members, alliance ranking, player ranking)
 * from entries whose lifetime is not managed here. Each row takes a face from "sc/ui.sc" through
 * makeAllianceRowFace, fills its text fields, badge and level through the local helpers, and
 * attaches it with setMovieClip. A missing face or field leaves that part unset rather than
 * failing. Taps reach the open AllianceMenu: alliance rows show an alliance from a cloned id, and
 * member and player rows open a context menu on the menu's current screen.
 */
#include "client/alliance/alliance_items.h"

#include "client/alliance/alliance_menu.h"
#include "client/alliance/alliance_screen.h"
#include "client/alliance/alliance_ui.h"
#include "client/gui/data_icon.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/ranking_messages.h"

namespace ostrel {

namespace {

constexpr const char* kFile = "sc/ui.sc";

// Does nothing when the face is null or has no field of that name.
void setFieldText(MovieClip* face, const char* name, const String& text) {
  if (face == nullptr) return;
  if (TextField* field = GUIHelpers::findTextField(face, name, "AllianceRow")) field->setText(text);
}

void setFieldNumber(MovieClip* face, const char* name, int32_t value) {
  if (face == nullptr) return;
  if (TextField* field = GUIHelpers::findTextField(face, name, "AllianceRow")) {
    field->setNumber(value, 0);
  }
}

// The level number inside the "level_indicator" clip.
void setLevel(MovieClip* face, int32_t level) {
  // The number goes into the "xp_level" field of the indicator clip, not into the face itself.
  if (face == nullptr) return;
  if (MovieClip* indicator = GUIHelpers::findMovieClip(face, "level_indicator", "AllianceRow")) {
    setFieldNumber(indicator, "xp_level", level);
  }
}

// A null text becomes an empty String, so entries without a name still fill the field.
String textOf(const String* text) { return text != nullptr ? *text : String(); }

// The icon is made even without a face and is returned so the row keeps it alive for as long as it
// shows the badge.
std::unique_ptr<DataIcon> badgeInto(MovieClip* face, const LogicData* badge) {
  auto icon = std::make_unique<DataIcon>(badge);
  if (face != nullptr) icon->replaceInstanceWithIcon(face, "badge", false);
  return icon;
}

bool isPlayer(const LogicLong* avatarId) {
  LogicClientAvatar* player = AllianceUi::current().view().getPlayerClientAvatar();
  // False when there is no player avatar or no id, so such rows count as another player's.
  return player != nullptr && avatarId != nullptr && avatarId->equals(player->getAvatarId());
}

}  // namespace

MovieClip* makeAllianceRowFace(const char* exportName, int32_t rowIndex) {
  MovieClip* face = GUIHelpers::getMovieClip(kFile, exportName);
  if (face == nullptr) return nullptr;
  // Even rows stop on frame 0 and odd rows on frame 1, so row 3 gets frame 1 and rows alternate
  // their background.
  if (MovieClip* bg = face->getMovieClipByName("bg")) bg->gotoAndStop(rowIndex % 2);
  return face;
}

AllianceItem::AllianceItem(const AllianceHeaderEntry* header, int32_t rowIndex)
    : m_header(header) {
  MovieClip* face = makeAllianceRowFace(kExport, rowIndex);
  m_badgeIcon = badgeInto(face, header->getBadge());
  setFieldNumber(face, "score", header->getScore());
  setFieldText(face, "alliance_name", textOf(header->getName()));
  // Shows the count against the fixed maximum, for example 12 members as "12/" followed by
  // kMaxAllianceMembers.
  setFieldText(face, "members",
               String::format("%d/%d", header->getMemberCount(), kMaxAllianceMembers));
  setMovieClip(face, false);
}

AllianceItem::~AllianceItem() { m_badgeIcon.reset(); }

void AllianceItem::notifyClicked() {
  VanticButton::notifyClicked();
  AllianceMenu* menu = AllianceMenu::getOpenMenu();
  if (menu != nullptr && m_header->getAllianceId() != nullptr) {
    // The menu gets its own clone; rows without an id do nothing on a tap.
    menu->showAlliance(m_header->getAllianceId()->clone());
  }
}

AllianceMemberItem::AllianceMemberItem(const AllianceMemberEntry* member, LogicLong* allianceId,
                                       int32_t rowIndex)
    : m_member(member), m_allianceId(allianceId) {
  MovieClip* face = makeAllianceRowFace(kExport, rowIndex);
  setFieldText(face, "player_name", textOf(member->getName()));
  // Only other players' rows get a context icon, and only when the face loaded.
  if (face != nullptr && !isPlayer(member->getAvatarId())) {
    m_contextIcon = std::make_unique<ContextMenuIcon>();
    m_contextIcon->attachToTextField(face, "player_name");
  }
  setMovieClip(face, false);
  // Roles other than admin and leader leave the role field as the face has it.
  if (member->getRole() == AllianceRole::kAdmin) {
    setFieldText(face, "alliance_role", GUIHelpers::getText("TID_ALLIANCE_ROLE_ADMIN"));
  } else if (member->getRole() == AllianceRole::kLeader) {
    setFieldText(face, "alliance_role", GUIHelpers::getText("TID_ALLIANCE_ROLE_LEADER"));
  }
  setLevel(face, member->getExpLevel());
  setFieldNumber(face, "score", member->getScore());
  // The rank field is looked up once here so setRank can write it later without a search.
  if (face != nullptr) m_rankText = GUIHelpers::findTextField(face, "rank", "AllianceMemberItem");
}

AllianceMemberItem::~AllianceMemberItem() {
  m_contextIcon.reset();
  m_allianceId.reset();
}

void AllianceMemberItem::setRank(int32_t rank) {
  // A rank of 3 shows as "3."; rows whose face has no rank field ignore the call.
  if (m_rankText != nullptr) m_rankText->setText(String::format("%i.", rank));
}

void AllianceMemberItem::notifyClicked() {
  VanticButton::notifyClicked();
  AllianceMenu* menu = AllianceMenu::getOpenMenu();
  AllianceScreen* screen = menu != nullptr ? menu->getCurrentScreen() : nullptr;
  if (screen == nullptr) return;
  // A tap on another member opens the member menu with a clone of the alliance id, or null when
  // the row has none; a tap on the player's own row closes any open context menu.
  if (!isPlayer(m_member->getAvatarId())) {
    screen->openMemberMenu(this, m_allianceId != nullptr ? m_allianceId->clone() : nullptr);
  } else {
    screen->closeContextMenu();
  }
}

AllianceRankItem::AllianceRankItem(const AllianceRankingEntry* entry, int32_t rowIndex)
    : m_entry(entry) {
  MovieClip* face = makeAllianceRowFace(kExport, rowIndex);
  m_badgeIcon = badgeInto(face, entry->getAllianceBadge());
  setFieldText(face, "rank", String::format("%i.", entry->getRank()));
  setFieldNumber(face, "score", entry->getScore());
  setFieldText(face, "alliance_name", textOf(entry->getName()));
  setMovieClip(face, false);
}

AllianceRankItem::~AllianceRankItem() { m_badgeIcon.reset(); }

void AllianceRankItem::notifyClicked() {
  VanticButton::notifyClicked();
  AllianceMenu* menu = AllianceMenu::getOpenMenu();
  if (menu != nullptr && m_entry->getId() != nullptr) menu->showAlliance(m_entry->getId()->clone());
}

PlayerRankItem::PlayerRankItem(const AvatarRankingEntry* entry, int32_t rowIndex)
    : m_entry(entry) {
  MovieClip* face = makeAllianceRowFace(kExport, rowIndex);
  setFieldText(face, "rank", String::format("%i.", entry->getRank()));
  setFieldNumber(face, "score", entry->getScore());
  setFieldText(face, "player_name", textOf(entry->getName()));
  // Unlike member rows, every player-ranking row with a face gets a context icon, the player's own
  // row included.
  if (face != nullptr) {
    m_contextIcon = std::make_unique<ContextMenuIcon>();
    m_contextIcon->attachToTextField(face, "player_name");
  }
  setLevel(face, entry->getExpLevel());
  setMovieClip(face, false);
}

PlayerRankItem::~PlayerRankItem() { m_contextIcon.reset(); }

// These getters forward to the entry and give the context menu what it needs about the player.
const LogicLong* PlayerRankItem::getAvatarId() const { return m_entry->getId(); }
const LogicLong* PlayerRankItem::getHomeId() const { return m_entry->getHomeId(); }
const LogicLong* PlayerRankItem::getAllianceId() const { return m_entry->getAllianceId(); }
const String* PlayerRankItem::getName() const { return m_entry->getName(); }

void PlayerRankItem::notifyClicked() {
  VanticButton::notifyClicked();
  AllianceMenu* menu = AllianceMenu::getOpenMenu();
  AllianceScreen* screen = menu != nullptr ? menu->getCurrentScreen() : nullptr;
  // The row passes itself, so the screen reads the player's ids and name through the getters
  // above.
  if (screen != nullptr) screen->openPlayerMenu(this);
}

}  // namespace ostrel
