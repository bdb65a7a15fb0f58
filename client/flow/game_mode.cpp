#include "client/flow/game_mode.h"

#include <algorithm>
#include <cmath>

#include "client/flow/game_hud_context.h"
#include "client/flow/game_main.h"
#include "client/flow/game_ports.h"
#include "client/flow/game_mode_world.h"
#include "client/flow/hud_services.h"
#include "client/flow/load_services.h"
#include "client/flow/loading_screen.h"
#include "client/flow/mode_manager.h"
#include "client/flow/notification_manager.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/text_box_base.h"
#include "client/hud/hud.h"
#include "client/hud/mission_hud.h"
#include "client/net/message_manager.h"
#include "client/social/facebook_manager.h"
#include "client/social/game_center_manager.h"
#include "client/sound/sound_manager.h"
#include "client/world/background.h"
#include "client/world/camera.h"
#include "client/world/effect_manager.h"
#include "client/world/game_input.h"
#include "client/world/game_listener.h"
#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "client/world/villager_manager.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/texture.h"
#include "common/ostrel/gui/custom_button.h"
#include "common/ostrel/resource_manager.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"
#include "logic/message/command_storage.h"
#include "logic/message/home_messages.h"

namespace ostrel {

namespace {

// Set when an attack that earned a star ends; the next game mode's first update asks for the
// rating.
bool g_rateAppRequested = false;

constexpr const char* kTileset = "image/tileset.png";
constexpr const char* kEnvFile = "sc/env.sc";
// The asset files the village needs: the ones the original mode lists, then those of the
// project's art (the data set names its clips in these files).
constexpr const char* kVillageFiles[] = {
    "sc/env.sc",     "sc/buildings.sc", "sc/characters.sc", "sc/shop.sc",  "sc/obstacles.sc",
    "sc/decos.sc",   "sc/traps.sc",     "sc/effects.sc",    "sc/badges.sc", "sc/troops.sc",
};

// The stage's size in stage points, or the phone's design size without a stage.
void stageSize(float* width, float* height) {
  *width = 960.0f;
  *height = 640.0f;
  if (Stage* stage = Stage::getInstance()) {
    if (stage->getWidth() > 0 && stage->getHeight() > 0) {
      *width = static_cast<float>(stage->getWidth());
      *height = static_cast<float>(stage->getHeight());
    }
  }
}

float stageScale() {
  Stage* stage = Stage::getInstance();
  return stage != nullptr && stage->getScale() > 0.0f ? stage->getScale() : 1.0f;
}

// The touch in stage points.
Touch toStagePoints(const Touch& touch) {
  const float k = stageScale();
  Touch copy = touch;
  copy.x /= k;
  copy.y /= k;
  copy.prevX /= k;
  copy.prevY /= k;
  copy.startX /= k;
  copy.startY /= k;
  return copy;
}

void releaseTurn(EndClientTurnMessage* turn) {
  turn->destruct();
  delete turn;
}

}  // namespace

GameMode::GameMode(LoadServices* load) : ModeBase(load), m_world(std::make_unique<GameModeWorld>(*this)) {
  if (m_instance.replacedAnother()) {
    Debugger::warning("GameMode: a second game mode replaces the first");
  }
  m_ports = std::make_unique<GamePorts>(*this);

  float width = 0.0f;
  float height = 0.0f;
  stageSize(&width, &height);
  GameMain* main = GameMain::getExistingInstance();
  m_camera.reset(Camera::createForStage(width, height, main != nullptr && main->isTablet(), m_random));

  // The HUD over this mode's village, answering the HUD's ports from this mode (a HUD already
  // made keeps its own context).
  m_hud = HUD::createInstance(std::make_unique<GameHudContext>(*this));
  m_hudAlive = m_hud->lifeToken();
  m_hudServices = std::make_unique<GameHudServices>(*m_hud);
  // The world's parts belong to this mode's services; every object of the world reaches them
  // through those services, so a second game mode never shares or reaches into them.
  m_world->createIsoEngine();
  m_world->createEffectManager(*m_world, m_random);
  m_logic = std::make_unique<LogicGameMode>();
  LogicLevel* level = m_logic->getLevel();
  m_world->createGameObjectManager(level);
  m_world->createGameInput(*m_world);
  m_commandStorage = new CommandStorage();
  m_logic->getCommandManager()->setListener(m_commandStorage);
  level->setGameListener(new GameListener(*m_world));
  m_world->createVillagerManager(level);
}

GameMode::~GameMode() {
  m_world->destroyGameInput();
  m_tool.reset();
  m_backgroundClips.clear();

  // The rating prompt after an attack that earned at least one star, by a player above the
  // data set's experience level for it.
  if (m_logic->getState() == LogicGameMode::kStateAttack) {
    LogicBattleLog* log = getLevel()->getBattleLog();
    const LogicGlobals* globals = LogicDataTables::getGlobals();
    const int32_t xpLevel = globals != nullptr ? globals->getAppRateXpLevel() : 0;
    LogicAvatar* player = getPlayerAvatar();
    if (log != nullptr && log->getStars() > 0 && xpLevel > 0 && player != nullptr &&
        player->getExpLevel() > xpLevel) {
      g_rateAppRequested = true;
    }
  }

  // Commands executed since the last turn still reach the server: a last turn carries them.
  if (m_commandStorage != nullptr && m_commandStorage->getCommandCount() > 0 &&
      m_logic->getState() != LogicGameMode::kStateVisit) {
    Debugger::doLog("[flow] game mode: a last turn carries %d commands\n",
                    m_commandStorage->getCommandCount());
    sendEndClientTurn();
  }
  if (LogicCommandManager* commands = m_logic->getCommandManager()) {
    if (commands->getCommandCount() > 0) {
      Debugger::warning(String::format(
          "GameMode: %d queued commands never ran and are not sent", commands->getCommandCount()));
    }
  }

  // The villagers walk on the level's tile map: they go while it stands. The logic then deletes
  // the client objects (and the game object manager and game listener with them).
  m_world->destroyVillagerManager();
  m_commandStorage = nullptr;
  m_logic.reset();
  m_background.reset();
  m_camera.reset();
  m_state = StateToLoad();
  if (!m_leftImage.isEmpty()) ResourceManager::unloadResource(m_leftImage);
  if (!m_rightImage.isEmpty()) ResourceManager::unloadResource(m_rightImage);
  // The message manager stops reaching the HUD before it goes.
  m_hudServices.reset();
  HUD::destroyInstance();
  m_world->destroyEffectManager();
  if (IsoEngine* engine = m_world->getIsoEngine()) engine->removeFromParent();
  m_world->destroyIsoEngine();
  m_viewInstance.reset();
  m_ports.reset();
  m_instance.reset();
}

LogicLevel* GameModeView::getLevel() { return m_mode.getLevel(); }

LogicAvatar* GameModeView::getPlayerAvatar() { return m_mode.getPlayerAvatar(); }

GameMode* GameMode::getInstance() { return EngineContext::instance<GameMode>(); }

HUD* GameMode::getHud() const { return m_hudAlive.expired() ? nullptr : m_hud; }

bool GameMode::isRateAppRequested() { return g_rateAppRequested; }

void GameMode::setRateAppRequested(bool requested) { g_rateAppRequested = requested; }

// --- State loading ----------------------------------------------------------------------------

bool GameMode::canTakeStateToLoad() const {
  return m_state.home == nullptr && getLogicState() == LogicGameMode::kStateNone;
}

void GameMode::setStateToLoad(StateToLoad state) {
  if (!canTakeStateToLoad()) {
    Debugger::warning("GameMode::setStateToLoad called twice");
    if (ModeManager* manager = ModeManager::getInstance()) {
      manager->requestGameMode(std::move(state), 0.0f);
    }
    return;
  }
  Debugger::doLog("[flow] game mode: state to load: logic state %d, %s, passed time %d s\n",
                  state.logicState, state.home != nullptr ? "a village" : "no village",
                  state.passedTime);
  m_state = std::move(state);
  // The commands the server gave for this home run at the first update after the load.
  for (OwnedRecord<LogicCommand>& command : m_state.serverCommands) {
    m_logic->getCommandManager()->addCommand(command.release());
  }
  m_state.serverCommands.clear();
}

int32_t GameMode::getLogicState() const {
  return m_logic != nullptr ? m_logic->getState() : LogicGameMode::kStateNone;
}

bool GameMode::takesServerCommands() const {
  switch (getLogicState()) {
    case LogicGameMode::kStateHome:
    case LogicGameMode::kStateDefend:
      return true;
    case LogicGameMode::kStateNone:
      return hasStateToLoad() && m_state.logicState == LogicGameMode::kStateHome;
    default:
      return false;
  }
}

void GameMode::addResourcesToLoad(ResourceListener& listener) {
  const bool npc = m_state.homeOwner != nullptr && m_state.homeOwner->isNpcAvatar();
  GameMain* main = GameMain::getExistingInstance();
  const bool small = main != nullptr && main->isLowEndDevice();
  const char* prefix = small ? "image/small_" : "image/";
  const char* kind = npc ? "npc" : "vantic";
  m_leftImage = String::format("%s%s_bgr_left.png", prefix, kind);
  m_rightImage = String::format("%s%s_bgr_right.png", prefix, kind);
  listener.addFile(String(kTileset));
  listener.addFile(m_leftImage);
  listener.addFile(m_rightImage);
  for (const char* file : kVillageFiles) {
    // Files the project's content does not have are left out rather than failing one by one.
    if (!loadServices().fileExists(file)) continue;
    listener.addFile(String(file));
  }
  HUD::addResourcesToLoad(listener);
  // The music and effects the game plays, when there is a sound system to load them into.
  SoundManager* sound = SoundManager::getInstance();
  if (sound != nullptr && sound->getSoundSystem() != nullptr) {
    SoundManager::addResourcesToLoad(listener);
  }
}

void GameMode::loadStep() {
  ModeBase::loadStep();
  if (loadServices().getPendingCount() > 0) return;
  if (m_state.home == nullptr) return;  // waiting for the server's village
  m_waitingToGoHomeTime = 0.0f;
  loadState();
}

void GameMode::loadState() {
  LogicClientHome* home = m_state.home.release();
  LogicAvatar* owner = m_state.homeOwner.release();
  LogicAvatar* visitor = m_state.visitor.release();
  const int32_t passed = m_state.passedTime;
  bool loaded = false;
  switch (m_state.logicState) {
    case LogicGameMode::kStateHome:
      loaded = m_logic->loadHomeState(home, owner, passed);
      delete visitor;
      break;
    case LogicGameMode::kStateAttack:
      if (owner != nullptr && owner->isNpcAvatar()) {
        loaded = m_logic->loadNpcAttackState(home, owner, visitor, passed);
      } else if (m_state.attackSource == 1) {
        loaded = m_logic->loadDirectAttackState(home, owner, visitor, passed);
      } else if (m_state.attackSource == 2) {
        loaded = m_logic->loadRevengeAttackState(home, owner, visitor, passed,
                                                 m_state.attackSourceParam);
      } else if (m_state.attackSource == 3) {
        loaded = m_logic->loadMatchedAttackState(home, owner, visitor, passed);
      } else {
        // A source the client does not know comes from the server: refused, not fatal.
        Debugger::warning("GameMode - Unknown attack source!");
        delete home;
        delete owner;
        delete visitor;
      }
      break;
    case LogicGameMode::kStateVisit:
      loaded = m_logic->loadVisitState(home, owner, visitor, passed);
      break;
    default:
      Debugger::warning(String::format("GameMode: no logic state %d to load", m_state.logicState));
      delete home;
      delete owner;
      delete visitor;
      break;
  }
  m_state.passedTime = 0;
  m_state.attackSource = 0;
  m_state.attackSourceParam = 0;
  if (!loaded) {
    Debugger::warning("GameMode: the village was not loaded");
    return;
  }
  Debugger::doLog("[flow] game mode: logic state %d loaded\n", getLogicState());
  // The state's music, looped: the planning music for an attack, the home music otherwise.
  m_world->playMusic(String(SoundManager::musicForState(getLogicState())), true);
}

float GameMode::getLoadProgress() {
  const float progress = ModeBase::getLoadProgress();
  if (getLogicState() == LogicGameMode::kStateNone) return std::min(progress, 0.9f);
  return progress;
}

// --- Transitions ------------------------------------------------------------------------------

void GameMode::setTransition(int32_t transition) {
  if (m_transition != kTransitionIdle && transition != kTransitionIdle) {
    Debugger::warning(String::format(
        "GameMode: Trying to set transition %i even other transition is active (%i)", transition,
        m_transition));
    return;
  }
  const bool wasPaused = isLogicPaused();
  if (transition != m_transition) {
    m_transitionWait = 0.0f;
    m_transitionBound = transition != kTransitionIdle ? kServerAnswerSeconds : 0.0f;
    m_transitionLapsed = false;
  }
  m_transition = transition;
  if (!wasPaused && isLogicPaused()) sendEndClientTurn();
}

void GameMode::setWaitingToGoHomeTime(float seconds) {
  m_waitingToGoHomeTime = std::max(1.0f, seconds);
  if (m_transition == kTransitionGoHome && !m_transitionLapsed) {
    m_transitionWait = 0.0f;
    m_transitionBound = m_waitingToGoHomeTime + kServerAnswerSeconds;
  }
}

void GameMode::updateTransitionWait(float wallDt) {
  if (m_transition == kTransitionIdle || m_transitionLapsed) return;
  // The answer came: the next village is on its way.
  ModeManager* manager = ModeManager::getInstance();
  if (manager != nullptr && manager->getPendingModeId() != ModeManager::kModeNone) return;
  if (wallDt > 0.0f) m_transitionWait += wallDt;
  if (m_transitionWait <= m_transitionBound) return;
  Debugger::doLog("[flow] game mode: no answer to transition %d after %.1f s\n", m_transition,
                  static_cast<double>(m_transitionWait));
  // Every request waited for ends the same way: the connection is given up at once, so that
  // the server, finding the close with or before the request, never carries it out behind the
  // player's back (and an answer already on its way is never read), and the lost-connection
  // popup shows. The transition stays (the logic paused under the popup); its button
  // reconnects, and the player goes on from what the server stored.
  m_transitionLapsed = true;
  GameMain* main = GameMain::getExistingInstance();
  if (main != nullptr) {
    main->giveUpOnServer();
  } else {
    Debugger::warning("GameMode: no answer from the server and no game to give it up");
  }
}

void GameMode::endBattleSettledByServer() {
  if (getLogicState() != LogicGameMode::kStateAttack || isBattleOver()) return;
  Debugger::doLog("[flow] game mode: the server settled the battle: it ends as it stands\n");
  m_logic->endAttackState();
}

bool GameMode::playsBattleToItsEnd(bool serverStopped) {
  if (getLogicState() != LogicGameMode::kStateAttack || m_transition != kTransitionIdle) {
    return false;
  }
  const LogicBattleLog* log = getLevel()->getBattleLog();
  if (log == nullptr || !log->hasUnits()) return false;
  if (isBattleOver()) return true;
  if (!serverStopped) return false;
  Debugger::doLog("[flow] game mode: the server stopped during the battle: it ends as it stands\n");
  m_logic->endAttackState();
  return true;
}

// --- Entering and leaving -----------------------------------------------------------------------

void GameMode::enter() {
  CustomButton::setDefaultTemplate(String("sc/ui.sc"), String("game_button"));
  IsoEngine* engine = m_world->getIsoEngine();
  GameMain* main = GameMain::getExistingInstance();
  Sprite* layer = main != nullptr ? main->getLayer(0) : nullptr;
  LogicLevel* level = getLevel();
  const int32_t state = getLogicState();
  const bool battle =
      state == LogicGameMode::kStateAttack || state == LogicGameMode::kStateDefend;
  auto addClip = [&](const char* name) {
    if (!ResourceManager::isResourceLoaded(kEnvFile)) return;
    MovieClip* clip = ResourceManager::getMovieClip(kEnvFile, name);
    if (clip == nullptr) return;
    clip->setXY(0.0f, static_cast<float>(Background::getHeight()) / 2.0f);
    engine->addChild(clip);
    m_backgroundClips.emplace_back(clip);
  };
  if (!level->isNpcVillage() && !battle) addClip("megabgr_anim_back");
  if (layer != nullptr) layer->addChild(engine);
  if (!level->isNpcVillage() && !battle) addClip("megabgr_anim_front");
  // The HUD over the village; its entry clears the hint line that an attack sets below.
  if (HUD* hud = getHud()) hud->init();

  if (state == LogicGameMode::kStateAttack) {
    setHintText(getText("TID_PLACEMENT_HINT"));
  } else {
    m_indicator.setMode(PlacementIndicator::kOff);
  }

  // The background draws with the graphics interface: made now, with the view's context.
  m_background = std::make_unique<Background>();
  if (state == LogicGameMode::kStateAttack) {
    m_background->setColor(1.0f, 0.0f, 0.0f);
  } else {
    m_background->setColor(1.0f, 1.0f, 1.0f);
  }
  auto texture = [](const String& name) -> const Texture* {
    if (name.isEmpty() || !ResourceManager::isResourceLoaded(name.c_str())) return nullptr;
    return static_cast<const Texture*>(ResourceManager::getResourceData(name));
  };
  const Texture* tiles = texture(String(kTileset));
  if (tiles != nullptr) {
    m_background->setTileTexture(tiles);
    m_background->setStripTextures(texture(m_leftImage), texture(m_rightImage));
    m_background->refresh(*level->getTileMap());
  } else {
    Debugger::warning(String::format("Cant find resource: %s", kTileset));
  }

  // The social accounts: a silent social-network login of a bound account with a stored
  // session, and the Game Center sign-in; each at most once per server login.
  if (FacebookManager* facebook = FacebookManager::getInstance()) facebook->autoLogin();
  if (GameCenterManager* gameCenter = GameCenterManager::getInstance()) {
    gameCenter->authenticate();
  }
}

void GameMode::exit() {
  if (HUD* hud = getHud()) hud->detachLayers();
  GameMain* main = GameMain::getExistingInstance();
  Sprite* layer = main != nullptr ? main->getLayer(0) : nullptr;
  IsoEngine* engine = m_world->getIsoEngine();
  if (layer != nullptr && engine != nullptr && engine->getParent() == layer) {
    layer->removeChild(engine);
  }
}

// --- The frame ----------------------------------------------------------------------------------

void GameMode::update(float dt) {
  // Push registration once the player is past the very beginning and no tutorial runs.
  if (NotificationManager::getInstance() == nullptr) {
    const LogicAvatar* player = getPlayerAvatar();
    const HUD* hud = getHud();
    const bool tutorialRunning = hud != nullptr && hud->getMissionHUD() != nullptr &&
                                 hud->getMissionHUD()->getTutorial() != nullptr;
    if (player != nullptr && NotificationManager::shouldCreate(
                                 getLogicState(), player->getTownHallLevel(), tutorialRunning)) {
      if (GameMain* main = GameMain::getExistingInstance()) main->startNotifications();
    }
  }
  if (NotificationManager* notifications = NotificationManager::getInstance()) {
    notifications->update(dt);
  }
  if (g_rateAppRequested) {
    g_rateAppRequested = false;
    if (GameMain* main = GameMain::getExistingInstance()) main->showRateAppDialog();
  }
  // The transition's wait runs on the wall clock: the server answers in real time.
  GameMain* main = GameMain::getExistingInstance();
  updateTransitionWait(main != nullptr && main->isRunningFrame() ? main->getWallFrameTime() : dt);
  updateLogic(std::min(dt, kMaxFrameSeconds));
  // At most one lazily requested file a frame.
  if (loadServices().getPendingCount() > 0) loadServices().loadNext();
  if (HUD* hud = getHud()) hud->update(dt);

  GameObjectManager* objects = m_world->getGameObjectManager();
  if (objects != nullptr) objects->update(dt);
  if (GameInput* input = m_world->getGameInput()) input->update(dt);
  if (EffectManager* effects = m_world->getEffectManager()) effects->update(dt);
  if (VillagerManager* villagers = m_world->getVillagerManager()) villagers->update(dt);
  const int32_t state = getLogicState();
  if (m_camera != nullptr) {
    // A computer raid on the village stays in view (after the first raider's own follow).
    if (state == LogicGameMode::kStateDefend && objects != nullptr) {
      m_raidCamera.update(dt, *m_camera, objects->getObjects(LogicGameObject::kTypeCharacter));
    }
    m_camera->update(dt);
    m_camera->decayShake(dt);
  }
  if (m_tool != nullptr) {
    if (state == LogicGameMode::kStateAttack || state == LogicGameMode::kStateDefend ||
        m_tool->isClearRequested()) {
      m_tool.reset();
    } else {
      m_tool->update(dt);
    }
  }
}

bool GameMode::isBattleOver() const {
  return m_logic->getState() == LogicGameMode::kStateAttack &&
         m_logic->getRemainingAttackSeconds() == 0;
}

bool GameMode::isLogicPaused() const {
  if (isBattleOver()) return true;
  if (m_transition != kTransitionIdle) return true;
  if (m_logic->getState() == LogicGameMode::kStateNone) return true;
  GameMain* main = GameMain::getExistingInstance();
  return main != nullptr && main->getErrorPopupType() != 0;
}

void GameMode::updateLogic(float dt) {
  updatePlacementIndicator(dt);
  if (isLogicPaused()) return;
  m_accumulator += dt;
  const auto n = static_cast<int32_t>(m_accumulator / kTickSeconds);
  if (n < 1) return;
  LogicTime* time = getLevel()->getTime();
  for (int32_t i = 0; i < n; ++i) {
    m_logic->update();
    if (time->getSubTick() % kTicksPerTurn == 0 || isBattleOver()) sendEndClientTurn();
  }
  m_accumulator += static_cast<float>(n) * -kTickSeconds;
}

void GameMode::fastForward(float seconds) {
  if (isLogicPaused()) return;
  // Negative or not-a-number spans are no time at all.
  if (!(seconds > 0.0f)) return;
  EffectManager* effects = m_world->getEffectManager();
  if (effects != nullptr) effects->setSuppressed(true);
  updateLogic(seconds);
  if (effects != nullptr) effects->setSuppressed(false);
}

void GameMode::sendEndClientTurn() {
  if (m_logic->getState() == LogicGameMode::kStateVisit) return;
  auto* turn = new EndClientTurnMessage();
  turn->setCommands(m_commandStorage != nullptr ? m_commandStorage->takeCommands()
                                                : new LogicArrayList<LogicCommand*>());
  turn->setSubTick(getLevel()->getTime()->getSubTick());
  turn->setChecksum(m_logic->calculateChecksum());
  if (m_turnSink) {
    m_turnSink(turn);
    return;
  }
  if (MessageManager* messages = MessageManager::getInstance()) {
    messages->sendMessage(turn);
    return;
  }
  Debugger::warning(String::format("GameMode: no connection for the turn at tick %d",
                                   turn->getSubTick()));
  releaseTurn(turn);
}

void GameMode::render() {
  if (m_background != nullptr && m_indicator.takeRefresh()) {
    m_background->redraw(*getLevel()->getTileMap());
  }
  float width = 0.0f;
  float height = 0.0f;
  stageSize(&width, &height);
  float cover = 0.0f;
  if (ModeManager* manager = ModeManager::getInstance()) {
    if (LoadingScreen* screen = manager->getLoadingScreen()) cover = screen->getCover();
  }
  const Camera::View view = m_camera->computeView(width, height, cover);
  IsoEngine* engine = m_world->getIsoEngine();
  engine->setPositionAndScale(view.x, view.y, view.scale);
  m_viewDrawn = cover <= 0.0f;
  if (m_background != nullptr) {
    const float k = stageScale();
    m_background->render(view.x * k, std::trunc(view.y * k), view.scale * k,
                         m_indicator.getAlpha());
  }
  engine->sortLayers();
}

// --- Input ------------------------------------------------------------------------------------

bool GameMode::touchBegan(const Touch& touch) {
  const Touch copy = toStagePoints(touch);
  GameInput* input = m_world->getGameInput();
  if (input != nullptr) {
    if (input->touchBegan(copy)) return false;
    // A finger placing troops keeps the camera still.
    if (input->isPlacingRepeatedly()) return false;
  }
  m_camera->touchBegan(copy);
  return false;
}

bool GameMode::touchMoved(const Touch& touch) {
  const Touch copy = toStagePoints(touch);
  if (GameInput* input = m_world->getGameInput()) input->touchMoved(copy);
  m_camera->touchMoved(copy);
  return false;
}

bool GameMode::touchEnded(const Touch& touch) {
  const Touch copy = toStagePoints(touch);
  if (GameInput* input = m_world->getGameInput()) {
    // A finger that scrolled or zoomed does not tap.
    if (m_camera->isGestureTouch(touch.id)) {
      input->touchCancelled(touch.id);
    } else {
      input->touchEnded(copy);
    }
  }
  m_camera->touchEnded(copy);
  return false;
}

void GameMode::touchCancelled(int32_t touchId) {
  if (GameInput* input = m_world->getGameInput()) input->touchCancelled(touchId);
  m_camera->releaseTouch(touchId);
}

bool GameMode::zoomBy(float scale, float x, float y) {
  if (m_camera == nullptr || m_world == nullptr) return false;
  if (m_world->hudKeepsInput()) return false;
  // A window over the village (the shop, the troop window, the map) takes the fingers there:
  // the village behind it keeps its zoom.
  if (const HUD* hud = getHud()) {
    for (const TextBoxBase* popup : hud->getPopups()) {
      if (!popup->isClosing()) return false;
    }
  }
  if (const GameInput* input = m_world->getGameInput(); input != nullptr &&
                                                         input->isPlacingRepeatedly()) {
    return false;
  }
  Touch point;
  point.x = x;
  point.y = y;
  const Touch at = toStagePoints(point);
  m_camera->zoomBy(scale, at.x, at.y);
  return true;
}

// --- Tool, placement indicator, HUD texts ----------------------------------------------------------

void GameMode::setTool(std::unique_ptr<ToolBase> tool) {
  m_tool.reset();
  m_tool = std::move(tool);
}

void GameMode::clearTool() { m_tool.reset(); }

void GameMode::updatePlacementIndicator(float dt) {
  if (m_indicator.update(dt) == PlacementIndicator::Hint::kClear) setHintText(String());
}

void GameMode::blinkPlacementIndicatorOnce() {
  PlacementIndicator::Hint hint = PlacementIndicator::Hint::kKeep;
  if (!m_indicator.blinkOnce(getLogicState() == LogicGameMode::kStateAttack, &hint)) {
    Debugger::warning("blinkPlacementIndicatorOnce called in non attack mode");
    return;
  }
  if (hint == PlacementIndicator::Hint::kShow) setHintText(getText("TID_PLACEMENT_HINT"));
}

void GameMode::stopPersistentPlacementIndicator() { m_indicator.stopPersistent(); }

void GameMode::onLayoutChanged() { m_indicator.onLayoutChanged(); }

void GameMode::setHintText(const String& text) {
  if (HUD* hud = getHud()) hud->setHintText(text);
  if (m_hintText == text) return;
  m_hintText = text;
  if (!text.isEmpty()) Debugger::doLog("[flow] hint: %s\n", text.c_str());
}

void GameMode::showMessage(const String& text, bool warning) {
  if (HUD* hud = getHud()) {
    hud->showMessage(text, warning);
    return;
  }
  Debugger::doLog("[flow] %s: %s\n", warning ? "warning message" : "message", text.c_str());
}

String GameMode::getText(const char* textId) const { return GUIHelpers::getText(textId); }

// --- Accessors ----------------------------------------------------------------------------------

LogicLevel* GameMode::getLevel() const { return m_logic != nullptr ? m_logic->getLevel() : nullptr; }

LogicCommandManager* GameMode::getCommandManager() const {
  return m_logic != nullptr ? m_logic->getCommandManager() : nullptr;
}

LogicAvatar* GameMode::getPlayerAvatar() const {
  LogicLevel* level = getLevel();
  if (level == nullptr) return nullptr;
  const int32_t state = getLogicState();
  if (state == LogicGameMode::kStateAttack || state == LogicGameMode::kStateVisit) {
    return level->getVisitorAvatar();
  }
  return level->getHomeOwnerAvatar();
}

bool GameMode::isLevelLoading() const {
  LogicLevel* level = getLevel();
  return level != nullptr && level->getGameObjectManager() != nullptr &&
         level->getGameObjectManager()->isLoading();
}

}  // namespace ostrel
