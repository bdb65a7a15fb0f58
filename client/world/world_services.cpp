#include "client/world/world_services.h"

#include "client/world/effect_manager.h"
#include "client/world/game_object.h"

namespace ostrel {

void WorldServices::effectObjectRemoved(GameObject* object) {
  if (EffectManager* effects = EffectManager::getInstance()) effects->objectRemoved(object);
}

std::function<MovieClip*(const String& exportName)> WorldServices::characterClips() {
  return [](const String& name) { return loadWorldClip(String("sc/characters.sc"), name); };
}

}  // namespace ostrel
