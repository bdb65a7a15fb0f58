// The alliance windows' tests' game: a test AllianceUi (recording sender, fake popup host with
// a layer for context menus, an avatar of the test's making, an alliance manager over them), the
// question popup's environment over the same sender and host (a confirmation's yes sends through
// it), and record makers for alliances, members and headers.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "client/alliance/alliance_manager.h"
#include "client/alliance/alliance_menu.h"
#include "client/alliance/alliance_ui.h"
#include "client/popups/action_env.h"
#include "client/popups/question_popup.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/message/alliance_messages.h"
#include "tests/support/ui_recorders.h"

namespace ostrel::test {

// What the question popup asks of the game, answered from the test's sender and popup host;
// installed while it lives.
class QuestionEnv : public ActionEnv {
 public:
  QuestionEnv(MessageSender& sender, PopupHost& host) : m_sender(sender), m_host(host) {
    ActionEnv::install(this);
  }
  ~QuestionEnv() override { ActionEnv::install(nullptr); }
  MessageSender& messages() override { return m_sender; }
  PopupHost* popups() override { return &m_host; }
  GameObject* getSelectedGameObject() override { return nullptr; }

 private:
  MessageSender& m_sender;
  PopupHost& m_host;
};

// The game as the alliance windows see it, all of it the test's.
class TestAllianceUi : public AllianceUi, public AllianceManagerHost {
 public:
  TestAllianceUi()
      : layer(std::make_unique<Sprite>()),
        host(layer.get()),
        allianceManager(&sent, this),
        questionEnv(sent, host) {
    view.stageWidth = 960;
    view.stageHeight = 640;
  }
  // Closed windows leave before the environment they read.
  ~TestAllianceUi() override { host.popups.clear(); }

  MessageSender& sender() override { return sent; }
  PopupHost* popups() override { return &host; }
  Sprite* contextMenuLayer() override { return layer.get(); }
  AllianceManager* manager() override { return &allianceManager; }
  void showMessage(const String& text, bool warning) override {
    lines.push_back(std::string(text.c_str()) + (warning ? " (red)" : ""));
  }
  bool canStartVisit() override { return true; }
  void startVisit(LogicLong* homeId) override {
    visits.push_back(homeId->getLowerInt());
    delete homeId;
  }
  // The open question popup, or null.
  QuestionPopUp* openQuestion() const {
    return dynamic_cast<QuestionPopUp*>(host.getOpenPopup(TextBoxBase::kTypeQuestionPopUp));
  }
  // Answers the open question with its yes or no button and lets the host drop the closed
  // window; the question's type, or -1 when none was open.
  int32_t answerQuestion(bool yes) {
    QuestionPopUp* question = openQuestion();
    if (question == nullptr) return -1;
    const int32_t type = question->getQuestionType();
    question->buttonClicked(yes ? static_cast<CustomButton*>(question->getYesButton())
                                : static_cast<CustomButton*>(question->getNoButton()));
    for (int i = 0; i < 30; ++i) host.update(0.05f);
    return type;
  }

  // The manager's host: the open window is the fake host's alliance window.
  bool hasHud() override { return true; }
  AllianceWindowHooks* getOpenAllianceWindow() override { return AllianceMenu::getOpenMenu(); }
  AllianceStreamHooks* getStreamPanel() override { return nullptr; }
  const LogicLong* getOwnAllianceId() override {
    return avatar != nullptr ? avatar->getAllianceId() : nullptr;
  }

  std::unique_ptr<Sprite> layer;
  FakePopupHost host;
  RecordingMessageSender sent;
  AllianceManager allianceManager;
  std::unique_ptr<LogicClientAvatar> avatar;
  // What the windows read: the avatar above, a stage of 960 x 640, texts as their ids.
  OwnedAvatarView view{avatar};
  std::vector<std::string> lines;
  std::vector<int32_t> visits;
  QuestionEnv questionEnv;
};

inline const LogicData* badge(int32_t index) {
  return LogicDataTables::getTable(LogicDataType::kAllianceBadge)->getItemAt(index);
}

inline AllianceHeaderEntry* header(int32_t id, const char* name, int32_t type, int32_t members) {
  auto* entry = new AllianceHeaderEntry();
  entry->setAllianceId(new LogicLong(0, id));
  entry->setName(new String(name));
  entry->setBadge(badge(1));
  entry->setAllianceType(type);
  entry->setMemberCount(members);
  entry->setScore(100 * id);
  return entry;
}

inline AllianceMemberEntry* member(int32_t id, const char* name, int32_t role, int32_t score) {
  auto* entry = new AllianceMemberEntry();
  entry->setAvatarId(new LogicLong(0, id));
  entry->setHomeId(new LogicLong(0, id + 1000));
  entry->setName(new String(name));
  entry->setRole(role);
  entry->setExpLevel(5);
  entry->setScore(score);
  return entry;
}

// An alliance record: the members as (avatar id, role, score).
inline AllianceFullEntry* alliance(int32_t id, int32_t type,
                            const std::vector<std::array<int32_t, 3>>& members) {
  auto* entry = new AllianceFullEntry();
  entry->setHeader(header(id, "Oak Guard", type, static_cast<int32_t>(members.size())));
  auto* list = new LogicArrayList<AllianceMemberEntry*>();
  for (const auto& m : members) {
    list->add(member(m[0], ("Player " + std::to_string(m[0])).c_str(), m[1], m[2]));
  }
  entry->setMembers(list);
  entry->setDescription(new String("We hold the river"));
  return entry;
}

inline std::vector<uint8_t> bodyOf(PelagonMessage* message) {
  RecordingMessageSender encoder;
  encoder.sendMessage(message);
  return encoder.entries.at(0).body;
}

inline std::vector<int32_t> typesOf(const RecordingMessageSender& sender) {
  std::vector<int32_t> types;
  for (const auto& e : sender.entries) types.push_back(e.type);
  return types;
}

inline std::string textOf(MovieClip* clip, const char* name) {
  TextField* field = clip != nullptr ? clip->getTextFieldByName(name) : nullptr;
  return field != nullptr ? field->getText().c_str() : "<none>";
}

}  // namespace ostrel::test
