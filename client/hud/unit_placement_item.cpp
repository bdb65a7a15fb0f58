#include "client/hud/unit_placement_item.h"

#include "client/gui/data_icon.h"
#include "client/gui/gui_helpers.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

// Whether the avatar holds any troop of the alliance castle.
bool holdsAllianceUnits(const LogicAvatar& avatar) {
  const LogicDataTable* characters = LogicDataTables::getTable(LogicDataType::kCharacter);
  if (characters == nullptr) return false;
  for (int32_t i = 0; i < characters->getItemCount(); ++i) {
    const auto* unit = static_cast<const LogicCharacterData*>(characters->getItemAt(i));
    if (avatar.getAllianceUnitCount(unit) > 0) return true;
  }
  return false;
}

}  // namespace

UnitPlacementItem::UnitPlacementItem(const LogicData* data, SelectableButtonList* list,
                                     const LogicLevel* level, const ClipSource& clips)
    : SelectableButton(list), m_data(data), m_level(level) {
  m_selectionHighlight.reset(clips ? clips("unit_selected") : nullptr);
  MovieClip* face = clips ? clips(data != nullptr ? "unit_slot" : "unit_empty") : nullptr;
  if (face != nullptr) {
    if (data != nullptr) {
      m_icon = std::make_unique<DataIcon>(data);
      m_icon->replaceInstanceWithIcon(face, "icon", false);
      m_count = face->getTextFieldByName("text");
    }
    // The face's bounds start at the slot's origin.
    const Rect bounds = GUIHelpers::ownBounds(face);
    face->setXY(-bounds.left, -bounds.top);
    setMovieClip(face, false);
  }
  // An empty slot takes no touch; it is not disabled, which would draw it grey.
  if (data == nullptr) setInteractive(false);
  if (m_selectionHighlight != nullptr) {
    const Rect bounds = GUIHelpers::ownBounds(m_selectionHighlight.get());
    m_selectionHighlight->setXY(-bounds.left, -bounds.top);
    addChild(m_selectionHighlight.get());
    // The list selected or deselected the slot while it was built, before this part could.
    m_selectionHighlight->setVisible(isSelected());
  }
  update(0.0f);
}

UnitPlacementItem::~UnitPlacementItem() = default;

void UnitPlacementItem::setSelected(bool selected) {
  SelectableButton::setSelected(selected);
  if (m_selectionHighlight != nullptr) m_selectionHighlight->setVisible(isSelected());
}

int32_t UnitPlacementItem::getAvailableCount() const {
  if (m_data == nullptr || m_level == nullptr) return 0;
  const LogicAvatar* visitor = m_level->getVisitorAvatar();
  if (visitor == nullptr) return 0;
  if (m_data->getDataType() == LogicDataType::kCharacter) {
    return visitor->getUnitCount(static_cast<const LogicCharacterData*>(m_data));
  }
  // The alliance portal: once, while castle troops are held and no portal stands yet.
  const LogicGameObjectManager* objects = m_level->getGameObjectManager();
  const bool portalPlaced =
      objects != nullptr &&
      objects->getGameObjects(LogicGameObject::kTypeAlliancePortal).size() > 0;
  return holdsAllianceUnits(*visitor) && !portalPlaced ? 1 : 0;
}

void UnitPlacementItem::update(float /*dt*/) {
  if (m_data == nullptr) return;
  const int32_t count = getAvailableCount();
  if (count == m_shownCount) return;
  m_shownCount = count;
  if (m_count != nullptr) m_count->setText(String::format("x%i", count));
  setGreyscale(count <= 0);
}

}  // namespace ostrel
