// What the question, HUD-action, map and castle tests share: an ActionEnv that records what the
// windows ask of the game (commands and messages with their bytes through the UI test kit's
// recorders, windows in a fake popup host, HUD lines, tracking events, account switches and
// bindings), with the game mode's transition kept here. What the windows read (the level, the
// player, texts) is the test's FakeGameView.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/flow/game_mode.h"
#include "client/popups/action_env.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "tests/support/ui_recorders.h"

namespace ostrel::test {

class RecordingActionEnv : public ActionEnv {
 public:
  RecordingActionEnv() { ActionEnv::install(this); }
  ~RecordingActionEnv() override { ActionEnv::install(nullptr); }

  bool hasGameMode() override { return gameModeExists; }
  int32_t getTransition() override { return transition; }
  void setTransition(int32_t value) override { transition = value; }
  int32_t getLogicState() override {
    LogicLevel* level = GameView::current().getLevel();
    return level != nullptr ? level->getState() : 0;
  }
  bool isShutdownStarted() override { return shutdown; }
  CommandQueue& commands() override { return commandLog; }
  MessageSender& messages() override { return messageLog; }
  PopupHost* popups() override { return &host; }
  GameObject* getSelectedGameObject() override { return selected; }
  void showMessage(const String& text, bool warning) override {
    lines.push_back(std::string(warning ? "warn " : "info ") + text.c_str());
  }
  void showLocalizedMessage(const char* textId, bool warning) override {
    showMessage(String(textId), warning);
  }
  void sendEvent(const char* a, const char* b, const char* c, const char* d) override {
    events.push_back(std::string(a) + "." + b + "." + c + "." + d);
  }
  void switchAccount(const String& passToken, int32_t high, int32_t low) override {
    accountSwitches.push_back(std::string(passToken.c_str()) + " " + std::to_string(high) + "-" +
                              std::to_string(low));
  }
  void bindFacebookAccount() override { bindings.push_back("facebook"); }
  void bindGameCenterAccount() override { bindings.push_back("gamecenter"); }

  GameObject* selected = nullptr;  // not owned; the world input's selection
  bool gameModeExists = true;
  int32_t transition = GameMode::kTransitionIdle;
  bool shutdown = false;
  RecordingCommandQueue commandLog;
  RecordingMessageSender messageLog;
  FakePopupHost host;
  std::vector<std::string> lines;
  std::vector<std::string> events;
  std::vector<std::string> accountSwitches;
  std::vector<std::string> bindings;
};

}  // namespace ostrel::test
