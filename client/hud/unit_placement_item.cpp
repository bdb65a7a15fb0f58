#include "client/hud/unit_placement_item.h"

#include "common/ostrel/flash/movie_clip.h"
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
                                     const LogicLevel* level, const ClipSource& clips,
                                     const String& name)
    : VanticSelectableButton(list), m_data(data), m_level(level) {
  MovieClip* face = clips ? clips(data != nullptr ? "unit_slot" : "unit_empty") : nullptr;
  if (face != nullptr) {
    if (data != nullptr) {
      if (TextField* label = face->getTextFieldByName("name")) label->setText(name);
      m_count = face->getTextFieldByName("count");
    }
    setMovieClip(face, false);
  }
  if (data == nullptr) setEnabled(false);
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
