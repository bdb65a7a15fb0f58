/*
 * Draws one logic building as an iso-world object and keeps that look in step with the logic's
 * state. refresh picks the clip for the state (under construction, standing, or destroyed) and
 * hangs the extras on it: the ground base, the build and damage animations, the resource gauge,
 * the turret, the alliance badge and the defender animators on iso layer 4. The logic side calls
 * damaged, resourcesChanged, unitsChanged, constructionStarted, productionBlocked and unitArrived
 * as events happen. update runs every frame and drives the health bar, the one-shot clip, the
 * blink tint, the turret, the defenders, a gauge refresh every half second and the work animation.
 * Wall swaps in a clip chosen by how it connects to its neighbours.
 */
#include "client/world/building.h"

#include <cmath>

#include "client/world/character_animator.h"
#include "client/world/health_bar.h"
#include "client/world/idle_troop.h"
#include "client/world/world_services.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/device/notifications.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/logic_array_list.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/component/logic_combat_component.h"
#include "logic/component/logic_component.h"
#include "logic/component/logic_hitpoint_component.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/component/logic_resource_storage_component.h"
#include "logic/component/logic_unit_production_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission_manager.h"

namespace ostrel {

// refresh runs before the health bar exists, so the sprite and defenders come first. The footprint
// offset is half the gap between the data's full size and the building's own size. For example,
// width 3 and building width 2 give an offset of 0.5, and a sort offset of ceil(0.5) = 1.
// positionChanged is called only once both offsets are set.
Building::Building(WorldServices& services, LogicGameObject* logicObject)
    : GameObject(services, logicObject, true, true) {
  refresh();
  m_healthBar = std::make_unique<HealthBar>(this);
  getIsoObject()->addChild(m_healthBar.get());
  if (const LogicBuildingData* data = getBuildingData()) {
    m_footprintOffsetX = static_cast<float>(data->getWidth() - data->getBuildingWidth()) * 0.5f;
    m_footprintOffsetY = static_cast<float>(data->getHeight() - data->getBuildingHeight()) * 0.5f;
    positionChanged();
    // The iso object covers the building itself, sorted by its footprint's inner corner.
    getIsoObject()->setSizeInTiles(data->getBuildingWidth(), data->getBuildingHeight());
    getIsoObject()->setSortOffset(std::ceil(m_footprintOffsetX), std::ceil(m_footprintOffsetY));
  }
}

// The owned clips and animators are released in this order before the members go. The gauge and
// turret point into the sprite, so they are only cleared here, not freed.
Building::~Building() {
  m_oneShotClip.reset();
  m_healthBar.reset();
  m_allianceBadge.reset();
  m_buildAnimation.reset();
  m_damageAnimation.reset();
  m_resourceGauge = nullptr;
  m_turret = nullptr;
  m_defenders.clear();
  deleteIdleTroops();
}

// The building keeps ownership through m_defenders, so the pointers returned are only valid while
// the defenders exist.
std::vector<CharacterAnimator*> Building::getDefenders() const {
  return borrowedView<CharacterAnimator>(m_defenders);
}

// Only the shortfall is made, and defenders are never removed when the count drops. For example, a
// level that calls for 3 defenders with 1 existing makes 2. A defender is kept even when layer 4
// is missing; it is then simply not drawn.
void Building::createDefenders() {
  LogicBuilding* building = getLogicBuilding();
  const LogicBuildingData* data = getBuildingData();
  if (building == nullptr || data == nullptr || data->getDefenderCharacter() == nullptr) return;
  const int32_t missing = data->getDefenderCount(building->getUpgradeLevel()) -
                          static_cast<int32_t>(m_defenders.size());
  if (missing <= 0) return;
  for (int32_t i = 0; i < missing; ++i) {
    auto defender = std::make_unique<CharacterAnimator>(
        data->getDefenderCharacter()->getAnimations(), m_services.getRandom(),
        m_services.characterClips());
    if (IsoObjectLayer* layer = m_services.getIsoLayer(4)) layer->addChild(defender.get());
    // Its first clip and frame, so that it shows before the first combat update.
    defender->update(0.0f, building->getDirection());
    m_defenders.push_back(std::move(defender));
  }
  // Every defender, old or new, is placed again so the row stays even.
  placeDefenders();
}

// Positions are logic units divided by 512, which gives tiles. Defenders alternate an x offset of
// 0 or 1/3 tile and step a quarter tile in y. For example, index 3 sits at mid + (1/3, 0.75).
void Building::placeDefenders() {
  LogicBuilding* building = getLogicBuilding();
  const LogicBuildingData* data = getBuildingData();
  if (building == nullptr || data == nullptr) return;
  // The row keeps "DefenderZ" (hundredths of a tile) in logic units, 512 to the tile.
  const float z = static_cast<float>(data->getDefenderZ()) / 512.0f;
  for (size_t i = 0; i < m_defenders.size(); ++i) {
    const auto index = static_cast<int32_t>(i);
    m_defenders[i]->setPosition(
        static_cast<float>(building->getMidX()) / 512.0f + static_cast<float>(index % 2) / 3.0f,
        static_cast<float>(building->getMidY()) / 512.0f + static_cast<float>(index) * 0.25f, z);
  }
}

void Building::showDefenders(bool visible) {
  for (const auto& defender : m_defenders) defender->setVisible(visible);
}

// Buildings without a combat component leave their defenders untouched. Animation 2 is used while
// attacking and 1 otherwise. With 5 hits and 2 defenders, the shooter is 5 % 2 = 1.
void Building::animateDefenders(float dt) {
  LogicBuilding* building = getLogicBuilding();
  if (building == nullptr || building->getComponent(LogicComponent::kTypeCombat) == nullptr) {
    return;
  }
  const LogicCombatComponent* combat = building->getCombatComponent();
  const bool attacking = combat != nullptr && combat->isAttacking();
  const auto count = static_cast<int32_t>(m_defenders.size());
  // The defender whose turn it is to shoot lines its clip up with the hit; the others start
  // their attack over with it.
  const int32_t shooter = attacking && count > 0 ? combat->getHitCount() % count : -1;
  for (int32_t i = 0; i < count; ++i) {
    CharacterAnimator* defender = m_defenders[static_cast<size_t>(i)].get();
    if (attacking) {
      defender->setAnimation(2, 0.0f);
      defender->syncToAction(i == shooter ? combat->getAttackTime() : 0,
                             combat->getHitDelay());
    } else {
      defender->setAnimation(1, 0.0f);
    }
    defender->update(dt, building->getDirection());
  }
}

// The base moves the object first; the idle troops and defenders then follow the new position.
void Building::positionChanged() {
  GameObject::positionChanged();
  wanderIdleTroops();
  placeDefenders();
}

LogicBuilding* Building::getLogicBuilding() const {
  return static_cast<LogicBuilding*>(getLogicObject());
}

const LogicBuildingData* Building::getBuildingData() const {
  LogicBuilding* building = getLogicBuilding();
  return building != nullptr ? building->getBuildingData() : nullptr;
}

// This selects the NPC-village export names for both the building clip and its base.
bool Building::npcLook() const {
  LogicBuilding* building = getLogicBuilding();
  return building != nullptr && building->getLevel() != nullptr &&
         building->getLevel()->isNpcVillage();
}

// A missing table or an unknown name plays nothing.
void Building::playNamedEffect(const char* name) {
  const LogicDataTable* table = LogicDataTables::getTable(LogicDataType::kEffect);
  if (table == nullptr) return;
  auto* effect = static_cast<const LogicEffectData*>(table->getDataByName(String(name), nullptr));
  if (effect != nullptr) triggerEffect(effect, -1);
}

// Used only for the standing state; Wall replaces it to add its connection suffix.
MovieClip* Building::createSprite(const LogicBuildingData* data, const LogicBuilding* building) {
  return loadWorldClip(data->getSWF(), data->getExportName(building->getUpgradeLevel(), npcLook()));
}

// Rebuilds the look from scratch on every call. The gauge and turret are cleared because they
// pointed into the previous clip. A building without a hitpoint component counts as alive; one
// with 0 hitpoints gets the damaged clip.
void Building::refresh() {
  LogicBuilding* building = getLogicBuilding();
  const LogicBuildingData* data = getBuildingData();
  if (building == nullptr || data == nullptr) return;
  IsoObject* iso = getIsoObject();

  createDefenders();
  m_resourceGauge = nullptr;
  m_turret = nullptr;
  m_buildAnimation.reset();
  m_allianceBadge.reset();

  const LogicHitpointComponent* hitpoints = building->getHitpointComponent();
  const bool alive = hitpoints == nullptr || hitpoints->getHitpoints() > 0;
  MovieClip* clip = nullptr;
  if (alive && building->isConstructing()) {
    // An upgrade keeps the old look under the build animation.
    if (building->isUpgrading()) {
      clip = loadWorldClip(data->getSWF(),
                           data->getExportName(building->getUpgradeLevel(), npcLook()));
    } else {
      clip = loadWorldClip(data->getSWF(), data->getExportNameConstruction());
    }
    m_buildAnimation.reset(loadWorldClip(data->getSWF(), data->getExportNameBuildAnim()));
    showDefenders(false);
  } else if (alive) {
    clip = createSprite(data, building);
    showDefenders(true);
    if (clip != nullptr && data->isBunker()) placeAllianceBadge(clip, data);
  } else {
    clip = loadWorldClip(data->getSWF(), data->getExportNameDamaged());
    showDefenders(false);
  }

  if (clip != nullptr) {
    clip->setInteractive(true);
    iso->setSprite(clip);
    if (data->isStorage() || data->getProducesResource() != nullptr) {
      m_resourceGauge = clip->getMovieClipByName("resource");
      resourcesChanged();
    }
    // Integer maths at level 0. For example, damage 2 and attack speed 4 give 8 / 10 = 0, so no
    // turret is wired up.
    if (data->getDamage(0) * data->getAttackSpeed(0) / 10 != 0) {
      m_turret = clip->getMovieClipByName("turret");
    }
    // Forced, so the new clip's play state is set even when m_animating already matches.
    updateWorkAnimation(true);
  }

  // The ground base is made once and then kept across refreshes.
  if (iso->getGroundObject() == nullptr) {
    const bool npc = npcLook() && !data->getExportNameBase(true).isEmpty();
    if (MovieClip* base = loadWorldClip(data->getSWF(), data->getExportNameBase(npc))) {
      iso->setGroundObject(base);
    }
  }
  // The build animation is drawn over the building clip, the damage animation over both.
  if (m_buildAnimation != nullptr) iso->addChild(m_buildAnimation.get());
  // Removing and re-adding puts an existing damage animation back on top, above the newly added
  // build animation.
  if (m_damageAnimation != nullptr && m_damageAnimation->getParent() == iso) {
    iso->removeChild(m_damageAnimation.get());
    iso->addChild(m_damageAnimation.get());
  }
  // A new sprite must show the current selection again.
  if (GameObjectHUD* hud = getHUD()) hud->setSelected(isSelected());
}

// Returns quietly at each missing piece: an owner outside an alliance, no badge data, no
// placeholder, or a clip that fails to load. The badge is centred on the placeholder's box and
// inserted at the placeholder's index in the child list.
void Building::placeAllianceBadge(MovieClip* clip, const LogicBuildingData* /*data*/) {
  LogicLevel* level = getLogicBuilding()->getLevel();
  const LogicAvatar* owner = level != nullptr ? level->getHomeOwnerAvatar() : nullptr;
  if (owner == nullptr || !owner->isInAlliance()) return;
  const LogicAllianceBadgeData* badge = owner->getAllianceBadge();
  if (badge == nullptr) return;
  // A castle clip without its "badge" placeholder shows no badge.
  TextField* place = clip->getTextFieldByName("badge");
  if (place == nullptr) return;
  m_allianceBadge.reset(loadWorldClip(badge->getIconSWF(0), badge->getIconExportName(0)));
  if (m_allianceBadge == nullptr) return;
  m_allianceBadge->setXY(place->getX() + place->getWidth() * 0.5f,
                         place->getY() + place->getHeight() * 0.5f);
  clip->addChildAt(m_allianceBadge.get(), clip->getChildIndex(place));
  if (const auto* client = dynamic_cast<const LogicClientAvatar*>(owner)) {
    TextField* name = clip->getTextFieldByName("alliance_name");
    if (name != nullptr && client->getAllianceName() != nullptr) {
      name->setText(*client->getAllianceName());
    }
  }
}

// Only the first call makes the clip; later calls return early because the animation already
// exists.
void Building::damaged() {
  // The logic reports damage below seven eighths of the hitpoints; the look then keeps the
  // damage clip for the rest of the object's life.
  LogicBuilding* building = getLogicBuilding();
  const LogicBuildingData* data = getBuildingData();
  if (building == nullptr || data == nullptr || m_damageAnimation != nullptr) return;
  m_damageAnimation.reset(
      loadWorldClip(data->getSWF(), data->getExportNameDamageAnim(building->getUpgradeLevel())));
  if (m_damageAnimation != nullptr) getIsoObject()->addChild(m_damageAnimation.get());
}

// Takes ownership and deletes any previous one-shot clip. update drops it once it reaches its last
// frame.
void Building::setOneShotClip(MovieClip* clip) {
  m_oneShotClip.reset(clip);
  if (clip != nullptr) getIsoObject()->addChild(clip);
}

void Building::update(float dt) {
  GameObject::update(dt);
  updateIdleTroops(dt);
  if (m_healthBar != nullptr) m_healthBar->update(dt);
  if (m_oneShotClip != nullptr &&
      m_oneShotClip->getCurrentFrame() >= m_oneShotClip->getTotalFrames() - 1) {
    m_oneShotClip.reset();
  }
  // The phase grows 2 per second and wraps at 2, so v rises and falls between 0 and 1 once a
  // second. c runs from 1 down to 0.5, which tints the building red. For example, phase 0.5 gives
  // v 0.5 and c 0.75.
  if (m_blinking) {
    m_blinkPhase += 2.0f * dt;
    if (m_blinkPhase > 2.0f) m_blinkPhase -= 2.0f;
    const float v = m_blinkPhase > 1.0f ? 2.0f - m_blinkPhase : m_blinkPhase;
    const float c = (1.0f - v) * 0.5f + 0.5f;
    getIsoObject()->getColorTransform().setMultiplyColor(1.0f, c, c);
  }
  if (m_turret != nullptr) m_turret->gotoAndStop(getLogicBuilding()->getDirection());
  animateDefenders(dt);
  // The gauge is recomputed whenever the timer goes negative, then again every 0.5 s.
  if (m_resourceTimer < 0.0f) {
    resourcesChanged();
    m_resourceTimer = 0.5f;
  } else {
    m_resourceTimer -= dt;
  }
  updateWorkAnimation(false);
}

// Work stops in combat, when resource production is full, or when unit production has nothing to
// train or waits for space. These cases are checked in that order.
void Building::updateWorkAnimation(bool force) {
  LogicBuilding* building = getLogicBuilding();
  if (building == nullptr) return;
  bool stopped = false;
  LogicLevel* level = building->getLevel();
  if (level != nullptr && level->isInCombatState()) {
    stopped = true;
  } else if (const auto* resources = static_cast<const LogicResourceProductionComponent*>(
                 building->getComponent(LogicComponent::kTypeResourceProduction))) {
    stopped = resources->getResourceCount() == resources->getMaxAmount();
  } else if (const LogicUnitProductionComponent* production =
                 building->getUnitProductionComponent()) {
    stopped = production->getCurrentlyTrainedUnit() == nullptr || production->isWaitingForSpace();
  }
  // stopped differing from !m_animating means the state changed; the sprite is touched only then
  // or when forced.
  if (stopped != !m_animating || force) {
    if (auto* sprite = static_cast<MovieClip*>(getIsoObject()->getSprite())) {
      if (stopped) {
        sprite->gotoAndStop(0);
      } else {
        sprite->play();
      }
    }
    m_animating = !stopped;
  }
}

// Only worker buildings with a sprite are affected.
void Building::setWorkerHutAnimation(bool on) {
  LogicBuilding* building = getLogicBuilding();
  if (building == nullptr || !building->isWorkerBuilding()) return;
  auto* sprite = static_cast<MovieClip*>(getIsoObject()->getSprite());
  if (sprite == nullptr) return;
  if (on && !sprite->isPlaying()) {
    sprite->play();
  } else if (sprite->isPlaying()) {
    sprite->gotoAndStop(0);
  }
}

// Storage wins: gold is checked first, then elixir, and the first with capacity above 0 sets the
// frame. In attack, storage scales by whole hundreds of hitpoints. For example, 1000 stored with
// 450/1000 hp gives 1000*4/10 = 400; with 11 frames and capacity 1000, that is frame 400*10/1000 =
// 4. Production scales by the exact hitpoint ratio. Both results are clamped to 0..frames-1.
void Building::resourcesChanged() {
  if (m_resourceGauge == nullptr) return;
  LogicBuilding* building = getLogicBuilding();
  if (building == nullptr) return;
  const int32_t frames = m_resourceGauge->getTotalFrames();
  LogicLevel* level = building->getLevel();
  const bool attack = level != nullptr && level->getState() == LogicLevelMode::kStateAttack;
  const LogicHitpointComponent* hitpoints = building->getHitpointComponent();
  int32_t frame = 0;
  bool shown = false;
  auto* storage = static_cast<LogicResourceStorageComponent*>(
      building->getComponent(LogicComponent::kTypeResourceStorage));
  if (storage != nullptr) {
    for (const LogicResourceData* resource :
         {LogicDataTables::getGoldData(), LogicDataTables::getElixirData()}) {
      if (resource == nullptr) continue;
      const int32_t index = resource->getInstanceID();
      const int32_t capacity = storage->getMax(index);
      if (capacity <= 0) continue;
      int32_t amount = storage->getCount(index);
      if (attack && hitpoints != nullptr && hitpoints->getMaxHitpoints() / 100 != 0) {
        amount = amount * (hitpoints->getHitpoints() / 100) / (hitpoints->getMaxHitpoints() / 100);
      }
      frame = amount * (frames - 1) / capacity;
      shown = true;
      break;
    }
  }
  const auto* production = static_cast<const LogicResourceProductionComponent*>(
      building->getComponent(LogicComponent::kTypeResourceProduction));
  if (!shown && production != nullptr && production->getMaxAmount() > 0) {
    int32_t amount = production->getResourceCount();
    if (attack && hitpoints != nullptr && hitpoints->getMaxHitpoints() != 0) {
      amount = hitpoints->getHitpoints() * amount / hitpoints->getMaxHitpoints();
    }
    frame = amount * (frames - 1) / production->getMaxAmount();
  }
  if (frame > frames - 1) frame = frames - 1;
  m_resourceGauge->gotoAndStop(frame < 0 ? 0 : frame);
}

// Idle troops are rebuilt from the stored units every time, but none are added in combat. A
// building under construction gets its worker placed first.
void Building::unitsChanged() {
  LogicBuilding* building = getLogicBuilding();
  if (building == nullptr) return;
  deleteIdleTroops();
  if (building->isConstructing()) m_services.placeWorker(this);
  LogicLevel* level = building->getLevel();
  if (level != nullptr && level->isInCombatState()) return;
  addStoredIdleTroops();
  auto* sprite = static_cast<MovieClip*>(getIsoObject()->getSprite());
  // A random start frame keeps equal buildings out of step; a clip without frames keeps its own.
  if (sprite != nullptr && sprite->isPlaying() && sprite->getTotalFrames() > 0) {
    sprite->gotoAndPlayUntil(m_services.randomInt() % sprite->getTotalFrames(), -1);
  }
  setWorkerHutAnimation(false);
}

// Builds shorter than a minute get neither a reminder nor a worker assigned here. The upgrade text
// shows upgradeLevel + 2, one above the level that getDisplayName shows (+1).
void Building::constructionStarted(int32_t seconds) {
  if (seconds < 60) return;
  LogicBuilding* building = getLogicBuilding();
  const LogicBuildingData* data = getBuildingData();
  if (building == nullptr || data == nullptr) return;
  const String item = m_services.getText(data->getTID());
  String text;
  if (building->isUpgrading()) {
    text = m_services.getText(String("TID_LOCAL_NOTIFICATION_UPGRADE_READY"))
               .replace(String("<level>"), String::format("%i", building->getUpgradeLevel() + 2))
               .replace(String("<item>"), item);
  } else {
    text = m_services.getText(String("TID_LOCAL_NOTIFICATION_BUILDING_READY"))
               .replace(String("<item>"), item);
  }
  // The reminder stays scheduled when its object goes at once (the platform keeps it).
  LocalNotification::schedule(text, seconds, String());
  m_services.assignWorker(this);
}

// The sound plays only on a change from unblocked to blocked. In combat, even the stored flag is
// left unchanged.
void Building::productionBlocked(bool blocked) {
  LogicBuilding* building = getLogicBuilding();
  if (building == nullptr) return;
  LogicLevel* level = building->getLevel();
  if (level != nullptr && level->isInCombatState()) return;
  // A block found while the village loads (its catch-up of the time away) is stored without a
  // sound: the player hears of a block that happens while he looks at the village.
  if (blocked && !m_productionBlocked && !m_services.isLoadingVillage()) {
    playNamedEffect("NoRoomForTroop");
  }
  m_productionBlocked = blocked;
}

// The troop is always added; only the sound is skipped during loading.
void Building::unitArrived(const LogicCharacterData* character, LogicGameObject* source) {
  addIdleTroop(character, source);
  if (!m_services.isLoadingVillage()) playNamedEffect("TrainingFinished");
}

// This clears every scheduled local notification, not only those for this building.
void Building::timerCancelled() {
  // A construction finished at once: the notifications scheduled for it are void.
  LocalNotification::cancelAll();
}

// Turning blinking on only sets the flag, and update applies the tint. Turning it off restores the
// untinted white multiply colour at once.
void Building::setBlinking(bool blinking) {
  m_blinking = blinking;
  if (!blinking) getIsoObject()->getColorTransform().setMultiplyColor(1.0f, 1.0f, 1.0f);
}

// Only the town hall is kept; a building without logic counts as removable.
bool Building::isRemovable() const {
  LogicBuilding* building = getLogicBuilding();
  return building == nullptr || !building->isTownHall();
}

// The alliance effect plays at most once per object.
void Building::bunkerUnitsReleased() {
  if (m_castleEffectPlayed) return;
  m_castleEffectPlayed = true;
  playNamedEffect("Alliance");
}

// The range is read before the base call. The range ring is shown or hidden only for buildings
// with a range above 0.
void Building::setSelected(bool selected) {
  const LogicBuildingData* data = getBuildingData();
  LogicBuilding* building = getLogicBuilding();
  const int32_t range = data != nullptr && building != nullptr
                            ? data->getAttackRange(building->getUpgradeLevel())
                            : 0;
  GameObject::setSelected(selected);
  if (selected) celebrateIdleTroops();
  if (range > 0) {
    if (GameObjectHUD* hud = getHUD()) hud->setRangeVisible(selected);
  }
  if (selected && data != nullptr && data->getPickUpEffect() != nullptr) {
    triggerEffect(data->getPickUpEffect(), -1);
  }
}

// Locked buildings show the broken text. Otherwise the display level is the 0-based upgrade level
// + 1, so level 0 shows as 1.
String Building::getDisplayName(bool withLevel) const {
  LogicBuilding* building = getLogicBuilding();
  const LogicBuildingData* data = getBuildingData();
  if (!withLevel || building == nullptr || data == nullptr) {
    return GameObject::getDisplayName(withLevel);
  }
  const String item = m_services.getText(data->getTID());
  if (building->isLocked()) {
    return m_services.getText(String("TID_ITEM_BROKEN")).replace(String("<item>"), item);
  }
  return m_services.getText(String("TID_ITEM_LEVEL"))
      .replace(String("<number>"), String::format("%i", building->getUpgradeLevel() + 1))
      .replace(String("<item>"), item);
}

// Locked buildings, buildings without a level, and attack, defend or visit states forbid moving.
// Otherwise a current mission forbids it too.
bool Building::isMovable() const {
  LogicBuilding* building = getLogicBuilding();
  if (building == nullptr || building->isLocked()) return false;
  LogicLevel* level = building->getLevel();
  if (level == nullptr) return false;
  const int32_t state = level->getState();
  if (state == LogicLevelMode::kStateAttack || state == LogicLevelMode::kStateDefend ||
      state == LogicLevelMode::kStateVisit) {
    return false;
  }
  LogicMissionManager* missions = level->getMissionManager();
  return missions == nullptr || missions->hasNoCurrentMission();
}

// Only the low two bits choose the suffix. For example, mask 1 gives "_2" and mask 6 gives 6 & 3 =
// 2, which is "_1".
const char* Wall::linkSuffix(int32_t mask) {
  static const char* const kSuffix[4] = {"", "_2", "_1", "_3"};
  return kSuffix[mask & 3];
}

// The suffix is appended to the standing export name, so each connection state loads its own clip.
MovieClip* Wall::createSprite(const LogicBuildingData* data, const LogicBuilding* building) {
  const String name = data->getExportName(building->getUpgradeLevel(), npcLook());
  return loadWorldClip(data->getSWF(),
                       String::format("%s%s", name.c_str(), linkSuffix(getConnection())));
}

}  // namespace ostrel
