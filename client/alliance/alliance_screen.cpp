/*
 * Builds one alliance screen by its kind (a scrollable list frame, the create or settings form, or
 * the badge picker) as soon as it is constructed, then fills it as the menu hands over answers.
 * Each set* call first checks whether this screen is waiting for that answer, takes ownership of
 * the record, drops the old display items and lays out new rows in the scroll area. The forms read
 * their fields and type and badge choices into a create or settings message, send it through the
 * current AllianceUi and close the menu. m_items owns every display object made here, while
 * m_rowButtons, m_badgeSlots and m_badgeIcon only point into it, so clearItems must clear them
 * together. Row taps open one context menu at a time, and update() removes it once its action is
 * done.
 */
#include "client/alliance/alliance_screen.h"

#include <algorithm>
#include <cmath>

#include "client/alliance/alliance_button.h"
#include "client/alliance/alliance_items.h"
#include "client/alliance/alliance_manager.h"
#include "client/alliance/alliance_menu.h"
#include "client/alliance/alliance_ui.h"
#include "client/alliance/player_context_menus.h"
#include "client/gui/own_alliance.h"
#include "client/gui/data_icon.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/ui_actions.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/input_field.h"
#include "common/ostrel/gui/scroll_area.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/resource_manager.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_small_data.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/ranking_messages.h"

