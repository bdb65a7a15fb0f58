// GameMain: the game's main object, the one object through which the application controller
// drives the game (the engine's Game interface). init brings up the managers in a fixed order,
// builds the three display layers and the touch-listener chain, and starts the mode machine;
// each update runs one frame: the touch dispatcher, the mode manager, the server connection,
// then the screen is cleared and the mode and the display list are drawn (draw itself does
// nothing). It is also the game flow the connection reports to (GameFlowServices): login,
// homes from the server, error popups.
//
// Process services: GameMain owns the ones that live as long as the game (the social-network,
// Game Center, billing and game-log managers, the connection, the game settings, the sound
// system and, from the first home that asks for them, the push notifications) and lends them
// to its engine context, so their getInstance() answers them. init makes them in a fixed
// order; the destructor ends them in one step, after the mode manager and the touch manager,
// in the reverse order of their declaration (the connection first, the game settings last),
// before the layers and the engine's own services.
//
// Sound: init makes the game settings and the sound system (on the platform's audio service;
// silent without one) after the Stage, and registers the sound loaders in its loader factory;
// the mode manager makes, updates and destroys the sound manager. The sound system is the
// engine's interruption listener while it exists, so the application controller's life-cycle
// notices pause and resume its music.
//
// A singleton: getInstance makes it on first use, unless a GameMain was already destroyed
// (or is being destroyed): then it answers null, so a late caller during the teardown never
// builds a second game. Constructing one explicitly (a test, the registered factory) clears
// that mark.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/net/net_services.h"
#include "client/world/world_services.h"
#include "common/ostrel/device/native_dialog.h"
#include "common/ostrel/device/notifications.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/game.h"
#include "common/ostrel/string.h"
#include "common/ostrel/touch.h"

