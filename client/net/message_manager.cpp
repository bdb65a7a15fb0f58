#include "client/net/message_manager.h"

#include <memory>
#include <utility>

#include "client/net/messaging.h"
#include "client/net/server_connection.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_resource_data.h"
#include "logic/home/logic_client_home.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "logic/message/refusals.h"
#include "logic/message/social_messages.h"

namespace ostrel {

namespace {

// Releases a protocol object the way every holder does: destruct, then delete.
struct Release {
  template <typename T>
  void operator()(T* object) const {
    if (object == nullptr) return;
    object->destruct();
    delete object;
  }
};
template <typename T>
using Taken = std::unique_ptr<T, Release>;

const char* text(const String* value) { return value != nullptr ? value->c_str() : ""; }

// The server's error text of a battle it settled past its time.
constexpr const char* kBattleSettledByServer = "TID_BATTLE_SETTLED_BY_SERVER";
// The server's refusal of a visit (no such home, one that does not load, or over the visits'
// rate): the one error text that answers a request the game waits on.
constexpr const char* kVisitFailed = "TID_VISIT_FAILED";

// The largest level gap an attack allows, as the refusal's "<level>" shows it.
constexpr int32_t kAttackLevelGap = 5;

// The refusal's text with its placeholder filled. Without data tables a placeholder that needs
// them stays as it is.
String refusalText(HudServices& hud, const RefusalRow& refusal) {
  String text = hud.getText(refusal.textId);
  switch (refusal.kind) {
    case RefusalText::kLevelGap:
      return text.replace("<level>", String::format("%i", kAttackLevelGap));
    case RefusalText::kNewbieLevel:
      if (const LogicGlobals* globals = LogicDataTables::getGlobals()) {
        const int32_t level =
            globals->getGlobalData("NEWBIE_PROTECTION_LEVEL")->getNumberValue() + 1;
        return text.replace("<number>", String::format("%i", level));
      }
      return text;
    case RefusalText::kGoldName:
      if (const LogicResourceData* gold = LogicDataTables::getGoldData()) {
        return text.replace("<resource>", hud.getText(gold->getTID().c_str()));
      }
      return text;
    case RefusalText::kLocalized:
    case RefusalText::kPlain:
      break;
  }
  return text;
}

}  // namespace

MessageManager* MessageManager::getInstance() {
  ServerConnection* connection = ServerConnection::getInstance();
  return connection != nullptr ? connection->getMessageManager() : nullptr;
}

namespace {

class InstanceSender final : public MessageSender {
 public:
  void sendMessage(PelagonMessage* message) override {
    if (message == nullptr) return;
    if (MessageManager* manager = MessageManager::getInstance()) {
      manager->sendMessage(message);
      return;
    }
    message->destruct();
    delete message;
  }
};

}  // namespace

const NetServices& MessageManager::services() const { return m_connection.services(); }

MessageSender& MessageManager::instanceSender() {
  static InstanceSender sender;
  return sender;
}

void MessageManager::sendMessage(PelagonMessage* message) {
  m_idleTime = 0.0f;
  if (m_connection.isOfflineMode()) {
    // No server to send to: the message is released unsent.
    if (message != nullptr) {
      message->destruct();
      delete message;
    }
    return;
  }
  m_messaging.send(message);
}

void MessageManager::update(float dt) {
  m_idleTime += dt;
  if (m_idleTime > kKeepAliveSeconds) {
    m_idleTime = 0.0f;
    m_messaging.send(new KeepAliveMessage());
  }
}

void MessageManager::onLoginFailed(PelagonMessage& message) {
  auto& failed = static_cast<LoginFailedMessage&>(message);
  GameFlowServices* flow = m_connection.services().gameFlow;
  int32_t code = failed.getErrorCode();
  Debugger::warning(String::format("Login failed (error code = %i)", code));
  switch (code) {
    case LoginFailedMessage::kContentOutOfDate:
      if (flow != nullptr && flow->hasInitMode()) {
        flow->startContentUpdate(failed.removeResourceFingerprintData(),
                                 failed.removeContentUrl());
      } else {
        Debugger::warning("LoginFailed due to data version but InitMode is NULL!");
      }
      break;
    case LoginFailedMessage::kClientTooOld: {
      std::unique_ptr<String> url(failed.removeUpdateUrl());
      if (flow != nullptr) {
        flow->setUpdateUrl(url ? *url : String());
        flow->showErrorPopup(6, 8);
      }
      break;
    }
    case LoginFailedMessage::kRedirect: {
      std::unique_ptr<String> host(failed.removeRedirectHost());
      if (host && host->length() > 0) {
        m_connection.autoDisconnect();
        m_connection.connectToHost(host.release());
        return;
      }
      // A redirect that names no host is a refused login.
      Debugger::warning("LoginFailedMessage: redirect without a host");
      if (flow != nullptr) flow->showErrorPopup(3, code);
      break;
    }
    case LoginFailedMessage::kServerMaintenance:
      if (flow != nullptr) flow->showErrorPopup(8, 10);
      break;
    case LoginFailedMessage::kLoggedInElsewhere:
      // Another device took the account over. The popup says so, and this client leaves the
      // connection: it logs in again (taking the account back) only when the player answers.
      if (flow != nullptr) flow->showErrorPopup(GameFlowServices::kLoggedInElsewherePopup, code);
      m_connection.getMessaging()->disconnect();
      break;
    default:
      if (flow != nullptr) flow->showErrorPopup(3, code);
      break;
  }
  m_connection.setState(ServerConnection::STATE_LOGIN_FAILED);
}

void MessageManager::onLoginOk(PelagonMessage& message) {
  auto& ok = static_cast<LoginOkMessage&>(message);
  Debugger::hudPrint("LoginOk received.");
  if (m_connection.getState() != ServerConnection::STATE_LOGIN_SENT) {
    Debugger::warning("LoginOkMessage received even already logged in!");
    return;
  }
  m_connection.setState(ServerConnection::STATE_LOGGED_IN);
  GameFlowServices* flow = m_connection.services().gameFlow;
  if (flow != nullptr) flow->setContentVersion(ok.getContentVersion());
  int32_t slotIndex = m_connection.getAccountSlotIndex();
  if (!m_connection.getAccountSlot(slotIndex)->valid) {
    std::unique_ptr<LogicLong> id(ok.removeAccountId());
    std::unique_ptr<String> token(ok.removePassToken());
    if (id && token) {
      m_connection.saveAccount(slotIndex, *token, id->getHigherInt(), id->getLowerInt());
    } else {
      Debugger::warning("LoginOkMessage without account id or pass token: account not saved");
    }
  }
  std::unique_ptr<String> environment(ok.removeEnvironment());
  std::unique_ptr<String> taken(ok.removeFacebookId());
  const String facebookId(text(taken.get()));
  taken.reset();
  Debugger::hudPrint(String::format(
      "Logged in! (server version: %i.%i client version: %i.%i env: %s fb: %s)",
      ok.getServerMajorVersion(), ok.getServerBuild(), ServerConnection::kClientMajorVersion,
      ServerConnection::kClientBuild, text(environment.get()), facebookId.c_str()));
  const NetServices& services = m_connection.services();
  if (services.facebook != nullptr) services.facebook->onServerLogin(facebookId);
  std::unique_ptr<String> gamecenterId(ok.removeGamecenterId());
  if (services.gameCenter != nullptr) {
    services.gameCenter->onServerLogin(String(text(gamecenterId.get())));
  }
  if (flow != nullptr) {
    // The slot as it is now: a new account was saved above.
    const AccountSlot* slot = m_connection.getAccountSlot(slotIndex);
    flow->setUserParams(String::format("%i:%i", slot->idHigh, slot->idLow), facebookId,
                        String(text(gamecenterId.get())), ok.getDaysSinceStartedPlaying(),
                        ok.getPlayTimeSeconds(), ok.getSessionCount());
  }
}

void MessageManager::onAttackHomeFailed(int32_t reason) {
  GameFlowServices* flow = m_connection.services().gameFlow;
  HudServices* hud = m_connection.services().hud;
  const RefusalRow* refusal = refusalOf(AttackHomeFailedMessage::kMessageType, reason);
  String label = refusal != nullptr ? String(refusal->label) : String::format("reason %i", reason);
  if (flow != nullptr) flow->sendEvent("Game", "Battle", "Attack", label);
  if (refusal != nullptr) {
    if (hud != nullptr) {
      if (refusal->kind == RefusalText::kLocalized) {
        hud->showLocalizedMessage(refusal->textId, true);
      } else {
        hud->showMessage(refusalText(*hud, *refusal), true);
      }
    }
  } else {
    Debugger::hudPrint(String::format("Attack home failed (reason=%i)", reason));
  }
  if (flow != nullptr && reason == AttackRefusal::kShutdown) {
    flow->setShutdownStarted();
  }
  // The refusal answers an attack the game waits for (a search, the next opponent, a revenge,
  // a computer village), and nothing else: a visit or the way home waits on for its own answer.
  if (flow != nullptr && flow->hasGameMode() &&
      flow->getGameModeTransition() == GameFlowServices::kTransitionAttack) {
    flow->setGameModeTransition(GameFlowServices::kTransitionIdle);
  }
}

void MessageManager::onServerError(PelagonMessage& message) {
  // The text (capped when read): a text id is looked up, any other text is shown as sent.
  const String* text = static_cast<ServerErrorMessage&>(message).getText();
  Debugger::hudPrint(String::format("Server error: %s", text != nullptr ? text->c_str() : ""));
  HudServices* hud = services().hud;
  if (hud != nullptr && text != nullptr && !text->isEmpty()) {
    if (text->startsWith(String("TID_"))) {
      hud->showLocalizedMessage(text->c_str(), true);
    } else {
      hud->showMessage(*text, true);
    }
  }
  // Only the visit's refusal answers a request the game waits for: a waiting visit ends (the
  // screens work again). Any other text answers something else (a social account's bind, which
  // can come at any moment, the server's settlement of a battle) and leaves a wait alone, so that
  // a visit or an attack the server still holds is never taken for refused. An attack is
  // refused by its own message (onAttackHomeFailed). Only the server's own settlement ends a
  // battle being played.
  GameFlowServices* flow = services().gameFlow;
  if (flow == nullptr || !flow->hasGameMode() || text == nullptr) return;
  if (*text == String(kVisitFailed) &&
      flow->getGameModeTransition() == GameFlowServices::kTransitionVisit) {
    flow->setGameModeTransition(GameFlowServices::kTransitionIdle);
  }
  if (*text == String(kBattleSettledByServer)) flow->endBattleSettledByServer();
}

void MessageManager::onEnemyHomeData(PelagonMessage& message) {
  auto& enemy = static_cast<EnemyHomeDataMessage&>(message);
  GameFlowServices* flow = m_connection.services().gameFlow;
  if (flow == nullptr || !flow->hasGameMode()) {
    Debugger::warning("EnemyHomeDataMessage received but GameMode is 0!");
    return;
  }
  Taken<LogicClientHome> home(enemy.removeHome());
  Taken<LogicClientAvatar> owner(enemy.removeHomeOwnerAvatar());
  Taken<LogicClientAvatar> visitor(enemy.removeVisitorAvatar());
  int32_t seconds = enemy.getPassedTime();
  int32_t source = enemy.getAttackSource();
  int32_t entryId = enemy.getStreamEntryId();
  switch (source) {
    case 3:
      Debugger::hudPrint(String::format(
          "Loaded enemy home from server (matchmaking, passed time %d)", seconds));
      if (owner != nullptr) flow->trackMatchmakingSuccess(*owner);
      break;
    case 2:
      Debugger::hudPrint(String::format(
          "Loaded enemy home from server (revenge, stream id = %d, passed time %d)", entryId,
          seconds));
      if (entryId == 0) Debugger::warning("Revenge state stream entry ID is 0");
      flow->sendEvent("Game", "Battle", "Revenge Attack", "started");
      break;
    case 1:
      Debugger::hudPrint(
          String::format("Loaded enemy home from server (direct, passed time %d)", seconds));
      flow->sendEvent("Game", "Battle", "Direct Attack", "started");
      entryId = 0;
      break;
    default:
      // The taken home and avatars are released on the way out.
      Debugger::warning(
          String::format("EnemyHomeDataMessage - Unknown attack source %d", source));
      return;
  }
  HomeToLoad load;
  load.home.reset(home.release());
  load.homeOwner.reset(owner.release());
  load.visitor.reset(visitor.release());
  load.passedSeconds = seconds;
  load.state = 2;
  load.attackSource = source;
  load.revengeEntryId = entryId;
  flow->loadHome(std::move(load));
}

void MessageManager::onFriendList(PelagonMessage& message) {
  auto& list = static_cast<FriendListMessage&>(message);
  const NetServices& services = m_connection.services();
  SocialAccountServices* manager = nullptr;
  switch (list.getListType()) {
    case 1:
      manager = services.facebook;
      break;
    case 2:
      manager = services.gameCenter;
      break;
    default:
      Debugger::warning("FriendListMessage - Unknown list type!");
      return;
  }
  // Without the manager the list stays in the message and is released with it.
  if (manager != nullptr) manager->onFriendList(list.removeFriends());
}

void MessageManager::onAvatarStream(PelagonMessage& message) {
  GameLogServices* gameLog = m_connection.services().gameLog;
  if (gameLog == nullptr) {
    Debugger::warning("GameLogManager is null, AvatarStreamMessage ignored");
  } else if (!gameLog->receiveMessage(message)) {
    Debugger::warning("AvatarStreamMessage not consumed");
  }
}

void MessageManager::onOwnHomeData(PelagonMessage& message) {
  auto& own = static_cast<OwnHomeDataMessage&>(message);
  Debugger::hudPrint(
      String::format("Loaded own home from server (passed time %i)", own.getPassedTime()));
  GameFlowServices* flow = m_connection.services().gameFlow;
  if (flow == nullptr) {
    Debugger::warning("OwnHomeDataMessage received without a game flow");
    return;
  }
  HomeToLoad load;
  load.home.reset(own.removeHome());
  load.homeOwner.reset(own.removeAvatar());
  load.passedSeconds = own.getPassedTime();
  load.state = 1;
  flow->loadHome(std::move(load));
}

void MessageManager::onWaitingToGoHome(PelagonMessage& message) {
  int32_t seconds = static_cast<WaitingToGoHomeMessage&>(message).getEstimatedSeconds();
  GameFlowServices* flow = m_connection.services().gameFlow;
  if (flow != nullptr && (flow->hasGameMode() || flow->hasInitMode())) {
    Debugger::hudPrint(String::format("Own home is under attack %s (%d estimated seconds)",
                                      flow->hasGameMode() ? "GM" : "IM", seconds));
    flow->setWaitingToGoHomeTime(static_cast<float>(seconds));
  } else {
    Debugger::warning("WaitingTOGoHomeMessage received but GameMode and InitMode are NULL");
  }
}

void MessageManager::onVisitedHomeData(PelagonMessage& message) {
  auto& visited = static_cast<VisitedHomeDataMessage&>(message);
  GameFlowServices* flow = m_connection.services().gameFlow;
  if (flow != nullptr) flow->sendEvent("Social", "Visiting players", "Started", "");
  Debugger::hudPrint(String::format("Loaded visited home from server (passed time %i)",
                                    visited.getPassedTime()));
  if (flow == nullptr || !flow->hasGameMode()) {
    Debugger::warning("VisitedHomeDataMessage received but GameMode is 0!");
    return;
  }
  HomeToLoad load;
  load.home.reset(visited.removeHome());
  load.homeOwner.reset(visited.removeHomeOwnerAvatar());
  load.visitor.reset(visited.removeVisitorAvatar());
  load.passedSeconds = visited.getPassedTime();
  load.state = 4;
  flow->loadHome(std::move(load));
}

void MessageManager::onNpcData(PelagonMessage& message) {
  auto& npc = static_cast<NpcDataMessage&>(message);
  Debugger::hudPrint(
      String::format("Loaded npc home from server (passed time %i)", npc.getPassedTime()));
  GameFlowServices* flow = m_connection.services().gameFlow;
  if (flow == nullptr || !flow->hasGameMode()) {
    Debugger::warning("NpcDataMessage received but GameMode is 0!");
    return;
  }
  Taken<LogicClientHome> home(new LogicClientHome());
  home->setHomeJSON(npc.removeHomeJSON());
  HomeToLoad load;
  load.home.reset(home.release());
  load.homeOwner.reset(npc.removeNpcAvatar());
  load.visitor.reset(npc.removeAvatar());
  load.passedSeconds = npc.getPassedTime();
  load.state = 2;
  flow->loadHome(std::move(load));
}

void MessageManager::onAllianceInvitationSendFailed(int32_t reason) {
  // The reasons the shared table has a text for; any other is not shown.
  HudServices* hud = m_connection.services().hud;
  const RefusalRow* refusal =
      refusalOf(AllianceInvitationSendFailedMessage::kMessageType, reason);
  if (hud != nullptr && refusal != nullptr) hud->showLocalizedMessage(refusal->textId, true);
}

}  // namespace ostrel
