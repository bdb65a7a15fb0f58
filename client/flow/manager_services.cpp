/*
 * Forwards the message manager's calls to whichever manager instance exists when each call
 * arrives. receiveMessage splits traffic by message type between the game log and the alliance
 * manager; the billing calls warn and drop the request when no billing manager exists.
 */
#include "client/flow/manager_services.h"

#include "client/alliance/alliance_manager.h"
#include "client/alliance/alliance_stream.h"
#include "client/billing/billing_manager.h"
#include "client/gamelog/game_log_manager.h"
#include "common/ostrel/debugger.h"
#include "logic/message/avatar_stream.h"

namespace ostrel {

// One object fills all four slots.
void ManagerServices::addTo(NetServices& services) {
  services.alliance = this;
  services.allianceStream = this;
  services.billing = this;
  services.gameLog = this;
}

bool ManagerServices::receiveMessage(PelagonMessage& message) {
  switch (message.getMessageType()) {
    // The three avatar-stream types go to the game log; every other type goes to the alliance
    // manager.
    case AvatarStreamMessage::kMessageType:
    case AvatarStreamEntryMessage::kMessageType:
    case AvatarStreamEntryRemovedMessage::kMessageType:
      if (GameLogManager* gameLog = GameLogManager::getInstance()) {
        return gameLog->receiveMessage(message);
      }
      // Warned here, so the message manager adds no second warning.
      Debugger::warning("GameLogManager is null, AvatarStreamMessage ignored");
      // Reports the message as handled although it was dropped.
      return true;
    default:
      if (AllianceManager* alliance = AllianceManager::getInstance()) {
        return alliance->receiveMessage(message);
      }
      // No alliance manager: the message is reported as not handled.
      return false;
  }
}

void ManagerServices::addGlobalChatLine(GlobalChatLineMessage& message) {
  if (AllianceStream* panel = AllianceStream::getInstance()) panel->addGlobalChatLine(message);
}

void ManagerServices::billingRequestFailed(const String& transactionId, int32_t errorCode) {
  if (BillingManager* billing = BillingManager::getInstance()) {
    billing->billingRequestFailed(transactionId, errorCode);
  } else {
    // Only warned; the failure is not kept for a later billing manager.
    Debugger::warning("BillingManager is null, BillingRequestFailedMessage ignored");
  }
}

void ManagerServices::transactionProcessedByServer(const String& transactionId) {
  if (BillingManager* billing = BillingManager::getInstance()) {
    billing->transactionProcessedByServer(transactionId);
  } else {
    Debugger::warning("BillingManager is null, AppleBillingProcessedByServerMessage ignored");
  }
}

}  // namespace ostrel
