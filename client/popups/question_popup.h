// QuestionPopUp: the game's one confirmation window. A numbered question type (0 to 19) picks
// the window clip, the title and text (text ids, placeholders filled from the game state), the
// buttons, the modality and what the yes button does: queue a command, send a message, or call
// a game service. Every button closes the window (the not-enough-diamonds question's shop button
// leaves that to the shop that replaces it). A gem purchase that is declined never runs: its
// command is released with the window.
//
// The texts and the yes action read the game through ActionEnv (the selected object, the
// avatar, where commands and messages go).
#pragma once

#include <cstdint>
#include <memory>

#include "client/gui/text_box_base.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/wire/wire_fields.h"

namespace ostrel {

class LogicCommand;
class PelagonMessage;
class VanticButton;

class QuestionPopUp : public TextBoxBase {
 public:
  enum Type : int32_t {
    kSellBuilding = 0,
    kLeaveAlliance = 1,
    kPromoteToLeader = 2,
    kPromoteToAdmin = 3,
    kDemoteToMember = 4,
    kKickMember = 5,
    kSellTrap = 6,
    kSellDeco = 7,
    kCancelConstruction = 8,
    kFreeWorker = 9,
    kCancelUnitUpgrade = 10,
    kShieldRemoval = 11,
    kNotEnoughDiamonds = 12,
    kGameCenterBoundToOther = 13,
    kBindNewFacebook = 14,
    kBuyMissingResources = 15,
    kFacebookBoundToOther = 16,
    kBuyResourcePack = 17,
    kBuyShield = 18,
    kBindNewGameCenter = 19,
    kTypeCount = 20,
  };

  // Types 0, 1, 6, 7, 8, 10, 11, 12, 16.
  explicit QuestionPopUp(int32_t type);
  // Types 2 to 5 and 14: takes memberId (null for 14); name is the member's or the user's.
  QuestionPopUp(int32_t type, LogicLong* memberId, const String& name);
  // The Game Center binding question from a GamecenterAccountAlreadyBoundMessage (read, not
  // taken): 13 with the other account's id and pass token, else 19.
  QuestionPopUp(int32_t type, PelagonMessage* message);
  // Types 9, 15, 17, 18: takes the command.
  QuestionPopUp(int32_t type, LogicCommand* command);
  ~QuestionPopUp() override;

  void buttonClicked(CustomButton* button) override;
  // The account-binding questions (13, 14, 16, 19).
  bool isModal() const override;
  int32_t getPopupType() const override { return kTypeQuestionPopUp; }

  int32_t getQuestionType() const { return m_questionType; }
  VanticButton* getYesButton() const { return m_yesButton; }
  VanticButton* getNoButton() const { return m_noButton; }
  LogicCommand* getPendingCommand() const { return m_pendingCommand.get(); }
  const String& getPassToken() const { return m_passToken; }
  // The texts given to "title" and "text".
  const String& getTitle() const { return m_title; }
  const String& getText() const { return m_text; }

  // The window clip of a type.
  static const char* clipOf(int32_t type);

 private:
  void initTypeTexts();
  void initMemberTexts(const String& name);
  void initMessageTexts(PelagonMessage* message);
  void initCommandTexts();
  void addYesNo();
  void applyTexts();

  VanticButton* m_yesButton = nullptr;  // owned by the container's button list
  VanticButton* m_noButton = nullptr;
  int32_t m_questionType;
  std::unique_ptr<LogicLong> m_memberId;
  OwnedCommand m_pendingCommand;  // until the yes button queues it
  std::unique_ptr<LogicLong> m_accountId;
  String m_passToken;
  String m_title;
  String m_text;
};

}  // namespace ostrel
