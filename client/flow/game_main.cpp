#include "client/flow/game_main.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "client/billing/billing_manager.h"
#include "client/flow/game_mode.h"
#include "client/flow/game_ports.h"
#include "client/flow/game_windows.h"
#include "client/flow/init_mode.h"
#include "client/flow/install_report.h"
#include "client/flow/load_services.h"
#include "client/flow/loading_screen.h"
#include "client/flow/manager_services.h"
#include "client/flow/mode_manager.h"
#include "client/flow/notification_manager.h"
#include "client/gamelog/game_log_manager.h"
#include "client/gui/gui_helpers.h"
#include "client/hud/hud.h"
#include "client/net/messaging.h"
#include "client/net/server_connection.h"
#include "client/social/facebook_manager.h"
#include "client/social/game_center_manager.h"
#include "client/sound/game_settings.h"
#include "client/sound/sound_loaders.h"
#include "client/sound/sound_system.h"
#include "client/units/unit_menu.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/device.h"
#include "common/ostrel/device/media_views.h"
#include "common/ostrel/event_tracker.h"
#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/flash/display_services.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/screen_metrics.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/vertex_buffer.h"
#include "common/ostrel/game_config.h"
#include "common/ostrel/logic_string_table.h"
#include "common/ostrel/resource_manager.h"
#include "common/ostrel/touch_manager.h"
#include "common/ostrel/track.h"
#include "common/platform/platform.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/home/logic_client_home.h"
#include "logic/command/logic_game_mode.h"

