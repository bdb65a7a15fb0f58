// Building: the client view of one logic building. It picks the clip of the building's state
// (under construction, upgrading, ready, destroyed), lays the build and damage clips over it,
// keeps the resource gauge and the turret of its clip in step with the logic, puts the alliance
// badge and name into the alliance castle, pulses red while blinking and schedules the local
// notification of a long construction. Wall: the building whose clip also depends on its links
// with the wall segments beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/world/game_object.h"

namespace ostrel {

class CharacterAnimator;
class IdleTroop;
class HealthBar;
class LogicBuilding;
class LogicBuildingData;
class MovieClip;

class Building : public GameObject {
 public:
  Building(WorldServices& services, LogicGameObject* logicObject);
  ~Building() override;

  // Logic notifications.
  void stateChanged() override { refresh(); }
  // The GameObject behaviour, then the defenders are placed again.
  void positionChanged() override;
  void damaged() override;
  void timerStarted(int32_t seconds) override { constructionStarted(seconds); }
  void loadingFinished() override { unitsChanged(); }
  void productionBlocked(bool blocked) override;
  // A construction was finished at once.
  void timerCancelled() override;
  void resourcesChanged() override;
  void unitArrived(const LogicCharacterData* character, LogicGameObject* source) override;
  // The idle troop figures (building_idle_troops.cpp): a troop entering walks in from the map
  // edge and disappears; a donated troop walks off to the far edge; a removed troop's figure
  // goes at once.
  void unitAdded(const LogicCharacterData* character) override;
  void unitDonated(const LogicCharacterData* character) override;
  void unitLeft(const LogicCharacterData* character) override;
  // The castle's bunker released a defender: the castle's effect, the first time.
  void defenderReleased(const LogicCharacterData* /*character*/) override {
    bunkerUnitsReleased();
  }

  // Rebuilds the look from the logic state.
  virtual void refresh();
  void update(float dt) override;
  void setSelected(bool selected) override;
  String getDisplayName(bool withLevel) const override;
  bool isMovable() const override;
  bool isRemovable() const override;

  // Local notification and builder for a construction of at least a minute.
  void constructionStarted(int32_t seconds);
  void unitsChanged();
  // Plays "Alliance" the first time castle troops are released.
  void bunkerUnitsReleased();
  void setWorkerHutAnimation(bool on);
  // A clip played once over the building, deleted after its last frame (owned).
  void setOneShotClip(MovieClip* clip);

  // Off resets the colour multipliers.
  void setBlinking(bool blinking);
  bool isBlinking() const { return m_blinking; }
  float getBlinkPhase() const { return m_blinkPhase; }
  bool isAnimating() const { return m_animating; }
  MovieClip* getBuildAnimation() const { return m_buildAnimation.get(); }
  MovieClip* getDamageAnimation() const { return m_damageAnimation.get(); }
  MovieClip* getAllianceBadge() const { return m_allianceBadge.get(); }
  MovieClip* getResourceGauge() const { return m_resourceGauge; }
  MovieClip* getTurret() const { return m_turret; }
  // A view of the defenders (the building owns them; each is a child of iso layer 4).
  std::vector<CharacterAnimator*> getDefenders() const;
  // A view of the idle figures (the building owns them), oldest first.
  std::vector<IdleTroop*> getIdleTroops() const;
  HealthBar* getHealthBar() const { return m_healthBar.get(); }
  float getFootprintOffsetX() const { return m_footprintOffsetX; }
  float getFootprintOffsetY() const { return m_footprintOffsetY; }

  LogicBuilding* getLogicBuilding() const;
  const LogicBuildingData* getBuildingData() const;

 protected:
  // The clip of the ready building; a wall adds its link suffix.
  virtual MovieClip* createSprite(const LogicBuildingData* data, const LogicBuilding* building);
  bool npcLook() const;
  void playNamedEffect(const char* name);

 private:
  void placeAllianceBadge(MovieClip* clip, const LogicBuildingData* data);
  void createDefenders();
  void placeDefenders();
  void showDefenders(bool visible);
  void animateDefenders(float dt);
  void updateWorkAnimation(bool force);
  // The idle troop figures (building_idle_troops.cpp).
  void addIdleTroop(const LogicCharacterData* character, const LogicGameObject* source);
  void addStoredIdleTroops();
  void updateIdleTroops(float dt);
  void deleteIdleTroops();
  void celebrateIdleTroops();
  void wanderIdleTroops();

  // Each also a child of the iso object while shown (deleting one takes it off).
  std::unique_ptr<MovieClip> m_buildAnimation;
  std::unique_ptr<MovieClip> m_damageAnimation;
  std::unique_ptr<MovieClip> m_oneShotClip;
  std::unique_ptr<HealthBar> m_healthBar;  // also a child of the iso object
  bool m_blinking = false;
  float m_blinkPhase = 0.0f;
  float m_footprintOffsetX = 0.0f;
  float m_footprintOffsetY = 0.0f;
  bool m_productionBlocked = false;
  bool m_castleEffectPlayed = false;
  std::unique_ptr<MovieClip> m_allianceBadge;  // also a child of the building's clip
  MovieClip* m_resourceGauge = nullptr;  // borrowed: a child of the building's clip
  MovieClip* m_turret = nullptr;         // borrowed: a child of the building's clip
  bool m_animating = false;
  float m_resourceTimer = 0.0f;
  // The figures on top of a defence, in creation order (owned; their number only grows).
  std::vector<std::unique_ptr<CharacterAnimator>> m_defenders;  // also children of iso layer 4
  // The figures around a housing building, in creation order (owned).
  std::vector<std::unique_ptr<IdleTroop>> m_idleTroops;
};

// A wall segment. Bit 1 links it with the wall one tile toward smaller y, bit 2 with the one
// toward smaller x; the suffix of its clip follows the links.
class Wall : public Building {
 public:
  static constexpr int32_t kLinkUp = 1;
  static constexpr int32_t kLinkLeft = 2;

  // Refreshes a second time, so that the wall's own createSprite decides the look.
  Wall(WorldServices& services, LogicGameObject* logicObject) : Building(services, logicObject) {
    refresh();
  }
  ~Wall() override { m_connection = 0; }

  void setConnection(int32_t mask) {
    m_connection = mask;
    connectionChanged();
  }
  void addConnection(int32_t bit) { setConnection(m_connection | bit); }
  void removeConnection(int32_t bit) { setConnection(m_connection & ~bit); }
  int32_t getConnection() const { return m_connection; }
  // Rebuilds the segment's look; counted so callers can see each rebuild.
  virtual void connectionChanged() {
    ++m_rebuilds;
    refresh();
  }
  int32_t getRebuildCount() const { return m_rebuilds; }
  // "", "_2", "_1" or "_3" for the link mask.
  static const char* linkSuffix(int32_t mask);

 protected:
  MovieClip* createSprite(const LogicBuildingData* data, const LogicBuilding* building) override;

 private:
  int32_t m_connection = 0;
  int32_t m_rebuilds = 0;
};

}  // namespace ostrel
