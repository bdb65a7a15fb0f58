/*
 * Builds the floating menus shown over a player row. Each menu fills the "ButtonN" slots of its
 * clip from the top, choosing buttons by who the viewer is and what role the viewer holds, and
 * hides the slots left over. PlayerContextMenuBase hands out slots in order and remembers the
 * filled ones, and placeAt keeps the finished menu inside the stage. A click on a slot becomes a
 * question popup, a visit or an alliance invitation. An invitation sent or a visit started marks
 * the menu done so that its owner closes it.
 */
#include "client/alliance/player_context_menus.h"

#include "client/alliance/alliance_ui.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/own_alliance.h"
#include "client/gui/ui_actions.h"
#include "client/popups/question_popup.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/message/alliance_messages.h"

namespace ostrel {

namespace {

// Puts the localized text of roleId into the "<role>" placeholder of the localized textId, so one
// promote or demote label serves every role.
String roleText(const char* textId, const char* roleId) {
  return GUIHelpers::getText(textId).replace("<role>", GUIHelpers::getText(roleId));
}

}  // namespace

PlayerContextMenuBase::PlayerContextMenuBase() : TextBoxBase("sc/ui.sc", kExport, false) {}

CustomButton* PlayerContextMenuBase::addSlotButton(const String& text) {
  // Past kSlotCount (4) the caller gets null and keeps it as that action's button, so the action
  // is simply not offered.
  if (static_cast<int32_t>(m_slotButtons.size()) >= kSlotCount) return nullptr;
  // Slot names are 1-based: the first button added takes "Button1" and the third takes "Button3".
  const String name = String::format("Button%i", static_cast<int32_t>(m_slotButtons.size()) + 1);
  CustomButton* button = addButton(name);
  if (button == nullptr) return nullptr;
  button->setText(text);
  // The count grows only once the clip has supplied a button, so the next name depends only on
  // buttons actually found.
  m_slotButtons.push_back(button);
  return button;
}

void PlayerContextMenuBase::hideUnusedSlots() {
  MovieClip* clip = getMovieClip();
  if (clip == nullptr) return;
  // Starts just after the last used slot: with two buttons added, Button3 and Button4 are hidden.
  for (int32_t slot = static_cast<int32_t>(m_slotButtons.size()) + 1; slot <= kSlotCount; ++slot) {
    if (DisplayObject* child = clip->getChildByName(String::format("Button%i", slot))) {
      child->setVisible(false);
    }
  }
}

void PlayerContextMenuBase::placeAt(float x, float y) {
  // The menu is moved first so that getBounds reports its rectangle at the requested spot, and
  // then the overflow is subtracted. For example, a right edge at 1040 on a stage 1024 wide moves
  // x left by 16.
  setPixelXY(x, y);
  Rect bounds;
  getBounds(&bounds);
  const auto stageWidth = static_cast<float>(AllianceUi::current().view().getStageWidth());
  const auto stageHeight = static_cast<float>(AllianceUi::current().view().getStageHeight());
  // Only one edge per axis is corrected, and top or left takes precedence, so a menu larger than
  // the stage keeps its top-left corner visible.
  if (bounds.top < 0.0f) {
    y -= bounds.top;
  } else if (bounds.bottom > stageHeight) {
    y -= bounds.bottom - stageHeight;
  }
  if (bounds.left < 0.0f) {
    x -= bounds.left;
  } else if (bounds.right > stageWidth) {
    x -= bounds.right - stageWidth;
  }
  setPixelXY(x, y);
}

AllianceMemberMenu::AllianceMemberMenu(const AllianceMemberEntry* member, LogicLong* allianceId)
    : m_member(member), m_allianceId(allianceId) {
  setText("player_name", member->getName() != nullptr ? *member->getName() : String(), false);
  GameView& view = AllianceUi::current().view();
  LogicClientAvatar* viewer = view.getPlayerClientAvatar();
  // On the viewer's own row no slot is filled, and every slot gets hidden.
  const bool himself = viewer != nullptr && member->getAvatarId() != nullptr &&
                       member->getAvatarId()->equals(viewer->getAvatarId());
  if (!himself) {
    // The viewer's alliance and role as the client knows them now (in a visit too).
    const OwnAllianceFacts own = view.getOwnAlliance();
    const bool sameAlliance = own.isIn(m_allianceId.get());
    const int32_t viewerRole = sameAlliance ? own.role : AllianceRole::kMember;
    // Visit is added first, so it always takes Button1 on another player's row.
    m_visitButton = addSlotButton(GUIHelpers::getText("TID_VISIT_BUTTON"));
    if (sameAlliance && member->canBeManagedBy(viewerRole)) {
      // The order of the adds fixes the slot order: visit, promote to leader, promote to admin or
      // demote, kick. A leader managing a plain member fills all four slots.
      if (viewerRole == AllianceRole::kLeader) {
        m_promoteToLeaderButton =
            addSlotButton(roleText("TID_ALLIANCE_PROMOTE_BUTTON", "TID_ALLIANCE_ROLE_LEADER"));
      }
      if (member->getRole() == AllianceRole::kMember) {
        m_promoteToAdminButton =
            addSlotButton(roleText("TID_ALLIANCE_PROMOTE_BUTTON", "TID_ALLIANCE_ROLE_ADMIN"));
      }
      if (member->getRole() == AllianceRole::kAdmin) {
        m_demoteButton =
            addSlotButton(roleText("TID_ALLIANCE_DEMOTE_BUTTON", "TID_ALLIANCE_ROLE_MEMBER"));
      }
      m_kickButton = addSlotButton(GUIHelpers::getText("TID_KICK_OUT_FROM_ALLIANCE"));
    }
  }
  hideUnusedSlots();
}

AllianceMemberMenu::~AllianceMemberMenu() { m_allianceId.reset(); }

void AllianceMemberMenu::buttonClicked(CustomButton* button) {
  // Needed because unused actions hold null pointers, and a null button would otherwise match the
  // first of them.
  if (button == nullptr) return;
  AllianceUi& ui = AllianceUi::current();
  const String name = m_member->getName() != nullptr ? *m_member->getName() : String();
  // Each question gets its own clone of the avatar id. A member without an avatar id gets no
  // question.
  auto ask = [&](int32_t type) {
    if (m_member->getAvatarId() == nullptr) return;
    ui.askQuestion(type, m_member->getAvatarId()->clone(), name);
  };
  // This menu is not marked done, because the action waits on the question's answer.
  if (button == m_promoteToLeaderButton) {
    ask(QuestionPopUp::kPromoteToLeader);
  } else if (button == m_promoteToAdminButton) {
    ask(QuestionPopUp::kPromoteToAdmin);
  } else if (button == m_demoteButton) {
    ask(QuestionPopUp::kDemoteToMember);
  } else if (button == m_kickButton) {
    ask(QuestionPopUp::kKickMember);
  } else if (button == m_visitButton) {
    // The same warning is logged whether the home id is missing or the UI refuses the visit.
    if (m_member->getHomeId() != nullptr && ui.canStartVisit()) {
      ui.startVisit(m_member->getHomeId()->clone());
    } else {
      Debugger::warning("Can't visit AllianceMemberEntry home id is NULL");
    }
  }
}

PlayerActionMenu::PlayerActionMenu(LogicLong* avatarId, LogicLong* homeId, bool allowInvite)
    : m_avatarId(avatarId), m_homeId(homeId) {
  GameView& view = AllianceUi::current().view();
  LogicClientAvatar* viewer = view.getPlayerClientAvatar();
  const bool himself = viewer != nullptr && m_avatarId != nullptr &&
                       m_avatarId->equals(viewer->getAvatarId());
  if (!himself) {
    // Without a home id there is no visit slot, so invite can take Button1.
    if (m_homeId != nullptr) m_visitButton = addSlotButton(GUIHelpers::getText("TID_VISIT_BUTTON"));
    const OwnAllianceFacts own = view.getOwnAlliance();
    // Invite needs the caller's permission and a viewer who is in an alliance with a role above
    // plain member.
    if (allowInvite && own.inAlliance && own.role != AllianceRole::kMember) {
      m_inviteButton = addSlotButton(GUIHelpers::getText("TID_INVITE_BUTTON"));
    }
  }
  hideUnusedSlots();
}

PlayerActionMenu::~PlayerActionMenu() {
  m_avatarId.reset();
  m_homeId.reset();
}

void PlayerActionMenu::setPlayerName(const String& name) { setText("player_name", name, false); }

void PlayerActionMenu::buttonClicked(CustomButton* button) {
  if (button == nullptr) return;
  AllianceUi& ui = AllianceUi::current();
  if (button == m_inviteButton) {
    if (m_avatarId == nullptr) return;
    auto* message = new SendAllianceInvitationMessage();
    message->setAvatarId(m_avatarId->clone());
    ui.sender().sendMessage(message);
    // The invitation is sent ("Invitation sent." follows): the menu has done its part.
    markDone();
  } else if (button == m_visitButton) {
    if (m_homeId != nullptr && ui.canStartVisit()) {
      ui.startVisit(m_homeId->clone());
      // Only a visit that actually started closes the menu; the warning path leaves it open.
      markDone();
    } else {
      Debugger::warning("Can't visit home id is NULL");
    }
  }
}

}  // namespace ostrel
