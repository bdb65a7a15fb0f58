/*
 * Draws what floats over one game object in the world: its progress bar, its name-and-level label,
 * its status bubble, rising print texts, move arrows and a range marker. chooseObjectBubble is a
 * pure rule over the BubbleFacts that gatherBubbleFacts reads from the logic object, its level and
 * the player's avatar. The show methods only set targets or start parts. update, called each
 * frame, advances the prints, rebuilds the bubble when its type changes, fades each part toward
 * its target at kFadeSpeed and deletes parts once faded out. It also pushes clips clear of the
 * HUD's top edge and the stage's sides. Every clip comes through the ClipSource; the bubble and
 * the move arrows are placed on the owner's iso object.
 */
#include "client/hud/game_object_overlay.h"

#include <algorithm>
#include <cmath>

#include "client/gui/gui_helpers.h"
#include "client/hud/area_of_effect_hud.h"
#include "client/hud/move_building_hud.h"
#include "client/world/game_object.h"
#include "client/world/game_object_manager.h"
#include "client/world/game_object_progress_bar.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/resource_manager.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/component/logic_component.h"
#include "logic/component/logic_component_manager.h"
#include "logic/component/logic_resource_production_component.h"
#include "logic/component/logic_resource_storage_component.h"
#include "logic/component/logic_unit_production_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resource_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_obstacle.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

// Only buildings and obstacles get a progress bar and a name label.
bool ownsLabel(int32_t type) {
  return type == LogicGameObject::kTypeBuilding || type == LogicGameObject::kTypeObstacle;
}

// Only the four collect bubbles take touches; the full, train and alert bubbles are display only.
bool isTouchable(int32_t bubble) {
  return bubble == kBubbleCollectGold || bubble == kBubbleCollectElixir ||
         bubble == kBubbleCollectGoldFull || bubble == kBubbleCollectElixirFull;
}

