// GameObjectOverlay: the running game's overlay above one village object (the client world's
// GameObjectHUD): rising texts, a status bubble, the name-and-level label of a selected building
// or obstacle, the move arrows of a selected movable object, the range marker of a selected
// defence and the construction or clearing bar.
//
// It is an iso object attached to the owner's iso object in iso layer 5. Every part appears and
// disappears by a fade of 4.0 per second and is deleted only once its alpha reaches 0; the bubble
// is replaced at once when the chosen type changes. The bubble is an iso object of its own (its
// listener the owner, so a tap on a collect bubble reaches the owner) attached to the owner's iso
// object in iso layer 4, which deletes it with itself; the overlay deletes it only when it fades
// out or is replaced. The range marker's iso object is attached to the same owner: the owner
// (GameObject) deletes the overlay before its iso object, and the overlay its marker, so each
// object is deleted once.
//
// The village is drawn under the HUD's layers, so the name label, the bubble and the progress bar
// (with the remaining time) are kept inside the stage and below the HUD's top bars
// (HUD::getTopEdgeBottom) every frame: an object near the top of the screen shows them lower,
// over itself, rather than hidden under a bar. The label above a pushed bar goes with it.
//
// The selected object's name label and progress bar come first: another object's bubble that
// would lie over them (two buildings near the top edge, both pushed down to the same band) fades
// out and takes no taps while it would, and comes back once the selection moves or ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/world/world_services.h"

namespace ostrel {

class AreaOfEffectHUD;
class DisplayObject;
class GameObject;
class GameObjectProgressBar;
class MoveBuildingHUD;
class MovieClip;
class Rect;
class TextField;

// Bubble types (-1: none).
enum ObjectBubble : int32_t {
  kBubbleNone = -1,
  kBubbleCollectGold = 0,
  kBubbleCollectElixir = 1,
  kBubbleFull = 2,
  kBubbleTrain = 3,
  kBubbleAlert = 4,
  kBubbleCollectGoldFull = 5,
  kBubbleCollectElixirFull = 6,
};

// What the bubble choice reads of the game and the owner.
struct BubbleFacts {
  bool toolOpen = false;
  int32_t levelState = 1;
  bool selected = false;
  bool isBuilding = true;
  bool constructing = false;
  // Resource production: its maximum amount and the amount produced so far; the resource
  // (0 gold, 1 elixir, 2 another).
  bool producer = false;
  int32_t producedMax = 0;
  int32_t produced = 0;
  bool damaged = false;
  int32_t producedResource = 0;
  int32_t freeGold = 1;
  int32_t freeElixir = 1;
  float fullBubbleCooldown = 0.0f;
  // Resource storage.
  bool storage = false;
  bool townHall = false;
  bool storesGold = false;
  bool storesElixir = false;
  // Army camps and barracks.
  bool unitStorage = false;
  bool unitStoragesFull = false;
  bool unitProduction = false;
  bool blockedUnit = false;
  bool training = false;
};

// The first rule that applies decides (see the .cpp).
int32_t chooseObjectBubble(const BubbleFacts& facts);

class GameObjectOverlay : public GameObjectHUD {
 public:
  static constexpr float kFadeSpeed = 4.0f;
  static constexpr float kPrintLife = 1.0f;
  static constexpr float kPrintFadeStart = 0.8f;
  static constexpr float kPrintSpeed = 90.0f;
  static constexpr int32_t kMaxPrints = 13;
  static constexpr float kFullBubbleCooldown = 300.0f;

  // A new clip of (file, export), or null.
  using ClipSource = std::function<MovieClip*(const String& file, const String& exportName)>;

  // The clips of the loaded asset files (GUIHelpers::getMovieClip).
  GameObjectOverlay(GameObject* owner, WorldServices& services);
  GameObjectOverlay(GameObject* owner, WorldServices& services, ClipSource clips);
  ~GameObjectOverlay() override;

  // GameObjectHUD.
  void update(float dt) override;
  void setSelected(bool selected) override { showNameAndLevel(selected); }
  void setMoveArrowsVisible(bool visible) override { showMoveArrows(visible); }
  void printLine(const String& text, float red, float green, float blue) override {
    addPrintText(text, red, green, blue);
  }
  void setHoldOffTime(float /*seconds*/) override { startFullBubbleCooldown(); }
  int32_t getBubbleKind() const override { return m_bubbleType; }
  void setRangeVisible(bool visible) override { showRangeMarker(visible); }

