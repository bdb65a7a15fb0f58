// World input: turns touches on the isometric world into game actions. GameInput (one per world,
// owned by the world's services) picks the object under a finger, selects it with a
// bounce and a pulsing highlight, collects from a building that shows a resource bubble,
// clears a passable obstacle, picks a building up after a long press and, in an attack, places
// troops or the alliance portal once on a tap and repeatedly while the finger is held.
// GameInputPress is the record of one finger. The game mode, its camera and building tool,
// the HUD and the command queue are reached through GameInputHost.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/world/iso_engine.h"
#include "common/ostrel/string.h"
#include "common/ostrel/touch.h"

namespace ostrel {

class GameObject;
class IsoObject;
class LogicCharacterData;
class LogicCommand;
class LogicData;
class LogicLevel;
class WorldServices;

class GameInputHost {
 public:
  virtual ~GameInputHost() = default;

  virtual LogicLevel* getLevel() { return nullptr; }
  // Camera: whether a finger scrolls or pinches the map; hand a finger over; forget them all.
  virtual bool isCameraDraggingOrZooming() { return false; }
  virtual void cameraReleaseTouch(int32_t /*touchId*/) {}
  virtual void cameraReleaseAllTouches() {}
  // Building tool of the game mode.
  virtual bool hasTool() { return false; }
  virtual bool isMoveTool() { return false; }
  // The object the tool places or moves (null without tool).
  virtual IsoObject* getToolObject() { return nullptr; }
  virtual bool isToolPositionValid() { return true; }
  // The move tool applies its move (the move command) and the game mode closes it.
  virtual void finishMoveTool() {}
  // HUD.
  virtual void closeHudPanels() {}
  virtual bool hudKeepsInput() { return false; }
  virtual bool isTroopBarShown() { return false; }
  // The troop bar's chosen button: its data (a character, the alliance portal or null) and its
  // remaining count.
  virtual const LogicData* getChosenTroop(int32_t* count) {
    *count = 0;
    return nullptr;
  }
  virtual bool hasOtherTroopLeft() { return false; }
  virtual void showMessage(const String& /*textId*/, bool /*warning*/) {}
  // Game mode.
  virtual void unitDeployed() {}
  virtual void blinkPlacementArea() {}
  // Effects by name ("Illegal Position"), with no position; and at a tile position (the
  // portal's "Alliance" where it was placed; by default as if without one).
  virtual void triggerNamedEffect(const char* /*name*/) {}
  virtual void triggerNamedEffectAt(const char* name, float /*tileX*/, float /*tileY*/) {
    triggerNamedEffect(name);
  }
  // Whether troops may be placed on that tile: it exists, nothing impassable stands on it and
  // no building stands on it or around it.
  virtual bool canPlaceTroopsAt(int32_t tileX, int32_t tileY);
  // Commands queued through the command manager of the level's game mode (nothing without
  // one): collect resources, clear an obstacle, place an attacker or the alliance portal (at a
  // point in map units, 512 per tile).
  virtual void collectResources(int32_t objectId);
  virtual void clearObstacle(int32_t objectId);
  virtual void placeAttacker(const LogicCharacterData* character, int32_t x, int32_t y);
  virtual void placeAlliancePortal(const LogicData* portal, int32_t x, int32_t y);

 protected:
  // Queues the command (owned) or releases it when there is no command manager.
  void queueCommand(LogicCommand* command);
};

class GameInput;

class GameInputPress {
 public:
  GameInputPress(GameInput& input, const Touch& touch, IsoObject* object);
  virtual ~GameInputPress() = default;

  void setPosition(const Touch& touch) {
    m_x = touch.x;
    m_y = touch.y;
  }
  int32_t getTouchId() const { return m_touchId; }
  IsoObject* getObject() const { return m_object; }
  void clearObject() { m_object = nullptr; }
  void update(float dt);
  void finish();
  bool placeUnit();
  bool canPlace(bool showMessage);
  bool findPlacementTile(float tileX, float tileY, float* x, float* y);
  bool isRepeatingPlacement() const { return m_placementMode && m_placedCount > 0; }
  bool isPlacementMode() const { return m_placementMode; }
  int32_t getPlacedCount() const { return m_placedCount; }

 private:
  GameInput& m_input;
  int32_t m_touchId = -1;
  IsoObject* m_object;
  bool m_placementMode = false;
  int32_t m_placedCount = 0;
  float m_x = 0.0f;
  float m_y = 0.0f;
  float m_heldTime = 0.0f;
  bool m_messageShown = false;
  bool m_portalPlaced = false;
};

class GameInput : public IsoObjectWatcher {
 public:
  static constexpr float kLongPressSeconds = 0.7f;
  static constexpr float kFirstPlacementSeconds = 0.6f;
  static constexpr float kRepeatPlacementSeconds = 0.12f;

  // Picks from the iso engine of the world's services (WorldServices::createGameInput).
  GameInput(GameInputHost& host, WorldServices& world);
  ~GameInput() override;
  GameInput(const GameInput&) = delete;
  GameInput& operator=(const GameInput&) = delete;

  bool touchBegan(const Touch& touch);
  bool touchMoved(const Touch& touch);
  bool touchEnded(const Touch& touch);
  void touchCancelled(int32_t touchId);
  void update(float dt);
  void handleTap(IsoObject* target, bool noAction);
  void objectRemoved(IsoObject* object);
  void isoObjectDeleted(IsoObject* object) override { objectRemoved(object); }
  bool isPlacingRepeatedly() const;
  GameObject* getSelectedGameObject() const;
  IsoObject* getSelected() const { return m_selected; }
  int32_t findTouchIndex(int32_t touchId) const;
  void removeTouch(int32_t touchId);
  // The interactive, visible object of layer 4, else layer 3, whose bounds hold the stage
  // point, nearest by its bounds centre; null for none.
  IsoObject* pickObject(float x, float y) const;

  GameInputHost& getHost() { return m_host; }
  // The world's iso engine (null while it has none).
  IsoEngine* getEngine() const;
  int32_t getGameState() const;
  float getGlowPhase() const { return m_glowPhase; }
  float getBounce() const { return m_bounce; }
  size_t getPressCount() const { return m_presses.size(); }

 private:
  // Watches an object it keeps; stops watching one it no longer keeps.
  void keep(IsoObject* object);
  void letGo(IsoObject* object);
  bool holds(const IsoObject* object) const;

  GameInputHost& m_host;
  WorldServices& m_world;
  IsoObject* m_selected = nullptr;
  std::vector<std::unique_ptr<GameInputPress>> m_presses;
  float m_glowPhase = 1.0f;
  float m_bounce = 0.0f;
};

}  // namespace ostrel
