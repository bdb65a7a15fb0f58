// MessageManager: where the game meets the protocol. Incoming, it acts on one received message
// by its type id through one table of (type, handler) rows (login answers change the
// connection's state, homes go to the game flow, HUD texts to the HUD, alliance data to the
// alliance manager; some types are read as nothing). Outgoing, the game
// sends through sendMessage, which restarts the idle timer; after more than 30 s of connected
// frames without a message sent, update sends a KeepAliveMessage by itself.
#pragma once

#include <cstdint>
#include <vector>

#include "client/gui/ui_actions.h"

namespace ostrel {

class AllianceMessageReader;
class Messaging;
struct NetServices;
class PelagonMessage;
class ServerConnection;

class MessageManager : public MessageSender {
 public:
  static constexpr float kKeepAliveSeconds = 30.0f;
  // The question popup of a social-network account bound to another player.
  static constexpr int32_t kQuestionSocialAccountBoundElsewhere = 16;

  MessageManager(ServerConnection& connection, Messaging& messaging)
      : m_connection(connection), m_messaging(messaging) {}
  MessageManager(const MessageManager&) = delete;
  MessageManager& operator=(const MessageManager&) = delete;

  // The manager of the process-wide server connection, or null.
  static MessageManager* getInstance();
  // A sender for whoever keeps one: each message goes through getInstance() at the time it is
  // sent, or is released when there is none.
  static MessageSender& instanceSender();

  // Takes the message; the transport releases it when its queue is full.
  void sendMessage(PelagonMessage* message) override;
  // The keep-alive step.
  void update(float dt);
  // Acts on one received message; the caller keeps and releases it.
  void receiveMessage(PelagonMessage& message);
  float getIdleTime() const { return m_idleTime; }

  // The dispatch table (message_routes.cpp): one row for each message type the server sends,
  // naming who reads it. A row with a handler is the message manager's own; a row with an
  // alliance reader is the alliance manager's (the message goes to AllianceServices, and the
  // alliance manager reads it through the same row); a row with neither is a type the client
  // reads nothing of, taken without a word.
  using Handler = void (*)(MessageManager&, PelagonMessage&);
  using AllianceReader = void (*)(AllianceMessageReader&, PelagonMessage&);
  struct Route {
    int32_t type = 0;
    Handler handler = nullptr;
    AllianceReader alliance = nullptr;
    bool readsNothing() const { return handler == nullptr && alliance == nullptr; }
  };
  static const std::vector<Route>& routes();
  // The row of a message type, or null.
  static const Route* route(int32_t type);

 private:
  const NetServices& services() const;

  // The handlers of more than a few lines, reached from the table.
  void onLoginFailed(PelagonMessage& message);
  void onLoginOk(PelagonMessage& message);
  void onAttackHomeFailed(int32_t reason);
  void onServerError(PelagonMessage& message);
  void onEnemyHomeData(PelagonMessage& message);
  void onFriendList(PelagonMessage& message);
  void onAvatarStream(PelagonMessage& message);
  void onOwnHomeData(PelagonMessage& message);
  void onWaitingToGoHome(PelagonMessage& message);
  void onVisitedHomeData(PelagonMessage& message);
  void onNpcData(PelagonMessage& message);
  void onAllianceInvitationSendFailed(int32_t reason);

  ServerConnection& m_connection;
  Messaging& m_messaging;
  float m_idleTime = 0.0f;
};

}  // namespace ostrel
