// The session's alliances (session_alliance.h).
//
// Everything from the client is untrusted: texts are bounded (names refused, chat lines cut),
// each action is checked against the actor's role and the alliance's state, and a refusal is
// answered with the protocol's failure message where it has one; a membership or management
// request the alliance no longer allows (a role change, a kick, a leave, the settings, an
// answer to a join request, an invitation) with a server error's text of the shared table of
// refusals (logic/message/refusals.h).
#include "server/session_alliance.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "common/ostrel/utf8_text.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_server_commands.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "logic/message/ranking_messages.h"
#include "logic/message/social_messages.h"
#include "server/alliances.h"
#include "server/session_commands.h"
#include "server/session_helpers.h"
#include "server/session_home.h"

namespace varko::server {

using namespace ostrel;

namespace {

// Bounds of what players type, in characters (the client's own input limits).
constexpr int32_t kMinNameChars = 2;
// Names are refused outside 2 to 15 characters, not cut; the other limits cut the text to their
// length.
constexpr int32_t kMaxNameChars = 15;
constexpr int32_t kMaxDescriptionChars = 128;
constexpr int32_t kMaxChatChars = 128;
constexpr int32_t kMaxGlobalChatChars = 100;
constexpr int32_t kMaxJoinRequestChars = 128;
// The most rows the joinable list, the alliance ranking and the player ranking carry; each list is
// sorted by score, highest first, with the lower id first on a tie.
constexpr int32_t kListedAlliances = 50;
constexpr int32_t kRankedAlliances = 100;
constexpr int32_t kRankedPlayers = 100;
// States of a join request entry in the alliance stream: pending until a leader or admin answers,
// then accepted or rejected for good. Only a pending request can be answered, and only one pending
// request per player is allowed in an alliance.
constexpr int32_t kRequestPending = 1;
constexpr int32_t kRequestAccepted = 2;
constexpr int32_t kRequestRejected = 3;

// A new LogicLong on every call, with the account or alliance id in the lower half and 0 in the
// higher one, so each setter below is handed its own object.
LogicLong* idOf(int64_t id) { return new LogicLong(0, static_cast<int32_t>(id)); }

// The account an id names (ids are small positive numbers), or 0.
int64_t accountOf(const LogicLong* id) {
  // Only an id with a zero higher half and a positive lower half names an account: (0, 42) gives
  // 42, while (1, 42), (0, 0) and (0, -5) all give 0. Callers treat 0 as no target, so a made-up
  // id never reaches the directory as a real account.
  return id && id->getHigherInt() == 0 && id->getLowerInt() > 0 ? id->getLowerInt() : 0;
}

int32_t characters(const std::string& text) { return static_cast<int32_t>(utf8Characters(text)); }

// The text as well-formed UTF-8 (a malformed sequence made U+FFFD), cut after maxChars
// characters and 4 bytes a character (never inside one), with control characters made spaces
// and trimmed of spaces at both ends.
std::string cleanLine(const std::string& text, int32_t maxChars) {
  std::string out = boundedUtf8(text, static_cast<size_t>(maxChars));
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    // Tabs, newlines and DEL become spaces here, so the trim below also removes them at the ends:
    // "  hi\tthere\n" becomes "hi there".
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  const size_t first = out.find_first_not_of(' ');
  // A line of nothing but spaces or control characters comes back empty, which chat handlers take
  // as nothing to send.
  if (first == std::string::npos) return std::string();
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

const LogicData* badgeRow(int32_t globalId) {
  // Global id 0 means no badge and gives null, so an alliance without a badge sends none.
  return globalId == 0 ? nullptr
                       : LogicDataTables::getDataByIdInTable(globalId, LogicDataType::kAllianceBadge);
}

// The inverse of badgeRow: a missing badge is stored as 0.
int32_t badgeId(const LogicData* badge) { return badge ? badge->getGlobalID() : 0; }

// A copy of a stream entry (through its wire form: StreamEntryFactory::copyStreamEntry) with
// its age now, or null when the form does not read back (warned there): such an entry is left
// out of what is sent, and the rest of the stream goes out without it.
StreamEntry* copyEntry(const StreamEntry& entry, int32_t ageSeconds) {
  // The copy is needed because the stream keeps its own entries and each outgoing message gets a
  // fresh object with the age set for the moment it is sent.
  StreamEntry* copy = StreamEntryFactory::copyStreamEntry(entry);
  if (copy != nullptr) copy->setAgeSeconds(ageSeconds);
  return copy;
}

// The alliance's stream as the entries of a stream message, each with its age now.
LogicArrayList<StreamEntry*>* copyStream(const Alliance& alliance, int64_t nowSeconds) {
  auto* entries = new LogicArrayList<StreamEntry*>();
  for (const AllianceStreamItem& item : alliance.stream) {
    // Age is now minus the entry's creation time, clamped, so an entry made 90 seconds ago goes
    // out with age 90.
    StreamEntry* copy = copyEntry(*item.entry, clampSeconds(nowSeconds - item.createdAt));
    if (copy != nullptr) entries->add(copy);
  }
  return entries;
}

const LogicAllianceBadgeData* badgeOf(const Alliance& alliance) {
  // The directory stores only the badge's global id; the row is looked up in the badge table
  // whenever a command or message needs it.
  return static_cast<const LogicAllianceBadgeData*>(badgeRow(alliance.badge));
}

// The server commands below have no id and no sub-tick yet (both -1).
LogicJoinAllianceCommand* joinCommand(const Alliance& alliance, bool created) {
  auto* command = new LogicJoinAllianceCommand();
  // The flag tells the client whether the player founded this alliance (and so pays the creation
  // cost) or joined one that already exists.
  command->setData(idOf(alliance.id), newString(alliance.name), badgeOf(alliance), created);
  return command;
}

LogicLeaveAllianceCommand* leaveCommand(int64_t allianceId) {
  auto* command = new LogicLeaveAllianceCommand();
  command->setAllianceId(idOf(allianceId));
  return command;
}

LogicAllianceSettingsChangedCommand* settingsCommand(const Alliance& alliance) {
  auto* command = new LogicAllianceSettingsChangedCommand();
  command->setData(idOf(alliance.id), badgeOf(alliance));
  return command;
}

LogicChangeAllianceRoleCommand* roleCommand(int64_t allianceId, int32_t role) {
  auto* command = new LogicChangeAllianceRoleCommand();
  command->setData(idOf(allianceId), role);
  return command;
}

// A member as the stored avatar shows it (name, level, score), or null without a home.
std::optional<AllianceMember> memberFromStorage(GameStorage& storage, int64_t account,
                                                int32_t role) {
  // Reads the player's stored record and decodes its avatar, so a member added while offline, for
  // example an accepted requester, still gets a current name, level and score.
  std::optional<PlayerRecord> player = storage.loadPlayer(account);
  if (!player) return std::nullopt;
  const std::optional<AvatarFacts> avatar = AvatarFacts::read(player->avatar);
  if (!avatar) return std::nullopt;
  return AllianceMember{account, role, avatar->name, avatar->expLevel, avatar->score};
}

AllianceHeaderEntry* headerOf(const Alliance& alliance) {
  // Member count and score are read from the live alliance, so callers must hold the directory
  // lock.
  auto* header = new AllianceHeaderEntry();
  header->setAllianceId(idOf(alliance.id));
  header->setName(newString(alliance.name));
  header->setBadge(badgeRow(alliance.badge));
  header->setAllianceType(alliance.type);
  header->setMemberCount(static_cast<int32_t>(alliance.members.size()));
  header->setScore(alliance.score());
  return header;
}

// A member as the protocol lists one (an alliance's page, a member's own record).
AllianceMemberEntry* memberEntryOf(const AllianceMember& member) {
  auto* entry = new AllianceMemberEntry();
  // The protocol wants both an avatar id and a home id; both come from the account number, as a
  // player has one home.
  entry->setAvatarId(idOf(member.account));
  entry->setHomeId(idOf(member.account));
  entry->setName(newString(member.name));
  entry->setRole(member.role);
  entry->setExpLevel(member.expLevel);
  entry->setScore(member.score);
  return entry;
}

// An alliance entry of the avatar stream (an invitation, or the answer to a join request).
AvatarStreamEntry* avatarEntryOf(const StreamEntryRecord& record, const std::string& allianceName,
                                 int32_t badge, int64_t now) {
  AllianceAvatarStreamEntry* entry = nullptr;
  // Any record that is not an invitation is sent as the answer to a join request, with its
  // accepted flag.
  if (record.type == AllianceInvitationAvatarStreamEntry::kType) {
    entry = new AllianceInvitationAvatarStreamEntry();
  } else {
    auto* answer = new JoinAllianceResponseAvatarStreamEntry();
    answer->setAccepted(record.accepted);
    entry = answer;
  }
  entry->setId(static_cast<int32_t>(record.id));
  entry->setSenderAvatarId(idOf(record.senderId));
  entry->setSenderName(newString(record.senderName));
  entry->setSenderLevel(record.senderLevel);
  // Age is measured against the now the caller passes in; addAvatarStreamEntry passes the record's
  // own creation time, which gives age 0 for a brand-new entry.
  entry->setAgeSeconds(clampSeconds(now - record.createdAt));
  entry->setNew(!record.seen);
  // The record keeps the alliance's id in its battleId field.
  entry->setAllianceId(idOf(record.battleId));
  entry->setAllianceName(newString(allianceName));
  entry->setAllianceBadge(badgeRow(badge));
  return entry;
}

bool canManage(int32_t actorRole, int32_t memberRole) {
  // A leader manages admins and members but never another leader; an admin manages plain members
  // only; a plain member manages nobody. So an admin cannot kick or promote another admin.
  if (actorRole == Alliance::kRoleLeader) return memberRole != Alliance::kRoleLeader;
  if (actorRole == Alliance::kRoleAdmin) return memberRole == Alliance::kRoleMember;
  return false;
}

}  // namespace

SessionAlliance::SessionAlliance(Session& session) : SessionPart(session) {}

SessionAlliance::~SessionAlliance() = default;

void SessionAlliance::joinFailed(int32_t reason) {
  // Sent for create, join and join-by-invitation refusals; reason is one of the
  // AllianceJoinRefusal codes.
  auto* failed = new AllianceJoinFailedMessage();
  failed->setReason(reason);
  send(failed);
}

void SessionAlliance::joinRequestFailed(int32_t reason) {
  // Same as joinFailed, but for join requests, which the protocol answers with a message of its
  // own.
  auto* failed = new AllianceJoinRequestFailedMessage();
  failed->setReason(reason);
  send(failed);
}

// --- Members and the stream ------------------------------------------------------------------

void SessionAlliance::refreshMember() {
  // Does nothing until the home has an avatar loaded.
  const std::optional<AvatarFacts>& avatar = home().avatar();
  if (avatar) refreshMember(accountId(), *avatar);
}

void SessionAlliance::refreshMember(int64_t account, const AvatarFacts& avatar) {
  // The directory lock is held until return, which covers both the lookup and the save.
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  Alliance* alliance = context().alliances.allianceOf(account);
  AllianceMember* member = alliance ? alliance->member(account) : nullptr;
  if (member == nullptr) return;
  // Skips the save when name, level and score are unchanged, so repeated refreshes of an
  // up-to-date member do not rewrite the alliance.
  if (member->name == avatar.name && member->expLevel == avatar.expLevel &&
      member->score == avatar.score) {
    return;
  }
  member->name = avatar.name;
  member->expLevel = avatar.expLevel;
  member->score = avatar.score;
  // The save goes into this session's batch, so it is written together with the rest of the
  // session's changes.
  context().alliances.save(*alliance, batch());
}

void SessionAlliance::sendAllianceStream(Alliance& alliance, const SessionClock& now) {
  auto* message = new AllianceStreamMessage();
  // Sent only to this session; joinAlliance sends the same kind of message to the account that
  // joined.
  message->setStreamEntries(copyStream(alliance, now.unixSeconds));
  send(message);
}

void SessionAlliance::broadcast(const Alliance& alliance, PelagonMessage* message) {
  // MessagePtr takes the message so it is freed after being encoded once; every member, the sender
  // included, gets the same encoded mail.
  MessagePtr owned(message);
  std::vector<int64_t> members;
  for (const AllianceMember& member : alliance.members) members.push_back(member.account);
  sendToAll(members, mailOf(*message));
}

void SessionAlliance::broadcastEntry(Alliance& alliance, const StreamEntry& entry,
                                     const SessionClock& now, int64_t createdAt) {
  // The entry's original creation time is passed in, so an updated entry such as an answered
  // request or a donation keeps its real age instead of looking new.
  StreamEntry* copy = copyEntry(entry, clampSeconds(now.unixSeconds - createdAt));
  if (copy == nullptr) return;  // nothing to broadcast
  auto* message = new AllianceStreamEntryMessage();
  message->setStreamEntry(copy);
  broadcast(alliance, message);
}

void SessionAlliance::broadcastRemoved(Alliance& alliance, int32_t entryId) {
  auto* message = new AllianceStreamEntryRemovedMessage();
  message->setStreamEntryId(entryId);
  broadcast(alliance, message);
}

void SessionAlliance::joinAlliance(Alliance& alliance, int64_t account, bool created,
                                   const SessionClock& now) {
  // Whoever creates the alliance starts as its leader; anyone who joins starts as a plain member.
  const int32_t role = created ? Alliance::kRoleLeader : Alliance::kRoleMember;
  std::optional<AllianceMember> member = memberFromStorage(storage(), account, role);
  // With no stored avatar to read, the member is added with an empty name, level 1 and score 0,
  // and refreshMember corrects these later.
  if (!member) member = AllianceMember{account, role, std::string(), 1, 0};
  // The caller holds the directory lock and has already checked that the account is in no alliance
  // and that this one is not full.
  context().alliances.addMember(alliance, *member);
  context().alliances.save(alliance, batch());
  // The join answer carries the command for the record; the client runs the one it is given
  // as an available server command.
  auto* ok = new AllianceJoinOkMessage();
  ok->setCommand(joinCommand(alliance, created));
  // Two separate commands are built, one carried by the OK message and one issued, so neither
  // message shares an object with the other.
  serverCommands().issue(account, joinCommand(alliance, created), ok);
  auto* stream = new AllianceStreamMessage();
  stream->setStreamEntries(copyStream(alliance, now.unixSeconds));
  // Sent to the account, not to this session, because an accepted join request adds another
  // player.
  sendTo(account, stream);
}

void SessionAlliance::tellRole(const AllianceMember& member) {
  auto* message = new AllianceMemberMessage();
  message->setMember(memberEntryOf(member));
  sendTo(member.account, message);
}

void SessionAlliance::removeFromAlliance(Alliance& alliance, int64_t account) {
  // Does nothing for an account that is not a member, so a second removal of the same account is
  // harmless.
  const AllianceMember* member = alliance.member(account);
  if (member == nullptr) return;
  const bool wasLeader = member->role == Alliance::kRoleLeader;
  // The id is copied now because the alliance may be emptied, and removed, once this member is
  // gone.
  const int64_t allianceId = alliance.id;
  context().alliances.removeMember(alliance, account);
  auto* ok = new AllianceLeaveOkMessage();
  ok->setCommand(leaveCommand(allianceId));
  // The removed player hears of it through the leave command, not through the broadcast below,
  // since they are no longer on the member list it uses.
  serverCommands().issue(account, leaveCommand(allianceId), ok);
  if (wasLeader && !alliance.members.empty()) {
    // The lead goes to the longest-standing admin, else to the longest-standing member.
    AllianceMember* next = &alliance.members.front();
    // The leaver has already been removed, so the lead cannot go back to them. The first admin in
    // list order wins; with no admin, the front of the list keeps the lead.
    for (AllianceMember& m : alliance.members) {
      if (m.role == Alliance::kRoleAdmin) {
        next = &m;
        break;
      }
    }
    next->role = Alliance::kRoleLeader;
    serverCommands().issue(next->account, roleCommand(allianceId, Alliance::kRoleLeader));
    tellRole(*next);
  }
  auto* removed = new AllianceMemberRemovedMessage();
  removed->setMemberId(idOf(account));
  // Broadcast to the remaining members after any change of leader, so they see the removal once
  // the alliance already has its new leader.
  broadcast(alliance, removed);
  context().alliances.save(alliance, batch());  // the last one out removes it
}

// --- Requests --------------------------------------------------------------------------------

void SessionAlliance::onCreateAlliance(PelagonMessage& message, const SessionClock& now) {
  auto& create = static_cast<CreateAllianceMessage&>(message);
  // The name is cut one character past the limit so that an over-long name is still seen as too
  // long and refused, not quietly shortened: a 20-character name becomes 16, and 16 > 15 is
  // refused.
  const std::string name = cleanLine(textOf(create.getName()), kMaxNameChars + 1);
  const std::string description =
      cleanLine(textOf(create.getDescription()), kMaxDescriptionChars);
  const int32_t type = create.getAllianceType();
  // The type must lie between open and closed, inclusive; any other value is refused.
  if (characters(name) < kMinNameChars ||
      characters(name) > kMaxNameChars || type < Alliance::kTypeOpen ||
      type > Alliance::kTypeClosed) {
    return joinFailed(AllianceJoinRefusal::kRefused);
  }
  // The creation cost, as the join command takes it at the next home, checked on the stored
  // avatar: in a visit the game is the visited player's, and at home the avatar was stored
  // from the game before this message was looked at. The cost of a creation given and not yet
  // run (its join command waits for the client) is counted too, as the stored avatar does not
  // hold it yet: gold for one creation pays for one, however often the player leaves.
  const std::optional<AvatarFacts>& avatar = home().avatar();
  if (!avatar) return joinFailed(AllianceJoinRefusal::kRefused);
  // Example: with one earlier creation still owed, the avatar must be able to pay for two.
  if (!avatar->canPayAllianceCreations(serverCommands().allianceCreationsOwed() + 1)) {
    return joinFailed(AllianceJoinRefusal::kNoResources);
  }
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  // This check is made under the lock, so two create requests from one player cannot both get
  // through.
  if (context().alliances.allianceOf(accountId()) != nullptr) {
    return joinFailed(AllianceJoinRefusal::kAlreadyInAlliance);
  }
  Alliance* alliance =
      context().alliances.create(name, description, badgeId(create.getBadge()), type);
  joinAlliance(*alliance, accountId(), true, now);
}

void SessionAlliance::onAskForAllianceData(PelagonMessage& message) {
  // An id that accountOf turns into 0 cannot match any alliance, so the lookup below returns null
  // and nothing is sent.
  const int64_t id = accountOf(static_cast<AskForAllianceDataMessage&>(message).getAllianceId());
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  Alliance* alliance = context().alliances.find(id);
  if (alliance == nullptr) return;  // the protocol has no answer for an unknown alliance
  auto* members = new LogicArrayList<AllianceMemberEntry*>();
  // Members are listed in the directory's stored order.
  for (const AllianceMember& m : alliance->members) {
    members->add(memberEntryOf(m));
  }
  auto* full = new AllianceFullEntry();
  full->setHeader(headerOf(*alliance));
  full->setDescription(newString(alliance->description));
  full->setMembers(members);
  auto* answer = new AllianceDataMessage();
  answer->setAllianceFullEntry(full);
  send(answer);
}

void SessionAlliance::onJoinableAlliances() {
  struct Joinable {
    int64_t id;
    std::string name;
    int32_t badge;
    int32_t type;
    int32_t members;
    int32_t score;
  };
  // Plain copies of the fields, so the sort and the building of messages can run after the lock is
  // released.
  std::vector<Joinable> alliances;
  {
    // A copy of the candidates under the directory's lock; sorted outside it.
    std::unique_lock<std::mutex> lock = context().alliances.lock();
    for (Alliance* alliance : context().alliances.all()) {
      // Lists alliances that are not closed, not full and do not already hold the requester, even
      // though only open ones can be joined directly; the others accept join requests.
      if (alliance->type != Alliance::kTypeClosed && !alliance->isFull() &&
          alliance->member(accountId()) == nullptr) {
        alliances.push_back(Joinable{alliance->id, alliance->name, alliance->badge,
                                     alliance->type,
                                     static_cast<int32_t>(alliance->members.size()),
                                     alliance->score()});
      }
    }
  }
  const size_t listed = std::min(alliances.size(), static_cast<size_t>(kListedAlliances));
  // Only the first 50 places are sorted. Example: scores 900 (id 7), 900 (id 3) and 800 give the
  // order 3, 7, then the 800.
  std::partial_sort(alliances.begin(), alliances.begin() + static_cast<std::ptrdiff_t>(listed),
                    alliances.end(), [](const Joinable& a, const Joinable& b) {
                      return a.score != b.score ? a.score > b.score : a.id < b.id;
                    });
  auto* list = new LogicArrayList<AllianceHeaderEntry*>();
  for (size_t i = 0; i < listed; ++i) {
    const Joinable& alliance = alliances[i];
    // Built from the copy rather than with headerOf, because the lock is no longer held here.
    auto* header = new AllianceHeaderEntry();
    header->setAllianceId(idOf(alliance.id));
    header->setName(newString(alliance.name));
    header->setBadge(badgeRow(alliance.badge));
    header->setAllianceType(alliance.type);
    header->setMemberCount(alliance.members);
    header->setScore(alliance.score);
    list->add(header);
  }
  auto* answer = new JoinableAllianceListMessage();
  answer->setAlliances(list);
  send(answer);
}

void SessionAlliance::onJoinAlliance(PelagonMessage& message, const SessionClock& now) {
  const int64_t id = accountOf(static_cast<JoinAllianceMessage&>(message).getAllianceId());
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  Alliance* alliance = context().alliances.find(id);
  // The refusals are checked in a fixed order: a missing alliance, then the player already being
  // in one, then the type, then fullness; the first that applies is the reason the client sees.
  if (alliance == nullptr) return joinFailed(AllianceJoinRefusal::kGone);
  if (context().alliances.allianceOf(accountId()) != nullptr) {
    return joinFailed(AllianceJoinRefusal::kAlreadyInAlliance);
  }
  // Only an open alliance can be joined directly; every other type needs a request or an
  // invitation.
  if (alliance->type != Alliance::kTypeOpen) return joinFailed(AllianceJoinRefusal::kClosed);
  if (alliance->isFull()) return joinFailed(AllianceJoinRefusal::kFull);
  joinAlliance(*alliance, accountId(), false, now);
}

void SessionAlliance::onChangeRole(PelagonMessage& message) {
  auto& change = static_cast<ChangeAllianceMemberRoleMessage&>(message);
  const int64_t target = accountOf(change.getMemberId());
  const int32_t role = change.getRole();
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  Alliance* alliance = context().alliances.allianceOf(accountId());
  AllianceMember* me = alliance ? alliance->member(accountId()) : nullptr;
  // Naming yourself as the target counts as no target, so a player can never change their own role
  // through this message.
  AllianceMember* member = alliance && target != accountId() ? alliance->member(target) : nullptr;
  // A request made on a state the server no longer holds (the player left, lost the lead, or
  // the member moved on) is told, never met with silence.
  if (me == nullptr) return sendServerError(kAllianceNotMemberText);
  // Only the leader hands on the lead; an admin promotes and demotes plain members only.
  if (member == nullptr || role < Alliance::kRoleMember || role > Alliance::kRoleAdmin ||
      !canManage(me->role, member->role) ||
      (role == Alliance::kRoleLeader && me->role != Alliance::kRoleLeader) ||
      (me->role == Alliance::kRoleAdmin && role != Alliance::kRoleMember &&
       role != Alliance::kRoleAdmin) ||
      role == member->role) {
    return sendServerError(kAllianceNotAllowedText);
  }
  member->role = role;
  const int64_t allianceId = alliance->id;
  // The target gets the role command even when offline; tellRole only informs a session that is
  // online.
  serverCommands().issue(target, roleCommand(allianceId, role));
  tellRole(*member);
  if (role == Alliance::kRoleLeader) {
    // Handing on the lead makes the old leader an admin, so the alliance keeps exactly one leader.
    me->role = Alliance::kRoleAdmin;
    serverCommands().issue(accountId(), roleCommand(allianceId, Alliance::kRoleAdmin));
    tellRole(*me);
  }
  // Saved after both role changes, so a single save writes the whole swap.
  context().alliances.save(*alliance, batch());
  auto* ok = new ChangeAllianceMemberRoleOkMessage();
  ok->setMemberId(idOf(target));
  ok->setRole(role);
  send(ok);
}

void SessionAlliance::onKick(PelagonMessage& message) {
  const int64_t target = accountOf(static_cast<KickAllianceMemberMessage&>(message).getMemberId());
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  Alliance* alliance = context().alliances.allianceOf(accountId());
  AllianceMember* me = alliance ? alliance->member(accountId()) : nullptr;
  // As in onChangeRole, a player cannot kick themself, which leaves leaving as the only way out.
  AllianceMember* member = alliance && target != accountId() ? alliance->member(target) : nullptr;
  if (me == nullptr) return sendServerError(kAllianceNotMemberText);
  if (member == nullptr || !canManage(me->role, member->role)) {
    return sendServerError(kAllianceNotAllowedText);
  }
  // removeFromAlliance sends the kicked player the leave command and tells the other members,
  // which is why only the OK to the kicker is sent here.
  removeFromAlliance(*alliance, target);
  auto* ok = new KickAllianceMemberOkMessage();
  ok->setMemberId(idOf(target));
  send(ok);
}

void SessionAlliance::onLeaveAlliance() {
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  Alliance* alliance = context().alliances.allianceOf(accountId());
  // A leader who leaves hands the lead on inside removeFromAlliance; the last member out leaves an
  // empty alliance for the save.
  if (alliance == nullptr) return sendServerError(kAllianceNotMemberText);
  removeFromAlliance(*alliance, accountId());
}

void SessionAlliance::onAllianceSettings(PelagonMessage& message) {
  auto& settings = static_cast<ChangeAllianceSettingsMessage&>(message);
  const int32_t type = settings.getAllianceType();
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  Alliance* alliance = context().alliances.allianceOf(accountId());
  AllianceMember* me = alliance ? alliance->member(accountId()) : nullptr;
  if (me == nullptr) return sendServerError(kAllianceNotMemberText);
  // Leaders and admins may change the settings; plain members may not.
  if (me->role == Alliance::kRoleMember || type < Alliance::kTypeOpen ||
      type > Alliance::kTypeClosed) {
    return sendServerError(kAllianceNotAllowedText);
  }
  // A missing badge in the request becomes 0, which clears the alliance's badge.
  const int32_t badge = badgeId(settings.getBadge());
  const bool badgeChanged = badge != alliance->badge;
  // Description, type and badge are all replaced together; a description that cleans to empty
  // clears the old one.
  alliance->description = cleanLine(textOf(settings.getDescription()), kMaxDescriptionChars);
  alliance->type = type;
  alliance->badge = badge;
  context().alliances.save(*alliance, batch());
  // Only a badge change concerns the members' games, so no command is sent for a change of type or
  // description.
  if (badgeChanged) {
    for (const AllianceMember& m : alliance->members) {
      // A member who is away collects only the newest badge.
      serverCommands().issue(m.account, settingsCommand(*alliance), nullptr, true);
    }
  }
}

void SessionAlliance::onRequestJoin(PelagonMessage& message, const SessionClock& now) {
  auto& request = static_cast<RequestJoinAllianceMessage&>(message);
  const int64_t id = accountOf(request.getAllianceId());
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  Alliance* alliance = context().alliances.find(id);
  bool pending = false;
  // Scans before the null check, with the loop condition guarding against a missing alliance, so
  // the scan happens under the same lock as the checks below.
  for (size_t i = 0; alliance != nullptr && i < alliance->stream.size(); ++i) {
    const AllianceStreamItem& item = alliance->stream[i];
    if (item.entry->getStreamEntryType() == JoinRequestAllianceStreamEntry::kType &&
        accountOf(item.entry->getSenderAvatarId()) == accountId() &&
        static_cast<JoinRequestAllianceStreamEntry&>(*item.entry).getState() == kRequestPending) {
      pending = true;
    }
  }
  const std::optional<AvatarFacts>& avatar = home().avatar();
  // The refusal order is fixed: a missing alliance, already in an alliance, closed, full, a
  // request still pending, then no avatar loaded.
  if (alliance == nullptr) return joinRequestFailed(AllianceJoinRefusal::kGone);
  if (context().alliances.allianceOf(accountId()) != nullptr) {
    return joinRequestFailed(AllianceJoinRefusal::kAlreadyInAlliance);
  }
  // Unlike a direct join, an alliance that is not open can still take requests; only a closed one
  // refuses them.
  if (alliance->type == Alliance::kTypeClosed) return joinRequestFailed(AllianceJoinRefusal::kClosed);
  if (alliance->isFull()) return joinRequestFailed(AllianceJoinRefusal::kFull);
  if (pending) return joinRequestFailed(AllianceJoinRefusal::kRequestPending);
  if (!avatar) return joinRequestFailed(AllianceJoinRefusal::kRefused);
  StreamEntryPtr entry(new JoinRequestAllianceStreamEntry());
  auto& join = static_cast<JoinRequestAllianceStreamEntry&>(*entry);
  join.setSenderAvatarId(idOf(accountId()));
  join.setSenderName(newString(avatar->name));
  join.setSenderLevel(avatar->expLevel);
  // The requester is not a member yet, so the sender role is 0. The second id also names the
  // requester.
  join.setSenderRole(0);
  join.setSecondId(idOf(accountId()));
  join.setMessage(newString(cleanLine(textOf(request.getMessage()), kMaxJoinRequestChars)));
  join.setState(kRequestPending);
  std::vector<int32_t> dropped;
  // Adding an entry may push old entries out of the stream, and their ids come back in dropped.
  StreamEntry* added = alliance->addEntry(std::move(entry), now.unixSeconds, &dropped);
  context().alliances.save(*alliance, batch());
  // The removals go out before the new entry, so each member's stream is trimmed as the server's
  // was before the request appears.
  for (int32_t droppedId : dropped) broadcastRemoved(*alliance, droppedId);
  broadcastEntry(*alliance, *added, now, now.unixSeconds);
  send(new AllianceJoinRequestOkMessage());
}

void SessionAlliance::onRespondToJoinRequest(PelagonMessage& message, const SessionClock& now) {
  auto& respond = static_cast<RespondToAllianceJoinRequestMessage&>(message);
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  Alliance* alliance = context().alliances.allianceOf(accountId());
  AllianceMember* me = alliance ? alliance->member(accountId()) : nullptr;
  // The entry is looked up only for a member; a stream entry id from the client is never used
  // against an alliance the player is not in.
  StreamEntry* entry = me ? alliance->entry(respond.getStreamEntryId()) : nullptr;
  if (me == nullptr) return sendServerError(kAllianceNotMemberText);
  if (me->role == Alliance::kRoleMember) return sendServerError(kAllianceNotAllowedText);
  if (entry == nullptr || entry->getStreamEntryType() != JoinRequestAllianceStreamEntry::kType) {
    return;  // gone from the stream, which the client's panel shows too
  }
  auto& request = static_cast<JoinRequestAllianceStreamEntry&>(*entry);
  // A request that has already been answered is ignored, so two admins answering at once settle it
  // only once.
  if (request.getState() != kRequestPending) return;
  const int64_t requester = accountOf(request.getSenderAvatarId());
  // A yes that cannot be met (the requester id is not valid, the alliance is full, or the
  // requester already joined elsewhere) is stored and sent as a rejection.
  const bool accepted = respond.isAccepted() && requester != 0 && !alliance->isFull() &&
                        context().alliances.allianceOf(requester) == nullptr;
  // The name is copied because joinAlliance may grow the member list, which can move the member
  // that me points to.
  const std::string responder = me->name;  // me may move when the member list grows
  request.setState(accepted ? kRequestAccepted : kRequestRejected);
  request.setResponderName(newString(responder));
  int64_t createdAt = now.unixSeconds;
  // Looks up the request's original creation time so the rebroadcast entry keeps its real age.
  for (const AllianceStreamItem& item : alliance->stream) {
    if (item.entry.get() == entry) createdAt = item.createdAt;
  }
  if (requester != 0) {
    // The requester's avatar stream keeps the answer.
    StreamEntryRecord answer;
    answer.accountId = requester;
    answer.type = JoinAllianceResponseAvatarStreamEntry::kType;
    answer.senderId = accountId();
    answer.senderName = responder;
    answer.senderLevel = me->expLevel;
    answer.battleId = alliance->id;
    answer.createdAt = now.unixSeconds;
    answer.accepted = accepted;
    // Queued in the batch, with the online requester told after the commit.
    addAvatarStreamEntry(answer, *alliance);
  }
  if (accepted) {
    // joinAlliance saves the alliance itself; otherwise the updated request state is saved here.
    joinAlliance(*alliance, requester, false, now);
  } else {
    context().alliances.save(*alliance, batch());
  }
  // Members see the request with its new state and the responder's name.
  broadcastEntry(*alliance, *entry, now, createdAt);
}

void SessionAlliance::onSendInvitation(PelagonMessage& message, const SessionClock& now) {
  const int64_t target =
      accountOf(static_cast<SendAllianceInvitationMessage&>(message).getAvatarId());
  // Refusals that concern the target go back as the invitation failure message with an
  // InvitationRefusal reason.
  auto fail = [this](int32_t reason) {
    auto* failed = new AllianceInvitationSendFailedMessage();
    failed->setReason(reason);
    send(failed);
  };
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  Alliance* alliance = context().alliances.allianceOf(accountId());
  AllianceMember* me = alliance ? alliance->member(accountId()) : nullptr;
  if (me == nullptr) return sendServerError(kAllianceNotMemberText);
  // A missing or own target gets no answer.
  if (target == 0 || target == accountId()) return;
  if (context().alliances.allianceOf(target) != nullptr) return fail(InvitationRefusal::kAlreadyInAlliance);
  std::optional<PlayerRecord> player = storage().loadPlayer(target);
  const std::optional<AvatarFacts> avatar =
      player ? AvatarFacts::read(player->avatar) : std::nullopt;
  // A target whose avatar cannot be read, or who has no alliance castle, is refused as having no
  // castle.
  if (!avatar || !avatar->hasAllianceCastle) return fail(InvitationRefusal::kNoCastle);
  // Looks through the target's stored stream entries, with 50 as the bound passed to the storage,
  // for an invitation from this alliance, so the same target is not invited twice.
  for (const StreamEntryRecord& record : storage().streamOf(target, 50)) {
    if (record.type == AllianceInvitationAvatarStreamEntry::kType &&
        record.battleId == alliance->id) {
      return fail(InvitationRefusal::kAlreadyInvited);
    }
  }
  StreamEntryRecord invitation;
  invitation.accountId = target;
  invitation.type = AllianceInvitationAvatarStreamEntry::kType;
  invitation.senderId = accountId();
  invitation.senderName = me->name;
  invitation.senderLevel = me->expLevel;
  invitation.battleId = alliance->id;
  invitation.createdAt = now.unixSeconds;
  addAvatarStreamEntry(invitation, *alliance);
  send(new AllianceInvitationSentOkMessage());
}

void SessionAlliance::onJoinWithInvitation(PelagonMessage& message, const SessionClock& now) {
  const int32_t entryId =
      static_cast<JoinAllianceUsingInvitationMessage&>(message).getStreamEntryId();
  int64_t allianceId = 0;
  // Read from storage before the lock; if more than one record has the id, the last one read
  // decides the alliance.
  for (const StreamEntryRecord& record : storage().streamOf(accountId(), 50)) {
    if (record.id == entryId && record.type == AllianceInvitationAvatarStreamEntry::kType) {
      allianceId = record.battleId;
    }
  }
  // Zero means no matching invitation was found, so an unknown entry id is refused without
  // touching the directory.
  if (allianceId == 0) return joinFailed(AllianceJoinRefusal::kRefused);  // no such invitation
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  Alliance* alliance = context().alliances.find(allianceId);
  if (alliance == nullptr) return joinFailed(AllianceJoinRefusal::kGone);
  if (context().alliances.allianceOf(accountId()) != nullptr) {
    return joinFailed(AllianceJoinRefusal::kAlreadyInAlliance);
  }
  if (alliance->isFull()) return joinFailed(AllianceJoinRefusal::kFull);
  // The used invitation is removed from storage with this session's batch and from the client's
  // panel straight away.
  batch().removedStreamEntries.emplace_back(accountId(), entryId);
  auto* removed = new AvatarStreamEntryRemovedMessage();
  removed->setStreamEntryId(entryId);
  send(removed);
  joinAlliance(*alliance, accountId(), false, now);
}

void SessionAlliance::onAllianceChat(PelagonMessage& message, const SessionClock& now) {
  const std::string line =
      cleanLine(textOf(static_cast<ChatToAllianceStreamMessage&>(message).getMessage()),
                kMaxChatChars);
  // Nothing is sent for an empty line, and a non-member below is likewise answered with silence.
  if (line.empty()) return;
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  Alliance* alliance = context().alliances.allianceOf(accountId());
  AllianceMember* me = alliance ? alliance->member(accountId()) : nullptr;
  if (me == nullptr) return;
  StreamEntryPtr entry(new ChatStreamEntry());
  auto& chat = static_cast<ChatStreamEntry&>(*entry);
  chat.setSenderAvatarId(idOf(accountId()));
  chat.setSenderName(newString(me->name));
  chat.setSenderLevel(me->expLevel);
  // Name, level and role come from the alliance's member record, not the live avatar, so a chat
  // line shows what refreshMember last stored.
  chat.setSenderRole(me->role);
  chat.setMessage(newString(line));
  std::vector<int32_t> dropped;
  // As with join requests, entries pushed out of the stream are announced as removed before the
  // new line is broadcast.
  StreamEntry* added = alliance->addEntry(std::move(entry), now.unixSeconds, &dropped);
  context().alliances.save(*alliance, batch());
  for (int32_t droppedId : dropped) broadcastRemoved(*alliance, droppedId);
  broadcastEntry(*alliance, *added, now, now.unixSeconds);
}

void SessionAlliance::onGlobalChat(PelagonMessage& message, const SessionClock&) {
  const std::string line = cleanLine(
      textOf(static_cast<SendGlobalChatLineMessage&>(message).getMessage()), kMaxGlobalChatChars);
  if (line.empty()) return;
  const std::optional<AvatarFacts>& avatar = home().avatar();
  // Global chat needs a loaded avatar for the name and level it shows.
  if (!avatar) return;
  auto* chat = new GlobalChatLineMessage();
  chat->setMessage(newString(line));
  chat->setName(newString(avatar->name));
  chat->setExpLevel(avatar->expLevel);
  chat->setAvatarId(idOf(accountId()));
  chat->setHomeId(idOf(accountId()));
  {
    std::unique_lock<std::mutex> lock = context().alliances.lock();
    // Alliance fields are filled in only for a player who is in an alliance; the lock covers just
    // this lookup.
    if (Alliance* alliance = context().alliances.allianceOf(accountId())) {
      chat->setAllianceId(idOf(alliance->id));
      chat->setAllianceName(newString(alliance->name));
      chat->setAllianceBadge(badgeRow(alliance->badge));
    }
  }
  MessagePtr owned(chat);
  // Encoded once: the sender gets the frame at once, and every other online account gets the same
  // mail.
  const Mail mail = mailOf(*chat);
  sendFrame(mail);
  ServerContext* shared = &context();
  const int64_t self = accountId();
  // Posted once the commit is over, whatever its outcome, as the lambda ignores its argument. It
  // captures the context pointer and the account by value, not the session.
  host().afterCommit([shared, self, mail](bool) {
    for (int64_t account : shared->mailbox.onlineAccounts()) {
      if (account != self) shared->mailbox.post(account, mail);
    }
  });
}

void SessionAlliance::onDonate(PelagonMessage& message, const SessionClock& now) {
  auto& donate = static_cast<DonateAllianceUnitMessage&>(message);
  const LogicCharacterData* unit = donate.getUnit();
  // A unit the tables do not know arrives as null and is ignored.
  if (unit == nullptr) return;
  // Troops the player still has, less those of donations the client has not run yet.
  const int32_t owned = home().game()->getLevel()->getHomeOwnerAvatar()->getUnitCount(unit) -
                        serverCommands().donationsOwed(unit);
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  Alliance* alliance = context().alliances.allianceOf(accountId());
  AllianceMember* me = alliance ? alliance->member(accountId()) : nullptr;
  StreamEntry* entry = me ? alliance->entry(donate.getStreamEntryId()) : nullptr;
  if (owned < 1 || entry == nullptr ||
      entry->getStreamEntryType() != DonateStreamEntry::kType) {
    return;  // the protocol has no refusal for it
  }
  auto& request = static_cast<DonateStreamEntry&>(*entry);
  // The donor id is built on the stack, only for the checks and the record of the donation on the
  // request.
  const LogicLong donor(0, static_cast<int32_t>(accountId()));
  const int64_t requester = accountOf(request.getSenderAvatarId());
  // The requester never donates to their own request, a unit must fit in the space left, and
  // a donor gives at most the allowed count.
  if (requester == 0 || !request.canDonateUnit(&donor, unit)) return;
  request.addDonation(&donor, unit);
  // Finds the request's original creation time so its rebroadcast keeps its age.
  int64_t createdAt = now.unixSeconds;
  for (const AllianceStreamItem& item : alliance->stream) {
    if (item.entry.get() == entry) createdAt = item.createdAt;
  }
  context().alliances.save(*alliance, batch());
  broadcastEntry(*alliance, *entry, now, createdAt);
  auto* given = new LogicDonateAllianceUnitCommand();
  given->setData(entry->getId(), unit);
  // The donor's command removes the troop in their game; the requester's command below delivers
  // it, even when the requester is offline.
  serverCommands().issue(accountId(), given);
  auto* received = new LogicAllianceUnitReceivedCommand();
  received->setData(newString(me->name), unit);
  serverCommands().issue(requester, received);
}

void SessionAlliance::onTroopRequest(const SessionClock& now) {
  // The request records the castle's level and its used and total capacity from the live home
  // game, which donations are then checked against.
  const LogicAvatar* avatar = home().game()->getLevel()->getHomeOwnerAvatar();
  if (avatar == nullptr) return;
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  Alliance* alliance = context().alliances.allianceOf(accountId());
  AllianceMember* me = alliance ? alliance->member(accountId()) : nullptr;
  // A player who is not a member gets no answer.
  if (me == nullptr) return;
  // A member has one open request: the one before goes.
  std::vector<int32_t> earlier;
  for (const AllianceStreamItem& item : alliance->stream) {
    if (item.entry->getStreamEntryType() == DonateStreamEntry::kType &&
        accountOf(item.entry->getSenderAvatarId()) == accountId()) {
      earlier.push_back(item.entry->getId());
    }
  }
  // Removed before the new request is added, so the stream never holds two open requests from one
  // member.
  for (int32_t id : earlier) alliance->removeEntry(id);
  StreamEntryPtr entry(new DonateStreamEntry());
  auto& request = static_cast<DonateStreamEntry&>(*entry);
  request.setSenderAvatarId(idOf(accountId()));
  request.setSenderName(newString(me->name));
  request.setSenderLevel(me->expLevel);
  request.setSenderRole(me->role);
  request.setRequestValues(avatar->getAllianceCastleLevel(),
                           avatar->getAllianceCastleUsedCapacity(),
                           avatar->getAllianceCastleTotalCapacity());
  // The same vector is passed to addEntry for the ids it drops, and every id it holds afterwards
  // is announced as removed before the new request.
  StreamEntry* added = alliance->addEntry(std::move(entry), now.unixSeconds, &earlier);
  context().alliances.save(*alliance, batch());
  for (int32_t id : earlier) broadcastRemoved(*alliance, id);
  broadcastEntry(*alliance, *added, now, now.unixSeconds);
}

AvatarStreamEntry* SessionAlliance::allianceAvatarEntry(const StreamEntryRecord& record,
                                                        const SessionClock& now) {
  std::unique_lock<std::mutex> lock = context().alliances.lock();
  // The record's battleId is the alliance id; an alliance that no longer exists gives null, so the
  // entry is left out.
  Alliance* alliance = context().alliances.find(record.battleId);
  if (alliance == nullptr) return nullptr;
  return avatarEntryOf(record, alliance->name, alliance->badge, now.unixSeconds);
}

void SessionAlliance::addAvatarStreamEntry(const StreamEntryRecord& record,
                                           const Alliance& alliance) {
  // Queued in this session's batch; the database gives the entry its id when the batch is stored.
  batch().streamEntries.push_back(record);
  // The entry's id is the database's: the player online hears of it once it is stored.
  ServerContext* shared = &context();
  GameStorage* database = &storage();
  host().afterCommit([shared, database, record, name = alliance.name,
                      badge = alliance.badge](bool committed) {
    // Nothing is posted if the commit failed, since the entry was never stored.
    if (!committed) return;
    // Finds the newly stored record among the account's entries (10 is the bound passed to the
    // storage) by type, sender, alliance and creation time; only the first match is posted.
    for (const StreamEntryRecord& stored : database->streamOf(record.accountId, 10)) {
      if (stored.type != record.type || stored.senderId != record.senderId ||
          stored.battleId != record.battleId || stored.createdAt != record.createdAt) {
        continue;
      }
      auto* message = new AvatarStreamEntryMessage();
      // The creation time is passed as now, so the entry arrives with age 0.
      message->setStreamEntry(avatarEntryOf(stored, name, badge, record.createdAt));
      MessagePtr owned(message);
      shared->mailbox.post(record.accountId, mailOf(*message));
      return;
    }
  });
}

// --- Rankings --------------------------------------------------------------------------------

void SessionAlliance::onAllianceRanking(const SessionClock& now) {
  AllianceDirectory& directory = context().alliances;
  std::shared_ptr<const std::vector<RankedAlliance>> ranked =
      context().allianceRanking.get(now.steadyUs, [&directory] {
        // A copy under the directory's lock; sorted outside it.
        std::vector<RankedAlliance> rows;
        {
          std::unique_lock<std::mutex> lock = directory.lock();
          for (const Alliance* alliance : directory.all()) {
            // Copies id, name, badge and score for every alliance while holding the lock, so
            // sorting and trimming happen after it is released.
            rows.push_back(
                RankedAlliance{alliance->id, alliance->name, alliance->badge, alliance->score()});
          }
        }
        const size_t kept = std::min(rows.size(), static_cast<size_t>(kRankedAlliances));
        std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(kept),
                          rows.end(), [](const RankedAlliance& a, const RankedAlliance& b) {
                            return a.score != b.score ? a.score > b.score : a.id < b.id;
                          });
        // Trimmed to the top 100, with ties broken by the lower id as in the joinable list.
        rows.resize(kept);
        return rows;
      });
  auto* list = new LogicArrayList<AllianceRankingEntry*>();
  for (size_t i = 0; i < ranked->size(); ++i) {
    const RankedAlliance& row = (*ranked)[i];
    auto* entry = new AllianceRankingEntry();
    entry->setId(idOf(row.id));
    entry->setName(newString(row.name));
    // Ranks start at 1 and follow the cached order.
    entry->setRank(static_cast<int32_t>(i) + 1);
    entry->setScore(row.score);
    entry->setAllianceBadge(badgeRow(row.badge));
    list->add(entry);
  }
  auto* answer = new AllianceRankingListMessage();
  answer->setRankingList(list);
  send(answer);
}

void SessionAlliance::onAvatarRanking(const SessionClock& now) {
  GameStorage& database = storage();
  AllianceDirectory& directory = context().alliances;
  std::shared_ptr<const std::vector<RankedPlayer>> ranked =
      context().playerRanking.get(now.steadyUs, [&database, &directory] {
        // The best named players of every stored avatar, from the storage's index of them (no
        // block is read or decoded).
        std::vector<RankedPlayer> players;
        // The storage returns rows already ranked; their order is kept as the rank order.
        for (GameStorage::RankedAvatar& row : database.bestNamedPlayers(kRankedPlayers)) {
          RankedPlayer player;
          player.account = row.accountId;
          player.name = std::move(row.name);
          player.expLevel = row.expLevel;
          player.score = row.score;
          players.push_back(std::move(player));
        }
        // The alliances of the ranked few, looked up under the directory's lock.
        std::unique_lock<std::mutex> lock = directory.lock();
        for (RankedPlayer& player : players) {
          if (const Alliance* alliance = directory.allianceOf(player.account)) {
            player.allianceId = alliance->id;
            player.allianceName = alliance->name;
            player.allianceBadge = alliance->badge;
          }
        }
        return players;
      });
  auto* list = new LogicArrayList<AvatarRankingEntry*>();
  for (size_t i = 0; i < ranked->size(); ++i) {
    const RankedPlayer& player = (*ranked)[i];
    auto* entry = new AvatarRankingEntry();
    entry->setId(idOf(player.account));
    entry->setName(newString(player.name));
    entry->setRank(static_cast<int32_t>(i) + 1);
    entry->setScore(player.score);
    entry->setExpLevel(player.expLevel);
    entry->setHomeId(idOf(player.account));
    // A player in no alliance keeps allianceId 0, and their entry carries no alliance fields.
    if (player.allianceId != 0) {
      entry->setAllianceId(idOf(player.allianceId));
      entry->setAllianceName(newString(player.allianceName));
      entry->setAllianceBadge(badgeRow(player.allianceBadge));
    }
    list->add(entry);
  }
  auto* answer = new AvatarRankingListMessage();
  answer->setRankingList(list);
  send(answer);
}

}  // namespace varko::server
