#include "client/hud/tutorial.h"

#include <algorithm>
#include <cmath>

#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/vantic_button.h"
#include "client/hud/game_object_button.h"
#include "client/hud/game_object_info.h"
#include "client/hud/game_object_menu.h"
#include "client/hud/game_object_overlay.h"
#include "client/hud/hud.h"
#include "client/hud/hud_button.h"
#include "client/hud/tutorial_character.h"
#include "client/units/train_item.h"
#include "client/units/train_screen.h"
#include "client/units/unit_menu.h"
#include "client/world/game_object.h"
#include "client/world/game_transition.h"
#include "client/world/iso_engine.h"
#include "client/world/raid_camera.h"
#include "client/world/tool_base.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/logic_tutorial_step.h"
#include "common/ostrel/resource_manager.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_mission_progress_command.h"
#include "logic/component/logic_unit_production_component.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_mission_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_mission.h"
#include "logic/level/logic_mission_manager.h"
#include "logic/level/logic_worker_manager.h"
#include "logic/message/home_messages.h"

namespace ostrel {

namespace {

// On the stage and visible: what the arrow may point at.
bool isShown(const DisplayObject* object) {
  return object != nullptr && object->isOnStage() && object->isVisible();
}

const LogicBuilding* asBuildingOfRow(const LogicGameObject* object, const LogicData* row) {
  if (object == nullptr || object->getType() != LogicGameObject::kTypeBuilding) return nullptr;
  const auto* building = static_cast<const LogicBuilding*>(object);
  return building->getData() == row ? building : nullptr;
}

void setFieldText(MovieClip* clip, const char* name, const String& text) {
  if (TextField* field = clip->getTextFieldByName(name)) field->setText(text);
}

bool overlaps(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Whether the triangle p and the box share an inner point (separating axes: the box's two and
// the triangle's three edge normals).
bool triangleMeetsBox(const float (&p)[3][2], const Rect& box) {
  const float boxCorners[4][2] = {
      {box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
  auto separated = [&](float ax, float ay) {
    float triMin = 1e30f, triMax = -1e30f, boxMin = 1e30f, boxMax = -1e30f;
    for (const auto& q : p) {
      const float d = q[0] * ax + q[1] * ay;
      triMin = std::min(triMin, d);
      triMax = std::max(triMax, d);
    }
    for (const auto& q : boxCorners) {
      const float d = q[0] * ax + q[1] * ay;
      boxMin = std::min(boxMin, d);
      boxMax = std::max(boxMax, d);
    }
    return triMax <= boxMin || boxMax <= triMin;
  };
  if (separated(1.0f, 0.0f) || separated(0.0f, 1.0f)) return false;
  for (int32_t i = 0; i < 3; ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % 3];
    if (separated(b[1] - a[1], a[0] - b[0])) return false;
  }
  return true;
}

}  // namespace

// --- The tutorial -------------------------------------------------------------------------------

Tutorial::Tutorial(const LogicMissionData* mission, HUD& hud, TutorialGame& game, bool continued)
    : m_hud(hud), m_game(game) {
  reset();
  m_mission = mission;
  m_continued = continued;
  setOwnInteractive(true);
  m_character = std::make_unique<TutorialCharacter>(hud, this);
  addChild(m_character.get());
  if (mission != nullptr && !continued) {
    m_startDelay = static_cast<float>(mission->getDelay()) * 0.001f;
  }
  if (m_startDelay <= 0.0f) chooseDialogueStep(true);
}

Tutorial::~Tutorial() {
  // The arrow leaves HUD layer 4 and the character leaves the tutorial as they go.
  m_arrow.reset();
  m_character.reset();
}

void Tutorial::reset() {
  m_arrowText = String();
  m_arrowCount = String();
  m_targetObject = nullptr;
  m_startDelay = 0.0f;
  m_arrow.reset();
  m_listenerName = String("tutorial_box");
  m_advance = false;
  m_currentStep = kStepNone;
  m_nextStep = kStepNone;
  m_currentIndex = 0;
  m_nextIndex = 0;
  m_mission = nullptr;
}

bool Tutorial::isFinished() const {
  return m_startDelay <= 0.0f && m_currentStep == kStepNone && m_character != nullptr &&
         m_character->isHidden();
}

bool Tutorial::isDarkening() const {
  return m_character != nullptr && m_character->isDarkening();
}

bool Tutorial::isMissionRunning() const {
  const LogicLevel* level = GameView::current().getLevel();
  // The logic completes an attack mission as soon as its attack is loaded, but the task it
  // guides (sending in the troops) lasts as long as that attack: its closing texts wait for
  // the way home.
  if (m_mission != nullptr && level != nullptr &&
      m_mission->getMissionType() == LogicMissionData::kAttackNpc &&
      level->getState() == LogicGameMode::kStateAttack) {
    return true;
  }
  const LogicMissionManager* missions = level != nullptr ? level->getMissionManager() : nullptr;
  const LogicMission* active = missions != nullptr ? missions->getCurrentMission() : nullptr;
  return active != nullptr && m_mission != nullptr && active->getMissionData() == m_mission &&
         active->getProgress() != active->getRequired();
}

void Tutorial::update(float dt) {
  if (m_startDelay > 0.0f) {
    m_startDelay -= dt;
    if (m_startDelay > 0.0f) return;
    chooseDialogueStep(true);
  }
  chooseDialogueStep(false);
  m_character->update(dt);
  // A text that could not show moves on like a tap would, so the player never waits on it.
  if (m_character->takeSkippedStep() &&
      (m_currentStep == kStepOpening || m_currentStep == kStepClosing)) {
    m_advance = true;
    chooseDialogueStep(false);
  }
  updateArrow();
}

void Tutorial::updateArrow() {
  bool rotate = false;
  DisplayObject* target = getArrowTarget(&rotate);
  if (target == nullptr) {
    m_viewedObject = nullptr;
    m_arrow.reset();  // leaves its layer as it goes
    return;
  }
  if (m_arrow == nullptr) {
    m_arrow.reset(GameView::current().getMovieClip(GUIHelpers::kUiFile, "tutorial_arrow", true));
    if (m_arrow != nullptr) {
      measureArrow();
      if (Sprite* layer = m_hud.getLayer(HUD::kLayerTutorial)) layer->addChildAt(m_arrow.get(), 0);
    }
  }
  Rect bounds;
  target->getBounds(&bounds);
  float x = bounds.left + bounds.getWidth() * 0.5f;
  float y = bounds.top + bounds.getHeight() * 0.25f;
  float rotation = rotate ? kArrowRotation : 0.0f;
  Rect name;
  if (rotate) {
    x = bounds.right - bounds.getWidth() * 0.25f;
  } else if (isMenuButton(target) &&
             GUIHelpers::shownTextBounds(m_hud.getGameObjectMenu()->getNameText(), &name) &&
             overlaps(arrowBox(x, y, 0.0f), name)) {
    // The arrow hangs above its tip, over the selected object's name above the buttons: it
    // points at the button from the side away from the name instead, tilted as at the
    // training window's finish button, its tip where its pointer covers neither the name nor
    // the button's own text ("Finish now"), and from the other side when that side cannot.
    const bool rightOfName = x >= (name.left + name.right) * 0.5f;
    placeTilted(bounds, {rightOfName, !rightOfName}, name, shownLetters(target), &x, &y,
                &rotation);
  } else if (m_arrowObject != nullptr) {
    y = clearOfLabels(bounds, x, y);
  }
  keepArrowObjectInView(bounds, x, y);
  if (m_arrow == nullptr) return;
  setFieldText(m_arrow.get(), "Text", m_arrowText);
  setFieldText(m_arrow.get(), "Count", m_arrowCount);
  m_arrow->setVisible(target->isVisible());
  m_arrow->setAlpha(target->getAlpha());
  m_arrow->setRotation(rotation);
  m_arrow->setPixelXY(x, y);
}

float Tutorial::clearOfLabels(const Rect& bounds, float x, float tipY) const {
  float y = tipY;
  // Whole on the stage (its top is cut off above it), or as near as the tip, still in the
  // object, lets it.
  if (y - m_arrowReach < 0.0f) y = std::max(y, std::min(m_arrowReach, bounds.bottom));
  // The labels it may cover: the object's own ("Train troops" over an idle barracks) and those
  // of the other objects near it (the barracks' over the town hall below it, both pushed into
  // the band below the top edge).
  struct Label {
    Rect box;
    bool own;
  };
  std::vector<Label> labels;
  if (DisplayObject* own = m_game.getLabel(m_arrowObject)) {
    labels.push_back({Rect(), true});
    own->getBounds(&labels.back().box);
  }
  const LogicLevel* level = GameView::current().getLevel();
  const LogicGameObjectManager* objects = level != nullptr ? level->getGameObjectManager() : nullptr;
  for (const int32_t type : {LogicGameObject::kTypeBuilding, LogicGameObject::kTypeObstacle}) {
    if (objects == nullptr) break;
    const auto& list = objects->getGameObjects(type);
    for (int32_t i = 0; i < list.size(); ++i) {
      if (list.get(i) == m_arrowObject) continue;
      if (DisplayObject* label = m_game.getLabel(list.get(i))) {
        labels.push_back({Rect(), false});
        label->getBounds(&labels.back().box);
      }
    }
  }
  std::sort(labels.begin(), labels.end(),
            [](const Label& a, const Label& b) { return a.box.top < b.box.top; });
  const auto covers = [&](const Rect& over, float at) {
    return over.left < x + m_arrowHalfWidth && x - m_arrowHalfWidth < over.right &&
           over.top < at && at - m_arrowReach < over.bottom;
  };
  // Down past each label it covers, from the top one, while the tip stays in the object: the
  // arrow then lies between the label and the rest of the object. A move only ever goes down,
  // to one of the labels' bottoms (plus the reach), so at most one pass a label does it (in
  // floats the arrow just below a label may still seem to touch it: that is no move).
  for (size_t pass = 0; pass <= labels.size(); ++pass) {
    bool moved = false;
    for (const Label& label : labels) {
      if (!covers(label.box, y)) continue;
      const float between = label.box.bottom + m_arrowReach;
      if (between > y && between <= bounds.bottom) {
        y = between;
        moved = true;
      } else if (between > bounds.bottom) {
        // No room below the label in the object: on the label's top when the arrow shows whole
        // there (a short object shows its own label below it), else as low in the object as it
        // goes, covering the least of the label (an object mostly above the stage's top).
        if (label.own && label.box.top - m_arrowReach >= 0.0f) return label.box.top;
        return std::max(y, bounds.bottom);
      }
    }
    if (!moved) break;
  }
  return y;
}

void Tutorial::placeTilted(const Rect& bounds, std::initializer_list<bool> sides,
                           const Rect& name, const std::vector<Rect>& letters, float* x,
                           float* y, float* rotation) const {
  // First a spot that clears the name and the button's letters; failing that, one that clears
  // the name (the letters may then show under the pointer); failing that, the spot as given.
  for (const bool withLetters : {true, false}) {
    for (const bool fromRight : sides) {
      const float sideRotation = fromRight ? kArrowRotation : -kArrowRotation;
      for (const float in : {0.25f, 0.125f, 0.0625f}) {
        const float sideX = fromRight ? bounds.right - bounds.getWidth() * in
                                      : bounds.left + bounds.getWidth() * in;
        for (const float down : {0.25f, 0.5f, 0.75f, 0.875f}) {
          const float sideY = bounds.top + bounds.getHeight() * down;
          if (overlaps(arrowBox(sideX, sideY, sideRotation), name)) continue;
          if (withLetters && pointerCovers(sideX, sideY, sideRotation, letters)) continue;
          *x = sideX;
          *y = sideY;
          *rotation = sideRotation;
          return;
        }
      }
    }
  }
}

std::vector<Rect> Tutorial::shownLetters(DisplayObject* target) {
  std::vector<Rect> out;
  Rect letters;
  if (auto* field = dynamic_cast<TextField*>(target)) {
    if (GUIHelpers::shownTextBounds(field, &letters)) out.push_back(letters);
  } else if (auto* sprite = dynamic_cast<Sprite*>(target)) {
    if (!sprite->isVisible()) return out;
    for (int32_t i = 0; i < sprite->getChildCount(); ++i) {
      for (const Rect& r : shownLetters(sprite->getChildAt(i))) out.push_back(r);
    }
  }
  return out;
}

bool Tutorial::pointerCovers(float x, float y, float rotation,
                             const std::vector<Rect>& boxes) const {
  // The pointer is a triangle, its point at the bottom middle of each frame's box and its base
  // along the box's top, turned about the tip; near its point it is much narrower than its box.
  const float radians = rotation * 3.14159265f / 180.0f;
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  for (const Rect& frame : m_pointerFrames) {
    const float corners[3][2] = {{(frame.left + frame.right) * 0.5f, frame.bottom},
                                 {frame.left, frame.top},
                                 {frame.right, frame.top}};
    float p[3][2];
    for (int32_t i = 0; i < 3; ++i) {
      p[i][0] = x + corners[i][0] * c - corners[i][1] * s;
      p[i][1] = y + corners[i][0] * s + corners[i][1] * c;
    }
    for (const Rect& box : boxes) {
      if (triangleMeetsBox(p, box)) return true;
    }
  }
  return false;
}

bool Tutorial::isMenuButton(const DisplayObject* target) const {
  const GameObjectMenu* menu = m_hud.getGameObjectMenu();
  for (const DisplayObject* object = target; object != nullptr && menu != nullptr;
       object = object->getParent()) {
    if (object == menu) return true;
  }
  return false;
}

Rect Tutorial::arrowBox(float x, float y, float rotation) const {
  // The corners of what the pointer covers over its bobbing, turned about the tip.
  const float radians = rotation * 3.14159265f / 180.0f;
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  Rect box;
  box.left = box.top = 1e30f;
  box.right = box.bottom = -1e30f;
  for (const float cx : {m_arrowBox.left, m_arrowBox.right}) {
    for (const float cy : {m_arrowBox.top, m_arrowBox.bottom}) {
      const float px = x + cx * c - cy * s;
      const float py = y + cx * s + cy * c;
      box.left = std::min(box.left, px);
      box.right = std::max(box.right, px);
      box.top = std::min(box.top, py);
      box.bottom = std::max(box.bottom, py);
    }
  }
  return box;
}

void Tutorial::keepArrowObjectInView(const Rect& bounds, float tipX, float tipY) {
  if (m_arrowObject == nullptr) {
    m_viewedObject = nullptr;  // a button: the next object the arrow turns to is looked at
    return;
  }
  if (m_arrowObject == m_viewedObject || !m_game.isViewSteady()) return;
  m_viewedObject = m_arrowObject;
  const float width = static_cast<float>(GameView::current().getStageWidth());
  const float height = static_cast<float>(GameView::current().getStageHeight());
  bool inView =
      bounds.left >= 0.0f && bounds.top >= 0.0f && bounds.right <= width && bounds.bottom <= height;
  // The arrow is drawn below the character and its bubble (also while they fade back in after
  // a window).
  if (inView && m_character->getCurrentStep() != nullptr && !m_character->isLeaving()) {
    Rect speaker;
    m_character->getBounds(&speaker);
    inView = speaker.getWidth() <= 0.0f || speaker.getHeight() <= 0.0f ||
             !(speaker.left <= tipX && tipX <= speaker.right && speaker.top <= tipY &&
               tipY <= speaker.bottom);
  }
  if (inView) return;
  m_game.bringIntoView(bounds.left + bounds.getWidth() * 0.5f,
                       bounds.top + bounds.getHeight() * 0.5f, width * 0.5f,
                       height * RaidCamera::kFocusHeight);
}

// How far the arrow's pointer (its "arrow" child, else the whole clip) reaches above and beside
// its tip over all of its frames (it bobs); then it goes on from the frame it was at.
void Tutorial::measureArrow() {
  DisplayObject* pointer = m_arrow->getChildByName("arrow");
  if (pointer == nullptr) pointer = m_arrow.get();
  const int32_t first = m_arrow->getCurrentFrame();
  const bool playing = m_arrow->isPlaying();
  m_arrowReach = 0.0f;
  m_arrowHalfWidth = 0.0f;
  m_arrowBox = Rect();
  m_pointerFrames.clear();
  for (int32_t frame = 0; frame < std::max(1, m_arrow->getTotalFrames()); ++frame) {
    m_arrow->gotoAndStop(frame);
    Rect r;
    pointer->getBounds(m_arrow.get(), &r);
    m_pointerFrames.push_back(r);
    m_arrowReach = std::max(m_arrowReach, -r.top);
    m_arrowHalfWidth = std::max({m_arrowHalfWidth, -r.left, r.right});
    m_arrowBox = frame == 0 ? r : unite(m_arrowBox, r);
  }
  m_arrow->gotoAndStop(first);
  if (playing) m_arrow->play();
}

void Tutorial::chooseDialogueStep(bool force) {
  if (!force && m_currentStep == kStepNone) return;
  m_targetObject = nullptr;
  int32_t nextStep = kStepNone;
  int32_t nextIndex = 0;
  const LogicLevel* level = GameView::current().getLevel();

  if (isMissionRunning()) {
    const int32_t openingCount = m_mission->getOpeningTutorialStepCount();
    if (force && !m_continued && openingCount >= 1) {
      nextStep = kStepOpening;
    } else if (m_currentStep == kStepOpening &&
               !(m_advance && m_currentIndex >= openingCount - 1)) {
      nextStep = kStepOpening;
      nextIndex = m_advance ? m_currentIndex + 1 : m_currentIndex;
    } else {
      switch (m_mission->getMissionType()) {
        case LogicMissionData::kBuildBuilding:
        case LogicMissionData::kUpgradeBuilding: {
          const bool build = m_mission->getMissionType() == LogicMissionData::kBuildBuilding;
          const auto& busy = level->getWorkerManager()->getAllocatedTargets();
          for (int32_t i = 0; i < busy.size(); ++i) {
            const LogicBuilding* building =
                asBuildingOfRow(busy.get(i), m_mission->getBuildBuilding());
            if (building == nullptr || !building->isConstructing()) continue;
            if (build && !building->isUpgrading()) {
              nextStep = 3;
              m_targetObject = busy.get(i);
            } else if (!build && building->isUpgrading() &&
                       building->getUpgradeLevel() < m_mission->getBuildBuildingLevel()) {
              nextStep = 2;
              m_targetObject = busy.get(i);
            }
          }
          if (m_targetObject == nullptr) {
            ToolBase* tool = m_game.getTool();
            nextStep = build && tool != nullptr && !tool->isMoveTool() ? 2 : 1;
          }
          break;
        }
        case LogicMissionData::kDefendNpc:
          nextStep =
              level->getState() == LogicGameMode::kStateDefend || m_currentStep == 2 ? 2 : 1;
          break;
        case LogicMissionData::kAttackNpc:
          if (level->getState() == LogicGameMode::kStateHome) {
            nextStep = 1;
          } else if (level->getBattleLog() != nullptr && level->getBattleLog()->hasUnits()) {
            // The player has sent troops in: the task text has been followed, and the bubble
            // would only hide the battle; the closing texts wait for the way home.
            nextStep = kStepTaskDone;
          } else {
            nextStep = 2;
          }
          break;
        case LogicMissionData::kTrainTroops:
        case LogicMissionData::kChangeName:
          nextStep = 1;
          break;
        default:
          break;
      }
    }
  } else if (m_mission == nullptr || m_mission->getClosingTutorialStepCount() == 0) {
    nextStep = kStepNone;
  } else if (m_currentStep != kStepClosing) {
    nextStep = kStepClosing;
  } else if (!m_advance) {
    nextStep = kStepClosing;
    nextIndex = m_currentIndex;
  } else if (m_currentIndex < m_mission->getClosingTutorialStepCount() - 1) {
    nextStep = kStepClosing;
    nextIndex = m_currentIndex + 1;
  }

  m_nextStep = nextStep;
  m_nextIndex = nextIndex;
  if (!force && nextStep == m_currentStep && nextIndex == m_currentIndex) return;
  setDialogueStep(nextStep, nextIndex);
}

const LogicTutorialStep* Tutorial::stepText(int32_t step, int32_t index) const {
  if (m_mission == nullptr) return nullptr;
  switch (step) {
    case kStepOpening:
      return index >= 0 && index < m_mission->getOpeningTutorialStepCount()
                 ? m_mission->getOpeningTutorialStep(index)
                 : nullptr;
    case 1:
      return m_mission->getTutorialStep1();
    case 2:
      return m_mission->getTutorialStep2();
    case 3:
      return m_mission->getTutorialStep3();
    case kStepClosing:
      return index >= 0 && index < m_mission->getClosingTutorialStepCount()
                 ? m_mission->getClosingTutorialStep(index)
                 : nullptr;
    default:
      return nullptr;
  }
}

void Tutorial::setDialogueStep(int32_t step, int32_t index) {
  m_currentStep = m_nextStep = step;
  m_currentIndex = m_nextIndex = index;
  m_advance = false;
  Debugger::doLog("[tutorial] %s: step %d, text %d\n",
                  m_mission != nullptr ? m_mission->getName().c_str() : "", step, index);
  if (step == kStepNone || step == kStepTaskDone) {
    m_character->setStep(nullptr);
    return;
  }
  const LogicTutorialStep* text = stepText(step, index);
  if (text == nullptr) {
    // The row has no text here: the character leaves, the arrow keeps guiding.
    Debugger::warning(String::format("Tutorial: %s has no text for step %d; the step is skipped",
                                     m_mission != nullptr ? m_mission->getName().c_str() : "",
                                     step));
  }
  m_character->setStep(text);
  if (text != nullptr) {
    if (text->getSound().length() > 0) m_game.playSound(text->getSound());
    if (text->getMusic().length() > 0) m_game.playMusic(text->getMusic());
  }
  if (step == 1 && m_mission != nullptr &&
      m_mission->getMissionType() == LogicMissionData::kChangeName &&
      m_hud.getNamePopup() == nullptr) {
    openNamePopup();
  }
}

void Tutorial::openNamePopup() {
  TextBoxBase* popup = m_game.createNamePopup();
  if (popup == nullptr) return;
  Rect bounds;
  popup->getBounds(nullptr, &bounds);
  const float width = static_cast<float>(GameView::current().getStageWidth());
  const float height = static_cast<float>(GameView::current().getStageHeight());
  popup->setPixelXY((width - bounds.getWidth() * popup->getScaleX()) * 0.5f - bounds.left,
                    (height - bounds.getHeight() * popup->getScaleY()) * 0.1f - bounds.top);
  m_hud.showPopup(popup, true, false);
}

// --- The arrow's target -------------------------------------------------------------------------

DisplayObject* Tutorial::objectTarget(const LogicGameObject* object) {
  m_arrowObject = object;
  return m_game.getSprite(object);
}

DisplayObject* Tutorial::getArrowTarget(bool* rotate) {
  m_arrowText = String();
  m_arrowCount = String();
  m_arrowObject = nullptr;
  *rotate = false;
  if (m_mission == nullptr) return nullptr;
  switch (m_mission->getMissionType()) {
    case LogicMissionData::kBuildBuilding:
      return buildTarget(m_currentStep);
    case LogicMissionData::kUpgradeBuilding:
      return upgradeTarget();
    case LogicMissionData::kTrainTroops:
      return m_currentStep == 1 ? trainTarget(rotate) : nullptr;
    default:
      return nullptr;
  }
}

bool Tutorial::isStillBuilding(const LogicGameObject* object) const {
  const LogicLevel* level = GameView::current().getLevel();
  if (object == nullptr || level == nullptr) return false;
  const auto& busy = level->getWorkerManager()->getAllocatedTargets();
  for (int32_t i = 0; i < busy.size(); ++i) {
    if (busy.get(i) == object) return true;
  }
  return false;
}

DisplayObject* Tutorial::buildTarget(int32_t step) {
  GameObjectMenu* menu = m_hud.getGameObjectMenu();
  switch (step) {
    case 3: {
      // The decision of this frame found it among the worker's objects; a later look (the HUD's
      // shop button rule) checks that it still stands there before reading it.
      if (!isStillBuilding(m_targetObject)) return nullptr;
      DisplayObject* speedUp = menu != nullptr ? menu->getSpeedUpButton() : nullptr;
      if (m_targetObject == m_game.getSelectedLogicObject() && isShown(speedUp)) return speedUp;
      return objectTarget(m_targetObject);
    }
    case 2: {
      ToolBase* tool = m_game.getTool();
      return tool != nullptr && !tool->isMoveTool() ? tool->getAcceptButton() : nullptr;
    }
    case 1:
      return m_hud.getShop() == nullptr ? m_hud.getShopButton() : nullptr;
    default:
      return nullptr;
  }
}

DisplayObject* Tutorial::upgradeTarget() {
  const LogicLevel* level = GameView::current().getLevel();
  if (level == nullptr) return nullptr;
  const LogicData* row = m_mission->getBuildBuilding();
  const int32_t targetLevel = m_mission->getBuildBuildingLevel();
  GameObjectMenu* menu = m_hud.getGameObjectMenu();
  DisplayObject* speedUp = menu != nullptr ? menu->getSpeedUpButton() : nullptr;
  LogicGameObject* selected = m_game.getSelectedLogicObject();

  const LogicBuilding* chosen = asBuildingOfRow(selected, row);
  if (chosen != nullptr && chosen->getUpgradeLevel() < targetLevel) {
    if (DisplayObject* infoUpgrade = m_game.getInfoUpgradeButton()) {
      if (infoUpgrade->isVisible()) return infoUpgrade;
    }
    DisplayObject* button = chosen->isConstructing()
                                ? speedUp
                                : (menu != nullptr ? menu->getUpgradeButton() : nullptr);
    return isShown(button) ? button : nullptr;
  }
  const auto& buildings =
      level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeBuilding);
  for (int32_t i = 0; i < buildings.size(); ++i) {
    const LogicBuilding* building = asBuildingOfRow(buildings.get(i), row);
    if (building == nullptr || building->getUpgradeLevel() >= targetLevel) continue;
    if (building->isUpgrading() && buildings.get(i) == selected && isShown(speedUp)) return speedUp;
    return objectTarget(buildings.get(i));
  }
  return nullptr;
}

DisplayObject* Tutorial::trainTarget(bool* rotate) {
  auto* unitMenu = dynamic_cast<UnitMenu*>(m_hud.getUnitMenu());
  UnitScreenBase* screen = unitMenu != nullptr ? unitMenu->getCurrentScreen() : nullptr;
  if (screen != nullptr && screen->getScreenType() == UnitMenu::kScreenTrain) {
    auto* train = dynamic_cast<TrainScreen*>(screen);
    const LogicBuilding* building = unitMenu->getLogicBuilding();
    const LogicUnitProductionComponent* production =
        building != nullptr ? building->getUnitProductionComponent() : nullptr;
    if (train != nullptr && production != nullptr) {
      if (production->exceedsTutorialUnitLimit()) {
        *rotate = true;
        return train->getFinishButton();
      }
      m_arrowText = GameView::current().getText("TID_TRAIN_TUTORIAL_ARROW");
      m_arrowCount = String::format("%d/%d", production->getQueuedAndOwnedUnitCount(),
                                    kTutorialUnitLimit);
      return train->getFirstTrainItem();
    }
  }
  GameObjectMenu* menu = m_hud.getGameObjectMenu();
  DisplayObject* trainButton = menu != nullptr ? menu->getTrainButton() : nullptr;
  if (isShown(trainButton)) return trainButton;
  const LogicLevel* level = GameView::current().getLevel();
  if (level == nullptr) return nullptr;
  const auto& buildings =
      level->getGameObjectManager()->getGameObjects(LogicGameObject::kTypeBuilding);
  for (int32_t i = 0; i < buildings.size(); ++i) {
    const auto* building = static_cast<const LogicBuilding*>(buildings.get(i));
    if (building->getUnitProductionComponent() != nullptr) return objectTarget(building);
  }
  return nullptr;
}

// --- The bubble button --------------------------------------------------------------------------

void Tutorial::buttonClicked(CustomButton* /*button*/) {
  // "Okay" on an opening or closing text moves on to the next one, as a tap beside it would;
  // the mission's own action (the raid, the attack) belongs to its task steps only, so the
  // closing text of an attack does not start another one.
  m_advance = true;
  const LogicLevel* level = GameView::current().getLevel();
  if (m_mission == nullptr || level == nullptr || level->getState() != LogicGameMode::kStateHome ||
      m_currentStep == kStepOpening || m_currentStep == kStepClosing ||
      m_currentStep == kStepNone) {
    return;
  }
  if (m_mission->getMissionType() == LogicMissionData::kAttackNpc) {
    startNpcAttack(m_mission->getAttackNpc());
    return;
  }
  LogicCommandManager* commands = m_hud.getContext().getCommandManager();
  if (commands != nullptr) commands->addCommand(new LogicMissionProgressCommand(m_mission));
}

void Tutorial::startNpcAttack(const LogicNpcData* village) {
  if (m_game.getTransition() != GameTransition::kIdle) return;
  if (m_game.getPlayerUnitCount() == 0) {
    m_hud.showLocalizedMessage(String("TID_NO_TROOPS"), true);
    return;
  }
  m_game.setTransition(GameTransition::kAttack);
  auto* message = new AttackNpcMessage();
  message->setNpcData(village);
  m_game.sendMessage(message);
}

}  // namespace ostrel
