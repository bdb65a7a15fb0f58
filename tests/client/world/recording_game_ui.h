// A GameUi that records what the game listener and the world input ask of the HUD, popups,
// menus, sound and tracking, as lines of text; popups keep the command they were given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/world/game_listener.h"
#include "common/ostrel/logic_string_table.h"
#include "logic/command/logic_command.h"

namespace ostrel::test {

class RecordingGameUi : public GameUi {
 public:
  // Deleter for the commands that showQuestionPopup takes over: it calls destruct() before delete,
  // so every popup's command is released that way when the popup leaves `popups` or this object is
  // destroyed.
  struct CommandRelease {
    void operator()(LogicCommand* c) const {
      c->destruct();
      delete c;
    }
  };
  struct Popup {
    int32_t type;
    std::unique_ptr<LogicCommand, CommandRelease> command;
  };

  String getText(const String& textId) override {
    LogicStringTable* table = LogicStringTable::getInstance();
    // With no string table instance, the text id itself comes back, so code that asks for text
    // still gets a non-empty, recognisable string in tests that load no tables.
    return table != nullptr ? table->getString(textId, 1) : textId;
  }
  void showMessage(const String& text, bool warning) override {
    log.push_back(std::string(warning ? "warning: " : "info: ") + text.c_str());
  }
  void showQuestionPopup(int32_t type, LogicCommand* command) override {
    log.push_back("popup " + std::to_string(type));
    popups.push_back({type, std::unique_ptr<LogicCommand, CommandRelease>(command)});
  }
  LogicLevel* getLevel() override { return level; }
  void clearTool() override { log.push_back("clearTool"); }
  void selectObject(IsoObject* object) override {
    selected = object;
    log.push_back("select");
  }
  void closeGameObjectInfo() override { log.push_back("closeGameObjectInfo"); }
  void closeUnitInfoScreen() override { log.push_back("closeUnitInfoScreen"); }
  void closeUnitMenu() override { log.push_back("closeUnitMenu"); }
  void closeShop() override { log.push_back("closeShop"); }
  void closeNamePopup() override { log.push_back("closeNamePopup"); }
  void refreshMapScreen() override { log.push_back("refreshMapScreen"); }
  void showLevelUp(int32_t lvl) override { log.push_back("levelUp " + std::to_string(lvl)); }
  bool refreshUnitBar() override {
    // The call is logged either way, but only with a combat HUD does it report success; with
    // hasCombatHud false the line ends in " none" and false is returned.
    log.push_back(hasCombatHud ? "refreshUnitBar" : "refreshUnitBar none");
    return hasCombatHud;
  }
  bool setEndOfBattleDelay(float seconds) override {
    // std::to_string gives six decimals, and the first three characters are kept: 1.5f logs
    // "endOfBattleDelay 1.5", while 10.0f logs "endOfBattleDelay 10.".
    log.push_back(hasCombatHud ? "endOfBattleDelay " + std::to_string(seconds).substr(0, 3)
                               : "endOfBattleDelay none");
    return hasCombatHud;
  }
  void clearAllianceStream() override { log.push_back("clearAllianceStream"); }
  void removeAllianceInvitations() override { log.push_back("removeAllianceInvitations"); }
  void openAllianceMenu() override { log.push_back("openAllianceMenu"); }
  // Music is kept out of `log`: the last name passed to playMusic is what this returns, and
  // musicStarts counts every call, even one that repeats the current name.
  String getCurrentMusic() override { return String(music.c_str()); }
  void playMusic(const String& name, bool /*flag*/) override {
    music = name.c_str();
    ++musicStarts;
  }
  void playSound(const String& name, float /*pitch*/, float /*volume*/) override {
    log.push_back(std::string("sound ") + name.c_str());
  }
  void sendEvent(const String& category, const String& action, const String& label,
                 const String& value) override {
    log.push_back(std::string("event ") + category.c_str() + "/" + action.c_str() + "/" +
                  label.c_str() + "/" + value.c_str());
  }

  // The messages shown, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const std::string& line : log) {
      // rfind with position 0 tests only for a prefix, so just the lines written by showMessage
      // are kept, in the order they were logged.
      if (line.rfind("info: ", 0) == 0 || line.rfind("warning: ", 0) == 0) out.push_back(line);
    }
    return out;
  }

  // Returned by getLevel; stays null unless the test sets it.
  LogicLevel* level = nullptr;
  bool hasCombatHud = false;
  std::string music;
  int32_t musicStarts = 0;
  // The last object passed to selectObject, null included; each call also logs "select".
  IsoObject* selected = nullptr;
  std::vector<std::string> log;
  std::vector<Popup> popups;
};

}  // namespace ostrel::test