namespace ostrel {

class GameMode;
class InstallReport;
class LoadServices;
class ManagerServices;
class NotificationManager;
class ModeManager;
class Sprite;
class TouchManager;
class TouchSource;

// The application's settings of the game.
struct GameMainSettings {
  // The game server: the project's local server on loopback unless the application is told
  // otherwise.
  std::string serverHost = "127.0.0.1";
  std::string serverPort = "9341";
  // Where the touch manager reads fingers (not owned; null: none).
  TouchSource* touchSource = nullptr;
  // The loading's clock and queue (not owned; null: the machine's, which the game makes its
  // own of). With a fixed frame time the game's loading counts files rather than time (see
  // LoadServices::setFilesPerStep).
  LoadServices* load = nullptr;
  // The wall clock of the time spent in the background, in milliseconds (null: the
  // platform's).
  std::function<int64_t()> clock;
  // Where the one install report of the device goes (the install-tracking service).
  std::string installReportUrl = "https://127.0.0.1/tracking/login";
  // In-app purchases through the project's local test store (the application's test option)
  // instead of the platform's store.
  bool localTestStore = false;
  // The key that signs the local test store's receipts (empty: unsigned).
  std::string testStoreKey;
  // Scripted sessions: after that many game frames (counted from the first, or with fromHome
  // from the frame that first showed the home, see homeShown), the troop window of that screen
  // type (0 training, 2 laboratory) for the building the player has selected, as the
  // building's context button opens it. A frame with nothing selected opens nothing.
  struct TroopWindowOpening {
    int64_t frame = 0;
    int32_t screenType = 0;
    bool fromHome = false;
  };
  std::vector<TroopWindowOpening> troopWindows;
  // Scripted sessions: called once, on the game's thread at the end of the first frame that
  // drew the home village (logic state 1) with nothing of the loading screen over it, so that
  // a script can count its frames from what the player first sees rather than from a start
  // whose loading and login take a varying time. Null: nobody asks.
  std::function<void()> homeShown;
  // Scripted sessions count in frames: above 0, every frame advances the game by this many
  // seconds instead of the wall-clock time since the last one, and a load step loads a fixed
  // number of files (kCountedLoadStepFiles) instead of filling a time budget, so that a tap
  // scripted for a frame meets the same fades, timers and loading frames however loaded the
  // machine is (0: the wall clock). The connection to the game server and the idle limit keep
  // the wall clock either way.
  float fixedFrameTime = 0.0f;
};

class GameMain : public Game,
                 public IInputListener,
                 public GameFlowServices,
                 public INativeDialogListener,
                 public IAppRateListener {
 public:
  static constexpr int32_t kLayerCount = 3;
  // Seconds of the wall clock logged in without a new touch before the connection is dropped.
  static constexpr float kInactivityLimit = 300.0f;
  // A time away below this many milliseconds is caught up; at or above it the game restarts.
  static constexpr int64_t kCatchUpLimitMillis = 180000;
  // The kind the come-back reminders carry on the platform, so that a start, or the next
  // leaving, withdraws those that an earlier run (another process) left scheduled.
  static constexpr const char* kComeBackKind = "comeBack";
  // What a return to the foreground does.
  enum class Resume { kCatchUp, kRestart };

  explicit GameMain(GameMainSettings settings = {});
  ~GameMain() override;

  // The game, made on first use; null once a game was destroyed (see the file comment).
  static GameMain* getInstance();
  // The game when one exists; never makes one.
  static GameMain* getExistingInstance();
  // A large screen: at least 1024 pixels on its long side with a density below 320, or exactly
  // 2048 pixels. Windows on smaller screens use the "iphone_" exports and shrink to fit.
  static bool isLargeScreen();
  // Settings for the game getInstance and the registered factory make, kept by the current
  // engine context (they end with it).
  static void setDefaultSettings(const GameMainSettings& settings);

  // Game. init runs the start-up sequence with the device's configuration (null: the
  // platform's folders); update runs one frame of sincePrevious seconds and draws it.
  bool init(GameConfig* config) override;
  void update(float sinceStart, float sincePrevious) override;
  void draw(float /*alpha*/) override {}
  // Resigning active (true) or becoming active again (false): the same as a trip to the
  // background.
  void onResignActive(bool resigning) override;
  // Entering the background (true) pauses the game, schedules the come-back notifications and
  // hides the display list; returning (false) cancels them and either catches the village up by
  // the time spent away or restarts (see resumeAction).
  void onEnterBackground(bool entering) override;
  float getFrameTime() override;
  // An URL the application was opened with goes to the social-network connection (false
  // before the first server login).
  bool handleOpenURL(const String& url) override;
  // The game reads the view's fingers itself (its touch manager feeds the modes, the game and
  // the Stage); only before init.
  bool takeTouchSource(TouchSource* source) override;

  // Catch up only when the connection survived, a village is loaded with no change of village
  // under way, and the time away is from 0 up to below kCatchUpLimitMillis; a negative time
  // (the clock was set back) restarts like a long one.
  static Resume resumeAction(bool connected, bool villageRunning, int64_t awayMillis);
  // A new start-up mode, game log and login; the other managers, content, Stage and layers
  // stay.
  void restart();
  // The game mode waited for the server's answer past its bound: the connection is given up
  // (ServerConnection::giveUp: closed at once, so that nothing the server answers later moves
  // the player) and the lost-connection popup says the server did not answer; its button
  // reconnects, and the login brings what the server stored.
  void giveUpOnServer();
  bool isPaused() const { return m_paused; }
  // Whether the frame just drawn showed the home village (logic state 1) in force, with
  // nothing of the loading screen over it.
  bool isHomeOnScreen() const;
  // The game frame that first showed the home (0: none yet).
  int64_t getHomeFrame() const { return m_homeFrame; }

  // The rating prompt, unless the player answered it before ("appRated" in the key-value
  // store); the answers never and review store "TRUE" there, later asks again next time.
  void showRateAppDialog();
  void onRateNever();
  void onRateLater() {}
  void onRateReview();
  // IAppRateListener: the device's rating prompt answers with the three operations above.
  void appRateNever() override { onRateNever(); }
  void appRateLater() override { onRateLater(); }
  void appRateReview() override { onRateReview(); }

  // IInputListener: a new touch resets the inactivity time; nothing is consumed.
  bool touchBegan(const Touch& touch) override;
  bool touchMoved(const Touch& /*touch*/) override { return false; }
  bool touchEnded(const Touch& /*touch*/) override { return false; }
  void touchCancelled(int32_t /*touchId*/) override {}

  // GameFlowServices: what the connection reports.
  // The mode manager exists and the content fingerprint is loaded (the start-up mode's first
  // step): the login goes out while the start-up loading goes on.
  bool isReadyForConnection() override;
  // The mode manager exists and is not loading the start-up mode.
  bool isReadyForMessages() override;
  // Records the error popup (1 to 9) and its code; while the start-up loading runs it waits
  // and is tried again every frame. The same popup and code already shown is not shown again.
  // After the server announced its stop, the end of the connection (the lost-connection popup)
  // is the maintenance break: the maintenance popup in its place. Either of the two waits
  // while a battle plays on to its end screen (GameMode::playsBattleToItsEnd), so the player
  // sees the battle's result first: it shows once the player leaves the end screen (its home
  // button) and is tried again every frame until then.
  // The lost-connection popup with kServerNoAnswerCode has texts of its own (the server did
  // not answer) and the same button.
  void showErrorPopup(int32_t type, int32_t code) override;
  void setUpdateUrl(const String& url) override { m_updateURL = url; }
  void setContentVersion(int32_t version) override { m_buildNumber = version; }
  bool hasInitMode() override;
  void startContentUpdate(String* fingerprint, String* contentUrl) override;
  bool hasGameMode() override;
  void loadHome(HomeToLoad load) override;
  void setShutdownStarted() override;
  int32_t getGameModeTransition() override;
  void setGameModeTransition(int32_t transition) override;
  // The game mode's (GameMode::endBattleSettledByServer).
  void endBattleSettledByServer() override;
  void setWaitingToGoHomeTime(float seconds) override;
  void sendEvent(const char* category, const char* action, const char* name,
                 const String& label) override;
  void setUserParams(const String& accountId, const String& facebookId,
                     const String& gamecenterId, int32_t daysSinceStart,
                     int32_t playTimeSeconds, int32_t sessionCount) override;
  // A matched opponent's village came: "Matchmaking Success" in the usage-event log, with the
  // opponent's town-hall level and score.
  void trackMatchmakingSuccess(const LogicClientAvatar& opponent) override;
  // A server command: it belongs to the own home the server sent last. A home still held by
  // the mode manager keeps it for its game mode; else the game mode that holds the own home
  // (or has it to load) queues it in its logic's command manager, which runs it at the next
  // update and hands it to the next turn. Anywhere else (an attack, a visit, no game mode) it
  // is released with a warning: the server gives it again after the next home it sends.
  void addCommandToGameMode(LogicCommand* command) override;

  // The answer to the error popup's button: clears the popup and restarts at the next frame
  // (the client-update popup with an update address keeps the game as it is).
  void nativeDialogButtonClicked(int32_t button) override;
  void requestRestart() { m_restartRequested = true; }
  bool isRestartRequested() const { return m_restartRequested; }

  ModeManager* getModeManager() const { return m_modeManager.get(); }
  TouchManager* getTouchManager() const { return m_touchManager.get(); }
  Sprite* getLayer(int32_t index) const;
  bool isLowEndDevice() const { return m_lowEndDevice; }
  bool isTablet() const { return m_tablet; }
  int32_t getBuildNumber() const { return m_buildNumber; }
  int32_t getErrorPopupType() const { return m_errorPopupType; }
  int32_t getErrorPopupCode() const { return m_errorPopupCode; }
  bool isErrorPopupPending() const { return m_errorPopupPending; }
  // The popup that waits for a battle's end screen to be left (0: none).
  int32_t getHeldErrorPopup() const { return m_heldErrorPopup; }
  float getTime() const { return m_time; }
  // Inside update: the frame's time on the wall clock (what the shell passed, before a
  // scripted run's fixed frame time), for what waits on the server.
  bool isRunningFrame() const { return m_runningFrame; }
  float getWallFrameTime() const { return m_wallDt; }
  float getInactivityTime() const { return m_inactivityTime; }
  const GameMainSettings& getSettings() const { return m_settings; }
  InstallReport* getInstallReport() const { return m_installReport.get(); }
  // Makes the push notifications' manager (once; the game mode asks for it when the player is
  // past the very beginning) and answers it.
  NotificationManager* startNotifications();

 private:
  struct Services;

  // A new mode manager (which enters a new start-up mode) over the game's touch manager.
  void startModeManager();
  // The game mode the game's calls go to, or null.
  static GameMode* gameMode();
  void updateComeBackNotifications(bool entering);
  int64_t currentMillis() const;

  // The game's engine context: made first and destroyed last, so every engine service the
  // game uses lives as long as the game.
  EngineContext m_context;
  // The machine's load services, paced for this game, when the settings give none.
  std::unique_ptr<LoadServices> m_ownLoad;
  GameMainSettings m_settings;
  // Game frames updated, for the scripted troop windows, and the frame that first showed the
  // home (0: none yet).
  int64_t m_frameCount = 0;
  int64_t m_homeFrame = 0;
  std::vector<bool> m_troopWindowOpened;
  GameConfig* m_config = nullptr;  // the device's configuration (not owned), from init
  bool m_initialised = false;
  std::unique_ptr<TouchManager> m_touchManager;
  std::unique_ptr<ModeManager> m_modeManager;
  std::unique_ptr<InstallReport> m_installReport;
  // The process services (see the file comment); never null.
  std::unique_ptr<Services> m_services;
  String m_updateURL;
  std::unique_ptr<Sprite> m_layers[kLayerCount];
  bool m_lowEndDevice = false;
  bool m_tablet = false;
  float m_time = 0.0f;
  float m_dt = 0.0f;
  float m_wallDt = 0.0f;
  bool m_runningFrame = false;
  float m_inactivityTime = 0.0f;
  bool m_restartRequested = false;
  int32_t m_errorPopupType = 0;
  int32_t m_errorPopupCode = 0;
  bool m_errorPopupPending = false;
  // The login-elsewhere popup was closed without taking the account back.
  bool m_errorPopupClosed = false;
  // The end-of-connection popup (2 or 8) that waits while a battle plays on to its end screen
  // (0: none).
  int32_t m_heldErrorPopup = 0;
  int32_t m_buildNumber = 0;
  bool m_paused = false;
  int64_t m_pauseTime = 0;
  // The come-back notifications scheduled when the game last left the foreground, in the
  // order small, medium, large; empty while nothing is scheduled.
  std::array<std::unique_ptr<LocalNotification>, 3> m_comeBackNotifications;
};

// Registers GameMain, with `settings`, as the game that createGame makes (see game.h).
void registerGameMain(const GameMainSettings& settings);

// The device-model tests of the start-up, on the model name lower-cased: an old tablet of the
// first family ("ipad1," as a whole family name: "iPad1,1" but not "iPad11,2"), a tablet.
bool isLowEndMachine(const String& machineName);
bool isTabletMachine(const String& machineName);

}  // namespace ostrel
