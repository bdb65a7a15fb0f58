// ServerConnection: the client's connection to the game server. It owns the transport and the
// message manager, picks the endpoint and the stored account, gives every new connection fresh
// cipher states, sends the LoginMessage as the first message of every connection, feeds one
// received message per frame to the message manager, and turns failures and time-outs into its
// state and the game flow's error popups. It connects and logs in as soon as the game flow is
// ready for a connection (GameFlowServices::isReadyForConnection), which is before the game can
// take messages: until it can (isReadyForMessages), a connection made holds the transport's
// decoding, nothing received is handled and the end of a connection is not judged yet (what
// the server sent before it closed comes first). The two account slots live in the platform's
// key-value store under "Pass", "High" and "Low" followed by "_STAGE" (slot 0) or "_PROD2"
// (slot 1). Everything here runs on the game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/net/net_services.h"
#include "common/ostrel/string.h"

namespace ostrel {

class MessageManager;
class Messaging;
class RC4Cipher;
class Socket;

struct AccountSlot {
  bool valid = false;
  int32_t idHigh = 0;
  int32_t idLow = 0;
  String passToken;
};

// Where to connect and what the login tells of the device.
struct ServerConfig {
  std::string productionHost = "game.ostrel.invalid";
  std::string productionPort = "9341";
  std::string redirectPort = "9339";
  // The device's identity in the login; empty: the device's own (Device::getUniqueIdentifier,
  // getSharedDeviceId, the MACs of getNetworkInterfaces).
  std::string deviceId;
  std::string sharedDeviceId;
  // The device's interfaces' MAC texts, in order; the first that is neither empty nor
  // "00:00:00:00:00:00" goes into the login.
  std::vector<std::string> macAddresses;
  int32_t connectTimeoutMs = 10000;
  int32_t retryDelayMs = 250;
  // Playing without a game server: the connection never connects (update and reconnect do
  // nothing), whatever is sent is released unsent, and slot 0 holds the fixed offline account
  // when it holds none. Off unless the game flow turns it on; the game flow also reads it to
  // skip turns and to make its command storage drop executed commands.
  bool offlineMode = false;
};

class ServerConnection {
 public:
  enum State : int32_t {
    STATE_IDLE = 0,
    STATE_CONNECTING = 1,
    STATE_LOGIN_SENT = 2,
    STATE_LOGIN_FAILED = 3,
    STATE_CONNECT_FAILED = 4,
    STATE_CONNECTION_LOST = 5,
    STATE_LOGGED_IN = 6,
    STATE_AUTO_DISCONNECTED = 7,
  };
  static constexpr float kLoginTimeoutSeconds = 30.0f;
  static constexpr int32_t kClientMajorVersion = 1;
  static constexpr int32_t kClientBuild = 70;
  // The account slot 0 gets in offline mode when it holds none.
  static constexpr int32_t kOfflineAccountHigh = 0;
  static constexpr int32_t kOfflineAccountLow = 1;
  static constexpr char kOfflinePassToken[] = "offlin";

  // The socket comes from the platform unless given.
  ServerConnection(NetServices services, ServerConfig config,
                   std::unique_ptr<Socket> socket = nullptr);
  virtual ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // The process-wide instance of the game flow.
  static void createInstance(NetServices services, ServerConfig config = {});
  static void destroyInstance();
  static ServerConnection* getInstance();

  // One step of the state machine, once per frame; nothing in offline mode.
  void update(float dt);
  void connectToProductionServer();
  // Takes the host text (null counts as no host: nothing is started).
  void connectToHost(String* host);
  // Nothing in offline mode.
  void reconnect();
  void autoDisconnect();
  // The game stops waiting for an answer (a request past its bound): the connection is closed at
  // once (the socket, the network thread, and whatever waits to go out or was received: nothing
  // the server answers afterwards reaches the game), so that the server finds the close with or
  // before the request it holds and does not carry it out. The connection ends as lost, with
  // the lost-connection popup saying that the server did not answer (its button reconnects, and
  // the login brings the stored state); nothing more of it is judged until then. In offline
  // mode only the popup.
  void giveUp();
  void saveAccount(int32_t slot, const String& passToken, int32_t high, int32_t low);

  AccountSlot* getAccountSlot(int32_t slot) { return &m_slots[slot & 1]; }
  int32_t getAccountSlotIndex() const { return m_slotIndex; }
  int32_t getState() const { return m_state; }
  void setState(int32_t state) { m_state = state; }
  Messaging* getMessaging() { return m_messaging.get(); }
  MessageManager* getMessageManager() { return m_messageManager.get(); }
  NetServices& services() { return m_services; }
  bool isOfflineMode() const { return m_config.offlineMode; }

 private:
  void initCiphers();
  // Holds the transport's decoding for a connection made before the game takes messages.
  void holdDecodingUntilReady();
  void loadAccounts();
  void sendLogin();

  NetServices m_services;
  ServerConfig m_config;
  int32_t m_state = STATE_IDLE;
  std::unique_ptr<Messaging> m_messaging;
  std::unique_ptr<MessageManager> m_messageManager;
  float m_loginTimer = 0.0f;
  bool m_gaveUp = false;  // giveUp closed the connection; its popup is shown
  std::unique_ptr<RC4Cipher> m_receiveCipher;
  std::unique_ptr<RC4Cipher> m_sendCipher;
  int32_t m_slotIndex = 0;
  AccountSlot m_slots[2];
  std::string m_host;
};

}  // namespace ostrel
