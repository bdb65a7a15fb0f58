// GameMode: the mode in which the player's village lives: the own home (logic state 1), an
// attack (2) or a visit (4). It owns the simulation (`LogicGameMode`), the camera, the
// background, the current building tool and its world's services (`GameModeWorld`), which own
// the world's iso engine, effect manager, world input and villagers and know its game object
// manager; it makes the HUD when there is none (entered with the mode, over the village,
// updated every frame, detached on exit), installs the HUD's services for the connection
// (GameHudServices) while the HUD lives, makes the screens' ports over itself current while it
// lives (GamePorts: the action, alliance and shop environments) and makes the level's game
// listener. Every object of
// the world reaches the world's parts only through those services, so two game modes (the one
// going and the one coming) never share them. A new village always comes as a new GameMode.
//
// Per frame the simulation advances at a fixed 60 ticks a second from an accumulator (the frame
// time clamped to 0.1 s), and after every 60th tick, and at every tick once an attack is over,
// a client turn goes to the server: the commands executed since the previous turn, the tick and
// the checksum. The logic pauses while no state is loaded, while a change of village is under
// way, once an attack is over and while an error popup is up.
//
// Loading: the seven state-to-load values are handed over once (setStateToLoad); loadStep loads
// the mode's files, then hands the values to the simulation; the progress stays at most 0.9
// until the state is loaded.
//
// The HUD is handed down: the game mode makes it (or takes the one a test made) and reaches it
// through getHud; the classes it makes get it from the mode. At most one exists; getInstance
// answers it (null when none) from its construction until its destruction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/flow/mode_base.h"
#include "client/flow/placement_indicator.h"
#include "client/gui/game_view.h"
#include "client/world/game_transition.h"
#include "client/world/raid_camera.h"
#include "client/world/tool_base.h"
#include "client/world/world_random.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/home/logic_client_home.h"
#include "logic/message/message_bodies.h"

namespace ostrel {

class Background;
class Camera;
class CommandStorage;
class DisplayObject;
class EndClientTurnMessage;
class GameHudServices;
class GamePorts;
class GameModeWorld;
class HUD;
class LogicCommandManager;
class LogicGameMode;
class LogicLevel;
class MovieClip;

// The seven values a game mode loads: the village, its owner, the visitor (attacker or
// visitor; may be null), the seconds passed since the server stored it, the logic state (1 own
// home, 2 attack, 4 visit), the attack source (0 computer village, 1 direct, 2 revenge,
// 3 matchmaking) and its parameter. The objects are owned.
struct StateToLoad {
  OwnedRecord<LogicClientHome> home;
  OwnedRecord<LogicAvatar> homeOwner;
  OwnedRecord<LogicAvatar> visitor;
  int32_t passedTime = 0;
  int32_t logicState = 0;
  int32_t attackSource = 0;
  int32_t attackSourceParam = 0;
  // Server commands that came for this own home before a game mode held it (the server gives
  // them right after the home): the game mode that takes the state queues them.
  std::vector<OwnedRecord<LogicCommand>> serverCommands;
};

// Where the client turns go. The default sends through the server connection's message
// manager (released with a warning when there is none).
using TurnSink = std::function<void(EndClientTurnMessage* turn)>;

class GameMode;

// The running game's view, the current one while its game mode lives: the game mode's level
// and player (the visitor in an attack or a visit, else the home's owner); texts, clips and the
// stage's size are the base view's.
class GameModeView : public GameView {
 public:
  explicit GameModeView(const GameMode& mode) : m_mode(mode) {}
  LogicLevel* getLevel() override;
  LogicAvatar* getPlayerAvatar() override;

 private:
  const GameMode& m_mode;
};

class GameMode : public ModeBase {
 public:
  // Transitions; any but kIdle pauses the logic.
  static constexpr int32_t kTransitionIdle = GameTransition::kIdle;
  static constexpr int32_t kTransitionAttack = GameTransition::kAttack;
  static constexpr int32_t kTransitionVisit = GameTransition::kVisit;
  static constexpr int32_t kTransitionGoHome = GameTransition::kGoHome;
  // One logic tick: the single-precision value of 1/60 s.
  static constexpr float kTickSeconds = 0.016666668f;
  // A longer frame counts as this much.
  static constexpr float kMaxFrameSeconds = 0.1f;
  // A turn after every this many ticks.
  static constexpr int32_t kTicksPerTurn = 60;