namespace ostrel {

namespace {

GameMain* g_gameMain = nullptr;
// A GameMain was destroyed (or is being destroyed): getInstance makes no new one.
bool g_destroyed = false;
// getInstance made the instance and nobody has taken it yet (the registered factory takes it).
bool g_unowned = false;
// The settings registered for the game that getInstance and the registered factory make, kept by
// the engine context current at the registration (the process default for the application).
struct GameMainDefaults {
  GameMainSettings settings;
};

// The current context's registered settings, else the settings' own defaults.
GameMainSettings defaultSettings() {
  const auto* defaults = EngineContext::instance<GameMainDefaults>();
  return defaults != nullptr ? defaults->settings : GameMainSettings();
}

constexpr const char* kTrackingUrl = "http://127.0.0.1/t?app=vantic";
constexpr const char* kClientName = "Vantic";
constexpr int32_t kVersionMajor = 1;
constexpr int32_t kVersionMinor = 70;
constexpr float kPhoneDesignHeight = 640.0f;
constexpr float kTabletDesignHeight = 768.0f;
constexpr int32_t kLoggedIn = 6;
// The key-value store's record of an answered rating prompt.
constexpr const char* kAppRatedKey = "appRated";
// The application's store id (nine decimal digits) that the review page is built from.
constexpr const char* kStoreId = "000000001";
// The video advertising package's application id: "app" and 22 hexadecimal digits.
constexpr const char* kVideoAdsAppId = "app7a90000000000000000001";

// The texts of the error popups 1 to 9: title, message, button.
struct ErrorPopupTexts {
  const char* title;
  const char* message;
  const char* button;
};
constexpr ErrorPopupTexts kErrorPopups[] = {
    {"TID_ERROR_POP_UP_CONNECTION_FAILED_TITLE", "TID_ERROR_POP_UP_CONNECTION_FAILED",
     "TID_ERROR_POP_UP_CONNECTION_FAILED_BUTTON"},
    {"TID_ERROR_POP_UP_CONNECTION_LOST_TITLE", "TID_ERROR_POP_UP_CONNECTION_LOST",
     "TID_ERROR_POP_UP_CONNECTION_LOST_BUTTON"},
    {"TID_ERROR_POP_UP_LOGIN_FAILED_TITLE", "TID_ERROR_POP_UP_LOGIN_FAILED",
     "TID_ERROR_POP_UP_LOGIN_FAILED_BUTTON"},
    {"TID_ERROR_POP_UP_LOGIN_FAILED_TITLE", "TID_ERROR_POP_UP_LOGIN_FAILED",
     "TID_ERROR_POP_UP_LOGIN_FAILED_BUTTON"},
    {"TID_ERROR_POP_UP_AUTO_DISCONNECTED_TITLE", "TID_ERROR_POP_UP_AUTO_DISCONNECTED",
     "TID_ERROR_POP_UP_AUTO_DISCONNECTED_BUTTON"},
    {"TID_ERROR_POP_UP_WRONG_CLIENT_VERSION_TITLE", "TID_ERROR_POP_UP_WRONG_CLIENT_VERSION",
     "TID_ERROR_POP_UP_WRONG_CLIENT_VERSION_BUTTON"},
    {"TID_ERROR_POP_UP_OUT_OF_SYNC_TITLE", "TID_ERROR_POP_UP_OUT_OF_SYNC",
     "TID_ERROR_POP_UP_OUT_OF_SYNC_BUTTON"},
    {"TID_ERROR_POP_UP_SERVER_MAINTENANCE_TITLE", "TID_ERROR_POP_UP_SERVER_MAINTENANCE",
     "TID_ERROR_POP_UP_SERVER_MAINTENANCE_BUTTON"},
    {"TID_ERROR_POP_UP_LOGGED_IN_ELSEWHERE_TITLE", "TID_ERROR_POP_UP_LOGGED_IN_ELSEWHERE",
     "TID_ERROR_POP_UP_LOGGED_IN_ELSEWHERE_BUTTON"},
};

// The lost-connection popup when the game gave the connection up itself (code
// kServerNoAnswerCode): texts of its own, the same button.
constexpr ErrorPopupTexts kNoAnswerPopup = {"TID_ERROR_POP_UP_NO_ANSWER_TITLE",
                                            "TID_SERVER_NO_ANSWER",
                                            "TID_ERROR_POP_UP_CONNECTION_LOST_BUTTON"};

std::unique_ptr<Game> makeGameMain() {
  GameMain* game = GameMain::getInstance();
  if (game == nullptr || !g_unowned) {
    Debugger::warning("GameMain: the game exists already and has an owner");
    return nullptr;
  }
  g_unowned = false;
  return std::unique_ptr<Game>(game);
}

void step(const char* text) { Debugger::doLog("[flow] init: %s\n", text); }

}  // namespace

// Declared in the order of their teardown from the last: the destructor's one reset ends the
// connection first and the game settings last.
struct GameMain::Services {
  LentService<GameSettings> settings;
  LentService<SoundSystem> soundSystem;
  LentService<BillingManager> billing;
  LentService<GameLogManager> gameLog;
  LentService<NotificationManager> notifications;
  // The alliance, billing and game-log managers as the connection reaches them.
  std::unique_ptr<ManagerServices> managerServices;
  LentService<FacebookManager> facebook;
  LentService<GameCenterManager> gameCenter;
  LentService<ServerConnection> connection;
};

bool isLowEndMachine(const String& machineName) {
  return machineName.toLowerCase().contains(String("ipad1,"));
}

bool isTabletMachine(const String& machineName) {
  return machineName.toLowerCase().contains(String("ipad"));
}

void registerGameMain(const GameMainSettings& settings) {
  GameMain::setDefaultSettings(settings);
  setGameFactory(&makeGameMain);
}

void GameMain::setDefaultSettings(const GameMainSettings& settings) {
  auto* defaults = EngineContext::instance<GameMainDefaults>();
  if (defaults == nullptr) {
    defaults = new GameMainDefaults();
    EngineContext::current().adopt(defaults);
  }
  defaults->settings = settings;
}

GameMain* GameMain::getInstance() {
  if (g_gameMain == nullptr && !g_destroyed) {
    new GameMain(defaultSettings());  // the constructor stores it
    g_unowned = true;
  }
  return g_gameMain;
}

bool GameMain::isLargeScreen() {
  const int32_t width = std::max(ScreenMetrics::getWidth(), ScreenMetrics::getHeight());
  return (width >= 1024 && ScreenMetrics::getDensity() < 320) || width == 2048;
}

GameMain* GameMain::getExistingInstance() { return g_gameMain; }

GameMain::GameMain(GameMainSettings settings)
    : m_settings(std::move(settings)), m_services(std::make_unique<Services>()) {
  if (m_settings.load == nullptr) {
    m_ownLoad = std::make_unique<LoadServices>();
    m_settings.load = m_ownLoad.get();
  }
  if (m_settings.fixedFrameTime > 0.0f) m_settings.load->setFilesPerStep(kCountedLoadStepFiles);
  if (g_gameMain != nullptr) Debugger::warning("GameMain: a second game replaces the first");
  g_gameMain = this;
  g_destroyed = false;
  g_unowned = false;
  // The view recorded its screen before the game made its context: the metrics carry over.
  if (EngineContext* before = m_context.previous()) {
    m_context.takeService(*before, EngineService::kScreenMetrics);
  }
}

GameMain::~GameMain() {
  m_modeManager.reset();
  m_touchManager.reset();
  // The sound manager went with the mode manager; the loaders that outlive the sound system
  // leave their handles alone.
  m_services.reset();
  if (m_initialised) {
    // Every local notification of the application goes with the game, the come-back ones
    // and the buildings' reminders alike.
    LocalNotification::cancelAll();
  }
  for (std::unique_ptr<LocalNotification>& entry : m_comeBackNotifications) entry.reset();
  // From here on a late getInstance answers null.
  if (g_gameMain == this) g_gameMain = nullptr;
  g_destroyed = true;
  g_unowned = false;
  for (std::unique_ptr<Sprite>& layer : m_layers) {
    if (layer != nullptr) layer->removeFromParent();
    layer.reset();
  }
  GUIHelpers::setLocale(nullptr);
  Device::setTextLookup(nullptr);
  if (m_initialised) {
    LogicDataTables::destruct();
    LogicStringTable::destroyInstance();
    ResourceManager::destroy();
    Track::shutdown();
  }
  // The metrics go back to the context that lent them, so the view keeps what it recorded.
  if (EngineContext* before = m_context.previous()) {
    before->takeService(m_context, EngineService::kScreenMetrics);
  }
}

bool GameMain::init(GameConfig* gameConfig) {
  if (m_initialised) {
    Debugger::warning("GameMain::init called twice");
    return true;
  }
  m_initialised = true;
  m_config = gameConfig;
  // The device's own messages (a link not opened, a service not served) in the game's language.
  Device::setTextLookup(static_cast<String (*)(const char*)>(&GUIHelpers::getText));
  const String resourceDir = gameConfig != nullptr && !gameConfig->getResourceDir().isEmpty()
                                 ? gameConfig->getResourceDir()
                                 : String(platform().contentRoot().c_str());
  // The controller names the documents folder as the device does ("/sandbox/Documents"); the
  // event log's files are opened at the host's path of it.
  const String documentsDir =
      gameConfig != nullptr && !gameConfig->getDocumentsDir().isEmpty()
          ? String(platform().hostPath(gameConfig->getDocumentsDir().c_str()).c_str())
          : String(platform().documentsDirectory().c_str());

  // The player is back: the come-back reminders that an earlier run left (a quit schedules
  // them, and the process ends without withdrawing them) go; the buildings' reminders stay.
  step("come-back reminders of an earlier run withdrawn");
  LocalNotification::cancelKind(kComeBackKind);
  step("tracking");
  Track::init(kTrackingUrl, kClientName, String::format("%i.%i", kVersionMajor, kVersionMinor),
              documentsDir);
  step("device identifiers and the install report");
  m_installReport = std::make_unique<InstallReport>(m_settings.installReportUrl);
  m_installReport->updateDeviceIds();
  m_installReport->trackInstallOnce();
  const String machine(platform().hardwareModel().c_str());
  m_lowEndDevice = isLowEndMachine(machine);
  m_tablet = isTabletMachine(machine);
  Debugger::doLog("[flow] init: machine \"%s\"%s%s\n", machine.c_str(),
                  m_tablet ? ", tablet" : "", m_lowEndDevice ? ", low end" : "");

  step(String::format("server connection to %s:%s", m_settings.serverHost.c_str(),
                      m_settings.serverPort.c_str())
           .c_str());
  // The social accounts' managers first: the connection reports logins and friends to them.
  Services& own = *m_services;
  own.facebook.reset(m_context, std::make_unique<FacebookManager>());
  own.gameCenter.reset(m_context, std::make_unique<GameCenterManager>());
  // The billing manager (its store comes with the data tables) and the game log.
  own.billing.reset(m_context, std::make_unique<BillingManager>())
      ->setUseLocalTestStore(m_settings.localTestStore, m_settings.testStoreKey);
  own.gameLog.reset(m_context, std::make_unique<GameLogManager>());
  NetServices services;
  services.gameFlow = this;
  services.facebook = own.facebook.get();
  services.gameCenter = own.gameCenter.get();
  own.managerServices = std::make_unique<ManagerServices>();
  own.managerServices->addTo(services);
  ServerConfig server;
  server.productionHost = m_settings.serverHost;
  server.productionPort = m_settings.serverPort;
  own.connection.reset(m_context, std::make_unique<ServerConnection>(services, server));

  step("resources");
  auto* loaders = new DisplayLoaderFactory();
  registerSoundLoaders(*loaders);  // the jingles, effects and music: "wav", "caf", "aif", "mp3"
  ResourceManager::init(loaders, resourceDir.c_str());
  LogicDataTables::init();

  step("stage");
  addDisplayServices(m_context);
  m_context.createServices();  // the Stage and the font manager
  Stage* stage = Stage::getInstance();
  const int32_t height = ScreenMetrics::getHeight();
  const float divisor = m_tablet ? kTabletDesignHeight : kPhoneDesignHeight;
  stage->setScale(height > 0 ? static_cast<float>(height) / divisor : 1.0f);
  GUIHelpers::setLargeScreen(isLargeScreen());
  installGameWindows();

  // The sound system before anything is loaded: the loaders load into it. It registers itself
  // as the engine's interruption listener; the sound manager comes with the mode manager.
  step("game settings and sound system");
  own.settings.reset(m_context, GameSettings::create());
  own.soundSystem.reset(m_context, SoundSystem::create(platform().audioService()));

  step("layers");
  for (std::unique_ptr<Sprite>& layer : m_layers) {
    layer = std::make_unique<Sprite>(1);
    layer->setInteractive(true);
    stage->addChild(layer.get());
  }
  m_time = 0.0f;
  m_dt = 0.0f;
  setViewport(0, 0, ScreenMetrics::getWidth(), ScreenMetrics::getHeight());

  step("touch manager");
  m_touchManager = std::make_unique<TouchManager>(m_settings.touchSource);

  step("mode manager");
  startModeManager();

  step("touch listeners: first mode, game, stage");
  m_touchManager->addListener(this);
  m_touchManager->addListener(stage);

  // Advertising, install-tracking and analytics packages of other vendors: nothing here
  // serves them. The video advertising is started with its delegate all the same, through the
  // platform, which says that it does not serve it.
  step("third-party packages: none are served");
  VideoAds::start(String(kVideoAdsAppId));
  return true;
}

void GameMain::startModeManager() {
  FlowContext context;
  context.load = m_settings.load;
  context.connectionState = [] {
    ServerConnection* connection = ServerConnection::getInstance();
    return connection != nullptr ? connection->getState() : 0;
  };
  context.loadingLayer = m_layers[1].get();
  context.popupLayer = m_layers[2].get();
  context.requestRestart = [this] { requestRestart(); };
  m_modeManager = std::make_unique<ModeManager>(m_touchManager.get(), std::move(context));
}

NotificationManager* GameMain::startNotifications() {
  LentService<NotificationManager>& notifications = m_services->notifications;
  if (!notifications) notifications.reset(m_context, NotificationManager::create());
  return notifications.get();
}

bool GameMain::handleOpenURL(const String& url) {
  FacebookManager* facebook = FacebookManager::getInstance();
  FacebookConnection* connection = facebook != nullptr ? facebook->getConnection() : nullptr;
  return connection != nullptr && connection->handleOpenURL(url.c_str());
}

float GameMain::getFrameTime() {
  return m_config != nullptr ? m_config->getFrameTime() : 1.0f / 60.0f;
}

Sprite* GameMain::getLayer(int32_t index) const {
  return index >= 0 && index < kLayerCount ? m_layers[index].get() : nullptr;
}

void GameMain::update(float /*sinceStart*/, float dt) {
  if (!m_initialised) return;
  // Frozen while the application is away.
  if (m_paused) return;
  if (m_restartRequested) restart();
  // The connection keeps the wall clock's time (its keep-alive and the login's time-out answer
  // the server's limits, which run in real time), and so does the idle limit: it measures how
  // long the player has not touched the game, however fast a scripted run plays it. The game
  // takes the fixed frame time if any.
  const float wallDt = dt;
  if (m_settings.fixedFrameTime > 0.0f) dt = m_settings.fixedFrameTime;
  m_wallDt = wallDt;
  m_runningFrame = true;
  struct FrameEnd {
    bool& running;
    ~FrameEnd() { running = false; }
  } frameEnd{m_runningFrame};
  ServerConnection* connection = ServerConnection::getInstance();
  if (connection != nullptr && connection->getState() == kLoggedIn) {
    m_inactivityTime += wallDt;
    if (m_inactivityTime > kInactivityLimit) {
      connection->autoDisconnect();
      m_inactivityTime = 0.0f;
    }
  } else {
    m_inactivityTime = 0.0f;
  }
  m_time += dt;
  m_dt = dt;
  EventTracker::update(dt);
  m_touchManager->update();
  // A link the machine's opener gave back since the last frame: the player is told.
  Device::update();
  if (GameLogManager* gameLog = GameLogManager::getInstance()) gameLog->update(dt);
  if (BillingManager* billing = BillingManager::getInstance()) billing->update();
  m_modeManager->update(dt);
  if (FacebookManager* facebook = FacebookManager::getInstance()) facebook->update(dt);
  if (GameCenterManager* gameCenter = GameCenterManager::getInstance()) gameCenter->update(dt);
  ++m_frameCount;
  m_troopWindowOpened.resize(m_settings.troopWindows.size());
  for (size_t i = 0; i < m_settings.troopWindows.size(); ++i) {
    const GameMainSettings::TroopWindowOpening& opening = m_settings.troopWindows[i];
    if (m_troopWindowOpened[i]) continue;
    if (opening.fromHome ? m_homeFrame == 0 || m_homeFrame + opening.frame > m_frameCount
                         : opening.frame > m_frameCount) {
      continue;
    }
    m_troopWindowOpened[i] = true;
    GameMode* game = gameMode();
    UnitMenu::openForSelectedBuilding(
        opening.screenType, game != nullptr ? std::make_unique<GameUnitMenuContext>(*game) : nullptr);
  }
  if (m_errorPopupPending && m_errorPopupType != 0) {
    showErrorPopup(m_errorPopupType, m_errorPopupCode);
  } else if (m_heldErrorPopup != 0) {
    showErrorPopup(m_heldErrorPopup, 0);
  }
  if (connection != nullptr) connection->update(wallDt);

  const GlApi& api = gl();
  api.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  // A clear obeys the depth write mask, which the Stage's frame leaves off.
  api.DepthMask(GL_TRUE);
  api.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  api.Disable(GL_CULL_FACE);
  m_modeManager->render();
  if (Stage* stage = Stage::getInstance()) {
    stage->beginFrame(0, 0, ScreenMetrics::getWidth(), ScreenMetrics::getHeight());
    stage->render(m_dt, false);
    stage->endFrame();
  }
  if (m_homeFrame == 0 && isHomeOnScreen()) {
    m_homeFrame = m_frameCount;
    Debugger::doLog("[flow] own village shown\n");
    if (m_settings.homeShown) m_settings.homeShown();
  }
}

bool GameMain::isHomeOnScreen() const {
  if (m_modeManager == nullptr || m_modeManager->getModeId() != ModeManager::kModeGame) {
    return false;
  }
  const GameMode* mode = gameMode();
  return mode != nullptr && mode->getLogicState() == LogicGameMode::kStateHome &&
         mode->isViewDrawn();
}

void GameMain::restart() {
  m_restartRequested = false;
  m_heldErrorPopup = 0;
  Debugger::doLog("[flow] restart\n");
  if (Stage* stage = Stage::getInstance()) stage->getRoot()->setVisible(true);
  m_modeManager.reset();
  // The game log starts empty; the login sends the whole stream again.
  m_services->gameLog.reset(m_context, std::make_unique<GameLogManager>());
  if (ServerConnection* connection = ServerConnection::getInstance()) connection->reconnect();
  startModeManager();
}

bool GameMain::takeTouchSource(TouchSource* source) {
  if (m_initialised) return false;
  m_settings.touchSource = source;
  return true;
}

int64_t GameMain::currentMillis() const {
  return m_settings.clock ? m_settings.clock() : platform().currentTimeMillis();
}

void GameMain::onResignActive(bool resigning) { onEnterBackground(resigning); }

GameMain::Resume GameMain::resumeAction(bool connected, bool villageRunning,
                                        int64_t awayMillis) {
  if (!connected || !villageRunning) return Resume::kRestart;
  if (awayMillis < 0 || awayMillis >= kCatchUpLimitMillis) return Resume::kRestart;
  return Resume::kCatchUp;
}

void GameMain::onEnterBackground(bool entering) {
  bool connected = false;
  if (ServerConnection* connection = ServerConnection::getInstance()) {
    if (Messaging* messaging = connection->getMessaging()) connected = messaging->isConnected();
  }
  Stage* stage = Stage::getInstance();
  if (entering && stage != nullptr) stage->getRoot()->setVisible(false);
  if (m_paused == entering) return;
  m_paused = entering;
  updateComeBackNotifications(entering);
  if (entering) {
    // An open question that is not modal is not left waiting behind the background.
    GameMode* game = gameMode();
    if (HUD* hud = game != nullptr ? game->getHud() : nullptr) hud->closeQuestionOnBackground();
    m_pauseTime = currentMillis();
    Track::endSession();
    Debugger::doLog("[flow] paused\n");
    return;
  }
  m_inactivityTime = 0.0f;
  Track::startSession();
  // The application's badge is cleared on every return, whether a notification fired or not.
  LocalNotification::setBadgeNumber(0);
  const int64_t away = currentMillis() - m_pauseTime;
  GameMode* game = gameMode();
  const bool villageRunning = game != nullptr && game->getLogicState() != 0 &&
                              game->getTransition() == GameMode::kTransitionIdle;
  if (resumeAction(connected, villageRunning, away) == Resume::kCatchUp) {
    Debugger::doLog("[flow] back after %lld ms: catch up\n", static_cast<long long>(away));
    const float seconds = static_cast<float>(away) * 0.001f;
    Debugger::hudPrint(String::format("End speed and fast forward %i seconds",
                                      static_cast<int32_t>(seconds)));
    if (stage != nullptr) stage->getRoot()->setVisible(true);
    game->fastForward(seconds);
    return;
  }
  Debugger::doLog("[flow] back after %lld ms%s: restart\n", static_cast<long long>(away),
                  connected ? "" : " without a connection");
  restart();
}

void GameMain::updateComeBackNotifications(bool entering) {
  if (!entering) {
    for (std::unique_ptr<LocalNotification>& entry : m_comeBackNotifications) {
      if (entry == nullptr) continue;
      entry->cancel();
      entry.reset();
    }
    return;
  }
  // Nothing is scheduled before the start-up loading is done.
  if (m_modeManager == nullptr || !m_modeManager->isStartupLoadingDone()) return;
  const LogicGlobals* globals = LogicDataTables::getGlobals();
  if (globals == nullptr) return;
  const struct {
    const char* textId;
    int32_t hours;
  } entries[] = {
      {"TID_COME_BACK_NOTIFICATION_SMALL", globals->getComeBackNotificationDelayHoursSmall()},
      {"TID_COME_BACK_NOTIFICATION_MEDIUM", globals->getComeBackNotificationDelayHoursMedium()},
      {"TID_COME_BACK_NOTIFICATION_LARGE", globals->getComeBackNotificationDelayHoursLarge()},
  };
  // Each return to the foreground emptied the entries: they are overwritten as they are. Any
  // come-back reminder still scheduled is withdrawn first (an earlier run's), so the player
  // gets each reminder once, counted from this leaving.
  LocalNotification::cancelKind(kComeBackKind);
  for (size_t i = 0; i < m_comeBackNotifications.size(); ++i) {
    m_comeBackNotifications[i] =
        LocalNotification::schedule(GUIHelpers::getText(entries[i].textId),
                                    entries[i].hours * 3600, String(), kComeBackKind);
  }
}

void GameMain::showRateAppDialog() {
  if (platform().keyValueStore().has(kAppRatedKey)) return;
  // The device's rating prompt (never, review, later); its answers are onRateNever,
  // onRateReview and onRateLater.
  Debugger::doLog("[flow] rating prompt: %s: %s [%s | %s | %s]\n",
                  GUIHelpers::getText("TID_RATE_APP_TITLE").c_str(),
                  GUIHelpers::getText("TID_RATE_APP_MESSAGE").c_str(),
                  GUIHelpers::getText("TID_BUTTON_RATE_APP_NEVER").c_str(),
                  GUIHelpers::getText("TID_BUTTON_RATE_APP_REVIEW").c_str(),
                  GUIHelpers::getText("TID_BUTTON_RATE_APP_LATER").c_str());
  AppRateDialog::show(this, GUIHelpers::getText("TID_RATE_APP_TITLE"),
                      GUIHelpers::getText("TID_RATE_APP_MESSAGE"),
                      GUIHelpers::getText("TID_BUTTON_RATE_APP_LATER"),
                      GUIHelpers::getText("TID_BUTTON_RATE_APP_REVIEW"),
                      GUIHelpers::getText("TID_BUTTON_RATE_APP_NEVER"), String(kStoreId));
}

void GameMain::onRateNever() { platform().keyValueStore().save(kAppRatedKey, "TRUE"); }

void GameMain::onRateReview() { platform().keyValueStore().save(kAppRatedKey, "TRUE"); }

bool GameMain::touchBegan(const Touch& /*touch*/) {
  m_inactivityTime = 0.0f;
  // A closed login-elsewhere popup comes back at the player's touch (the game stays stopped).
  if (m_errorPopupClosed) {
    m_errorPopupClosed = false;
    m_errorPopupPending = true;
  }
  return false;
}

bool GameMain::isReadyForConnection() {
  return m_modeManager != nullptr &&
         ResourceManager::isResourceLoaded(ResourceManager::kFingerprintFile);
}

bool GameMain::isReadyForMessages() {
  return m_modeManager != nullptr && m_modeManager->isStartupLoadingDone();
}

void GameMain::giveUpOnServer() {
  if (ServerConnection* connection = ServerConnection::getInstance()) {
    connection->giveUp();
  } else {
    showErrorPopup(GameFlowServices::kConnectionLostPopup, GameFlowServices::kServerNoAnswerCode);
  }
}

void GameMain::showErrorPopup(int32_t type, int32_t code) {
  const bool serverStopped = m_modeManager != nullptr && m_modeManager->isShutdownStarted();
  // The server said it stops: its connection's end is the maintenance break, not a fault.
  if (type == GameFlowServices::kConnectionLostPopup && serverStopped) {
    type = GameFlowServices::kMaintenancePopup;
  }
  if (m_errorPopupType == 0 && (type == GameFlowServices::kConnectionLostPopup ||
                                type == GameFlowServices::kMaintenancePopup)) {
    GameMode* game = gameMode();
    if (game != nullptr && game->playsBattleToItsEnd(serverStopped)) {
      if (m_heldErrorPopup != type) {
        Debugger::doLog("[flow] popup %d waits: the battle plays on to its end screen\n", type);
      }
      m_heldErrorPopup = type;
      return;
    }
  }
  m_heldErrorPopup = 0;
  if (type == m_errorPopupType && code == m_errorPopupCode && !m_errorPopupPending) return;
  m_errorPopupType = type;
  m_errorPopupCode = code;
  if (m_modeManager == nullptr || !m_modeManager->isStartupLoadingDone()) {
    m_errorPopupPending = true;
    return;
  }
  m_errorPopupPending = false;
  String title, message, button;
  if (type >= 1 && type <= static_cast<int32_t>(std::size(kErrorPopups))) {
    const bool noAnswer = type == GameFlowServices::kConnectionLostPopup &&
                          code == GameFlowServices::kServerNoAnswerCode;
    const ErrorPopupTexts& texts = noAnswer ? kNoAnswerPopup : kErrorPopups[type - 1];
    title = GUIHelpers::getText(texts.title);
    message = GUIHelpers::getText(texts.message);
    button = GUIHelpers::getText(texts.button);
    if (type == 3) message += String::format(" (%d)", code);
  }
  // The device's native dialog; its answer comes back on the game's thread.
  Debugger::doLog("[flow] error popup %d (code %d): %s: %s [%s]\n", type, code, title.c_str(),
                  message.c_str(), button.c_str());
  if (type == GameFlowServices::kLoggedInElsewherePopup) {
    // Two answers: close (the cancel button, which a headless run's scripted answer presses)
    // takes nothing back; play here (the other button) restarts and logs in here again.
    NativeDialog::show(this, title, message,
                       GUIHelpers::getText("TID_ERROR_POP_UP_LOGGED_IN_ELSEWHERE_CLOSE"), button);
    return;
  }
  NativeDialog::show(this, title, message, button);
}

void GameMain::nativeDialogButtonClicked(int32_t button) {
  if (m_errorPopupType == 0) return;
  if (m_errorPopupType == GameFlowServices::kLoggedInElsewherePopup && button != 1) {
    // Closed: the game stays stopped and logs in nowhere; a touch shows the popup again.
    m_errorPopupPending = false;
    m_errorPopupClosed = true;
    return;
  }
  m_errorPopupClosed = false;
  const int32_t type = m_errorPopupType;
  m_errorPopupType = 0;
  m_errorPopupPending = false;
  m_errorPopupCode = 0;
  if (type == 6) {
    if (!m_updateURL.isEmpty()) {
      Debugger::doLog("[flow] the client update page: %s\n", m_updateURL.c_str());
      Device::openURL(m_updateURL);
      return;
    }
    Debugger::warning("Application update URL is not defined!");
  }
  m_restartRequested = true;
}

bool GameMain::hasInitMode() { return InitMode::getInstance() != nullptr; }

void GameMain::startContentUpdate(String* fingerprint, String* contentUrl) {
  if (InitMode* init = InitMode::getInstance()) {
    init->startContentUpdate(fingerprint, contentUrl);
    return;
  }
  delete fingerprint;
  delete contentUrl;
}

// The one place GameMain looks the game mode up: the engine context's. In the game it is the one
// the mode manager holds (in force or loading); the connection's calls also reach a game mode
// made beside a GameMain that runs no mode manager (the server-command tests), which no owner
// hands to the GameMain.
GameMode* GameMain::gameMode() { return GameMode::getInstance(); }

bool GameMain::hasGameMode() { return gameMode() != nullptr; }

void GameMain::addCommandToGameMode(LogicCommand* command) {
  OwnedRecord<LogicCommand> owned(command);
  if (owned == nullptr) return;
  const int32_t type = owned->getCommandType();
  if (m_modeManager != nullptr && m_modeManager->holdServerCommand(owned)) {
    Debugger::doLog("[flow] server command %d held for the own home to load\n", type);
    return;
  }
  GameMode* game = gameMode();
  if (game != nullptr && game->takesServerCommands()) {
    Debugger::doLog("[flow] server command %d queued in the game mode\n", type);
    game->getCommandManager()->addCommand(owned.release());
    return;
  }
  Debugger::warning(String::format(
      "GameMain: server command %d dropped: no game mode holds the own home", type));
}

void GameMain::loadHome(HomeToLoad load) {
  StateToLoad state;
  state.home = std::move(load.home);
  state.homeOwner = std::move(load.homeOwner);
  state.visitor = std::move(load.visitor);
  state.passedTime = load.passedSeconds;
  state.logicState = load.state;
  state.attackSource = load.attackSource;
  state.attackSourceParam = load.revengeEntryId;
  // The own home goes straight into a game mode still waiting for its village; anything else,
  // and a home for a mode that already holds one, is a request for a new game mode.
  GameMode* game = gameMode();
  if (load.state == 1 && game != nullptr && game->canTakeStateToLoad()) {
    game->setStateToLoad(std::move(state));
  } else if (m_modeManager != nullptr) {
    m_modeManager->requestGameMode(std::move(state), 0.0f);
  }
}

void GameMain::setShutdownStarted() {
  if (m_modeManager == nullptr) return;
  if (!m_modeManager->isShutdownStarted()) {
    Debugger::doLog("[flow] the server announced its stop\n");
  }
  m_modeManager->setShutdownStarted();
}

int32_t GameMain::getGameModeTransition() {
  GameMode* game = gameMode();
  return game != nullptr ? game->getTransition() : 0;
}

void GameMain::setGameModeTransition(int32_t transition) {
  if (GameMode* game = gameMode()) game->setTransition(transition);
}

void GameMain::endBattleSettledByServer() {
  if (GameMode* game = gameMode()) game->endBattleSettledByServer();
}

void GameMain::setWaitingToGoHomeTime(float seconds) {
  if (GameMode* game = gameMode()) {
    game->setWaitingToGoHomeTime(seconds);
  } else if (InitMode* init = InitMode::getInstance()) {
    init->setWaitingToGoHomeTime(seconds);
  }
}

void GameMain::sendEvent(const char* category, const char* action, const char* name,
                         const String& label) {
  if (!Track::hasSession()) return;
  EventTracker::sendEvent(String(category), String(action), String(name), label);
}

void GameMain::setUserParams(const String& accountId, const String& facebookId,
                             const String& gamecenterId, int32_t daysSinceStart,
                             int32_t playTimeSeconds, int32_t sessionCount) {
  if (!Track::hasSession()) return;
  EventTracker::startSession(accountId, facebookId, gamecenterId, daysSinceStart,
                             playTimeSeconds, sessionCount);
}

void GameMain::trackMatchmakingSuccess(const LogicClientAvatar& opponent) {
  if (!Track::hasSession()) return;
  EventTracker::trackMatchmakingSuccess(opponent.getTownHallLevel(), opponent.getScore());
}

}  // namespace ostrel
