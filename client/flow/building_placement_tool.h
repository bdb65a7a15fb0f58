// The building placement tools: a building, trap or decoration dragged over the tile grid by
// whole tiles, one marker per footprint tile (green while the spot is free, red while not), the
// "Moving" effect when the object reaches a new tile.
//
// BuildingPlacementToolBase holds the markers and the validity colours; BuyBuildingTool places a
// ghost of a row just chosen in the shop (a free spot near the middle of the screen, then the
// purchase command on accept; walls and traps are placed in chains until cancelled);
// MoveBuildingTool drags an object that stands in the village and queues the move command on a
// valid drop, else the object returns to where it stood.
//
// What the tools need of the game mode (the level's validity answer, the neighbours of the same
// row, the command manager, the camera, the effects) goes through PlacementHost, so the rules are
// tested without a running game; GameModePlacementHost is the running game's.
//
// Ownership: the markers are owned by the tool (removed from the dragged object and deleted with
// it); the ghost of a buy tool is the tool's; a moved object's iso object is never the tool's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/flow/game_mode.h"
#include "client/gui/vantic_button.h"

namespace ostrel {

class AreaOfEffectHUD;
class BuyBuildingTool;
class GameObject;
class IsoObject;
class MoveBuildingHUD;
class LogicCommand;
class LogicData;
class LogicEffectData;
class LogicGameObject;
class MovieClip;

struct TileXY {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const TileXY&) const = default;
};

// What the tools ask of the game around them.
class PlacementHost {
 public:
  virtual ~PlacementHost() = default;
  // LogicLevel::isValidPlaceForBuilding of the game mode's level (false without one).
  virtual bool isValidPlace(int32_t x, int32_t y, int32_t width, int32_t height,
                            const LogicGameObject* ignored) = 0;
  // A game object of this data row stands on that tile.
  virtual bool hasObjectOfRowAt(int32_t x, int32_t y, const LogicData* row) = 0;
  // Queues the command (taken) on the game mode's command manager.
  virtual void queueCommand(LogicCommand* command) = 0;
  virtual void onLayoutChanged() {}
  // Moves the camera by (dx, dy) pixels over `seconds`, keeping its zoom.
  virtual void moveCameraBy(float /*dx*/, float /*dy*/, float /*seconds*/) {}
  // The effect "Moving" at the dragged object's tile, with the per-effect repeat limit off.
  virtual void playMovingEffect(float /*tileX*/, float /*tileY*/) {}
  // An effect row at a tile position, following nothing (a moved object's placing effect at
  // the spot it goes to: the object itself is still where it was until its move command runs).
  virtual void playEffectAt(const LogicEffectData* /*effect*/, float /*tileX*/, float /*tileY*/) {}
  // A new "marker_1" clip of "sc/buildings.sc" (null: the tile gets no marker).
  virtual MovieClip* createMarkerClip() { return nullptr; }
  // The tile under the middle of the screen.
  virtual TileXY screenCentreTile() { return {}; }
  // Moves an object's sprite to the iso layer (4 above the buildings, 5 the tool buttons).
  virtual void moveToIsoLayer(IsoObject* /*object*/, int32_t /*layer*/) {}
  // A new clip of "sc/ui.sc" (the buy tool's "building_placement_hud", the move arrows); null:
  // that part is left out.
  virtual MovieClip* createUiClip(const char* /*exportName*/) { return nullptr; }
  // A new "cannon_range_marker" clip of "sc/buildings.sc" (null: the range display warns and
  // draws nothing).
  virtual MovieClip* createRangeMarkerClip() { return nullptr; }
  // A moved wall: the walls at its old tile link without it, those at the new tile with it.
  virtual void relinkWall(GameObject* /*wall*/, TileXY /*from*/, TileXY /*to*/) {}
};

// Footprint of a row: "Width" x "Height" for buildings, obstacles, traps and decorations; 0 x 0
// and the warning "Illegal logicData class in BuildingPlacementToolBase" for other kinds.
TileXY placementFootprint(const LogicData* row);
// The marker offsets of a width x height footprint in the dragged object's coordinates, row by
// row: ((c - r) * 28, (c + r) * 21).
std::vector<std::pair<float, float>> tileMarkerOffsets(int32_t width, int32_t height);
// The nearest free offset within -8..8 on both axes (dx outer, dy inner, the first of equal
// distances kept); (0, 0) when no spot is free. validAt(dx, dy) answers one candidate.
TileXY nearestFreeOffset(const std::function<bool(int32_t, int32_t)>& validAt);

// One accept of a buy tool: the direction the next piece of a chain goes.
struct ChainState {
  int32_t placedCount = 0;
  int32_t lastX = 0;
  int32_t lastY = 0;
};
TileXY chainDirection(const ChainState& state, int32_t x, int32_t y, int32_t width,
                      int32_t height, const LogicData* row, PlacementHost& host);

class BuildingPlacementToolBase : public ToolBase {
 public:
  static constexpr float kTileWidth = 56.0f;
  static constexpr float kTileHeight = 42.0f;
  static constexpr float kEffectInterval = 0.1f;

  BuildingPlacementToolBase(PlacementHost& host, IsoObject* dragged, const LogicData* data);
  ~BuildingPlacementToolBase() override;

  void update(float dt) override;
  virtual bool isPlacementValid() { return false; }
  // The tool keeps the host it was made with (destroyed after the tool's own teardown).
  void adoptHost(std::unique_ptr<PlacementHost> host) { m_ownedHost = std::move(host); }

