// Recording fakes of the services the connection and the message manager call (game flow,
// HUD, alliance manager and stream panel, social-network and Game Center managers, purchase
// manager, game log): every call becomes one line of text, a home handed over is kept (and
// released at the end), and every other object handed over is released at once.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/net/net_services.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/home/logic_client_home.h"
#include "logic/message/home_messages.h"
#include "logic/message/pelagon_message.h"
#include "logic/message/social_messages.h"

namespace ostrel::test {

// Calls can come from more than one thread, so each one is appended under the lock; tests read the
// record with takeCalls, which empties it, or with saw, which leaves it as it is.
class RecordingServices : public GameFlowServices,
                          public HudServices,
                          public AllianceServices,
                          public AllianceStreamServices,
                          public BillingServices {
 public:
  // The two social managers get different name prefixes so their lines can be told apart; the
  // nested members only store the pointer to this object and use it when a call arrives.
  RecordingServices()
      : facebookManager(this, "facebook"), gameCenterManager(this, "gamecenter"), gameLog(this) {}
  // Every service; the tests of one service's absence clear its member.
  NetServices services() {
    // This object fills five of the slots, one for each interface it implements; a test that needs
    // a service to be missing clears its member in the returned value.
    return NetServices{this, this,    this, this, &facebookManager, &gameCenterManager,
                       this, &gameLog};
  }

  bool isReadyForConnection() override { return ready; }
  // Tests set this false to keep the server's answers waiting undecoded, then set it true to let
  // them be handled.
  bool isReadyForMessages() override { return readyForMessages; }
  void showErrorPopup(int32_t popup, int32_t code) override {
    add("popup " + std::to_string(popup) + " " + std::to_string(code));
  }
  void setUpdateUrl(const String& url) override { add(std::string("updateUrl ") + url.c_str()); }
  void setContentVersion(int32_t version) override {
    add("contentVersion " + std::to_string(version));
  }
  bool hasInitMode() override { return initMode; }
  // A null pointer is recorded as "-", so a refusal with code 7 in start-up mode records
  // "contentUpdate - -"; both strings are deleted after recording, and deleting null does nothing.
  void startContentUpdate(String* fingerprint, String* contentUrl) override {
    add(std::string("contentUpdate ") + (fingerprint ? fingerprint->c_str() : "-") + " " +
        (contentUrl ? contentUrl->c_str() : "-"));
    delete fingerprint;
    delete contentUrl;
  }
  bool hasGameMode() override { return gameMode; }
  // The line notes only which of home, owner and visitor are present; the load is then moved into
  // loads, so the objects it owns live until the fixture is destroyed.
  void loadHome(HomeToLoad load) override {
    add("loadHome state " + std::to_string(load.state) + " source " +
        std::to_string(load.attackSource) + " entry " + std::to_string(load.revengeEntryId) +
        " seconds " + std::to_string(load.passedSeconds) + (load.home ? " home" : "") +
        (load.homeOwner ? " owner" : "") + (load.visitor ? " visitor" : ""));
    loads.push_back(std::move(load));
  }
  void setShutdownStarted() override { add("shutdownStarted"); }
  int32_t getGameModeTransition() override { return transition; }
  // The value is stored so that getGameModeTransition returns the last one set.
  void setGameModeTransition(int32_t value) override {
    transition = value;
    add("transition " + std::to_string(value));
  }
  void endBattleSettledByServer() override { add("battleSettled"); }
  void setWaitingToGoHomeTime(float seconds) override {
    // The cast truncates toward zero, so 2.9 seconds records "waitingToGoHome 2".
    add("waitingToGoHome " + std::to_string(static_cast<int32_t>(seconds)));
  }
  void sendEvent(const char* category, const char* action, const char* name,
                 const String& label) override {
    add(std::string("event ") + category + "/" + action + "/" + name + "/" + label.c_str());
  }
  void showLocalizedMessage(const char* textId, bool warning) override {
    add(std::string("hud ") + textId + (warning ? " warning" : ""));
  }
  void setNamePopupError(const char* textId) override { add(std::string("nameError ") + textId); }
  void addCommandToGameMode(LogicCommand* command) override {
    // The type is read before the command is released, because the command cannot be used after
    // release.
    add("serverCommand " + std::to_string(command->getCommandType()));
    LogicCommand::release(command);
  }
  void setUserParams(const String& accountId, const String& facebookId, const String& gamecenterId,
                     int32_t days, int32_t playSeconds, int32_t sessions) override {
    add(std::string("userParams ") + accountId.c_str() + " fb '" + facebookId.c_str() + "' gc '" +
        gamecenterId.c_str() + "' " + std::to_string(days) + " " + std::to_string(playSeconds) +
        " " + std::to_string(sessions));
  }
  void trackMatchmakingSuccess(const LogicClientAvatar& opponent) override {
    add("matchmakingSuccess score " + std::to_string(opponent.getScore()));
  }
  void showMessage(const String& text, bool warning) override {
    add(std::string("message ") + text.c_str() + (warning ? " warning" : ""));
  }
  String getText(const char* textId) override {
    // With no entry for the id, the id itself comes back as the text.
    auto it = texts.find(textId);
    return String(it != texts.end() ? it->second.c_str() : textId);
  }
  void showBattleReports(LogicArrayList<AttackReportEntry*>* reports) override {
    // The size is read first; the OwnedRecordList then takes the list and frees it at the end of
    // the scope.
    add("battleReports " + std::to_string(reports->size()));
    OwnedRecordList<AttackReportEntry> released(reports);
  }
  void showQuestionPopup(int32_t type) override { add("questionPopup " + std::to_string(type)); }
  // The popup takes the avatar out of the message, as the real one does.
  void showGamecenterAlreadyBoundPopup(GamecenterAccountAlreadyBoundMessage& message) override {
    // Taking the avatar leaves the message without it; the OwnedRecord frees the avatar on return,
    // and the popup type recorded is always 13.
    OwnedRecord<LogicClientAvatar> avatar(message.removeBoundAvatar());
    add(std::string("questionPopup 13") + (avatar ? " avatar" : ""));
  }
  bool receiveMessage(PelagonMessage& message) override {
    add("alliance " + std::to_string(message.getMessageType()));
    // The alliance manager always answers true.
    return true;
  }
  void addGlobalChatLine(GlobalChatLineMessage& message) override {
    add(std::string("globalChat ") +
        (message.getMessage() != nullptr ? message.getMessage()->c_str() : "-"));
  }
  void billingRequestFailed(const String& transactionId, int32_t errorCode) override {
    add(std::string("billingFailed ") + transactionId.c_str() + " " + std::to_string(errorCode));
  }
  void transactionProcessedByServer(const String& transactionId) override {
    add(std::string("billingProcessed ") + transactionId.c_str());
  }

  std::vector<std::string> takeCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> out;
    // Swapping under the lock returns each call exactly once and leaves the record empty for the
    // next check.
    out.swap(calls);
    return out;
  }
  bool saw(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex);
    // Only whole lines that match exactly count; the record is not cleared.
    for (const std::string& c : calls) {
      if (c == call) return true;
    }
    return false;
  }

  // A social account manager that records with its name in front.
  class Social : public SocialAccountServices {
   public:
    // The name is copied into a std::string so that the record lines can be built with operator+.
    Social(RecordingServices* owner, const char* name) : m_owner(owner), m_name(name) {}
    void onServerLogin(const String& boundId) override {
      m_owner->add(m_name + " login '" + boundId.c_str() + "'");
    }
    void onFriendList(LogicArrayList<FriendEntry*>* friends) override {
      // A null list is recorded as "null" rather than as a count.
      m_owner->add(m_name + " friends " + (friends ? std::to_string(friends->size()) : "null"));
      OwnedRecordList<FriendEntry> released(friends);
    }
    void onAccountBound() override { m_owner->add(m_name + " bound"); }
    void onAccountUnbound() override { m_owner->add(m_name + " unbound"); }
    void requestFriends() override { m_owner->add(m_name + " requestFriends"); }

   private:
    RecordingServices* m_owner;
    std::string m_name;
  };

  // The game log: records each avatar-stream message and answers `consumes`.
  class GameLog : public GameLogServices {
   public:
    explicit GameLog(RecordingServices* owner) : m_owner(owner) {}
    bool receiveMessage(PelagonMessage& message) override {
      m_owner->add("gameLog " + std::to_string(message.getMessageType()));
      // Tests set consumes to choose the game log's answer for every message.
      return consumes;
    }
    bool consumes = true;

   private:
    RecordingServices* m_owner;
  };

  Social facebookManager;
  Social gameCenterManager;
  GameLog gameLog;
  std::map<std::string, std::string> texts;
  bool ready = true;
  bool readyForMessages = true;
  bool initMode = false;
  bool gameMode = false;
  int32_t transition = 0;
  std::vector<HomeToLoad> loads;

 private:
  // Nested classes may call this private member through m_owner, because a nested class has access
  // to the private members of the class that encloses it.
  void add(std::string call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::move(call));
  }
  // The mutex guards only calls; the public flags and loads are left unguarded.
  std::mutex mutex;
  std::vector<std::string> calls;
};

}  // namespace ostrel::test
