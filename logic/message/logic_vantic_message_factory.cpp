/*
 * Maps each protocol message id to a row holding its class name, direction, service group and
 * creator, all kept in one constexpr table sorted by id. A compile-time check keeps that order,
 * which lets findMessageType binary-search the table with std::lower_bound. createMessageByType
 * looks up the row and calls its creator. Adding a message type therefore needs only a row
 * inserted at its id's place. getMessageTypes exposes the same table read-only for callers that
 * walk every type.
 */
#include "logic/message/logic_vantic_message_factory.h"

#include <algorithm>
#include <array>

#include "logic/message/alliance_messages.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/hello_messages.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "logic/message/ranking_messages.h"
#include "logic/message/social_messages.h"

namespace ostrel {

namespace {

// Each row needs a plain function pointer with no captures, because MessageType::create holds one
// and a constexpr table can store it; one instantiation of this template per message class
// provides it.
template <class T>
PelagonMessage* create() {
  // Each call allocates a fresh default-constructed message, and the caller of createMessageByType
  // owns the result.
  return new T();
}

// Rows must stay in strictly ascending id order because the lookup below binary-searches them. The
// declared size must match the number of rows: extra rows fail to compile. Missing rows would be
// value-initialized with id 0 and a null creator, and the order check below rejects them because 0
// follows a larger id.
constexpr std::array<LogicVanticMessageFactory::MessageType, 88> kMessageTypes{{
    {10100, "ClientHelloMessage", true, 1, &create<ClientHelloMessage>},
    {10101, "LoginMessage", true, 1, &create<LoginMessage>},
    {10108, "KeepAliveMessage", true, 1, &create<KeepAliveMessage>},
    {10112, "AuthenticationCheckMessage", true, 1, &create<AuthenticationCheckMessage>},
    {10113, "SetDeviceTokenMessage", true, 1, &create<SetDeviceTokenMessage>},
    {10150, "AppleBillingRequestMessage", true, 1, &create<AppleBillingRequestMessage>},
    {10212, "ChangeAvatarNameMessage", true, 9, &create<ChangeAvatarNameMessage>},
    {10503, "AskForAddableFriendsMessage", true, 1, &create<AskForAddableFriendsMessage>},
    {10512, "AskForPlayingGamecenterFriendsMessage", true, 1, &create<AskForPlayingGamecenterFriendsMessage>},
    {10513, "AskForPlayingFacebookFriendsMessage", true, 1, &create<AskForPlayingFacebookFriendsMessage>},
    {14101, "GoHomeMessage", true, 10, &create<GoHomeMessage>},
    {14102, "EndClientTurnMessage", true, 10, &create<EndClientTurnMessage>},
    {14104, "AskForTargetHomeListMessage", true, 10, &create<AskForTargetHomeListMessage>},
    {14106, "AttackHomeMessage", true, 10, &create<AttackHomeMessage>},
    {14108, "ChangeHomeNameMessage", true, 9, &create<ChangeHomeNameMessage>},
    {14113, "VisitHomeMessage", true, 10, &create<VisitHomeMessage>},
    {14123, "AttackMatchedHomeMessage", true, 10, &create<AttackMatchedHomeMessage>},
    {14134, "AttackNpcMessage", true, 10, &create<AttackNpcMessage>},
    {14201, "BindFacebookAccountMessage", true, 1, &create<BindFacebookAccountMessage>},
    {14211, "UnbindFacebookAccountMessage", true, 1, &create<UnbindFacebookAccountMessage>},
    {14212, "BindGamecenterAccountMessage", true, 1, &create<BindGamecenterAccountMessage>},
    {14301, "CreateAllianceMessage", true, 10, &create<CreateAllianceMessage>},
    {14302, "AskForAllianceDataMessage", true, 11, &create<AskForAllianceDataMessage>},
    {14303, "AskForJoinableAlliancesListMessage", true, 11, &create<AskForJoinableAlliancesListMessage>},
    {14305, "JoinAllianceMessage", true, 10, &create<JoinAllianceMessage>},
    {14306, "ChangeAllianceMemberRoleMessage", true, 11, &create<ChangeAllianceMemberRoleMessage>},
    {14307, "KickAllianceMemberMessage", true, 11, &create<KickAllianceMemberMessage>},
    {14308, "LeaveAllianceMessage", true, 11, &create<LeaveAllianceMessage>},
    {14309, "AskForAllianceUnitDonationsMessage", true, 11, &create<AskForAllianceUnitDonationsMessage>},
    {14310, "DonateAllianceUnitMessage", true, 10, &create<DonateAllianceUnitMessage>},
    {14315, "ChatToAllianceStreamMessage", true, 11, &create<ChatToAllianceStreamMessage>},
    {14316, "ChangeAllianceSettingsMessage", true, 11, &create<ChangeAllianceSettingsMessage>},
    {14317, "RequestJoinAllianceMessage", true, 10, &create<RequestJoinAllianceMessage>},
    {14321, "RespondToAllianceJoinRequestMessage", true, 9, &create<RespondToAllianceJoinRequestMessage>},
    {14322, "SendAllianceInvitationMessage", true, 11, &create<SendAllianceInvitationMessage>},
    {14323, "JoinAllianceUsingInvitationMessage", true, 10, &create<JoinAllianceUsingInvitationMessage>},
    {14401, "AskForAllianceRankingListMessage", true, 13, &create<AskForAllianceRankingListMessage>},
    {14403, "AskForAvatarRankingListMessage", true, 13, &create<AskForAvatarRankingListMessage>},
    {14405, "AskForAvatarStreamMessage", true, 9, &create<AskForAvatarStreamMessage>},
    {14418, "RemoveAvatarStreamEntryMessage", true, 9, &create<RemoveAvatarStreamEntryMessage>},
    {14715, "SendGlobalChatLineMessage", true, 6, &create<SendGlobalChatLineMessage>},
    {20100, "ServerHelloMessage", false, 1, &create<ServerHelloMessage>},
    {20103, "LoginFailedMessage", false, 1, &create<LoginFailedMessage>},
    {20104, "LoginOkMessage", false, 1, &create<LoginOkMessage>},
    {20105, "FriendListMessage", false, 3, &create<FriendListMessage>},
    {20107, "AddableFriendsMessage", false, 3, &create<AddableFriendsMessage>},
    {20121, "BillingRequestFailedMessage", false, 1, &create<BillingRequestFailedMessage>},
    {20151, "AppleBillingProcessedByServerMessage", false, 1, &create<AppleBillingProcessedByServerMessage>},
    {20161, "ShutdownStartedMessage", false, 1, &create<ShutdownStartedMessage>},
    {20205, "AvatarNameChangeFailedMessage", false, 9, &create<AvatarNameChangeFailedMessage>},
    {24101, "OwnHomeDataMessage", false, 10, &create<OwnHomeDataMessage>},
    {24103, "AttackHomeFailedMessage", false, 10, &create<AttackHomeFailedMessage>},
    {24104, "OutOfSyncMessage", false, 10, &create<OutOfSyncMessage>},
    {24105, "TargetHomeListMessage", false, 10, &create<TargetHomeListMessage>},
    {24106, "AttackReportListMessage", false, 10, &create<AttackReportListMessage>},
    {24107, "EnemyHomeDataMessage", false, 10, &create<EnemyHomeDataMessage>},
    {24111, "AvailableServerCommandMessage", false, 10, &create<AvailableServerCommandMessage>},
    {24112, "WaitingToGoHomeMessage", false, 10, &create<WaitingToGoHomeMessage>},
    {24113, "VisitedHomeDataMessage", false, 10, &create<VisitedHomeDataMessage>},
    {24115, "ServerErrorMessage", false, 10, &create<ServerErrorMessage>},
    {24133, "NpcDataMessage", false, 10, &create<NpcDataMessage>},
    {24201, "FacebookAccountBoundMessage", false, 10, &create<FacebookAccountBoundMessage>},
    {24202, "FacebookAccountAlreadyBoundMessage", false, 1, &create<FacebookAccountAlreadyBoundMessage>},
    {24211, "GamecenterAccountBoundMessage", false, 10, &create<GamecenterAccountBoundMessage>},
    {24212, "GamecenterAccountAlreadyBoundMessage", false, 1, &create<GamecenterAccountAlreadyBoundMessage>},
    {24214, "FacebookAccountUnboundMessage", false, 10, &create<FacebookAccountUnboundMessage>},
    {24301, "AllianceDataMessage", false, 11, &create<AllianceDataMessage>},
    {24302, "AllianceJoinFailedMessage", false, 11, &create<AllianceJoinFailedMessage>},
    {24303, "AllianceJoinOkMessage", false, 10, &create<AllianceJoinOkMessage>},
    {24304, "JoinableAllianceListMessage", false, 11, &create<JoinableAllianceListMessage>},
    {24305, "AllianceLeaveOkMessage", false, 10, &create<AllianceLeaveOkMessage>},
    {24306, "ChangeAllianceMemberRoleOkMessage", false, 11, &create<ChangeAllianceMemberRoleOkMessage>},
    {24307, "KickAllianceMemberOkMessage", false, 11, &create<KickAllianceMemberOkMessage>},
    {24308, "AllianceMemberMessage", false, 11, &create<AllianceMemberMessage>},
    {24309, "AllianceMemberRemovedMessage", false, 11, &create<AllianceMemberRemovedMessage>},
    {24311, "AllianceStreamMessage", false, 11, &create<AllianceStreamMessage>},
    {24312, "AllianceStreamEntryMessage", false, 11, &create<AllianceStreamEntryMessage>},
    {24318, "AllianceStreamEntryRemovedMessage", false, 11, &create<AllianceStreamEntryRemovedMessage>},
    {24319, "AllianceJoinRequestOkMessage", false, 10, &create<AllianceJoinRequestOkMessage>},
    {24320, "AllianceJoinRequestFailedMessage", false, 11, &create<AllianceJoinRequestFailedMessage>},
    {24321, "AllianceInvitationSendFailedMessage", false, 11, &create<AllianceInvitationSendFailedMessage>},
    {24322, "AllianceInvitationSentOkMessage", false, 10, &create<AllianceInvitationSentOkMessage>},
    {24401, "AllianceRankingListMessage", false, 13, &create<AllianceRankingListMessage>},
    {24403, "AvatarRankingListMessage", false, 13, &create<AvatarRankingListMessage>},
    {24411, "AvatarStreamMessage", false, 9, &create<AvatarStreamMessage>},
    {24412, "AvatarStreamEntryMessage", false, 9, &create<AvatarStreamEntryMessage>},
    {24418, "AvatarStreamEntryRemovedMessage", false, 9, &create<AvatarStreamEntryRemovedMessage>},
    {24715, "GlobalChatLineMessage", false, 6, &create<GlobalChatLineMessage>},
}};

// Runs at compile time. Each id must be strictly greater than the one before it, so a duplicate id
// fails as well as a row out of place. For example, 14306 followed by 14305 returns false.
constexpr bool sortedById() {
  for (size_t n = 1; n < kMessageTypes.size(); ++n)
    if (kMessageTypes[n - 1].type >= kMessageTypes[n].type) return false;
  return true;
}
// A misplaced row breaks the build here rather than making findMessageType silently miss ids at
// run time.
static_assert(sortedById(), "the message types must be listed by ascending id");

}  // namespace

// The span views the static table directly, so it stays valid for the whole program and copies
// nothing.
std::span<const LogicVanticMessageFactory::MessageType>
LogicVanticMessageFactory::getMessageTypes() {
  return kMessageTypes;
}

// Static because it reads only the shared table, so callers can use it without a factory instance.
const LogicVanticMessageFactory::MessageType* LogicVanticMessageFactory::findMessageType(
    int32_t type) {
  // Gives the first row whose id is not below the wanted one, found in about seven comparisons
  // across the 88 rows.
  const auto it = std::lower_bound(
      kMessageTypes.begin(), kMessageTypes.end(), type,
      [](const MessageType& row, int32_t id) { return row.type < id; });
  // A missing id lands on a neighbouring row or on end, so both checks are needed. For example,
  // 14304 lands on the 14305 row and gives null, 30000 lands on end and gives null, and 14303
  // lands on its own row.
  return it != kMessageTypes.end() && it->type == type ? &*it : nullptr;
}

// An id outside the table, or a row without a creator, yields null rather than a message, so
// callers must check the result before decoding a body.
PelagonMessage* LogicVanticMessageFactory::createMessageByType(int32_t type) const {
  const MessageType* row = findMessageType(type);
  return row != nullptr && row->create != nullptr ? row->create() : nullptr;
}

}  // namespace ostrel
