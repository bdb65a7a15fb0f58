#include "client/net/server_connection.h"

#include "client/net/message_manager.h"
#include "client/net/messaging.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/device.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/logic_string_util.h"
#include "common/ostrel/rc4_cipher.h"
#include "common/ostrel/resource_manager.h"
#include "common/platform/platform.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/login_messages.h"

namespace ostrel {

namespace {

const char* const kSlotSuffix[2] = {"_STAGE", "_PROD2"};

std::string slotKey(const char* word, int32_t slot) {
  return std::string(word) + kSlotSuffix[slot & 1];
}

int32_t parseDecimal(const std::string& text) {
  String value(text.c_str());
  return LogicStringUtil::parseInt(value, 0, value.length());
}

}  // namespace

ServerConnection::ServerConnection(NetServices services, ServerConfig config,
                                   std::unique_ptr<Socket> socket)
    : m_services(services),
      m_config(std::move(config)),
      m_messaging(std::make_unique<Messaging>(std::move(socket))) {
  m_messaging->setMessageFactory(new LogicVanticMessageFactory());
  m_messaging->setConnectTimeout(m_config.connectTimeoutMs);
  m_messaging->setRetryDelay(m_config.retryDelayMs);
  m_messageManager = std::make_unique<MessageManager>(*this, *m_messaging);
  loadAccounts();
  if (m_config.offlineMode && !m_slots[0].valid) {
    saveAccount(0, String(kOfflinePassToken), kOfflineAccountHigh, kOfflineAccountLow);
  }
}

ServerConnection::~ServerConnection() {
  // The transport's thread stops before the cipher states it uses are freed.
  m_messaging.reset();
  m_messageManager.reset();
}

void ServerConnection::createInstance(NetServices services, ServerConfig config) {
  destroyInstance();
  EngineContext::current().adopt(new ServerConnection(services, std::move(config)));
}

void ServerConnection::destroyInstance() {
  EngineContext::current().destroyInstance<ServerConnection>();
}

ServerConnection* ServerConnection::getInstance() {
  return EngineContext::instance<ServerConnection>();
}

void ServerConnection::loadAccounts() {
  KeyValueStore& store = platform().keyValueStore();
  for (int32_t i = 0; i < 2; ++i) {
    AccountSlot& slot = m_slots[i];
    std::optional<std::string> token = store.load(slotKey("Pass", i));
    if (!token) {
      slot = AccountSlot{};
      continue;
    }
    slot.valid = true;
    slot.passToken = String(token->c_str());
    slot.idHigh = parseDecimal(store.load(slotKey("High", i)).value_or(""));
    slot.idLow = parseDecimal(store.load(slotKey("Low", i)).value_or(""));
  }
}

void ServerConnection::saveAccount(int32_t slot, const String& passToken, int32_t high,
                                   int32_t low) {
  slot &= 1;
  m_slots[slot] = AccountSlot{true, high, low, passToken};
  KeyValueStore& store = platform().keyValueStore();
  bool saved = store.save(slotKey("Pass", slot), passToken.c_str());
  saved = store.save(slotKey("High", slot), std::to_string(high)) && saved;
  saved = store.save(slotKey("Low", slot), std::to_string(low)) && saved;
  if (!saved) Debugger::warning("ServerConnection: the account could not be stored");
}

void ServerConnection::initCiphers() {
  // The old states are freed only once no network thread can use them.
  m_messaging->stop();
  m_receiveCipher = std::make_unique<RC4Cipher>(LogicVanticMessageFactory::kRc4Key,
                                                LogicVanticMessageFactory::kRc4Nonce);
  m_sendCipher = std::make_unique<RC4Cipher>(LogicVanticMessageFactory::kRc4Key,
                                             LogicVanticMessageFactory::kRc4Nonce);
  m_messaging->setCiphers(m_receiveCipher.get(), m_sendCipher.get());
}

void ServerConnection::holdDecodingUntilReady() {
  GameFlowServices* flow = m_services.gameFlow;
  if (flow != nullptr && !flow->isReadyForMessages()) m_messaging->holdDecoding();
}

void ServerConnection::connectToProductionServer() {
  initCiphers();
  holdDecodingUntilReady();
  m_state = STATE_CONNECTING;
  m_messaging->connect(m_config.productionHost.c_str(), m_config.productionPort.c_str());
  m_slotIndex = 1;
  Debugger::hudPrint("Connecting to the production server...");
}

void ServerConnection::connectToHost(String* host) {
  std::unique_ptr<String> owned(host);
  if (!owned) {
    Debugger::warning("ServerConnection::connectToHost without a host");
    return;
  }
  initCiphers();
  holdDecodingUntilReady();
  Debugger::hudPrint(String::format("Connecting to server at %s", owned->c_str()));
  m_state = STATE_CONNECTING;
  m_gaveUp = false;
  m_host = owned->c_str();
  m_messaging->connect(m_host.c_str(), m_config.redirectPort.c_str());
  m_slotIndex = 0;
}

void ServerConnection::reconnect() {
  if (m_config.offlineMode) return;
  // Messaging::reconnect would stop the old thread only after the ciphers changed: stop first.
  m_messaging->disconnect();
  initCiphers();
  holdDecodingUntilReady();
  m_state = STATE_CONNECTING;
  m_gaveUp = false;
  m_messaging->reconnect();
}

void ServerConnection::giveUp() {
  if (!m_config.offlineMode) {
    m_messaging->disconnect();
    m_state = STATE_CONNECTION_LOST;
    m_gaveUp = true;
  }
  Debugger::doLog("[net] no answer in time: the connection is given up\n");
  if (GameFlowServices* flow = m_services.gameFlow) {
    flow->showErrorPopup(GameFlowServices::kConnectionLostPopup,
                         GameFlowServices::kServerNoAnswerCode);
  }
}

void ServerConnection::autoDisconnect() {
  m_state = STATE_AUTO_DISCONNECTED;
  m_messaging->disconnect();
}

void ServerConnection::sendLogin() {
  auto* login = new LoginMessage();
  login->setMasterHash(new String(ResourceManager::getMasterHash()));
  login->setClientMajorVersion(kClientMajorVersion);
  login->setClientBuild(kClientBuild);
  // The device's identity unless the configuration names one.
  login->setDeviceId(m_config.deviceId.empty() ? new String(Device::getUniqueIdentifier())
                                               : new String(m_config.deviceId.c_str()));
  login->setSharedDeviceId(m_config.sharedDeviceId.empty()
                               ? new String(Device::getSharedDeviceId())
                               : new String(m_config.sharedDeviceId.c_str()));
  std::vector<std::string> macs = m_config.macAddresses;
  if (macs.empty()) {
    for (const NetworkInterface& item : Device::getNetworkInterfaces())
      macs.emplace_back(item.mac.c_str());
  }
  for (const std::string& mac : macs) {
    if (!mac.empty() && mac != "00:00:00:00:00:00") {
      login->setMacAddress(new String(mac.c_str()));
      break;
    }
  }
  login->setMachineName(new String(platform().hardwareModel().c_str()));
  m_loginTimer = 0.0f;
  const AccountSlot& slot = m_slots[m_slotIndex & 1];
  if (slot.valid) {
    login->setAccountId(new LogicLong(slot.idHigh, slot.idLow));
    login->setPassToken(new String(slot.passToken));
  } else {
    login->setAccountId(new LogicLong(0, 0));
    login->setPassToken(nullptr);
  }
  m_messaging->send(login);
}

void ServerConnection::update(float dt) {
  if (m_config.offlineMode) return;
  GameFlowServices* flow = m_services.gameFlow;
  if (m_state == STATE_IDLE) {
    if (flow != nullptr && flow->isReadyForConnection()) connectToProductionServer();
    return;
  }
  if (m_state == STATE_AUTO_DISCONNECTED) {
    if (flow != nullptr) flow->showErrorPopup(5, 0);
    return;
  }
  // Given up: its popup is shown, and nothing of the closed connection is read or judged.
  if (m_gaveUp) return;
  // What arrived while the game could not take messages is decoded once it can, first.
  bool held = m_messaging->isDecodingHeld();
  if (held && (flow == nullptr || flow->isReadyForMessages())) {
    m_messaging->releaseDecoding();
    held = false;
  }
  // Whether the current connect has opened its connection, read before whether it is open now:
  // the network thread can open the connection between the two reads, and the opposite order
  // would then take a connection that just opened for one made and lost.
  const bool opened = m_messaging->hasConnected();
  if (m_messaging->isConnected()) {
    if (m_state == STATE_CONNECTING) {
      m_state = STATE_LOGIN_SENT;
      Debugger::hudPrint("Sending login");
      sendLogin();
      return;
    }
    if (PelagonMessage* message = m_messaging->popReceivedMessage()) {
      m_messageManager->receiveMessage(*message);
      message->destruct();
      delete message;
    }
    // The login's answer kept undecoded while the game loads has come: the server replied.
    if (m_state == STATE_LOGIN_SENT && !(held && m_messaging->hasHeldFrames())) {
      float before = m_loginTimer;
      m_loginTimer += dt;
      if (m_loginTimer > kLoginTimeoutSeconds && before <= kLoginTimeoutSeconds) {
        Debugger::warning(String::format(
            "Server didn't reply to to the LoginMessage in %i seconds!", 30));
        if (flow != nullptr) flow->showErrorPopup(4, 0);
      }
    }
    m_messageManager->update(dt);
    return;
  }
  // The end of a connection waits for what it brought, which waits for the game.
  if (held) return;
  // What the server sent before it closed still arrives, one message a frame, before the end
  // of the connection counts (a login refused elsewhere comes just before the close).
  if (PelagonMessage* message = m_messaging->popReceivedMessage()) {
    m_messageManager->receiveMessage(*message);
    message->destruct();
    delete message;
    return;
  }
  // A refused login has shown its popup; the end of its connection is no second error.
  if (m_state == STATE_LOGIN_FAILED) return;
  // A connection that opened and closed between two frames was made and lost: the transport
  // remembers that it opened, so the outcome does not depend on which frame saw it.
  if (m_messaging->hasConnectFailed()) {
    m_state = STATE_CONNECT_FAILED;
    if (flow != nullptr) flow->showErrorPopup(1, 0);
  } else if (m_state != STATE_CONNECTING || opened) {
    m_state = STATE_CONNECTION_LOST;
    if (flow != nullptr) flow->showErrorPopup(2, 0);
  }
}

}  // namespace ostrel
