// The idle troop figures of a Building: one per troop stored in a housing building, made when
// troops are added, enter, leave or are rebuilt from the unit storage, updated every frame and
// deleted when they finish, when their troop is removed and with the building.
#include "client/world/building.h"
#include "client/world/idle_troop.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_array_list.h"
#include "logic/component/logic_unit_storage_component.h"
#include "logic/gameobject/logic_building.h"

namespace ostrel {

namespace {

// The most figures one building rebuilds from its storage: the stored counts are the player's
// data, and one figure is an allocation and a clip of its own.
constexpr int32_t kMaxStoredFigures = 256;

}  // namespace

void Building::addIdleTroop(const LogicCharacterData* character, const LogicGameObject* source) {
  if (character == nullptr) return;
  auto figure = std::make_unique<IdleTroop>(m_services, this, character);
  if (source == nullptr) {
    figure->arriveFromEdge();
  } else {
    figure->arriveFrom(source);
  }
  m_idleTroops.push_back(std::move(figure));
}

void Building::unitAdded(const LogicCharacterData* character) {
  if (character == nullptr) return;
  auto figure = std::make_unique<IdleTroop>(m_services, this, character);
  figure->enter();
  m_idleTroops.push_back(std::move(figure));
}

void Building::unitDonated(const LogicCharacterData* character) {
  for (const auto& figure : m_idleTroops) {
    if (figure->getCharacter() == character && !figure->isLeaving()) {
      figure->leave();
      return;
    }
  }
  Debugger::warning("can't donate extra character");
}

void Building::unitLeft(const LogicCharacterData* character) {
  for (auto it = m_idleTroops.begin(); it != m_idleTroops.end(); ++it) {
    if ((*it)->getCharacter() == character) {
      m_idleTroops.erase(it);
      return;
    }
  }
}

void Building::addStoredIdleTroops() {
  LogicBuilding* building = getLogicBuilding();
  const LogicUnitStorageComponent* storage =
      building != nullptr ? building->getUnitStorageComponent() : nullptr;
  if (storage == nullptr) return;
  int32_t made = 0;
  for (int32_t slot = 0; slot < storage->getUnitTypeCount(); ++slot) {
    for (int32_t i = 0; i < storage->getUnitCount(slot) && made < kMaxStoredFigures; ++i) {
      unitArrived(storage->getUnitType(slot), building);
      ++made;
    }
  }
}

void Building::updateIdleTroops(float dt) {
  for (size_t i = 0; i < m_idleTroops.size();) {
    IdleTroop* figure = m_idleTroops[i].get();
    figure->update(dt);
    if (figure->isFinished()) {
      m_idleTroops.erase(m_idleTroops.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void Building::deleteIdleTroops() {
  m_idleTroops.clear();
}

std::vector<IdleTroop*> Building::getIdleTroops() const {
  return borrowedView<IdleTroop>(m_idleTroops);
}

void Building::celebrateIdleTroops() {
  for (const auto& figure : m_idleTroops) figure->setCelebrateTimer(IdleTroop::kCelebrateSeconds);
}

void Building::wanderIdleTroops() {
  for (const auto& figure : m_idleTroops) figure->wander();
}

}  // namespace ostrel