  void addPrintText(const String& text, float red, float green, float blue);
  void showNameAndLevel(bool show);
  void showMoveArrows(bool show);
  void showRangeMarker(bool show);
  // Moves the name label (placed above its object) so that it stays on the stage and below
  // the HUD's top edge: an object near the top of the screen keeps its name readable. Pushed
  // down over the shown progress bar, it goes below the bar, so the remaining time shows too.
  void keepLabelOnScreen();
  // Puts the status bubble's clip back at the top of its object, then moves it the same way as
  // the name label: an idle barracks near the top of the screen keeps "Train troops" readable.
  void placeBubble();
  void startFullBubbleCooldown() { m_fullBubbleCooldown = kFullBubbleCooldown; }
  // The bubble the owner's state asks for now; and showing one (the same type: nothing).
  int32_t chooseBubble() const;
  void setBubble(int32_t type);
  BubbleFacts gatherBubbleFacts() const;

  size_t getPrintCount() const { return m_prints.size(); }
  MovieClip* getPrintClip(size_t i) const { return m_prints[i].clip.get(); }
  float getPrintAge(size_t i) const { return m_prints[i].age; }
  float getPrintVelocityX(size_t i) const { return m_prints[i].vx; }
  float getPrintVelocityY(size_t i) const { return m_prints[i].vy; }
  IsoObject* getBubble() const { return m_bubble.get(); }
  MovieClip* getLabelClip() const { return m_labelClip.get(); }
  TextField* getNameText() const { return m_nameText; }
  TextField* getLevelText() const { return m_levelText; }
  float getLabelAlpha() const { return m_labelAlpha; }
  float getBubbleAlpha() const { return m_bubbleAlpha; }
  // The bubble gives way to the selected object's label or progress bar (see above).
  bool isBubbleGivingWay() const { return m_bubbleGivesWay; }
  // The stage boxes of this overlay's name label and shown progress bar, while they show (the
  // label while it is wanted); false when neither does.
  bool getSelectionBoxes(Rect* label, Rect* bar) const;
  float getMoveArrowsAlpha() const { return m_moveArrowsAlpha; }
  MoveBuildingHUD* getMoveArrows() const { return m_moveArrows.get(); }
  AreaOfEffectHUD* getRangeMarker() const { return m_rangeMarker.get(); }
  GameObjectProgressBar* getProgressBar() const { return m_progressBar.get(); }
  float getFullBubbleCooldown() const { return m_fullBubbleCooldown; }

 private:
  struct Print {
    std::unique_ptr<MovieClip> clip;
    float age = 0.0f;
    float vx = 0.0f;
    float vy = 0.0f;
  };

  void updatePrintTexts(float dt);
  void deleteBubble();
  // Whether the bubble's clip, as placed, lies over the label or progress bar of the selected
  // object (another one: an object's own bubble never shows while it is selected).
  bool bubbleCoversSelection() const;
  // Moves `clip` (a child of the overlay or of the bubble) inside the stage across and below
  // the HUD's top edge.
  void keepClearOfHud(DisplayObject* clip) const;
  static float stageUnitsPerUnit(DisplayObject* parent);
  float ownerTop() const;
  static float fade(float alpha, bool up, float step);

  GameObject* m_owner;
  WorldServices& m_services;
  ClipSource m_clips;
  std::unique_ptr<GameObjectProgressBar> m_progressBar;
  std::vector<Print> m_prints;
  std::unique_ptr<IsoObject> m_bubble;  // also attached to the owner's iso object
  int32_t m_bubbleType = kBubbleNone;
  std::unique_ptr<MovieClip> m_labelClip;
  TextField* m_nameText = nullptr;
  TextField* m_levelText = nullptr;
  float m_labelAlpha = 0.0f;
  float m_bubbleAlpha = 0.0f;
  bool m_bubbleGivesWay = false;
  bool m_bubbleTouchable = false;  // a collect bubble, which takes taps while it shows
  bool m_labelVisible = false;
  std::unique_ptr<MoveBuildingHUD> m_moveArrows;
  std::unique_ptr<AreaOfEffectHUD> m_rangeMarker;
  float m_moveArrowsAlpha = 0.0f;
  bool m_moveArrowsVisible = false;
  float m_fullBubbleCooldown = 0.0f;
};

}  // namespace ostrel
