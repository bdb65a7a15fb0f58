/*
 * Reads the server's alliance, ranking and stream messages, passes their contents to the open
 * alliance window, the stream panel or HUD lines, and sends the client's alliance requests through
 * m_send. receiveMessage finds the message table's row and calls its alliance reader, which lands
 * in one of the on… methods. Those methods reach the views only through m_host, so content with no
 * window or panel to take it stays in the message. The join, leave and member answers also update
 * m_ownAlliance. One instance lives in the current EngineContext; createInstance destroys any
 * earlier one before adopting the new one.
 */
#include "client/alliance/alliance_manager.h"

#include <vector>

#include "client/gui/game_view.h"
#include "client/net/message_manager.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/command/logic_server_commands.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/message_bodies.h"
#include "logic/message/ranking_messages.h"
#include "logic/message/refusals.h"

namespace ostrel {

namespace {

// The live panels in registration order; the newest one takes the stream. The current engine
// context keeps them (made at the first registration) and drops them with the game.
struct AllianceStreamPanels {
  // Newest registration is at the back.
  std::vector<AllianceStreamHooks*> panels;
};

// The current context's panels; null when none was registered there and `make` is false.
AllianceStreamPanels* streamPanels(bool make) {
  // A holder made here is adopted by the current context, which then owns it.
  auto* registered = EngineContext::instance<AllianceStreamPanels>();
  if (registered == nullptr && make) {
    registered = new AllianceStreamPanels();
    EngineContext::current().adopt(registered);
  }
  return registered;
}

// The text of a role as the alliance screens name it (a member's for a value that is none).
const char* roleTextId(int32_t role) {
  // A role with no text of its own is named as a member; for example, a value that
  // AllianceRole::textId maps to null gives "TID_ALLIANCE_ROLE_MEMBER".
  const char* id = AllianceRole::textId(role);
  return id != nullptr ? id : "TID_ALLIANCE_ROLE_MEMBER";
}

}  // namespace

// m_defaultHost owns the fallback host, so m_host is never null after construction.
AllianceManager::AllianceManager(MessageSender* send, AllianceManagerHost* host)
    : m_send(send != nullptr ? send : &MessageManager::instanceSender()) {
  if (host == nullptr) m_defaultHost = AllianceManagerHost::makeGameHost();
  m_host = host != nullptr ? host : m_defaultHost.get();
}

AllianceManager::~AllianceManager() { EngineContext::current().forget(this); }

AllianceManager* AllianceManager::createInstance() {
  // Destroying first means a context never holds two managers at once.
  destroyInstance();
  auto* manager = new AllianceManager();
  EngineContext::current().adopt(manager);
  return manager;
}

void AllianceManager::destroyInstance() {
  // Out of reach before it is destroyed.
  EngineContext::current().takeInstance<AllianceManager>().reset();
}

AllianceManager* AllianceManager::getInstance() {
  return EngineContext::instance<AllianceManager>();
}

void AllianceManager::setStreamPanel(AllianceStreamHooks* panel) {
  // Null empties the list but keeps the holder; with no holder there is nothing to clear.
  if (panel == nullptr) {
    if (AllianceStreamPanels* registered = streamPanels(false)) registered->panels.clear();
    return;
  }
  std::vector<AllianceStreamHooks*>& panels = streamPanels(true)->panels;
  // Erasing before the push moves a re-registered panel to the newest place instead of listing it
  // twice: with [A, B], setStreamPanel(A) gives [B, A].
  std::erase(panels, panel);
  panels.push_back(panel);
}

void AllianceManager::unsetStreamPanel(AllianceStreamHooks* panel) {
  // Removes only this panel; when nothing was ever registered in the context, nothing happens.
  if (AllianceStreamPanels* registered = streamPanels(false)) std::erase(registered->panels, panel);
}

AllianceStreamHooks* AllianceManager::getRegisteredStreamPanel() {
  const AllianceStreamPanels* registered = streamPanels(false);
  return registered == nullptr || registered->panels.empty() ? nullptr : registered->panels.back();
}

AllianceWindowHooks* AllianceManager::openWindow() {
  // With no HUD the host is not asked for a window at all.
  return m_host->hasHud() ? m_host->getOpenAllianceWindow() : nullptr;
}

bool AllianceManager::receiveMessage(PelagonMessage& message) {
  // The message table's row for the type names the reader.
  const MessageManager::Route* row = MessageManager::route(message.getMessageType());
  if (row == nullptr || row->alliance == nullptr) return false;
  row->alliance(*this, message);
  return true;
}

void AllianceManager::onAllianceData(AllianceDataMessage& message) {
  if (AllianceWindowHooks* window = openWindow()) {
    // The full entry leaves the message and is owned by the window from here on.
    window->onAllianceData(message.takeAllianceFullEntry());
  }
}

void AllianceManager::onAllianceJoinFailed(AllianceJoinFailedMessage& message) {
  // The answer's type and the reason pick the refusal row. With no row no HUD line appears, but
  // the debug print still runs.
  showRefusal(message.getMessageType(), message.getReason());
  Debugger::hudPrint("Alliance join failed");
}

void AllianceManager::onAllianceJoinRequestFailed(AllianceJoinRequestFailedMessage& message) {
  showRefusal(message.getMessageType(), message.getReason());
  Debugger::hudPrint("Alliance join request failed");
}

void AllianceManager::showRefusal(int32_t messageType, int32_t reason) {
  if (const RefusalRow* refusal = refusalOf(messageType, reason)) {
    showText(GameView::current().getText(refusal->textId), true);
  }
}

void AllianceManager::showText(const String& text, bool warning) {
  if (m_host->hasHud()) m_host->showMessage(text, warning);
}

void AllianceManager::onAllianceJoinOk(AllianceJoinOkMessage& message) {
  // The join's facts travel in the answer's command. An answer with no join command or no alliance
  // id changes nothing.
  const auto* join = dynamic_cast<const LogicJoinAllianceCommand*>(message.getCommand());
  if (join == nullptr || join->getAllianceId() == nullptr) return;
  // The avatar takes the same when the command runs at home ("You joined ..." then).
  m_ownAlliance.joined(*join->getAllianceId(),
                       join->getAllianceName() != nullptr ? *join->getAllianceName() : String(),
                       join->getAllianceBadge(), join->isCreatedAlliance() ? 2 : 1);
}

void AllianceManager::onAllianceLeaveOk(AllianceLeaveOkMessage& message) {
  const auto* leave = dynamic_cast<const LogicLeaveAllianceCommand*>(message.getCommand());
  if (leave == nullptr || leave->getAllianceId() == nullptr) return;
  GameView& view = GameView::current();
  // The facts are copied before left() runs, so the HUD text still names the alliance just left.
  const OwnAllianceFacts before = view.getOwnAlliance();
  // A leave for an alliance the player is not in changes nothing and shows nothing.
  if (!before.isIn(leave->getAllianceId())) return;
  m_ownAlliance.left(*leave->getAllianceId());
  showText(view.getText("TID_ALLIANCE_LEFT").replace("<name>", before.name), false);
}

void AllianceManager::onAllianceMember(AllianceMemberMessage& message) {
  const AllianceMemberEntry* member = message.getMember();
  GameView& view = GameView::current();
  const LogicLong* me = view.getPlayerId();
  // Only the player's own member record is acted on; records of other members are skipped.
  if (member == nullptr || me == nullptr || !me->equals(member->getAvatarId())) return;
  const OwnAllianceFacts before = view.getOwnAlliance();
  // No change and no line when the player is in no alliance or the role is unchanged.
  if (!before.inAlliance || before.role == member->getRole()) return;
  m_ownAlliance.setRole(member->getRole());
  showText(view.getText("TID_ALLIANCE_ROLE_NOW")
               .replace("<role>", view.getText(roleTextId(member->getRole()))),
           false);
}

void AllianceManager::onChangeMemberRoleOk(ChangeAllianceMemberRoleOkMessage& message) {
  GameView& view = GameView::current();
  showText(view.getText("TID_ALLIANCE_MEMBER_ROLE_CHANGED")
               .replace("<role>", view.getText(roleTextId(message.getRole()))),
           false);
}

void AllianceManager::onKickMemberOk(KickAllianceMemberOkMessage&) {
  showText(GameView::current().getText("TID_ALLIANCE_KICK_OK"), false);
}

void AllianceManager::onJoinRequestOk(AllianceJoinRequestOkMessage&) {
  showText(GameView::current().getText("TID_ALLIANCE_JOIN_REQUEST_OK"), false);
}

void AllianceManager::onJoinableAllianceList(JoinableAllianceListMessage& message) {
  if (AllianceWindowHooks* window = openWindow()) {
    window->onJoinableAlliances(message.takeAlliances());
  }
}

void AllianceManager::onAllianceRankingList(AllianceRankingListMessage& message) {
  if (AllianceWindowHooks* window = openWindow()) {
    window->onAllianceRanking(message.removeRankingList());
  }
}

void AllianceManager::onAvatarRankingList(AvatarRankingListMessage& message) {
  if (AllianceWindowHooks* window = openWindow()) {
    window->onPlayerRanking(message.removeRankingList());
  }
}

void AllianceManager::onAllianceStream(AllianceStreamMessage& message) {
  AllianceStreamHooks* panel = m_host->getStreamPanel();
  // With no panel, a warning is logged and the entries stay in the message.
  if (panel == nullptr) {
    Debugger::warning("AllianceManager: no alliance stream panel, AllianceStreamMessage ignored");
    return;
  }
  // Each slot is set to null before its entry goes to the panel, so the list, released here, no
  // longer holds the entries it handed over. Null entries are skipped.
  std::unique_ptr<LogicArrayList<StreamEntry*>> list(message.takeStreamEntries());
  if (list == nullptr) return;
  for (int32_t i = 0; i < list->size(); ++i) {
    StreamEntry* entry = list->get(i);
    list->set(i, nullptr);
    if (entry != nullptr) panel->addEntry(entry);
  }
}

void AllianceManager::onAllianceStreamEntry(AllianceStreamEntryMessage& message) {
  AllianceStreamHooks* panel = m_host->getStreamPanel();
  if (panel == nullptr) {
    Debugger::warning(
        "AllianceManager: no alliance stream panel, AllianceStreamEntryMessage ignored");
    return;
  }
  if (StreamEntry* entry = message.takeStreamEntry()) panel->addEntry(entry);
}

void AllianceManager::onAllianceStreamEntryRemoved(AllianceStreamEntryRemovedMessage& message) {
  // Unlike the two stream readers above, a removal with no panel is dropped without a warning.
  if (AllianceStreamHooks* panel = m_host->getStreamPanel()) {
    panel->markEntryRemoved(message.getStreamEntryId());
  }
}

void AllianceManager::requestAllianceData(LogicLong* allianceId) {
  if (allianceId == nullptr) {
    Debugger::warning("AllianceManager::requestAllianceData without an alliance id");
    return;
  }
  auto* message = new AskForAllianceDataMessage();
  // The message takes the id the caller handed over.
  message->setAllianceId(allianceId);
  m_send->sendMessage(message);
}

void AllianceManager::requestOwnAllianceData() {
  // The host's id is only borrowed, so a clone is passed for the message to own.
  const LogicLong* own = m_host->getOwnAllianceId();
  if (own == nullptr) {
    Debugger::warning("AllianceManager::requestOwnAllianceData: the player is in no alliance");
    return;
  }
  requestAllianceData(own->clone());
}

void AllianceManager::requestJoinableAlliances() {
  // Each request is a new message handed to the sender.
  m_send->sendMessage(new AskForJoinableAlliancesListMessage());
}

void AllianceManager::requestAllianceRanking() {
  m_send->sendMessage(new AskForAllianceRankingListMessage());
}

void AllianceManager::requestPlayerRanking() {
  m_send->sendMessage(new AskForAvatarRankingListMessage());
}

}  // namespace ostrel