namespace ostrel {

namespace {

// Alignment flags given to every scroll area built here.
constexpr int32_t kAlignFlags = 12;
// The type step list: open first.
constexpr int32_t kTypeSteps[3] = {AllianceType::kOpen, AllianceType::kInviteOnly,
                                   AllianceType::kClosed};

// A scroll area over the clip's placeholder text field: its size, at its position, vertical
// scrolling only unless `both`, content clipped.
std::unique_ptr<ScrollArea> scrollAreaOver(MovieClip* clip, const char* placeholder, bool both,
                                           float* width) {
  // With no clip or no placeholder field the area is zero-sized at the origin, and the caller's
  // width becomes 0.
  TextField* field = clip != nullptr
                         ? GUIHelpers::findTextField(clip, placeholder, "AllianceScreen")
                         : nullptr;
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  if (field != nullptr) {
    // Position is the field's position plus its own bounds offset, so the area covers the drawn
    // rectangle rather than the field's registration point.
    const Rect bounds = GUIHelpers::ownBounds(field);
    x = field->getX() + bounds.left;
    y = field->getY() + bounds.top;
    w = bounds.getWidth();
    h = bounds.getHeight();
  }
  *width = w;
  // An area is always returned, even without a clip, so callers can use it without a null check.
  auto area = std::make_unique<ScrollArea>(w, h);
  area->setZoomEnabled(false);
  if (!both) area->setScrollHorizontal(false);
  area->clipContent = true;
  area->setAlignFlags(kAlignFlags);
  area->setPixelXY(x, y);
  // The clip only displays the area; the returned unique_ptr keeps ownership.
  if (clip != nullptr) clip->addChild(area.get());
  return area;
}

}  // namespace

// m_allianceId takes the passed pointer, and the screen is built at once by kind.
AllianceScreen::AllianceScreen(int32_t kind, LogicLong* allianceId, AllianceMenu* menu)
    : m_kind(kind), m_allianceId(allianceId), m_menu(menu) {
  init();
}

// Releases the context menu and received records first, then the display items, then the input
// fields, and last the scroll area the rows were added to.
AllianceScreen::~AllianceScreen() {
  m_contextMenu.reset();
  m_joinableAlliances.reset();
  m_allianceRanking.reset();
  m_playerRanking.reset();
  m_allianceData.reset();
  m_allianceId.reset();
  clearItems();
  m_nameField.reset();
  m_descriptionField.reset();
  m_scrollArea.reset();
}

// Any other kind, kNoContent among them, builds nothing and has no clip.
void AllianceScreen::init() {
  switch (m_kind) {
    case kJoinList:
    case kOwnAlliance:
    case kOtherAlliance:
    case kAllianceRanking:
    case kPlayerRanking:
      buildListFrame();
      break;
    case kCreate:
    case kEditSettings:
      buildForm();
      break;
    case kBadgeSelect:
      buildBadgePicker();
      break;
    default:
      break;
  }
}

// deleteButtons runs first so a rebuild does not keep the previous buttons; the area width is kept
// for the row layouts.
void AllianceScreen::buildListFrame() {
  deleteButtons();
  setMovieClip(GUIHelpers::getMovieClip(kFile, "alliance_list"));
  m_scrollArea = scrollAreaOver(getMovieClip(), "area", false, &m_areaWidth);
}

// Null when there is no clip, so every form button must be null-checked.
CustomButton* AllianceScreen::formButton(const char* instanceName) {
  return getMovieClip() != nullptr ? addButton(instanceName) : nullptr;
}

// A button whose face is the root clip's text field of that name, so a tap on the field is a
// click (the field itself stays the input's).
CustomButton* AllianceScreen::fieldButton(const char* instanceName) {
  // Swaps the named child for a button holding it. The child's transform is reset to identity so
  // that, inside the button, it is drawn at the button's origin.
  MovieClip* clip = getMovieClip();
  DisplayObject* child = clip != nullptr ? clip->getChildByName(instanceName) : nullptr;
  if (child == nullptr) return nullptr;
  auto* button = new VanticButton();
  clip->replaceChild(child, button);
  child->getMatrix() = Matrix2x3();
  button->setMovieClip(child, false);
  adoptButton(button);
  return button;
}

void AllianceScreen::buildForm() {
  deleteButtons();
  setMovieClip(GUIHelpers::getMovieClip(kFile, "alliance_create"));
  MovieClip* clip = getMovieClip();
  // Without the clip every field and button stays null, and later code checks each one.
  if (clip == nullptr) return;
  // The InputField and the button wrap the same text field: the button turns a tap into opening
  // the keyboard.
  if (TextField* field = GUIHelpers::findTextField(clip, "alliance_description", "AllianceScreen")) {
    m_descriptionField = std::make_unique<InputField>(field);
    m_descriptionField->setMaxLength(kDescriptionMaxLength);
    m_descriptionButton = fieldButton("alliance_description");
  }
  if (TextField* field = GUIHelpers::findTextField(clip, "alliance_name", "AllianceScreen")) {
    m_nameField = std::make_unique<InputField>(field);
    m_nameField->setMaxLength(kNameMaxLength);
    m_nameButton = fieldButton("alliance_name");
  }
  // Settings form: the name comes from the own-alliance facts and cannot be edited. Description
  // and type arrive later through setAllianceData.
  if (m_kind == kEditSettings) {
    const OwnAllianceFacts own = AllianceUi::current().view().getOwnAlliance();
    if (m_nameField != nullptr && own.inAlliance) m_nameField->setText(own.name);
    if (m_nameButton != nullptr) m_nameButton->setEnabled(false);
    if (MovieClip* background = clip->getMovieClipByName("name_background")) {
      background->setVisible(false);
    }
    // An unknown or missing badge gives index 0.
    m_badgeIndex = badgeIndexOf(own.badge);
  } else if (const AllianceFormDraft* draft = createFormDraft()) {
    // A new create form starts from what the player left in the last one.
    if (m_nameField != nullptr) m_nameField->setText(draft->name);
    // A type is copied from the draft only if it is one of the three steps, so any other value
    // keeps the default.
    if (m_descriptionField != nullptr) m_descriptionField->setText(draft->description);
    for (const int32_t type : kTypeSteps) {
      if (type == draft->allianceType) m_allianceType = type;
    }
    // The draft's badge index is used only if badgeAt finds it in the table.
    if (badgeAt(draft->badgeIndex) != nullptr) m_badgeIndex = draft->badgeIndex;
  }
  m_typePreviousButton = formButton("alliance_type_previous");
  if (m_typePreviousButton != nullptr) m_typePreviousButton->setText("<");
  m_typeNextButton = formButton("alliance_type_next");
  if (m_typeNextButton != nullptr) m_typeNextButton->setText(">");
  // Both buttons are looked up, and whichever one does not belong to this kind is hidden below.
  m_createButton = formButton("alliance_button_buy");
  m_saveButton = formButton("alliance_button_save");
  if (m_kind == kCreate) {
    if (m_createButton != nullptr) {
      // The price text inside the create button's face is kept so update() can recolour it.
      MovieClip* face = m_createButton->getTextClip();
      m_costText = face != nullptr ? face->getTextFieldByName("Text") : nullptr;
      const LogicGlobals* globals = LogicDataTables::getGlobals();
      if (globals != nullptr) {
        m_createButton->setTextNumber(globals->getAllianceCreateCost());
        // The price with the icon of what it is paid in, as every other price.
        GUIHelpers::showPriceIcon(face, globals->getAllianceCreateResource());
      }
    }
    // Only the create form hides save; the settings form hides create.
    if (m_saveButton != nullptr) m_saveButton->setVisible(false);
  } else if (m_createButton != nullptr) {
    m_createButton->setVisible(false);
  }
  m_badgeBrowseButton = formButton("alliance_badge_browse_button");
  // The icon may get null data if the index is invalid. m_items owns it; m_badgeIcon points to it
  // for setBadge.
  auto icon = std::make_unique<DataIcon>(badgeAt(m_badgeIndex));
  icon->replaceInstanceWithIcon(clip, "badge", false);
  m_badgeIcon = icon.get();
  m_items.push_back(std::move(icon));
}

void AllianceScreen::buildBadgePicker() {
  deleteButtons();
  setMovieClip(GUIHelpers::getMovieClip(kFile, "alliance_badge_select"));
  MovieClip* clip = getMovieClip();
  if (clip == nullptr) return;
  // Unlike the lists, this area scrolls in both directions.
  m_scrollArea = scrollAreaOver(clip, "badge_area", true, &m_areaWidth);
  const int32_t areaWidth = static_cast<int32_t>(m_areaWidth);
  const LogicDataTable* badges = LogicDataTables::getTable(LogicDataType::kAllianceBadge);
  int32_t x = 0, y = 0;
  for (int32_t i = 0; badges != nullptr && i < badges->getItemCount(); ++i) {
    // Each slot is a button over a badge_slot clip with the badge icon inside. Both go to m_items,
    // icon first. The slot's position in m_badgeSlots equals the badge's table index, which
    // buttonClicked passes to popScreenWithBadge.
    auto* button = new VanticButton();
    MovieClip* slot = ResourceManager::getMovieClip(kFile, "badge_slot");
    auto* icon = new DataIcon(badges->getItemAt(i));
    if (slot != nullptr) icon->replaceInstanceWithIcon(slot, "icon_place", false);
    button->setMovieClip(slot, true);
    m_items.emplace_back(icon);
    m_items.emplace_back(button);
    m_rowButtons.push_back(button);
    button->setListener(this);
    m_badgeSlots.push_back(button);
    const float w = button->getWidth();
    const float h = button->getHeight();
    // x and y track each cell's top-left corner; half the button size is added when placing it.
    button->setPixelXY(static_cast<float>(x) + w / 2.0f, static_cast<float>(y) + h / 2.0f);
    // The wrap test uses the current button's width for the next cell. Taking kGridGap as 10 with
    // area 300 and width 90, cells go at 0, 100 and 200; the next would start at 300, and 300+90
    // >= 300 wraps, so three per row.
    const int32_t next = static_cast<int32_t>(static_cast<float>(x) + w + kGridGap);
    if (static_cast<float>(next) + w >= static_cast<float>(areaWidth)) {
      y = static_cast<int32_t>(static_cast<float>(y) + h + kGridGap);
      x = 0;
    } else {
      x = next;
    }
    m_scrollArea->addContent(button);
  }
}

// Every touch is claimed.
bool AllianceScreen::touchBegan(const Touch&) { return true; }

// A tap released anywhere on the screen closes the context menu and both keyboards.
bool AllianceScreen::touchEnded(const Touch&) {
  closeMenuAndKeyboard();
  return true;
}

void AllianceScreen::update(float dt) {
  // A context menu whose action has been taken goes now, out of its click.
  if (m_contextMenu != nullptr && m_contextMenu->isDone()) closeContextMenu();
  // The input fields and scroll area advance only when this screen's update runs.
  if (m_nameField != nullptr) m_nameField->update(dt);
  if (m_descriptionField != nullptr) m_descriptionField->update(dt);
  if (m_scrollArea != nullptr) m_scrollArea->update(dt);
  // Everything below is for the two forms.
  if (m_kind != kCreate && m_kind != kEditSettings) return;
  if (getMovieClip() != nullptr) {
    if (TextField* typeText = getMovieClip()->getTextFieldByName("alliance_type")) {
      // The type label is rewritten every frame from m_allianceType, so changes from
      // stepAllianceType or setAllianceData need no separate refresh.
      typeText->setText(getAllianceTypeText(m_allianceType));
    }
  }
  if (m_kind == kCreate && m_costText != nullptr) {
    // Checked without notifying, so the price shows one colour while affordable and another while
    // not.
    m_costText->setColor(canAffordCreation(false) ? 0xFFFFFFFFu : 0xFFFF0000u);
  }
  // The create form's state is copied into the draft every frame.
  if (m_kind == kCreate) keepDraft();
}

// The draft belongs to the manager, so it outlives this screen and the menu; null without a
// manager.
AllianceFormDraft* AllianceScreen::createFormDraft() {
  AllianceManager* manager = AllianceUi::current().manager();
  return manager != nullptr ? &manager->createFormDraft() : nullptr;
}

// After a create is sent nothing is written back, so the cleared draft is not refilled by this
// screen's next updates.
void AllianceScreen::keepDraft() {
  AllianceFormDraft* draft = m_createSent ? nullptr : createFormDraft();
  if (draft == nullptr) return;
  // Text is copied only when it differs; type and badge are always copied.
  if (m_nameField != nullptr && !(m_nameField->getText() == draft->name)) {
    draft->name = m_nameField->getText();
  }
  if (m_descriptionField != nullptr && !(m_descriptionField->getText() == draft->description)) {
    draft->description = m_descriptionField->getText();
  }
  draft->allianceType = m_allianceType;
  draft->badgeIndex = m_badgeIndex;
}

// Row and badge-slot buttons are returned to idle as well; disabled ones keep their state.
void AllianceScreen::resetButtonStates() {
  VanticGUIContainer::resetButtonStates();
  for (CustomButton* button : m_rowButtons) {
    if (button->isEnabled()) button->setState(CustomButton::kIdle);
  }
}

void AllianceScreen::closeMenuAndKeyboard() {
  closeContextMenu();
  if (m_nameField != nullptr) m_nameField->setKeyboardVisible(false);
  if (m_descriptionField != nullptr) m_descriptionField->setKeyboardVisible(false);
}

void AllianceScreen::closeContextMenu() {
  if (m_contextMenu == nullptr) return;
  m_contextMenu->removeFromParent();
  m_contextMenu.reset();
}

// True only on the join list before a list has been accepted, so a second list is rejected.
bool AllianceScreen::isWaitingForJoinableAlliances() const {
  return m_kind == kJoinList && m_joinableAlliances == nullptr;
}

bool AllianceScreen::isWaitingForAllianceRanking() const {
  return m_kind == kAllianceRanking && m_allianceRanking == nullptr;
}

bool AllianceScreen::isWaitingForPlayerRanking() const {
  return m_kind == kPlayerRanking && m_playerRanking == nullptr;
}

// Null ids never match. Once a record is held, later ones are refused, and only these four kinds
// accept one.
bool AllianceScreen::isWaitingForAllianceData(const LogicLong* allianceId) const {
  if (allianceId == nullptr || m_allianceId == nullptr || !m_allianceId->equals(allianceId)) {
    return false;
  }
  if (m_allianceData != nullptr) return false;
  return m_kind == kNoContent || m_kind == kOwnAlliance || m_kind == kEditSettings ||
         m_kind == kOtherAlliance;
}

void AllianceScreen::setJoinableAlliances(LogicArrayList<AllianceHeaderEntry*>* list) {
  // Ownership is taken at once, so a rejected list is released on the early return.
  OwnedRecordList<AllianceHeaderEntry> given(list);
  if (!isWaitingForJoinableAlliances() || given == nullptr) {
    Debugger::warning("AllianceScreen::setJoinableAlliances called even not listening it");
    return;
  }
  m_joinableAlliances = std::move(given);
  // Rows from any earlier content are dropped before the new layout.
  clearItems();
  const int32_t areaWidth = static_cast<int32_t>(m_areaWidth);
  int32_t x = 0, y = 0;
  for (int32_t i = 0; i < m_joinableAlliances->size(); ++i) {
    auto* row = new AllianceItem(m_joinableAlliances->get(i), i);
    m_items.emplace_back(row);
    m_rowButtons.push_back(row);
    // Rows are placed at x, y with no half-size offset, and wrapping uses > rather than >=. If
    // kGridGap were 0 with area 300 and width 150, two rows fit on a line because 150+150 > 300 is
    // false.
    row->setPixelXY(static_cast<float>(x), static_cast<float>(y));
    const float w = row->getWidth();
    const int32_t next = static_cast<int32_t>(static_cast<float>(x) + w + kGridGap);
    if (static_cast<float>(next) + w > static_cast<float>(areaWidth)) {
      y = static_cast<int32_t>(static_cast<float>(y) + row->getHeight() + kGridGap);
      x = 0;
    } else {
      x = next;
    }
    m_scrollArea->addContent(row);
  }
}

void AllianceScreen::setAllianceData(AllianceFullEntry* entry) {
  // Owned from the start, so a rejected record is freed on return.
  std::unique_ptr<AllianceFullEntry> given(entry);
  if (given == nullptr || given->getHeader() == nullptr ||
      !isWaitingForAllianceData(given->getHeader()->getAllianceId())) {
    Debugger::warning("AllianceScreen::setAllianceData called even not listening it");
    return;
  }
  m_allianceData = std::move(given);
  // Settings form: the record supplies description and type, and the page is not built.
  if (m_kind == kEditSettings) {
    if (m_descriptionField != nullptr) {
      const String* description = m_allianceData->getDescription();
      m_descriptionField->setText(description != nullptr ? *description : String());
    }
    m_allianceType = m_allianceData->getHeader()->getAllianceType();
    return;
  }
  // kNoContent keeps the record but shows nothing.
  if (m_kind != kOwnAlliance && m_kind != kOtherAlliance) return;
  fillAlliancePage();
}

void AllianceScreen::fillAlliancePage() {
  // Rebuilds the page from m_allianceData: the header clip comes first in the scroll area, then
  // member rows below it.
  clearItems();
  const AllianceHeaderEntry* header = m_allianceData->getHeader();
  MovieClip* headerClip = GUIHelpers::getMovieClip(kFile, "alliance_header");
  if (headerClip == nullptr) return;
  headerClip->setInteractive(true);
  // The header goes into m_items only at the end, after its buttons, so clearItems releases the
  // buttons before the clip holding them.
  m_scrollArea->addContent(headerClip);

  // The badge icon replaces the header's badge placeholder and is owned by m_items.
  m_badgeIcon = new DataIcon(header->getBadge());
  m_badgeIcon->replaceInstanceWithIcon(headerClip, "badge", false);
  m_items.emplace_back(m_badgeIcon);

  auto setField = [headerClip](const char* name, const String& text) {
    if (TextField* field = GUIHelpers::findTextField(headerClip, name, "AllianceScreen")) {
      field->setText(text);
    }
  };
  if (TextField* points = GUIHelpers::findTextField(headerClip, "points", "AllianceScreen")) {
    points->setNumber(header->getScore(), 0);
  }
  // Shown as count over the fixed maximum, e.g. 12/50 if kMaxAllianceMembers is 50.
  setField("members", String::format("%d/%d", header->getMemberCount(), kMaxAllianceMembers));
  setField("alliance_status", getAllianceTypeText(header->getAllianceType()));
  const String name = header->getName() != nullptr ? *header->getName() : String();
  setField("alliance_name", name);
  setField("alliance_description", m_allianceData->getDescription() != nullptr
                                       ? *m_allianceData->getDescription()
                                       : String());

  // The three page buttons, each on its child clip of the header, each with its own id copy.
  auto makeButton = [&](int32_t mode, const char* faceName) -> AllianceButton* {
    // Each button owns its own clone of the alliance id.
    auto* button = new AllianceButton(header->getAllianceId()->clone(), mode);
    DisplayObject* face = headerClip->getChildByName(faceName);
    if (face != nullptr) {
      // The button takes the face's place in the header; without a face it is added to the header
      // at its default position, with a warning.
      headerClip->replaceChild(face, button);
      face->getMatrix() = Matrix2x3();
      button->setMovieClip(face, true);
    } else {
      Debugger::warning(String("AllianceScreen: no child named ") + faceName);
      headerClip->addChild(button);
    }
    m_items.emplace_back(button);
    m_rowButtons.push_back(button);
    return button;
  };
  AllianceButton* leave = makeButton(AllianceButton::kLeave, "alliance_button_leave");
  AllianceButton* settings = makeButton(AllianceButton::kEdit, "alliance_button_edit");
  const int32_t type = header->getAllianceType();
  AllianceButton* join =
      makeButton(type == AllianceType::kInviteOnly ? AllianceButton::kJoinRequest
                                                   : AllianceButton::kJoin,
                 "alliance_button_join");
  // The join button also keeps the badge and name.
  join->setJoinRequestInfo(header->getBadge(), name);

  // The buttons offer what the server allows for the player's own alliance and role as the
  // client knows them now (in a visit too): Leave and Edit on the player's own alliance (Edit
  // for its leader), Join on another's while the player is in none and has a castle.
  GameView& view = AllianceUi::current().view();
  const OwnAllianceFacts own = view.getOwnAlliance();
  LogicClientAvatar* player = view.getPlayerClientAvatar();
  // Membership compares the page's alliance id with the player's own, so a visited page of the own
  // alliance shows Leave too.
  const bool member = own.isIn(header->getAllianceId());
  leave->setVisible(member);
  settings->setVisible(member && own.role == AllianceRole::kLeader);
  // Join is hidden for closed alliances and whenever the player is in an alliance or has no
  // castle.
  join->setVisible(!own.inAlliance && type != AllianceType::kClosed && player != nullptr &&
                   player->hasAllianceCastle());
  m_items.emplace_back(headerClip);

  std::vector<AllianceMemberItem*> rows;
  const LogicArrayList<AllianceMemberEntry*>* members = m_allianceData->getMembers();
  for (int32_t i = 0; members != nullptr && i < members->size(); ++i) {
    // Each row gets its own id clone; i is the record's original position.
    auto* row = new AllianceMemberItem(members->get(i), header->getAllianceId()->clone(), i);
    m_items.emplace_back(row);
    rows.push_back(row);
  }
  // Highest score first; stable_sort keeps the received order for equal scores.
  std::stable_sort(rows.begin(), rows.end(), [](AllianceMemberItem* a, AllianceMemberItem* b) {
    return a->getMember()->getScore() > b->getMember()->getScore();
  });
  // Member rows start 30 pixels below the header.
  int32_t y = static_cast<int32_t>(headerClip->getHeight() + 30.0f);
  int32_t x = 0;
  const int32_t areaWidth = static_cast<int32_t>(m_areaWidth);
  for (size_t p = 0; p < rows.size(); ++p) {
    AllianceMemberItem* row = rows[p];
    const float w = row->getWidth();
    const float h = row->getHeight();
    row->setPixelXY(static_cast<float>(x) + w / 2.0f, static_cast<float>(y) + h / 2.0f);
    // Rank follows the sorted position, so the first row (p = 0) shows rank 1.
    row->setRank(static_cast<int32_t>(p) + 1);
    const int32_t next = static_cast<int32_t>(static_cast<float>(x) + w + kGridGap);
    if (static_cast<float>(next) + w > static_cast<float>(areaWidth)) {
      y = static_cast<int32_t>(static_cast<float>(y) + h + kGridGap);
      x = 0;
    } else {
      x = next;
    }
    m_scrollArea->addContent(row);
  }
}

// Lays out one ranking, line after line, with fixed gaps of 5 across and 8 down.
template <typename Entry, typename Row>
void AllianceScreen::layoutRanking(LogicArrayList<Entry*>* list,
                                   OwnedRecordList<Entry>& held) {
  clearItems();
  // The list is handed over only when it is not already held, so re-laying out the held list does
  // not free it; a null list empties the screen.
  if (held.get() != list) held.reset(list);
  if (list == nullptr) return;
  float x = 0.0f, y = 0.0f;
  int32_t previousRank = 0;
  const float areaWidth = m_areaWidth;
  for (int32_t i = 0; i < list->size(); ++i) {
    Entry* entry = list->get(i);
    auto* row = new Row(entry, i);
    const float w = row->getWidth();
    const float h = row->getHeight();
    // previousRank starts at 0, so a list starting at rank 1 has no gap. One starting at 57 begins
    // a line lower, and ranks 1, 2, 3 then 10 leave one empty line before 10.
    if (entry->getRank() - previousRank > 1) {
      // A gap in the ranking leaves one empty line.
      if (x > 0.0f) y += h + 8.0f;
      x = 0.0f;
      y += h + 8.0f;
    }
    previousRank = entry->getRank();
    row->setPixelXY(x + w / 2.0f, y + h / 2.0f);
    m_scrollArea->addContent(row);
    m_items.emplace_back(row);
    x += w + 5.0f;
    // The wrap test runs after advancing, with the same row width for the next row.
    if (x + w >= areaWidth) {
      x = 0.0f;
      y += h + 8.0f;
    }
  }
}

// A screen with no scroll area takes the list and frees it; otherwise it is laid out with no
// waiting check.
void AllianceScreen::setAllianceRanking(LogicArrayList<AllianceRankingEntry*>* list) {
  if (m_scrollArea == nullptr) {
    OwnedRecordList<AllianceRankingEntry> unread(list);  // released here
    return;
  }
  layoutRanking<AllianceRankingEntry, AllianceRankItem>(list, m_allianceRanking);
}

void AllianceScreen::setPlayerRanking(LogicArrayList<AvatarRankingEntry*>* list) {
  if (m_scrollArea == nullptr) {
    OwnedRecordList<AvatarRankingEntry> unread(list);  // released here
    return;
  }
  layoutRanking<AvatarRankingEntry, PlayerRankItem>(list, m_playerRanking);
}

// The row's centre in stage coordinates.
static void rowCentre(DisplayObject* row, float* x, float* y) {
  Rect rect;
  row->getBounds(&rect);
  *x = (rect.left + rect.right) / 2.0f;
  *y = (rect.top + rect.bottom) / 2.0f;
}

// Whether the avatar id is the player's own: the player's own row opens no menu (it would hold
// no button).
static bool isOwnRow(const LogicLong* avatarId) {
  // False when the player's id is unknown.
  const LogicLong* me = AllianceUi::current().view().getPlayerId();
  return me != nullptr && me->equals(avatarId);
}

void AllianceScreen::openMemberMenu(AllianceMemberItem* row, LogicLong* allianceId) {
  // Owned at once, so the id is freed on the early returns and passed to the menu only when one is
  // opened.
  std::unique_ptr<LogicLong> id(allianceId);
  if (isOwnRow(row->getMember()->getAvatarId())) {
    closeContextMenu();
    return;
  }
  if (m_contextMenu != nullptr) {
    // Tapping the row whose menu is open only closes it; tapping another row replaces the menu.
    const bool same = m_contextMenu->getMenuKind() == PlayerContextMenuBase::kMemberMenu &&
                      static_cast<AllianceMemberMenu*>(m_contextMenu.get())->getMember() ==
                          row->getMember();
    closeContextMenu();
    if (same) return;
  }
  float x = 0.0f, y = 0.0f;
  rowCentre(row, &x, &y);
  auto menu = std::make_unique<AllianceMemberMenu>(row->getMember(), id.release());
  // The menu is shown only if a context menu layer exists, but this screen owns it either way.
  if (Sprite* layer = AllianceUi::current().contextMenuLayer()) layer->addChild(menu.get());
  menu->placeAt(x, y);
  m_contextMenu = std::move(menu);
}

void AllianceScreen::openPlayerMenu(PlayerRankItem* row) {
  if (isOwnRow(row->getAvatarId())) {
    closeContextMenu();
    return;
  }
  if (m_contextMenu != nullptr) {
    // Here the same row is recognised by equal avatar ids rather than by the same record.
    const bool same =
        m_contextMenu->getMenuKind() == PlayerContextMenuBase::kPlayerMenu &&
        static_cast<PlayerActionMenu*>(m_contextMenu.get())->getAvatarId() != nullptr &&
        static_cast<PlayerActionMenu*>(m_contextMenu.get())->getAvatarId()->equals(
            row->getAvatarId());
    closeContextMenu();
    if (same) return;
  }
  float x = 0.0f, y = 0.0f;
  rowCentre(row, &x, &y);
  // The menu gets its own id clones; the last argument is true when the row's player has no
  // alliance.
  auto menu = std::make_unique<PlayerActionMenu>(
      row->getAvatarId() != nullptr ? row->getAvatarId()->clone() : nullptr,
      row->getHomeId() != nullptr ? row->getHomeId()->clone() : nullptr,
      row->getAllianceId() == nullptr);
  if (row->getName() != nullptr) menu->setPlayerName(*row->getName());
  if (Sprite* layer = AllianceUi::current().contextMenuLayer()) layer->addChild(menu.get());
  menu->placeAt(x, y);
  m_contextMenu = std::move(menu);
}

// Any value outside the three types gives the fixed fallback text.
String AllianceScreen::getAllianceTypeText(int32_t type) {
  switch (type) {
    case AllianceType::kOpen:
      return GUIHelpers::getText("TID_ALLIANCE_TYPE_OPEN");
    case AllianceType::kInviteOnly:
      return GUIHelpers::getText("TID_ALLIANCE_TYPE_INVITE_ONLY");
    case AllianceType::kClosed:
      return GUIHelpers::getText("TID_ALLIANCE_TYPE_CLOSED");
    default:
      return "<Illegal type>";
  }
}

// Searches the badge table by pointer; null or not found gives 0, the first badge.
int32_t AllianceScreen::badgeIndexOf(const LogicData* badge) {
  if (badge == nullptr) return 0;
  const LogicDataTable* badges = LogicDataTables::getTable(LogicDataType::kAllianceBadge);
  for (int32_t i = 0; badges != nullptr && i < badges->getItemCount(); ++i) {
    if (badges->getItemAt(i) == badge) return i;
  }
  return 0;
}

// Null for a missing table or an index out of range.
const LogicData* AllianceScreen::badgeAt(int32_t index) {
  const LogicDataTable* badges = LogicDataTables::getTable(LogicDataType::kAllianceBadge);
  if (badges == nullptr || index < 0 || index >= badges->getItemCount()) return nullptr;
  return badges->getItemAt(index);
}

// Does nothing on screens without a badge icon. The index is not checked, so a bad one gives the
// icon null data and sends a null badge.
void AllianceScreen::setBadge(int32_t index) {
  if (m_badgeIcon == nullptr) return;
  m_badgeIndex = index;
  m_badgeIcon->setData(badgeAt(index), 0);
}

void AllianceScreen::setDescriptionText(const String& text) {
  if (m_descriptionField != nullptr) m_descriptionField->setText(text);
}

// k stays 3 when the current type is not a step. Stepping forward from there wraps to Open, and
// back gives Closed. Examples: Closed forward goes 2 → 3 → 0 (Open); Open backward goes 0 → -1 → 2
// (Closed).
void AllianceScreen::stepAllianceType(bool backwards) {
  int32_t k = 3;
  for (int32_t i = 0; i < 3; ++i) {
    if (kTypeSteps[i] == m_allianceType) k = i;
  }
  k += backwards ? -1 : 1;
  if (k < 0) k = 2;
  if (k > 2) k = 0;
  m_allianceType = kTypeSteps[k];
}

// False without a player or globals. notify is false from update and true from sendCreate.
bool AllianceScreen::canAffordCreation(bool notify) {
  LogicClientAvatar* player = AllianceUi::current().view().getPlayerClientAvatar();
  const LogicGlobals* globals = LogicDataTables::getGlobals();
  if (player == nullptr || globals == nullptr) return false;
  return player->hasEnoughResources(globals->getAllianceCreateResource(),
                                    globals->getAllianceCreateCost(), notify, nullptr);
}

// Both keyboards close first, so tapping one field closes the other's keyboard before its own
// opens.
void AllianceScreen::buttonClicked(CustomButton* button) {
  if (m_nameField != nullptr) m_nameField->setKeyboardVisible(false);
  if (m_descriptionField != nullptr) m_descriptionField->setKeyboardVisible(false);
  if (button == nullptr) return;
  if (button == m_nameButton) {
    if (m_nameField != nullptr) m_nameField->setKeyboardVisible(true);
  } else if (button == m_descriptionButton) {
    if (m_descriptionField != nullptr) m_descriptionField->setKeyboardVisible(true);
  } else if (button == m_badgeBrowseButton) {
    if (m_menu != nullptr) m_menu->pushScreen(kBadgeSelect);
  } else if (button == m_typeNextButton || button == m_typePreviousButton) {
    stepAllianceType(button == m_typePreviousButton);
  } else if (button == m_saveButton) {
    sendSettings();
  } else if (button == m_createButton) {
    sendCreate();
  } else {
    // A badge slot's index is its badge table index, handed back to the previous screen.
    for (size_t i = 0; i < m_badgeSlots.size(); ++i) {
      if (m_badgeSlots[i] == button && m_menu != nullptr) {
        m_menu->popScreenWithBadge(static_cast<int32_t>(i));
        return;
      }
    }
  }
}

void AllianceScreen::sendSettings() {
  // Until the alliance's record has arrived the form holds defaults, not the settings: a save
  // then would overwrite the real description and type, so it waits.
  if (m_allianceData == nullptr) {
    Debugger::warning("AllianceScreen: settings not saved before the alliance data arrived");
    return;
  }
  // The name is not sent; description, badge and type are. The menu closes right after sending.
  auto* message = new ChangeAllianceSettingsMessage();
  message->setDescription(
      new String(m_descriptionField != nullptr ? m_descriptionField->getText() : String()));
  message->setBadge(badgeAt(m_badgeIndex));
  message->setAllianceType(m_allianceType);
  AllianceUi::current().sender().sendMessage(message);
  if (m_menu != nullptr) m_menu->close();
}

void AllianceScreen::sendCreate() {
  // Affordability is checked first, with notification, and only then the name length.
  if (!canAffordCreation(true)) return;
  const String name = m_nameField != nullptr ? m_nameField->getText() : String();
  // A name of length 0 or 1, e.g. "A", shows the too-short message and sends nothing.
  if (name.length() < 2) {
    AllianceUi::current().showMessage(GUIHelpers::getText("TID_TOO_SHORT_ALLIANCE_NAME"), true);
    return;
  }
  auto* message = new CreateAllianceMessage();
  message->setName(new String(name));
  message->setDescription(
      new String(m_descriptionField != nullptr ? m_descriptionField->getText() : String()));
  message->setBadge(badgeAt(m_badgeIndex));
  message->setAllianceType(m_allianceType);
  AllianceUi::current().sender().sendMessage(message);
  // Sent: the next create form starts empty.
  m_createSent = true;
  if (AllianceFormDraft* draft = createFormDraft()) *draft = AllianceFormDraft();
  if (m_menu != nullptr) m_menu->close();
}

// Non-owning pointers that stay valid only until the next clearItems.
std::vector<DisplayObject*> AllianceScreen::getItems() const {
  return borrowedView<DisplayObject>(m_items);
}

void AllianceScreen::clearItems() {
  // Rows and buttons go before the clips that hold them (the header last of its group).
  std::vector<std::unique_ptr<DisplayObject>> items;
  // m_items is emptied before anything is destroyed, and the non-owning lists are cleared, so
  // nothing points at freed items during or after the loop.
  items.swap(m_items);
  m_rowButtons.clear();
  m_badgeSlots.clear();
  m_badgeIcon = nullptr;
  for (std::unique_ptr<DisplayObject>& item : items) item.reset();  // in the order made
}

}  // namespace ostrel
