/*
 * Maps a data row's table to the game object subclass of that kind and allocates it with new; the
 * caller must hand it to the manager or destruct and delete it itself.
 */
#include "logic/gameobject/logic_game_object_factory.h"

#include "logic/data/logic_data.h"
#include "logic/data/logic_data_type.h"
#include "logic/gameobject/logic_alliance_portal.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_character.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/gameobject/logic_projectile.h"
#include "logic/gameobject/logic_trap.h"

namespace ostrel {

LogicGameObject* LogicGameObjectFactory::createGameObject(const LogicData* data,
                                                          LogicLevel* level) {
  // A null row gives null.
  if (!data) return nullptr;
  switch (data->getDataType()) {
    case LogicDataType::kBuilding:
      return new LogicBuilding(data, level);
    case LogicDataType::kObstacle:
      return new LogicObstacle(data, level);
    case LogicDataType::kAlliancePortal:
      return new LogicAlliancePortal(data, level);
    case LogicDataType::kTrap:
      return new LogicTrap(data, level);
    case LogicDataType::kDeco:
      return new LogicDeco(data, level);
    case LogicDataType::kCharacter:
      return new LogicCharacter(data, level);
    case LogicDataType::kProjectile:
      return new LogicProjectile(data, level);
    // A row of any other table gives null; loadGameObjects skips such rows.
    default:
      return nullptr;
  }
}

}  // namespace ostrel
