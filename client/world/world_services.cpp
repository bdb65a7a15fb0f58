#include "client/world/world_services.h"

#include "client/world/effect_manager.h"

namespace ostrel {

void WorldServices::effectObjectRemoved(GameObject* object) {
  if (EffectManager* effects = EffectManager::getInstance()) effects->objectRemoved(object);
}

}  // namespace ostrel
