// Tutorial: the client-side guide of the logic's active mission in the home village. A speaking
// character (TutorialCharacter) says the mission's texts one after another, an arrow
// ("tutorial_arrow" of "sc/ui.sc", on HUD layer 4 below the tutorial) points at what the player
// has to press next, the speech bubble's button starts the computer attack (defend and attack
// missions), the name mission opens the name entry, and the tutorial ends itself once the
// mission is complete and its closing texts have been said.
//
// Dialogue steps: 0 the opening texts (advanced by taps outside popups), 1 to 3 the mission's
// tasks (chosen from the world every frame), 4 the closing texts (advanced by taps), 5 none (the
// character leaves; the tutorial is finished once it has gone), 6 the task done and the closing
// texts not yet due (the character leaves, the tutorial goes on: an attack mission's battle once
// the player has sent troops in, whose closing texts wait for the way home). A step whose text the row lacks,
// or whose character or bubble clip cannot be made, is skipped with a warning: an opening or
// closing text moves on to the next one, a task lets the character leave while the arrow keeps
// guiding, so the player is never left waiting on a text that cannot show.
//
// What the tutorial asks of the running game (the building tool, the client objects' sprites,
// the selection, sound, the game mode's transition and the server) goes through TutorialGame,
// and what it reads (the level, its "sc/ui.sc" clips and texts) through the current GameView,
// so the dialogue and arrow rules are tested without a running game. The HUD
// (its buttons, windows, layers and context) is the one the mission overlay lives in.
//
// A village object the arrow turns to (the barracks of the troops mission, a building under
// construction or to upgrade) is brought into view when it is not: when it reaches past the
// stage's edges or the arrow's tip would be under the character or its speech bubble, the
// camera glides it to the middle of the view at RaidCamera::kFocusHeight of the view's height
// from its top, above the bubble. This happens once each time the arrow turns to the object
// (a player who then moves the view keeps it), and waits while the view is not steady (under
// the loading cover, not yet drawn, or held or moved by the player).
//
// Ownership: the tutorial owns its character (a child) and its arrow (in HUD layer 4); both go
// with it. The mission row and its steps belong to the data tables.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/gui/custom_button.h"
#include "common/ostrel/string.h"

namespace ostrel {

class DisplayObject;
class HUD;
class LogicGameObject;
class LogicMissionData;
class LogicNpcData;
class LogicTutorialStep;
class MovieClip;
class PelagonMessage;
class Rect;
class TextBoxBase;
class ToolBase;
class TutorialCharacter;

// The base answers for a HUD without a game mode (no tool, selection, transition, player or
// upgrade window; the view never steady); the running game's is the game mode's
// GameTutorialGame (client/flow/game_hud_context.h), which its HUD context makes.
class TutorialGame {
 public:
  virtual ~TutorialGame() = default;
  // The game mode's building tool, or null.
  virtual ToolBase* getTool();
  // The sprite of the client object that shows `object`, or null.
  virtual DisplayObject* getSprite(const LogicGameObject* object);
  // The logic object of the world input's selected object, or null.
  virtual LogicGameObject* getSelectedLogicObject();
  virtual void playSound(const String& file);
  virtual void playMusic(const String& file);
  // The game mode's transition (0 without a game mode) and its setter.
  virtual int32_t getTransition();
  virtual void setTransition(int32_t transition);
  // The player's total unit count (0 without a player).
  virtual int32_t getPlayerUnitCount();
  // Takes the message.
  virtual void sendMessage(PelagonMessage* message);
  // A new name entry window (owned by the caller).
  virtual TextBoxBase* createNamePopup();
  // The open information window's upgrade button, or null.
  virtual DisplayObject* getInfoUpgradeButton();
  // The label over the client object of `object`, its status bubble ("Train troops" over an
  // idle barracks), while it shows one; else null.
  virtual DisplayObject* getLabel(const LogicGameObject* object);
  // The tutorial that goes on in the next village (the global id of its mission row; 0 for
  // none): kept by the mode manager from one game mode to the next.
  virtual void carryOver(int32_t missionId);
  virtual int32_t takeCarriedOver();
  // The village's view shows the world as its camera places it and the player leaves it alone:
  // no loading cover, last drawn without the cover's zoom, no finger on it, not dragged,
  // pinched or coasting.
  virtual bool isViewSteady();
  // Glides the village's camera so that what shows at stage point (fromX, fromY) comes to
  // (toX, toY).
  virtual void bringIntoView(float fromX, float fromY, float toX, float toY);
};

class Tutorial : public Sprite, public IButtonListener {
 public:
  static constexpr int32_t kStepOpening = 0;
  static constexpr int32_t kStepClosing = 4;
  static constexpr int32_t kStepNone = 5;
  static constexpr int32_t kStepTaskDone = 6;
  static constexpr int32_t kTutorialUnitLimit = 20;
  static constexpr float kArrowRotation = 45.0f;
  // The camera's glide that brings the arrow's object into view.
  static constexpr float kViewGlideSeconds = 0.8f;

  // `continued`: the tutorial goes on from the village the player left (an attack mission's,
  // into its battle and back home): no start delay and no opening texts.
  Tutorial(const LogicMissionData* mission, HUD& hud, TutorialGame& game, bool continued = false);
  ~Tutorial() override;
  Tutorial(const Tutorial&) = delete;
  Tutorial& operator=(const Tutorial&) = delete;

