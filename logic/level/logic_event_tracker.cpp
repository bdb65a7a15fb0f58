/*
 * Copies a client avatar's figures into the analytics tracker's global parameters.
 */
#include "logic/level/logic_event_tracker.h"

#include "common/ostrel/event_tracker.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/track.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_tables.h"

namespace ostrel {

void LogicEventTracker::setPlayerProperties(const LogicAvatar* avatar) {
  // Returns with no effect for a null avatar, for a computer avatar, or when the analytics log has
  // no session.
  if (!avatar || !avatar->isClientAvatar() || !Track::hasSession()) return;
  const auto* player = static_cast<const LogicClientAvatar*>(avatar);
  EventTrackerAvatar properties;
  properties.score = player->getScore();
  properties.townHallLevel = player->getTownHallLevel();
  properties.premiumBalance = player->getDiamonds();
  properties.freePremiumBalance = player->getFreeDiamonds();
  properties.gold = player->getResourceCount(LogicDataTables::getGoldData());
  properties.elixir = player->getResourceCount(LogicDataTables::getElixirData());
  properties.expLevel = player->getExpLevel();
  properties.inAlliance = player->isInAlliance();
  // Without an alliance id, both id halves keep the defaults of EventTrackerAvatar.
  if (const LogicLong* alliance = player->getAllianceId()) {
    properties.allianceIdHigh = alliance->getHigherInt();
    properties.allianceIdLow = alliance->getLowerInt();
  }
  // The whole property set is handed over in one call.
  EventTracker::updateGlobalParams(properties);
}

}  // namespace ostrel