  explicit GameMode(LoadServices* load = nullptr);
  ~GameMode() override;

  static GameMode* getInstance();

  // Touches, in the engine's pixels: shared between the world input and the camera. Every
  // answer is 0, so a later listener still sees the touch.
  bool touchBegan(const Touch& touch) override;
  bool touchMoved(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;
  void touchCancelled(int32_t touchId) override;
  // A zoom without fingers (the mouse wheel about the pointer, the zoom keys about the centre),
  // in the engine's pixels: the camera zooms as a pinch about that point would, unless a window
  // is open over the village or keeps the input, or a finger is placing troops (then the
  // camera stays, as the fingers of a pinch would not reach it). Taken (true) when the camera
  // zoomed.
  bool zoomBy(float scale, float x, float y) override;

  void enter() override;
  void exit() override;
  void update(float dt) override;
  void render() override;
  void loadStep() override;
  float getLoadProgress() override;
  void addResourcesToLoad(ResourceListener& listener) override;

  // Takes the state to load. When a home is already stored or a state already loaded, this is
  // a second village for this mode: it is warned about ("GameMode::setStateToLoad called
  // twice") and handed to the mode manager as a request for a new game mode (released when
  // there is none), never overwriting what this mode holds.
  virtual void setStateToLoad(StateToLoad state);
  // Whether setStateToLoad would take a state here (no home stored, no state loaded).
  bool canTakeStateToLoad() const;
  bool hasStateToLoad() const { return m_state.homeOwner != nullptr; }
  const StateToLoad& getStateToLoad() const { return m_state; }
  // The logic state of the loaded village: 0 until a state is loaded.
  int32_t getLogicState() const;
  // Whether a server command belongs here: the mode holds the own home (at home or in its
  // defence against a computer raid) or has it to load. The server takes its commands back
  // only in a turn of the own home, so an attack or a visit never runs one.
  bool takesServerCommands() const;

  int32_t getTransition() const { return m_transition; }
  // A second transition while one is under way (neither is idle) is the warning "GameMode:
  // Trying to set transition <new> even other transition is active (<current>)" and keeps the
  // one under way: the callers check first, so this only reports a disagreement. A change that
  // pauses a running logic sends a turn at once, so the server has every command before the
  // request that follows.
  void setTransition(int32_t transition);
  float getWaitingToGoHomeTime() const { return m_waitingToGoHomeTime; }
  // Stores max(1.0, seconds); clearWaitingToGoHomeTime ends the wait. While the way home is
  // under way, the wait for the home is bounded anew from now: these seconds plus
  // kServerAnswerSeconds.
  void setWaitingToGoHomeTime(float seconds);
  void clearWaitingToGoHomeTime() { m_waitingToGoHomeTime = 0.0f; }

  // A transition waits for the server's answer at most this long (going home: this long after
  // the estimated seconds of a waiting-to-go-home notice, when one came).
  static constexpr float kServerAnswerSeconds = 15.0f;
  // The wait of the transition under way, in seconds of the wall clock (the game main's frame
  // time before a scripted run's fixed one). Each frame the wait grows unless
  // the answer came (the mode manager holds a request for the next village); past the bound,
  // whatever the request (an attack, a visit, the way home), the game gives the connection up
  // (GameMain::giveUpOnServer: closed at once, so the server carries out no request it finds
  // after the close and no late answer is read) and shows the lost-connection error popup with
  // the texts of an unanswered request, whose button reconnects (the login brings the stored
  // home); the game stays behind it, paused.
  float getTransitionWaitSeconds() const { return m_transitionWait; }
  // The server settled the battle being played (past its time on the server): in an attack
  // whose battle is not over, the battle ends as when its time runs out (the logic pauses, the
  // combat HUD shows the battle's end, Home goes home). Anywhere else nothing happens.
  void endBattleSettledByServer();
  // The connection has ended (`serverStopped`: after the server announced its stop): whether a
  // battle plays on to its end screen before the error popup may stop the game. So it does in
  // an attack whose troops are in (the battle log holds units) while the player has not left
  // the end screen (no transition): a battle that is over, and, when the server stopped, one
  // still going, which ends as it stands (the server settled it so). Anything else, a scouting
  // without troops among it, answers false: the popup comes at once.
  bool playsBattleToItsEnd(bool serverStopped);

  // The fixed-step loop: the placement indicator, then whole ticks from the accumulator with
  // the turn rule after each, unless the logic is paused (the paused time is not caught up).
  void updateLogic(float dt);
  // Runs `seconds` of missed time at once (no frame clamp, no effects shown), turns included;
  // nothing while the logic is paused.
  void fastForward(float seconds);
  bool isLogicPaused() const;
  // Sends one turn now (nothing in a visit).
  void sendEndClientTurn();
  void setTurnSink(TurnSink sink) { m_turnSink = std::move(sink); }
  float getAccumulator() const { return m_accumulator; }

  LogicGameMode* getLogicGameMode() const { return m_logic.get(); }
  LogicLevel* getLevel() const;
  LogicCommandManager* getCommandManager() const;
  // The local player: the visitor in an attack or a visit, else the home owner.
  LogicAvatar* getPlayerAvatar() const;
  // The level's objects are still being loaded.
  bool isLevelLoading() const;
  Camera* getCamera() const { return m_camera.get(); }
  // The world was last drawn as the camera shows it: drawn at least once, and without the
  // loading cover's zoom (until then its objects' places on the stage are not the camera's).
  bool isViewDrawn() const { return m_viewDrawn; }
  // The mode's world services: they own the world's iso engine, effects, villagers and input.
  GameModeWorld* getWorld() const { return m_world.get(); }
  Background* getBackground() const { return m_background.get(); }

  // The tool slot: the old tool goes first.
  void setTool(std::unique_ptr<ToolBase> tool);
  void clearTool();
  ToolBase* getTool() const { return m_tool.get(); }

  // Placement indicator requests (the world input, the building tools).
  void updatePlacementIndicator(float dt);
  void blinkPlacementIndicatorOnce();
  void stopPersistentPlacementIndicator();
  void onLayoutChanged();
  const PlacementIndicator& getPlacementIndicator() const { return m_indicator; }

  // The HUD's hint line and floating messages (without a HUD they are only logged).
  void setHintText(const String& text);
  const String& getHintText() const { return m_hintText; }
  // The HUD this mode made or took while it lives (null once it was destroyed: two modes alive
  // at once share one HUD, which the first one's end destroys).
  HUD* getHud() const;
  void showMessage(const String& text, bool warning);
  String getText(const char* textId) const;

  // The rating prompt after a won attack, shown by the next game mode's first update.
  static bool isRateAppRequested();
  static void setRateAppRequested(bool requested);

 private:
  void loadState();
  bool isBattleOver() const;
  // The transition's wait and what ends it past its bound.
  void updateTransitionWait(float wallDt);

  // The instance from construction until the end of the destructor's body.
  ContextInstance<GameMode> m_instance{this};
  // The current view for as long as the instance.
  GameModeView m_view{*this};
  ContextInstance<GameView> m_viewInstance{&m_view};
  StateToLoad m_state;
  float m_waitingToGoHomeTime = 0.0f;
  std::vector<std::unique_ptr<MovieClip>> m_backgroundClips;  // also children of the iso engine
  String m_leftImage;
  String m_rightImage;
  PlacementIndicator m_indicator;
  int32_t m_transition = kTransitionIdle;
  float m_transitionWait = 0.0f;
  float m_transitionBound = 0.0f;
  // The way home ran past its bound: its popup was shown, the wait is over.
  bool m_transitionLapsed = false;
  float m_accumulator = 0.0f;
  WorldRandom m_random;
  std::unique_ptr<GameModeWorld> m_world;
  std::unique_ptr<LogicGameMode> m_logic;
  std::unique_ptr<ToolBase> m_tool;
  CommandStorage* m_commandStorage = nullptr;  // owned by the command manager
  std::unique_ptr<Background> m_background;
  std::unique_ptr<Camera> m_camera;
  RaidCamera m_raidCamera;
  bool m_viewDrawn = false;
  String m_hintText;
  TurnSink m_turnSink;
  // Borrowed: the engine context holds the HUD (HUD::createInstance) and this mode's destructor
  // ends it; m_hudAlive tells whether another mode's end destroyed it first.
  HUD* m_hud = nullptr;
  std::weak_ptr<const void> m_hudAlive;
  // The HUD's services for the connection's message manager, while the HUD lives.
  std::unique_ptr<GameHudServices> m_hudServices;
  // The screens' ports over this mode (ActionEnv, AllianceUi, ShopContext), current while it
  // lives; ended at the end of the destructor's body, with the instance.
  std::unique_ptr<GamePorts> m_ports;
};

}  // namespace ostrel