  IsoObject* getDraggedObject() const { return m_dragged; }
  const LogicData* getData() const { return m_data; }
  std::vector<MovieClip*> getTileMarkers() const;
  int32_t getWidth() const { return m_width; }
  int32_t getHeight() const { return m_height; }
  bool getLastValidity() const { return m_lastValidity; }
  // The dragged object's tile, truncated toward zero.
  TileXY draggedTile() const;

 protected:
  // Builds the markers and makes the dragged object draggable (each concrete constructor).
  void createTileMarkers();
  // Hides (or shows) the base plate and defender figures of the dragged object's owner.
  void setOwnerPartsHidden(bool hidden);
  void colourMarkers(bool valid);
  // Deletes the markers and lets go of the dragged object (each destructor, before what it
  // owns goes).
  void releaseDragged();

  std::unique_ptr<PlacementHost> m_ownedHost;  // declared first: destroyed last
  PlacementHost& m_host;
  IsoObject* m_dragged;

 private:
  std::vector<std::unique_ptr<MovieClip>> m_markers;  // also children of the dragged object
  const LogicData* m_data;
  bool m_markersCreated = false;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_lastEffectX = -1;
  int32_t m_lastEffectY = -1;
  bool m_lastValidity = false;
  float m_effectTimer = 0.0f;
};

// The accept and cancel buttons over a bought ghost. A click never deletes the tool (which owns
// the button) from inside the click: accept places (ToolBase::confirm) and, when the tool is
// finished, asks the game mode to clear it in its next update; cancel only asks for that.
class ConfirmToolButton : public VanticButton {
 public:
  explicit ConfirmToolButton(ToolBase& tool) : m_tool(tool) {}
  void notifyClicked() override;

 private:
  ToolBase& m_tool;
};

class CancelToolButton : public VanticButton {
 public:
  explicit CancelToolButton(ToolBase& tool) : m_tool(tool) {}
  void notifyClicked() override;

 private:
  ToolBase& m_tool;
};

// Places a newly bought row. The ghost is the tool's own iso object; so are its move arrows, its
// range display (a defence's), and the button holder in iso layer 5 with the clip
// "building_placement_hud" whose children "accept" and "cancel" are the buttons' faces.
class BuyBuildingTool : public BuildingPlacementToolBase {
 public:
  static constexpr const char* kPlacementHudExport = "building_placement_hud";

  BuyBuildingTool(PlacementHost& host, const LogicData* row, MovieClip* ghostClip);
  ~BuyBuildingTool() override;

  ConfirmToolButton* getAcceptButton() const override { return m_accept.get(); }
  CancelToolButton* getCancelButton() const { return m_cancel.get(); }
  MoveBuildingHUD* getMoveArrows() const { return m_moveArrows.get(); }
  AreaOfEffectHUD* getRangeDisplay() const { return m_range.get(); }
  IsoObject* getButtonHolder() const { return m_holder.get(); }

  void update(float dt) override;
  bool isMoveTool() const override { return false; }
  IsoObject* getToolObject() const override { return m_dragged; }
  bool isPlacementValid() override;
  // Place: queues the purchase when the spot is free; true when the tool is finished (placed
  // and not a chain).
  bool confirm() override;
  int32_t getPlacedCount() const { return m_chain.placedCount; }
  bool isChain() const;

 private:
  void createButtons();

  std::unique_ptr<IsoObject> m_ghost;
  std::unique_ptr<MoveBuildingHUD> m_moveArrows;
  std::unique_ptr<AreaOfEffectHUD> m_range;
  std::unique_ptr<IsoObject> m_holder;
  std::unique_ptr<MovieClip> m_hudClip;
  std::unique_ptr<ConfirmToolButton> m_accept;
  std::unique_ptr<CancelToolButton> m_cancel;
  ChainState m_chain;
};

// Moves an object of the village; without a valid confirm the object returns to its tile.
class MoveBuildingTool : public BuildingPlacementToolBase {
 public:
  MoveBuildingTool(PlacementHost& host, GameObject* object);
  ~MoveBuildingTool() override;

  bool isMoveTool() const override { return true; }
  bool isPlacementValid() override;
  bool confirm() override;
  GameObject* getGameObject() const { return m_object; }
  bool isCommitted() const { return m_committed; }

 private:
  GameObject* m_object;
  bool m_committed = false;
};

// The running game's host: the game mode's level, command manager, camera and effects.
class GameModePlacementHost : public PlacementHost {
 public:
  explicit GameModePlacementHost(GameMode& mode) : m_mode(mode) {}
  bool isValidPlace(int32_t x, int32_t y, int32_t width, int32_t height,
                    const LogicGameObject* ignored) override;
  bool hasObjectOfRowAt(int32_t x, int32_t y, const LogicData* row) override;
  void queueCommand(LogicCommand* command) override;
  void onLayoutChanged() override { m_mode.onLayoutChanged(); }
  void playMovingEffect(float tileX, float tileY) override;
  void playEffectAt(const LogicEffectData* effect, float tileX, float tileY) override;
  MovieClip* createMarkerClip() override;
  TileXY screenCentreTile() override;
  void moveToIsoLayer(IsoObject* object, int32_t layer) override;
  void moveCameraBy(float dx, float dy, float seconds) override;
  MovieClip* createUiClip(const char* exportName) override;
  MovieClip* createRangeMarkerClip() override;
  void relinkWall(GameObject* wall, TileXY from, TileXY to) override;

 private:
  GameMode& m_mode;
};

// Tools of the running game mode, each with its own host (the shop's and a drag's entries).
std::unique_ptr<ToolBase> makeBuyBuildingTool(GameMode& mode, const LogicData* row);
std::unique_ptr<ToolBase> makeMoveBuildingTool(GameMode& mode, GameObject* object);

}  // namespace ostrel