// The tests are strict, so boxes that merely touch at an edge do not overlap. A box with no width
// never overlaps, so the empty Rects left by getSelectionBoxes never count.
bool overlaps(const Rect& a, const Rect& b) {
  return a.right > a.left && b.right > b.left && a.left < b.right && b.left < a.right &&
         a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// Checks run in priority order and the first match wins. Nothing shows while a tool is open,
// outside level state 1, on the selected object, on a non-building, or during construction.
int32_t chooseObjectBubble(const BubbleFacts& f) {
  if (f.toolOpen || f.levelState != 1 || f.selected) return kBubbleNone;
  if (!f.isBuilding || f.constructing) return kBubbleNone;
  if (f.producer) {
    // A producer needs more than 2 percent of its capacity: with max 1000, a count of 20 shows
    // nothing and 21 shows a bubble. A damaged producer shows none.
    if (f.producedMax < 1 ||
        !(static_cast<float>(f.produced) / static_cast<float>(f.producedMax) > 0.02f) ||
        f.damaged) {
      return kBubbleNone;
    }
    // When the player has no free room for the resource, the full variant waits until the cooldown
    // has reached 0.
    const bool ready = f.fullBubbleCooldown == 0.0f;
    if (f.producedResource == 0) {
      if (f.freeGold > 0) return kBubbleCollectGold;
      return ready ? kBubbleCollectGoldFull : kBubbleNone;
    }
    if (f.producedResource == 1) {
      if (f.freeElixir > 0) return kBubbleCollectElixir;
      return ready ? kBubbleCollectElixirFull : kBubbleNone;
    }
    // A producer of any other resource never gets a bubble.
    return kBubbleNone;
  }
  if (f.storage) {
    // The town hall stores resources but never shows the full bubble; any other storage shows it
    // when the player has no free capacity for a resource it holds.
    if (f.townHall) return kBubbleNone;
    if (f.freeGold == 0 && f.storesGold) return kBubbleFull;
    if (f.freeElixir == 0 && f.storesElixir) return kBubbleFull;
    return kBubbleNone;
  }
  if (f.unitStorage) return f.unitStoragesFull ? kBubbleFull : kBubbleNone;
  if (f.unitProduction) {
    // For a barracks: the alert shows while its unit waits for space, nothing shows while
    // training, and otherwise the train prompt shows unless every unit storage is full.
    if (f.blockedUnit) return kBubbleAlert;
    if (f.training) return kBubbleNone;
    return f.unitStoragesFull ? kBubbleNone : kBubbleTrain;
  }
  return kBubbleNone;
}

GameObjectOverlay::GameObjectOverlay(GameObject* owner, WorldServices& services)
    : GameObjectOverlay(owner, services, [](const String& file, const String& exportName) {
        // A file that is not loaded gives no clip (asking the resource manager would end the
        // game).
        MovieClip* none = nullptr;
        if (!ResourceManager::isResourceLoaded(file.c_str())) return none;
        return GUIHelpers::getMovieClip(file, exportName);
      }) {}

GameObjectOverlay::GameObjectOverlay(GameObject* owner, WorldServices& services, ClipSource clips)
    : m_owner(owner), m_services(services), m_clips(std::move(clips)) {
  // The overlay takes no touches (a collect bubble, its own iso object, does), so it never
  // covers the buy tool's buttons in the same layer.
  setOwnInteractive(false);
  // The bar's clip comes from the loaded "sc/ui.sc" (a world shown without it has no bar).
  if (owner != nullptr && ownsLabel(owner->getType()) &&
      ResourceManager::isResourceLoaded(GameObjectProgressBar::kFile)) {
    // The bar exists from the start for labelled owners, whereas the label itself is made on
    // demand by showNameAndLevel.
    m_progressBar = std::make_unique<GameObjectProgressBar>(owner);
    addChild(m_progressBar.get());
  }
}

GameObjectOverlay::~GameObjectOverlay() {
  // Each part leaves its parent as it is deleted (display objects detach themselves); the range
  // marker and the bubble are detached from the owner's iso object before they are deleted.
  deleteBubble();
  m_prints.clear();
  m_rangeMarker.reset();
  m_progressBar.reset();
  m_moveArrows.reset();
  m_labelClip.reset();
  m_nameText = nullptr;
  m_levelText = nullptr;
}

float GameObjectOverlay::ownerTop() const {
  IsoObject* iso = m_owner != nullptr ? m_owner->getIsoObject() : nullptr;
  // Returns 0 without an iso object, so parts placed from it fall back to the overlay's origin.
  return iso != nullptr ? iso->getBoundsTop() : 0.0f;
}

float GameObjectOverlay::fade(float alpha, bool up, float step) {
  // Moves alpha toward 1 or 0 by step and clamps it; parts are deleted only once their alpha is
  // exactly 0.
  return up ? std::min(1.0f, alpha + step) : std::max(0.0f, alpha - step);
}

// ---- frame update ---------------------------------------------------------------------------

void GameObjectOverlay::update(float dt) {
  updatePrintTexts(dt);
  // The bubble type is chosen with the cooldown as it stood before this frame's decrease.
  setBubble(chooseBubble());
  // Counts down and rests at 0, the value chooseObjectBubble treats as ready.
  m_fullBubbleCooldown = std::max(0.0f, m_fullBubbleCooldown - dt);

  // The bubble is placed first: whether it gives way to the selection depends on where it is.
  m_bubbleGivesWay = false;
  if (m_bubble != nullptr) {
    placeBubble();
    // kBubbleNone is tested because setBubble leaves the old clip in place while it fades out.
    m_bubbleGivesWay = m_bubbleType != kBubbleNone && bubbleCoversSelection();
    const bool touchable = m_bubbleTouchable && !m_bubbleGivesWay;
    // A bubble that gives way also stops taking touches while it is faded.
    m_bubble->setInteractive(touchable);
    m_bubble->setOwnInteractive(touchable);
  }

  const float d = kFadeSpeed * dt;
  // The target is visible only when a type is set and the bubble is not giving way.
  m_bubbleAlpha = fade(m_bubbleAlpha, m_bubbleType != kBubbleNone && !m_bubbleGivesWay, d);
  // The bubble is deleted only when fully faded with no type; a bubble that merely gives way stays
  // alive at alpha 0.
  if (m_bubbleAlpha == 0.0f && m_bubbleType == kBubbleNone) deleteBubble();
  float barPushedDown = 0.0f;
  if (m_progressBar != nullptr) {
    m_progressBar->update(dt);  // back at the top of the owner
    // Like the label and the bubble, the bar and its remaining time stay on the stage and
    // below the HUD's top bars; what goes above it (the label) goes with it.
    if (m_progressBar->isVisible()) {
      const float placedY = m_progressBar->getY();
      m_progressBar->setX(0.0f);
      keepClearOfHud(m_progressBar.get());
      // Records how far the bar was pushed, so the label above it can be moved by the same amount.
      barPushedDown = m_progressBar->getY() - placedY;
    }
  }
  if (m_owner != nullptr && m_owner->getType() == LogicGameObject::kTypeObstacle) {
    const auto* obstacle = static_cast<const LogicObstacle*>(m_owner->getLogicObject());
    // An obstacle that is fading out loses its label.
    if (obstacle != nullptr && obstacle->isFadingOut()) m_labelVisible = false;
  }
  m_labelAlpha = fade(m_labelAlpha, m_labelVisible, d);
  // The text pointers point into the label clip, so they are cleared together with it.
  if (m_labelAlpha == 0.0f && !m_labelVisible && m_labelClip != nullptr) {
    m_labelClip.reset();
    m_nameText = nullptr;
    m_levelText = nullptr;
  }
  m_moveArrowsAlpha = fade(m_moveArrowsAlpha, m_moveArrowsVisible, d);
  // Once faded out and no longer wanted, the arrows are deleted; showMoveArrows builds them anew.
  if (m_moveArrowsAlpha == 0.0f && !m_moveArrowsVisible) m_moveArrows.reset();
  if (m_rangeMarker != nullptr) {
    m_rangeMarker->update(dt);
    // A marker set fading out by showRangeMarker is deleted once it reports that it has finished.
    if (m_rangeMarker->isFinished()) m_rangeMarker.reset();
  }

  if (m_labelClip != nullptr) {
    // The label sits on top of the bar, moved down by the bar's push, or on the owner's top when
    // there is no bar.
    m_labelClip->setXY(0.0f, m_progressBar != nullptr ? m_progressBar->getTopY() + barPushedDown
                                                      : ownerTop());
    keepLabelOnScreen();
    m_labelClip->setAlpha(m_labelAlpha);
  }
  if (m_bubble != nullptr) {
    m_bubble->setAlpha(m_bubbleAlpha);
    // A bubble faded out (giving way) is not drawn.
    m_bubble->setVisible(m_bubbleAlpha > 0.0f);
  }
  if (m_moveArrows != nullptr) m_moveArrows->setAlpha(m_moveArrowsAlpha);
}

bool GameObjectOverlay::getSelectionBoxes(Rect* label, Rect* bar) const {
  *label = Rect();
  *bar = Rect();
  bool shows = false;
  // The label counts while its target is visible, even at alpha 0; the bar needs a fade above 0.
  // Both must be attached to a parent.
  if (m_labelClip != nullptr && m_labelVisible && m_labelClip->getParent() != nullptr) {
    m_labelClip->getBounds(label);
    shows = true;
  }
  if (m_progressBar != nullptr && m_progressBar->isVisible() &&
      m_progressBar->getFadeAlpha() > 0.0f && m_progressBar->getParent() != nullptr) {
    m_progressBar->getBounds(bar);
    shows = true;
  }
  return shows;
}

// True when the bubble's box overlaps the label or bar of any other selected building or obstacle;
// update then fades the bubble out so it does not hide that selection.
bool GameObjectOverlay::bubbleCoversSelection() const {
  auto* clip = m_bubble != nullptr ? m_bubble->getSprite() : nullptr;
  const GameObjectManager* objects = m_services.getGameObjectManager();
  if (clip == nullptr || objects == nullptr) return false;
  Rect bubble;
  clip->getBounds(&bubble);
  for (const int32_t type : {LogicGameObject::kTypeBuilding, LogicGameObject::kTypeObstacle}) {
    for (const GameObject* object : objects->getObjects(type)) {
      if (object == m_owner || !object->isSelected()) continue;
      // A HUD of another type fails the cast and is skipped.
      const auto* selected = dynamic_cast<const GameObjectOverlay*>(object->getHUD());
      Rect label, bar;
      if (selected != nullptr && selected->getSelectionBoxes(&label, &bar) &&
          (overlaps(bubble, label) || overlaps(bubble, bar))) {
        return true;
      }
    }
  }
  return false;
}

// Stage units per unit of `parent` (the camera's zoom), measured along its y axis; 0 without one.
float GameObjectOverlay::stageUnitsPerUnit(DisplayObject* parent) {
  // Measures two points 1000 units apart: a parent drawn at half size gives 500 / 1000 = 0.5.
  // Shifts computed in stage units are divided by this value to move a clip in its parent's units.
  if (parent == nullptr) return 0.0f;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  parent->localToGlobal(0.0f, 0.0f, &x0, &y0);
  parent->localToGlobal(0.0f, 1000.0f, &x1, &y1);
  return (y1 - y0) / 1000.0f;
}

void GameObjectOverlay::keepLabelOnScreen() {
  if (m_labelClip == nullptr) return;
  const float placedY = m_labelClip->getY();
  // placedY is read before the HUD push, so any push from this point on is seen by the bar test
  // below.
  keepClearOfHud(m_labelClip.get());
  const float scale = stageUnitsPerUnit(m_labelClip->getParent());
  if (!(scale > 0.0f)) return;
  Rect label;
  // The HUD's centre message lines are drawn over the village too: while one shows over the
  // label, the label goes below them (the lines grow upwards from a fixed bottom edge, so the
  // label stays put however many come), as long as it stays on the stage.
  Rect band;
  const Stage* stage = Stage::getInstance();
  if (stage != nullptr && m_services.getHudMessageBand(&band)) {
    m_labelClip->getBounds(&label);
    // Example: label top 100, label bottom 130 and band bottom 120 give below 20; the label moves
    // only if its new bottom of 150 is still within the stage height.
    const float below = band.bottom - label.top;
    if (overlaps(label, band) &&
        label.bottom + below <= static_cast<float>(stage->getHeight())) {
      m_labelClip->setY(m_labelClip->getY() + below / scale);
    }
  }
  // Pushed down from its place above the progress bar, the label would lie over the bar and
  // hide the remaining time: it goes below the bar instead, covering neither.
  if (m_labelClip->getY() <= placedY || m_progressBar == nullptr ||
      !m_progressBar->isVisible() || m_progressBar->getFadeAlpha() <= 0.0f) {
    return;
  }
  Rect bar;
  m_labelClip->getBounds(&label);
  m_progressBar->getBounds(&bar);
  if (bar.right <= bar.left || !overlaps(label, bar)) return;
  // Moves the label so its top lines up with the bar's bottom.
  m_labelClip->setY(m_labelClip->getY() + (bar.bottom - label.top) / scale);
}

void GameObjectOverlay::placeBubble() {
  auto* clip = m_bubble != nullptr ? m_bubble->getSprite() : nullptr;
  if (clip == nullptr) return;
  const float oldX = clip->getX();
  const float oldY = clip->getY();
  // The bubble is reset to the owner's top every frame, so a push from an earlier frame does not
  // persist once the HUD no longer covers it.
  clip->setXY(0.0f, ownerTop());
  keepClearOfHud(clip);
  // The bubble's iso object keeps its sprite's box (a collect bubble is tapped there).
  if (clip->getX() != oldX || clip->getY() != oldY) m_bubble->updateBounds();
}

void GameObjectOverlay::keepClearOfHud(DisplayObject* clip) const {
  Stage* stage = Stage::getInstance();
  DisplayObject* parent = clip->getParent();
  if (stage == nullptr || parent == nullptr) return;
  Rect box;
  clip->getBounds(&box);
  if (box.right <= box.left) return;
  const float scale = stageUnitsPerUnit(parent);
  if (!(scale > 0.0f)) return;
  // Across: inside the stage when it fits. Down: below the HUD's top edge over the clip (the
  // shield and builder bar, the counters), or at least below the stage's top. The village is
  // drawn under the HUD's layers, so a clip left under a bar could not be read.
  float dx = 0.0f;
  const auto stageWidth = static_cast<float>(stage->getWidth());
  // A box wider than the stage is not moved sideways. On an 800-wide stage, a left edge of -30
  // moves the box 30 right, and a right edge of 830 moves it 30 left.
  if (box.getWidth() <= stageWidth) {
    if (box.left < 0.0f) dx = -box.left;
    if (box.right > stageWidth) dx = stageWidth - box.right;
  }
  // The top edge is asked for the span after the sideways shift, and the clip is only ever pushed
  // down, never up.
  const float top = m_services.getHudTopEdge(box.left + dx, box.right + dx);
  const float dy = box.top < top ? top - box.top : 0.0f;
  // Both shifts are in stage units and are divided by the scale to become the parent's units.
  if (dx != 0.0f || dy != 0.0f) clip->setXY(clip->getX() + dx / scale, clip->getY() + dy / scale);
}

void GameObjectOverlay::updatePrintTexts(float dt) {
  for (size_t i = 0; i < m_prints.size();) {
    Print& p = m_prints[i];
    p.age += dt;
    // Erasing leaves i unchanged, so the print that has moved into slot i is not skipped.
    if (p.age > kPrintLife) {
      m_prints.erase(m_prints.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    p.clip->setX(p.clip->getX() + p.vx * dt);
    p.clip->setY(p.clip->getY() + p.vy * dt);
    // Past kPrintFadeStart, alpha falls linearly toward 0 at kPrintLife; 0.1 before the end it is
    // 0.5.
    if (p.age > kPrintFadeStart) p.clip->setAlpha((kPrintLife - p.age) / 0.2f);
    ++i;
  }
}

// ---- bubble ---------------------------------------------------------------------------------

BubbleFacts GameObjectOverlay::gatherBubbleFacts() const {
  BubbleFacts f;
  f.toolOpen = m_services.hasActiveTool();
  f.fullBubbleCooldown = m_fullBubbleCooldown;
  const LogicGameObject* logic = m_owner != nullptr ? m_owner->getLogicObject() : nullptr;
  LogicLevel* level = logic != nullptr ? logic->getLevel() : nullptr;
  f.levelState = level != nullptr ? level->getState() : 0;
  f.selected = m_owner != nullptr && m_owner->isSelected();
  f.isBuilding = logic != nullptr && logic->getType() == LogicGameObject::kTypeBuilding;
  // Outside level state 1, or for a non-building, chooseObjectBubble returns before reading the
  // remaining facts, which keep their defaults.
  if (!f.isBuilding || f.levelState != 1) return f;
  const auto* building = static_cast<const LogicBuilding*>(logic);
  f.constructing = building->isConstructing();
  f.damaged = building->isDamaged();
  const LogicResourceData* gold = LogicDataTables::getGoldData();
  const LogicResourceData* elixir = LogicDataTables::getElixirData();
  if (const LogicAvatar* avatar = level->getPlayerAvatar()) {
    // Without gold or elixir data the free capacity counts as 1, so that resource never counts as
    // full; without an avatar, both values keep BubbleFacts' defaults.
    f.freeGold = gold != nullptr ? avatar->getUnusedResourceCap(gold) : 1;
    f.freeElixir = elixir != nullptr ? avatar->getUnusedResourceCap(elixir) : 1;
  }
  if (const auto* production = static_cast<const LogicResourceProductionComponent*>(
          logic->getComponent(LogicComponent::kTypeResourceProduction))) {
    f.producer = true;
    f.producedMax = production->getMaxAmount();
    f.produced = production->getResourceCount();
    const LogicResourceData* resource = production->getResourceData();
    // 0 is gold, 1 is elixir and 2 is any other resource.
    f.producedResource = resource == gold ? 0 : resource == elixir ? 1 : 2;
  }
  if (const auto* storage = static_cast<const LogicResourceStorageComponent*>(
          logic->getComponent(LogicComponent::kTypeResourceStorage))) {
    f.storage = true;
    f.townHall = building->isTownHall();
    // A storage counts as storing a resource when its maximum for that resource is above 0.
    f.storesGold = gold != nullptr && storage->getMaxResourceCount(gold->getInstanceID()) > 0;
    f.storesElixir =
        elixir != nullptr && storage->getMaxResourceCount(elixir->getInstanceID()) > 0;
  }
  const LogicComponentManager* components = level->getComponentManager();
  // Read for every building, since both unit storages and barracks use it; false without a
  // component manager.
  f.unitStoragesFull = components != nullptr && components->isAllUnitStorageFull();
  f.unitStorage = logic->getComponent(LogicComponent::kTypeUnitStorage) != nullptr;
  if (const auto* barracks = static_cast<const LogicUnitProductionComponent*>(
          logic->getComponent(LogicComponent::kTypeUnitProduction))) {
    f.unitProduction = true;
    f.blockedUnit = barracks->isWaitingForSpace();
    f.training = barracks->getCurrentlyTrainedUnit() != nullptr;
  }
  return f;
}

// Splits the data reads (gatherBubbleFacts) from the decision rule (chooseObjectBubble).
int32_t GameObjectOverlay::chooseBubble() const { return chooseObjectBubble(gatherBubbleFacts()); }

void GameObjectOverlay::deleteBubble() {
  if (m_bubble == nullptr) return;
  // The bubble is detached from the owner's iso object before deletion, so the owner no longer
  // holds it.
  if (IsoObject* iso = m_owner != nullptr ? m_owner->getIsoObject() : nullptr) {
    iso->detachObject(m_bubble.get());
  }
  m_bubble.reset();
}

void GameObjectOverlay::setBubble(int32_t type) {
  // An unchanged type does nothing, so a bubble is built only once per change of type.
  if (type == m_bubbleType) return;
  m_bubbleType = type;
  // Setting no type keeps the old bubble; update fades it out and deletes it at alpha 0.
  if (type == kBubbleNone) return;
  deleteBubble();
  MovieClip* clip = nullptr;
  if (type == kBubbleFull || type == kBubbleTrain || type == kBubbleAlert) {
    clip = m_clips(String(GUIHelpers::kUiFile), String("big_bubble"));
    if (clip != nullptr) {
      static constexpr const char* kTexts[] = {"TID_BUILDING_TEXT_FULL", "TID_BUILDING_TEXT_TRAIN",
                                               "TID_BUILDING_TEXT_ALERT"};
      TextField* text = GUIHelpers::findTextField(clip, "Text", "GameObjectHUD");
      // Indexing by type - kBubbleFull requires kBubbleFull, kBubbleTrain and kBubbleAlert to be
      // consecutive, in this order.
      if (text != nullptr) text->setText(m_services.getText(String(kTexts[type - kBubbleFull])));
    }
  } else {
    const bool isGold = type == kBubbleCollectGold || type == kBubbleCollectGoldFull;
    const LogicResourceData* row =
        isGold ? LogicDataTables::getGoldData() : LogicDataTables::getElixirData();
    if (row != nullptr) {
      String exportName = row->getResourceIconExportName();
      // The full variants use the same icon export with "_full" appended.
      if (type == kBubbleCollectGoldFull || type == kBubbleCollectElixirFull) {
        exportName = exportName + String("_full");
      }
      clip = m_clips(row->getSWF(), exportName);
    }
  }
  IsoObject* ownerIso = m_owner != nullptr ? m_owner->getIsoObject() : nullptr;
  // Without a clip or an iso object, the old bubble is already gone and m_bubbleType keeps the new
  // type, so this type is not rebuilt until another one has been chosen.
  if (clip == nullptr || ownerIso == nullptr) {
    delete clip;
    return;
  }
  clip->setY(ownerTop());
  m_bubble = std::make_unique<IsoObject>(m_owner);
  m_bubble->setSprite(clip);
  const bool touchable = isTouchable(type);
  m_bubbleTouchable = touchable;
  m_bubble->setInteractive(touchable);
  m_bubble->setOwnInteractive(touchable);
  ownerIso->attachObject(m_bubble.get(), 4, true);
  // The new bubble starts at the current fade alpha, so a replaced bubble continues the fade
  // instead of jumping.
  m_bubble->setAlpha(m_bubbleAlpha);
}

// ---- rising texts, label, arrows, range -----------------------------------------------------

void GameObjectOverlay::addPrintText(const String& text, float red, float green, float blue) {
  // Once kMaxPrints texts are showing, further texts are dropped.
  if (m_prints.size() >= static_cast<size_t>(kMaxPrints)) return;
  MovieClip* clip = m_clips(String(GUIHelpers::kUiFile), String("building_text_print"));
  if (clip == nullptr) return;
  if (TextField* field = clip->getTextFieldByName("text")) field->setText(text);
  clip->getColorTransform().setMultiplyColor(red, green, blue);
  // The first print rises straight up; later ones tilt by an angle, from -35 to 34 degrees for a
  // non-negative random number, so stacked prints spread apart.
  const int32_t angle = m_prints.empty() ? 0 : m_services.randomInt() % 70 - 35;
  const float radians = static_cast<float>(angle) * 3.14159f / 180.0f;
  const float dx = std::sin(radians);
  const float dy = -std::cos(radians);
  const float h = -ownerTop();
  // The print starts at distance h along its direction, h being the owner's top mirrored; at angle
  // 0 it sits at (0, ownerTop).
  clip->setXY(dx * h, dy * h);
  // The clip's rotation matches its direction, and it moves along that same direction at
  // kPrintSpeed.
  clip->setRotation(static_cast<float>(angle));
  Print p;
  p.clip.reset(clip);
  p.vx = dx * kPrintSpeed;
  p.vy = dy * kPrintSpeed;
  addChild(clip);
  m_prints.push_back(std::move(p));
}

void GameObjectOverlay::showNameAndLevel(bool show) {
  if (m_owner == nullptr || !ownsLabel(m_owner->getType())) return;
  if (!show) {
    // Hiding only clears the target; update fades the label out and deletes it.
    m_labelVisible = false;
    return;
  }
  m_labelVisible = true;
  // The label is made once and reused, so showing it again during a fade-out keeps the same clip
  // and its alpha.
  if (m_labelClip == nullptr) {
    m_labelClip.reset(m_clips(String(GUIHelpers::kUiFile), String("building_name_and_level")));
    if (m_labelClip == nullptr) return;
    m_labelClip->setXY(0.0f, ownerTop());
    addChild(m_labelClip.get());
    m_nameText = GUIHelpers::findTextField(m_labelClip.get(), "building_name", "GameObjectHUD");
    m_levelText = GUIHelpers::findTextField(m_labelClip.get(), "building_level", "GameObjectHUD");
  }
  const LogicGameObject* logic = m_owner->getLogicObject();
  // A ruin is labelled in its broken form, as its menu names it, and has no level to show.
  const bool ruin = logic != nullptr && logic->getType() == LogicGameObject::kTypeBuilding &&
                    static_cast<const LogicBuilding*>(logic)->isLocked();
  if (logic != nullptr && logic->getData() != nullptr && m_nameText != nullptr) {
    m_nameText->setText(ruin ? m_owner->getDisplayName(true)
                             : m_services.getText(logic->getData()->getTID()));
  }
  // A ruin's level field is emptied and a building's shows its level; an obstacle's level field is
  // left as the clip has it.
  if (ruin && m_levelText != nullptr) {
    m_levelText->setText(String());
  } else if (logic != nullptr && logic->getType() == LogicGameObject::kTypeBuilding &&
             m_levelText != nullptr) {
    const auto* building = static_cast<const LogicBuilding*>(logic);
    String level = m_services.getText(String("TID_LEVEL_NUM"));
    // Levels are shown 1-based, so upgrade level 0 is written as 1.
    level = level.replace(String("<number>"),
                          String::format("%i", building->getUpgradeLevel() + 1));
    m_levelText->setText(level);
  }
  m_labelClip->setAlpha(m_labelAlpha);
}

void GameObjectOverlay::showMoveArrows(bool show) {
  m_moveArrowsVisible = show;
  // The arrows are built on the first show only; a hide just clears the target, and update deletes
  // them once faded.
  if (!show || m_moveArrows != nullptr || m_owner == nullptr) return;
  IsoObject* iso = m_owner->getIsoObject();
  const LogicGameObject* logic = m_owner->getLogicObject();
  if (iso == nullptr || logic == nullptr) return;
  m_moveArrows = std::make_unique<MoveBuildingHUD>(
      static_cast<float>(logic->getWidthInTiles()), static_cast<float>(logic->getHeightInTiles()),
      [this](const char* exportName) {
        return m_clips(String(GUIHelpers::kUiFile), String(exportName));
      });
  m_moveArrows->setAlpha(m_moveArrowsAlpha);
  // Index 0 places the arrows beneath the iso object's other children.
  iso->addChildAt(m_moveArrows.get(), 0);
}

void GameObjectOverlay::showRangeMarker(bool show) {
  if (!show) {
    // Hiding starts the marker's fade-out; update deletes it once it has finished.
    if (m_rangeMarker != nullptr) m_rangeMarker->setFadingOut(true);
    return;
  }
  if (m_rangeMarker != nullptr) {
    // A marker that is still fading out is turned back instead of rebuilt.
    m_rangeMarker->setFadingOut(false);
    return;
  }
  const LogicGameObject* logic = m_owner != nullptr ? m_owner->getLogicObject() : nullptr;
  if (logic == nullptr || logic->getType() != LogicGameObject::kTypeBuilding) return;
  const auto* building = static_cast<const LogicBuilding*>(logic);
  const LogicBuildingData* data = building->getBuildingData();
  if (data == nullptr) return;
  // The range is taken from the building's level when the marker is made, together with the
  // minimum range, the footprint and the owner's iso object.
  m_rangeMarker = std::make_unique<AreaOfEffectHUD>(
      static_cast<float>(data->getMinAttackRange()),
      static_cast<float>(data->getAttackRange(building->getUpgradeLevel())),
      static_cast<float>(data->getWidth()), static_cast<float>(data->getHeight()),
      m_owner->getIsoObject(), m_clips(String("sc/buildings.sc"), String("cannon_range_marker")));
}

}  // namespace ostrel
