// Alliances (session_alliance.cpp): alliances kept in the shared directory (create, join,
// leave, roles, kick, settings, join requests and invitations, the lists and rankings), the
// alliance stream (chat lines, troop requests and donations, join requests) sent to every
// member online, and the global chat. The part's state is the shared directory's
// (server/alliances.h); what it changes of a player's avatar goes as server commands
// (SessionCommands).
#pragma once

#include <cstdint>

#include "logic/message/refusals.h"
#include "server/session_part.h"

namespace ostrel {
class AvatarStreamEntry;
class StreamEntry;
}  // namespace ostrel

namespace varko::server {

struct Alliance;
struct AllianceMember;

class SessionAlliance : public SessionPart {
 public:
  explicit SessionAlliance(Session& session);
  ~SessionAlliance();

  // The refusals, with their reason (ostrel::AllianceJoinRefusal, logic/message/refusals.h).
  void joinFailed(int32_t reason);
  void joinRequestFailed(int32_t reason);

  // The client's messages.
  void onCreateAlliance(ostrel::PelagonMessage& message, const SessionClock& now);
  void onAskForAllianceData(ostrel::PelagonMessage& message);
  void onJoinableAlliances();
  void onJoinAlliance(ostrel::PelagonMessage& message, const SessionClock& now);
  void onChangeRole(ostrel::PelagonMessage& message);
  void onKick(ostrel::PelagonMessage& message);
  void onLeaveAlliance();
  void onAllianceSettings(ostrel::PelagonMessage& message);
  void onRequestJoin(ostrel::PelagonMessage& message, const SessionClock& now);
  void onRespondToJoinRequest(ostrel::PelagonMessage& message, const SessionClock& now);
  void onSendInvitation(ostrel::PelagonMessage& message, const SessionClock& now);
  void onJoinWithInvitation(ostrel::PelagonMessage& message, const SessionClock& now);
  void onAllianceChat(ostrel::PelagonMessage& message, const SessionClock& now);
  void onGlobalChat(ostrel::PelagonMessage& message, const SessionClock& now);
  void onDonate(ostrel::PelagonMessage& message, const SessionClock& now);
  void onAllianceRanking(const SessionClock& now);
  void onAvatarRanking(const SessionClock& now);

  // A troop request the turn's commands made (the castle's request cooldown started).
  void onTroopRequest(const SessionClock& now);
  // The player's name, level and score refreshed in the alliance's member list.
  void refreshMember();
  // Another account's, as its stored avatar now shows them (a defender's after a battle, online
  // or not): the alliance's score follows its members' stored trophies.
  void refreshMember(int64_t account, const AvatarFacts& avatar);
  // The whole stream, to this player.
  void sendAllianceStream(Alliance& alliance, const SessionClock& now);
  // An alliance entry of the avatar stream (an invitation or the answer to a join request) as
  // its entry; null once the alliance is gone.
  ostrel::AvatarStreamEntry* allianceAvatarEntry(const StreamEntryRecord& record,
                                                 const SessionClock& now);

 private:
  // Adds the player to the alliance (the lock held), with the join command and the stream.
  void joinAlliance(Alliance& alliance, int64_t account, bool created, const SessionClock& now);
  // Removes the member (the lock held), sending the leave command; a leader leaving hands the
  // lead on; the last member leaving removes the alliance.
  void removeFromAlliance(Alliance& alliance, int64_t account);
  // Tells the member their role now (AllianceMemberMessage with their own entry), in a visit
  // too: the role command that changes their avatar waits for their next home, and the
  // screens they show meanwhile follow this.
  void tellRole(const AllianceMember& member);
  // An entry added or changed, to every member online (this player's copy into the output),
  // encoded once for all of them.
  void broadcastEntry(Alliance& alliance, const ostrel::StreamEntry& entry, const SessionClock& now,
                      int64_t createdAt);
  void broadcastRemoved(Alliance& alliance, int32_t entryId);
  // The message (taken), encoded once, to every member online.
  void broadcast(const Alliance& alliance, ostrel::PelagonMessage* message);
  // Stores an alliance entry in a player's avatar stream; the player online gets it (24412)
  // once it is stored.
  void addAvatarStreamEntry(const StreamEntryRecord& record, const Alliance& alliance);
};

}  // namespace varko::server