  void update(float dt);
  // The start delay is over, the step is 5 and the character has gone.
  bool isFinished() const;
  // The object the arrow points at, or null; sets *rotate and the arrow's texts.
  DisplayObject* getArrowTarget(bool* rotate);
  // The next decision moves on to the next opening or closing text (a tap outside popups).
  void requestRefresh() { m_advance = true; }
  bool isDarkening() const;

  // The bubble button.
  void buttonClicked(CustomButton* button) override;
  const String& getName() override { return m_listenerName; }

  const LogicMissionData* getMission() const { return m_mission; }
  int32_t getCurrentStep() const { return m_currentStep; }
  int32_t getCurrentIndex() const { return m_currentIndex; }
  float getStartDelay() const { return m_startDelay; }
  TutorialCharacter* getCharacter() const { return m_character.get(); }
  MovieClip* getArrow() const { return m_arrow.get(); }
  const String& getArrowText() const { return m_arrowText; }
  const String& getArrowCount() const { return m_arrowCount; }
  HUD& getHud() const { return m_hud; }
  TutorialGame& getGame() const { return m_game; }
  bool isContinued() const { return m_continued; }

 private:
  void reset();
  bool isMissionRunning() const;
  void chooseDialogueStep(bool force);
  void setDialogueStep(int32_t step, int32_t index);
  // The step's text of the row (null when the row has none there).
  const LogicTutorialStep* stepText(int32_t step, int32_t index) const;
  void startNpcAttack(const LogicNpcData* village);
  void openNamePopup();
  void updateArrow();
  // Brings the arrow's village object (its stage bounds, the arrow's tip) into view once.
  void keepArrowObjectInView(const Rect& bounds, float tipX, float tipY);
  void measureArrow();
  // The target is one of the object menu's buttons.
  bool isMenuButton(const DisplayObject* target) const;
  // The stage box the arrow's pointer covers (over its bobbing) with its tip at (x, y), turned
  // by `rotation` degrees.
  Rect arrowBox(float x, float y, float rotation) const;
  // Whether the pointer's drawn triangle, in any frame of its bobbing, with its tip at (x, y)
  // turned by `rotation` degrees, lies over one of the boxes.
  bool pointerCovers(float x, float y, float rotation, const std::vector<Rect>& boxes) const;
  // The tip's y over a village object of stage bounds `bounds` (the arrow hangs above its tip,
  // at x): lowered in the object as far as needed for the whole arrow to show below the stage's
  // top and to cover none of the labels over the village's objects (their status bubbles, the
  // object's own and the others'); an object too short to get below a label has the arrow
  // stand on its own label's top when the arrow shows whole there, else its tip at the
  // object's bottom.
  float clearOfLabels(const Rect& bounds, float x, float tipY) const;
  // The tilted arrow at an object menu's button (stage bounds `bounds`) under the selected
  // object's name: its tip in the button, a quarter, an eighth or a sixteenth of its width in
  // from the side (tried in the order of `sides`, true: the right, turned 45 degrees; false: the
  // left, -45) and as high in it as it can be, its pointer's box clear of `name` and its
  // triangle clear of the button's own letters; the first spot that does both, else the first
  // that clears the name, else the spot as given.
  void placeTilted(const Rect& bounds, std::initializer_list<bool> sides, const Rect& name,
                   const std::vector<Rect>& letters, float* x, float* y, float* rotation) const;
  // The letters (GUIHelpers::shownTextBounds) of every text field shown in `target`.
  static std::vector<Rect> shownLetters(DisplayObject* target);
  bool isStillBuilding(const LogicGameObject* object) const;
  // The sprite of a village object as the arrow's target (remembered for its label).
  DisplayObject* objectTarget(const LogicGameObject* object);
  DisplayObject* buildTarget(int32_t step);
  DisplayObject* upgradeTarget();
  DisplayObject* trainTarget(bool* rotate);

  HUD& m_hud;
  TutorialGame& m_game;
  float m_startDelay = 0.0f;
  const LogicMissionData* m_mission = nullptr;
  LogicGameObject* m_targetObject = nullptr;
  // The village object whose sprite the arrow points at this frame (null: a button).
  const LogicGameObject* m_arrowObject = nullptr;
  // The village object the arrow turned to and whose view has been seen to (null: none).
  const LogicGameObject* m_viewedObject = nullptr;
  int32_t m_currentStep = kStepNone;
  int32_t m_currentIndex = 0;
  int32_t m_nextStep = kStepNone;
  int32_t m_nextIndex = 0;
  bool m_advance = false;
  bool m_continued = false;
  std::unique_ptr<MovieClip> m_arrow;
  // How far the arrow's pointer reaches above its tip and to each side (measured once).
  float m_arrowReach = 0.0f;
  float m_arrowHalfWidth = 0.0f;
  // The pointer's box in the arrow's own space over all its frames, and in each frame
  // (measured once).
  Rect m_arrowBox;
  std::vector<Rect> m_pointerFrames;
  String m_listenerName;
  String m_arrowText;
  String m_arrowCount;
  std::unique_ptr<TutorialCharacter> m_character;
};

}  // namespace ostrel
