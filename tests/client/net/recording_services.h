// Recording fakes of the game flow, HUD and alliance services: every call becomes one line of
// text, and a home handed over is kept (and released at the end).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/net/net_services.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/home/logic_client_home.h"
#include "logic/message/pelagon_message.h"

namespace ostrel::test {

class RecordingServices : public GameFlowServices, public HudServices, public AllianceServices {
 public:
  ~RecordingServices() override {
    for (HomeToLoad& load : loads) {
      release(load.home);
      release(load.homeOwner);
      release(load.visitor);
    }
  }
  NetServices services() { return NetServices{this, this, this}; }

  bool isReadyForConnection() override { return ready; }
  void showErrorPopup(int32_t popup, int32_t code) override {
    add("popup " + std::to_string(popup) + " " + std::to_string(code));
  }
  void setUpdateUrl(const String& url) override { add(std::string("updateUrl ") + url.c_str()); }
  void setContentVersion(int32_t version) override {
    add("contentVersion " + std::to_string(version));
  }
  bool hasInitMode() override { return initMode; }
  void startContentUpdate(String* fingerprint, String* contentUrl) override {
    add(std::string("contentUpdate ") + (fingerprint ? fingerprint->c_str() : "-") + " " +
        (contentUrl ? contentUrl->c_str() : "-"));
    delete fingerprint;
    delete contentUrl;
  }
  bool hasGameMode() override { return gameMode; }
  void loadHome(const HomeToLoad& load) override {
    add("loadHome state " + std::to_string(load.state) + " source " +
        std::to_string(load.attackSource) + " entry " + std::to_string(load.revengeEntryId) +
        " seconds " + std::to_string(load.passedSeconds) + (load.home ? " home" : "") +
        (load.homeOwner ? " owner" : "") + (load.visitor ? " visitor" : ""));
    loads.push_back(load);
  }
  void setShutdownStarted() override { add("shutdownStarted"); }
  int32_t getGameModeTransition() override { return transition; }
  void setGameModeTransition(int32_t value) override {
    transition = value;
    add("transition " + std::to_string(value));
  }
  void setWaitingToGoHomeTime(float seconds) override {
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
  void receiveMessage(PelagonMessage& message) override {
    add("alliance " + std::to_string(message.getMessageType()));
  }

  std::vector<std::string> takeCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
  bool saw(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& c : calls) {
      if (c == call) return true;
    }
    return false;
  }

  bool ready = true;
  bool initMode = false;
  bool gameMode = false;
  int32_t transition = 0;
  std::vector<HomeToLoad> loads;

 private:
  template <typename T>
  static void release(T* object) {
    if (object == nullptr) return;
    object->destruct();
    delete object;
  }
  void add(std::string call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::move(call));
  }
  std::mutex mutex;
  std::vector<std::string> calls;
};

}  // namespace ostrel::test
