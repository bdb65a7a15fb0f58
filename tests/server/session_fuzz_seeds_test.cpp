// The session fuzz target's seeds and dictionary, made here from the message classes and played
// through the target's driver (fuzz/session_driver.h): each seed reaches what it is made for
// (its turns are the client's own, so the server takes them), an input plays the same alone or
// after others, and the driver reports what a server worker would not survive. The committed
// seeds (fuzz/corpus/fuzz_server_session/) and dictionary (fuzz/fuzz_server_session.dict) are
// the ones made here: a test fails when they differ, and VARKO_WRITE_FUZZ_SEEDS=1 writes them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "fuzz/session_driver.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_npc_data.h"
#include "logic/command/logic_replay.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/frame_codec.h"
#include "logic/message/home_messages.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/login_messages.h"
#include "logic/message/ranking_messages.h"
#include "logic/message/social_messages.h"
#include "server/load/scripted_client.h"
#include "server/test_store.h"
#include "tests/server/server_fixture.h"
#include "tests/support/project_paths.h"

namespace varko::server::test::fuzz_seeds {
namespace {

using namespace ostrel;
using fuzz::SessionDriver;
using Bytes = std::vector<uint8_t>;

// Shared by the alliance create and settings examples and by the dictionary, so the fuzzer holds
// the same four bytes that the seeds carry.
constexpr int32_t kBadge = 13000007;  // a badge row of the data set

// Built once per process, on first use, from the project's content. Every test and every
// Seed::catchUp share this one driver, including its keepAnswers flag, so whoever turns answers on
// turns them off again.
SessionDriver& driver() {
  static SessionDriver made(projectContent());
  return made;
}

// Takes ownership of the message, so it is deleted on return. It encodes a whole frame, then drops
// the first FrameHeader::kBytes bytes, because the seed wraps the body in its own type-and-length
// record.
Bytes bodyOf(PelagonMessage* message) {
  MessagePtr owned(message);
  Bytes frame;
  appendMessageFrame(*message, nullptr, &frame);
  return Bytes(frame.begin() + FrameHeader::kBytes, frame.end());
}

// High word 0, low word the value cut to 32 bits. This matches the dictionary's id entries, u32(0)
// then u32(account). The caller hands the result to a message setter.
LogicLong* id(int64_t value) { return new LogicLong(0, static_cast<int32_t>(value)); }

// One input of the driver, written as a client would play it: messages, rounds, and turns of
// a copy of the game that the seed keeps in step with what the server sent so far.
class Seed {
 public:
  // A record with an empty body: one of the driver's own steps (kNoLogin, kLoginVeteran and so
  // on), or a message that has no fields.
  Seed& lead(int32_t type) { return record(type, {}); }
  // The type is read first, because bodyOf frees the message before record runs.
  Seed& send(PelagonMessage* message) {
    const int32_t type = message->getMessageType();
    return record(type, bodyOf(message));
  }
  // The round ends; the clock moves on.
  Seed& round(int32_t seconds = 0) {
    // Seconds travel as a two-byte big-endian body, so only the low 16 bits are kept. For example,
    // round(3600) records the body bytes 0x0e 0x10, and round() records 0x00 0x00.
    return record(SessionDriver::kEndRound,
                  {static_cast<uint8_t>(seconds >> 8), static_cast<uint8_t>(seconds)});
  }
  // A turn of the client's game: the commands run at once, then the sub-ticks pass.
  Seed& turn(int32_t subTicks, std::vector<LogicCommand*> commands = {}) {
    // Plays everything recorded so far, so the client's game holds the home the server sent and
    // its pending server commands. Without this the turn's checksum would not match the server's
    // game.
    catchUp();
    // Nothing the server sent has loaded a game yet. The commands would never reach a game, so
    // they are released here, and no turn is recorded.
    if (!m_client.game()) {
      ADD_FAILURE() << "no game to play a turn in";
      for (LogicCommand* command : commands) LogicCommand::release(command);
      return *this;
    }
    // The commands go in before advancing, so they run at the turn's start and not after its
    // sub-ticks.
    for (LogicCommand* command : commands) m_client.addCommand(command);
    m_client.advance(subTicks);
    // The client's own encoding of the turn becomes the body, so the server replays exactly what
    // the copy of the game did.
    return record(EndClientTurnMessage::kMessageType, m_client.encodeTurn());
  }
  // A turn whose checksum is not the game's.
  Seed& wrongTurn(int32_t subTick) {
    // The turn is built by hand with no commands and a fixed checksum. The client's game is
    // neither caught up nor advanced, so later turns still follow the game as it was.
    ByteStream body;
    LogicArrayList<LogicCommand*> none;
    LogicReplay::encodeTurn(body, subTick, 12345, none);
    return record(EndClientTurnMessage::kMessageType,
                  Bytes(body.getByteArray(), body.getByteArray() + body.getOffset()));
  }
  // Troops placed along the edge, one a second, each second a turn and a round of the clock
  // (a whole battle would take minutes of simulation: too slow for a seed the fuzzer mutates).
  Seed& placeTroops(int32_t troops) {
    // For each second: one turn of 60 sub-ticks that places a brawler, then a one-second round.
    // The x coordinate stays at 2*512+256 = 1280, while y moves 512 per troop: 5376 for the first
    // and 7424 for the fifth.
    for (int32_t second = 0; second < troops; ++second) {
      turn(60,
           {new LogicPlaceAttackerCommand(brawler(), 2 * 512 + 256, (10 + second) * 512 + 256)});
      round(1);
    }
    return *this;
  }
  // The records so far. This is what the committed seed files and the driver's runs use.
  const Bytes& bytes() const { return m_bytes; }

 private:
  // Each record is a big-endian u16 type, a big-endian u16 body length, then the body. For
  // example, round(30) adds the type's two bytes, then 00 02, then 00 1e. A body longer than 65535
  // bytes would have its length cut.
  Seed& record(int32_t type, const Bytes& body) {
    m_bytes.push_back(static_cast<uint8_t>(type >> 8));
    m_bytes.push_back(static_cast<uint8_t>(type));
    m_bytes.push_back(static_cast<uint8_t>(body.size() >> 8));
    m_bytes.push_back(static_cast<uint8_t>(body.size()));
    m_bytes.insert(m_bytes.end(), body.begin(), body.end());
    return *this;
  }
  // Plays the seed so far and takes into the client's game what the server sent since.
  void catchUp() {
    // Answers are kept only for this run, so that outcome.player.frames is filled. Each run
    // replays the seed from its first record, so every catchUp costs a replay of everything
    // recorded so far.
    driver().keepAnswers(true);
    SessionDriver::Outcome outcome = driver().run(m_bytes);
    driver().keepAnswers(false);
    std::vector<FrameReader::Frame>& frames = outcome.player.frames;
    // Earlier frames came from the same records in an earlier catchUp and are already in the
    // client. This holds because a replay answers the same each time, which
    // AnInputPlaysTheSameAfterAnyOther checks.
    for (size_t i = m_heard; i < frames.size(); ++i) {
      const FrameHeader& header = frames[i].header;
      MessagePtr message(
          decodeFrameMessage(header.type, header.version, frames[i].body.data(), header.length));
      // A frame that does not decode into a message is passed over and not taken into the game.
      if (!message) continue;
      switch (header.type) {
        // Each of these three answers carries a home and loads a fresh game into the client. Later
        // turns are played in that game.
        case OwnHomeDataMessage::kMessageType:
        case EnemyHomeDataMessage::kMessageType:
        case NpcDataMessage::kMessageType:
          m_client.loadFrom(*message);
          break;
        case AvailableServerCommandMessage::kMessageType:
          // Server commands are taken only while the client has a game. The command is taken out
          // of the message and given to the client's game, so its next turn runs what the server's
          // game will run.
          if (m_client.game()) {
            if (LogicCommand* command =
                    static_cast<AvailableServerCommandMessage&>(*message).removeCommand()) {
              m_client.addCommand(command);
            }
          }
          break;
        default:
          break;
      }
    }
    // Remembers how far this seed has been heard, so the next catchUp takes only the frames after
    // it.
    m_heard = frames.size();
  }

  // The records in the driver's input format. Every builder method appends to it.
  Bytes m_bytes;
  // The client's copy of the game, kept in step with what the server sent so that turns pass the
  // server's checksum.
  ScriptedClient m_client;
  // The number of answer frames already taken into m_client.
  size_t m_heard = 0;
};

// A client message of each kind, with values that reach the server's checks against the
// driver's stored players and alliances.
PelagonMessage* exampleOf(int32_t type) {
  // Each case returns a new message that the caller owns; send frees it once it is encoded. The
  // values name the driver's stored accounts and alliances, so the server's checks against those
  // rows are reached.
  switch (type) {
    case LoginMessage::kMessageType: {
      auto* login = new LoginMessage();
      // A login for the applicant with the applicant's own token from kTokens, so it is the one
      // seeded login that passes the token check.
      login->setAccountId(id(SessionDriver::kApplicant));
      login->setPassToken(new String(SessionDriver::kTokens[SessionDriver::kApplicant]));
      login->setClientMajorVersion(1);
      return login;
    }
    case AppleBillingRequestMessage::kMessageType: {
      auto* billing = new AppleBillingRequestMessage();
      // The receipt is made for the same transaction id and product as the message fields, using
      // the fuzz store's key, so the billing check can accept it.
      const std::string receipt = makeTestStoreReceipt("t1", "Sack of Diamonds", fuzz::kFuzzStoreKey);
      billing->setTransactionId(String("t1"));
      billing->setProductId(String("Sack of Diamonds"));
      billing->setReceipt(reinterpret_cast<const uint8_t*>(receipt.data()),
                          static_cast<int32_t>(receipt.size()));
      return billing;
    }
    case ChangeAvatarNameMessage::kMessageType: {
      auto* name = new ChangeAvatarNameMessage();
      name->setName(new String("Chief"));
      return name;
    }
    case AskForPlayingFacebookFriendsMessage::kMessageType:
    case AskForPlayingGamecenterFriendsMessage::kMessageType: {
      // The first id is the one the dictionary names as the member's on that network ("2002" or
      // "G:2"); "9999" follows it. The list goes to whichever of the two messages is made.
      auto* ids = new LogicArrayList<String*>();
      ids->add(
          new String(type == AskForPlayingFacebookFriendsMessage::kMessageType ? "2002" : "G:2"));
      ids->add(new String("9999"));
      if (type == AskForPlayingFacebookFriendsMessage::kMessageType) {
        auto* ask = new AskForPlayingFacebookFriendsMessage();
        ask->setFriendIds(ids);
        return ask;
      }
      auto* ask = new AskForPlayingGamecenterFriendsMessage();
      ask->setFriendIds(ids);
      return ask;
    }
    case AttackHomeMessage::kMessageType: {
      // Source 1 with stream entry -1. Per the attack_home scenario, a home named by id with
      // another source than a revenge's is answered with AttackHomeFailedMessage.
      auto* attack = new AttackHomeMessage();
      attack->setHomeId(id(SessionDriver::kMember));
      attack->setAttackSource(1);
      attack->setStreamEntryId(-1);
      return attack;
    }
    case VisitHomeMessage::kMessageType: {
      auto* visit = new VisitHomeMessage();
      visit->setHomeId(id(SessionDriver::kMember));
      return visit;
    }
    case AttackNpcMessage::kMessageType: {
      auto* attack = new AttackNpcMessage();
      // The data row looked up by kMossyFord is taken as NPC data, so the attack names a row of
      // the data set.
      attack->setNpcData(
          static_cast<const LogicNpcData*>(LogicDataTables::getDataById(kMossyFord)));
      return attack;
    }
    case BindFacebookAccountMessage::kMessageType: {
      auto* bind = new BindFacebookAccountMessage();
      bind->setFacebookId(new String("1001"));
      bind->setAccessToken(new String("token-1001"));
      return bind;
    }
    case BindGamecenterAccountMessage::kMessageType: {
      auto* bind = new BindGamecenterAccountMessage();
      bind->setGamecenterId(new String("G:1"));
      return bind;
    }
    case CreateAllianceMessage::kMessageType: {
      auto* create = new CreateAllianceMessage();
      create->setName(new String("Ravens"));
      create->setDescription(new String("We hold the ford."));
      // The same badge row as the settings example. Types 1 here and 2 in the settings example
      // make the settings change differ from the creation.
      create->setBadge(LogicDataTables::getDataById(kBadge));
      create->setAllianceType(1);
      return create;
    }
    case AskForAllianceDataMessage::kMessageType: {
      auto* ask = new AskForAllianceDataMessage();
      ask->setAllianceId(id(SessionDriver::kSeededAlliance));
      return ask;
    }
    case JoinAllianceMessage::kMessageType: {
      auto* join = new JoinAllianceMessage();
      join->setAllianceId(id(SessionDriver::kOpenGateAlliance));
      return join;
    }
    case ChangeAllianceMemberRoleMessage::kMessageType: {
      auto* role = new ChangeAllianceMemberRoleMessage();
      role->setMemberId(id(SessionDriver::kMember));
      // Role 3, listed in the dictionary as role_admin.
      role->setRole(3);
      return role;
    }
    case KickAllianceMemberMessage::kMessageType: {
      auto* kick = new KickAllianceMemberMessage();
      kick->setMemberId(id(SessionDriver::kMember));
      return kick;
    }
    case DonateAllianceUnitMessage::kMessageType: {
      auto* donate = new DonateAllianceUnitMessage();
      donate->setUnit(brawler());
      // The donation answers stream entry 1, with the brawler as its unit.
      donate->setStreamEntryId(1);
      return donate;
    }
    case ChatToAllianceStreamMessage::kMessageType: {
      auto* chat = new ChatToAllianceStreamMessage();
      chat->setMessage(new String("hello"));
      return chat;
    }
    case ChangeAllianceSettingsMessage::kMessageType: {
      auto* settings = new ChangeAllianceSettingsMessage();
      settings->setDescription(new String("new text"));
      settings->setBadge(LogicDataTables::getDataById(kBadge));
      settings->setAllianceType(2);
      return settings;
    }
    case RequestJoinAllianceMessage::kMessageType: {
      auto* request = new RequestJoinAllianceMessage();
      request->setAllianceId(id(SessionDriver::kOpenGateAlliance));
      request->setMessage(new String("let me in"));
      return request;
    }
    case RespondToAllianceJoinRequestMessage::kMessageType: {
      auto* respond = new RespondToAllianceJoinRequestMessage();
      // Entry 2, accepted. The alliance_join_request_answered scenario expects an
      // AllianceStreamEntryMessage from it.
      respond->setStreamEntryId(2);
      respond->setAccepted(true);
      return respond;
    }
    case SendAllianceInvitationMessage::kMessageType: {
      auto* invite = new SendAllianceInvitationMessage();
      invite->setAvatarId(id(SessionDriver::kApplicant));
      return invite;
    }
    case JoinAllianceUsingInvitationMessage::kMessageType: {
      auto* join = new JoinAllianceUsingInvitationMessage();
      // The same entry number the join-request answer uses; the comment names it as the
      // applicant's invitation.
      join->setStreamEntryId(2);  // the applicant's invitation
      return join;
    }
    case RemoveAvatarStreamEntryMessage::kMessageType: {
      auto* remove = new RemoveAvatarStreamEntryMessage();
      remove->setStreamEntryId(1);
      return remove;
    }
    case SendGlobalChatLineMessage::kMessageType: {
      auto* chat = new SendGlobalChatLineMessage();
      chat->setMessage(new String("hello world"));
      return chat;
    }
    default:
      // Every other client message is the factory's default instance, with no values set.
      return LogicVanticMessageFactory().createMessageByType(type);
  }
}

// Every factory row marked clientToServer, in the factory's own order. That order fixes the
// dictionary's type lines and the loop order of the phase tests.
std::vector<int32_t> clientTypes() {
  std::vector<int32_t> types;
  for (const auto& row : LogicVanticMessageFactory::getMessageTypes()) {
    if (row.clientToServer) types.push_back(row.type);
  }
  return types;
}

// Drops a trailing "Message" from the class name, so seed files are named like "home-AttackNpc". A
// name that is just "Message" is kept whole.
std::string shortName(int32_t type) {
  std::string name = LogicVanticMessageFactory::findMessageType(type)->className;
  const std::string suffix = "Message";
  if (name.size() > suffix.size() && name.ends_with(suffix))
    name.resize(name.size() - suffix.size());
  return name;
}

// The player logs in as the member: with the member online, the member's session is asked to
// leave and the player's waits for the home.
void loginAsMember(Seed& seed) {
  // kMemberOnline comes first, so the member's session exists when the login arrives. kNoLogin
  // keeps the driver from logging the player in on its own, so the LoginMessage for kMember is the
  // session's first login.
  seed.lead(SessionDriver::kMemberOnline).lead(SessionDriver::kNoLogin);
  auto* login = new LoginMessage();
  login->setAccountId(id(SessionDriver::kMember));
  login->setPassToken(new String(SessionDriver::kTokens[SessionDriver::kMember]));
  login->setClientMajorVersion(1);
  seed.send(login);
}

// Where a phase's seeds stand before their message, and the answer that shows they got there.
struct Phase {
  // Seed file names use this as their prefix, "phase-ShortName".
  const char* name;
  // Records the way into the phase. The tests then send exactly one example message after it.
  std::function<void(Seed&)> enter;
  // The answer checked by EveryPhaseSeedReachesItsPhase. With 0 that test checks instead that the
  // session ends for any message but a login.
  int32_t landmark;  // an answer of the phase (0: the session heard nothing yet)
};

const std::vector<Phase>& phases() {
  // Built once. "home" records nothing: the driver's default start already yields an
  // OwnHomeDataMessage, which is its landmark.
  static const std::vector<Phase> all = {
      {"before_login", [](Seed& seed) { seed.lead(SessionDriver::kNoLogin); }, 0},
      {"home", [](Seed&) {}, OwnHomeDataMessage::kMessageType},
      {"npc_attack", [](Seed& seed) { seed.send(exampleOf(AttackNpcMessage::kMessageType)); },
       NpcDataMessage::kMessageType},
      {"player_attack",
       [](Seed& seed) {
         // The veteran logs in first, and the matched attack is then expected to draw
         // EnemyHomeDataMessage.
         seed.lead(SessionDriver::kLoginVeteran).send(new AttackMatchedHomeMessage());
       },
       EnemyHomeDataMessage::kMessageType},
      {"visit", [](Seed& seed) { seed.send(exampleOf(VisitHomeMessage::kMessageType)); },
       VisitedHomeDataMessage::kMessageType},
      {"out_of_sync", [](Seed& seed) { seed.wrongTurn(60); }, OutOfSyncMessage::kMessageType},
      {"waiting_for_home", loginAsMember, LoginOkMessage::kMessageType},
      // Another login took the account: the session heard why and takes nothing more.
      {"displaced",
       [](Seed& seed) {
         // After the veteran's login, kTakenOver makes another login take the account, which the
         // session hears as LoginFailedMessage.
         seed.lead(SessionDriver::kLoginVeteran).lead(SessionDriver::kTakenOver);
       },
       LoginFailedMessage::kMessageType},
  };
  // A reference to the one static list, shared by makeSeeds and the tests.
  return all;
}

// A seed made for a path through the server, and the answers (in order, among others) that
// show it got there.
struct Scenario {
  // Seed file name, unique among the scenarios. The two consistency tests also pick scenarios by
  // this name.
  const char* name;
  // Records the scenario's messages, rounds and turns into an empty seed.
  std::function<void(Seed&)> make;
  // Checked with heardInOrder, so these must be heard in this order, though other answers may come
  // between and after them.
  std::vector<int32_t> player;  // answers the player must hear, in this order
  // Empty when the scenario has no member online; an empty list always passes heardInOrder.
  std::vector<int32_t> member;  // answers the member online must hear
};

// An alliance chat line with the given text. The alliance_chat scenario uses it once short and
// once 300 characters long.
PelagonMessage* chat(const std::string& text) {
  auto* line = new ChatToAllianceStreamMessage();
  line->setMessage(new String(text.c_str()));
  return line;
}

const std::vector<Scenario>& scenarios() {
  using T = std::vector<int32_t>;
  // Built once and read by makeSeeds, EveryPathSeedGetsThere, the replay test and the database
  // test.
  static const std::vector<Scenario> all = {
      {"turn_with_command",
       [](Seed& s) { s.turn(60, {new LogicCollectResourcesCommand(kGoldMine)}).turn(60); },
       T{OwnHomeDataMessage::kMessageType},
       {}},
      {"turns_over_rounds",
       [](Seed& s) {
         // Turns of 60 and 1800 sub-ticks with rounds of 30 s and 3600 s between them. The target
         // list is asked for at the end, once the clock has moved an hour.
         s.turn(60).round(30).turn(1800).round(3600).send(new AskForTargetHomeListMessage());
       },
       T{OwnHomeDataMessage::kMessageType, TargetHomeListMessage::kMessageType},
       {}},
      {"npc_battle",
       [](Seed& s) {
         // Five troops placed in an NPC battle; per the Seed comment, it is left early because a
         // whole battle would be too slow.
         s.lead(SessionDriver::kLoginVeteran)
             .send(exampleOf(AttackNpcMessage::kMessageType))
             .placeTroops(5)
             .send(new GoHomeMessage());
       },
       T{NpcDataMessage::kMessageType, OwnHomeDataMessage::kMessageType},
       {}},
      {"matched_battle",
       [](Seed& s) {
         // The first turn comes before the attack, so the client catches up on the home and the
         // attack starts from an advanced game.
         s.lead(SessionDriver::kLoginVeteran).turn(60).send(new AttackMatchedHomeMessage());
         s.placeTroops(8).send(new GoHomeMessage());
       },
       T{EnemyHomeDataMessage::kMessageType, OwnHomeDataMessage::kMessageType},
       {}},
      {"matched_attack_given_up",
       [](Seed& s) {
         // The attack is abandoned at once; the player still expects the enemy home and then its
         // own home.
         s.lead(SessionDriver::kLoginVeteran)
             .send(new AttackMatchedHomeMessage())
             .send(new GoHomeMessage());
       },
       T{EnemyHomeDataMessage::kMessageType, OwnHomeDataMessage::kMessageType},
       {}},
      {"revenge",
       [](Seed& s) {
         // Source 2 with stream entry 1 is the revenge form. The member's home is attacked, a turn
         // is played, and the player goes home expecting an AvatarStreamEntryMessage.
         auto* attack = new AttackHomeMessage();
         attack->setHomeId(id(SessionDriver::kMember));
         attack->setAttackSource(2);
         attack->setStreamEntryId(1);
         s.lead(SessionDriver::kLoginVeteran).send(attack).turn(60).send(new GoHomeMessage());
       },
       T{EnemyHomeDataMessage::kMessageType, AvatarStreamEntryMessage::kMessageType},
       {}},
      // A home named by its id with another source than a revenge's is refused.
      {"attack_home",
       [](Seed& s) {
         // The source-1 example from exampleOf, expected to fail.
         s.lead(SessionDriver::kLoginVeteran).send(exampleOf(AttackHomeMessage::kMessageType));
       },
       T{AttackHomeFailedMessage::kMessageType},
       {}},
      {"attack_protected_refused",
       [](Seed& s) {
         // The revenge form aimed at the applicant, then the source-1 example at the member. Both
         // paths are expected to yield an AttackHomeFailedMessage.
         auto* attack = new AttackHomeMessage();
         attack->setHomeId(id(SessionDriver::kApplicant));
         attack->setAttackSource(2);
         attack->setStreamEntryId(1);
         s.lead(SessionDriver::kLoginVeteran)
             .send(attack)
             .send(exampleOf(AttackHomeMessage::kMessageType));
       },
       T{AttackHomeFailedMessage::kMessageType},
       {}},
      {"visit_and_home",
       [](Seed& s) {
         // A five-second round between the visit and going home.
         s.send(exampleOf(VisitHomeMessage::kMessageType)).round(5).send(new GoHomeMessage());
       },
       T{VisitedHomeDataMessage::kMessageType, OwnHomeDataMessage::kMessageType},
       {}},
      // From a visit: the next visited home, a refused one, and home.
      {"visit_from_visit",
       [](Seed& s) {
         // The gatekeeper's home is visited next, then id 99, which is none of the stored accounts
         // the dictionary lists and is expected to draw a ServerErrorMessage.
         auto* next = new VisitHomeMessage();
         next->setHomeId(id(SessionDriver::kGatekeeper));
         auto* none = new VisitHomeMessage();
         none->setHomeId(id(99));
         s.send(exampleOf(VisitHomeMessage::kMessageType))
             .send(next)
             .send(none)
             .round(5)
             .send(new GoHomeMessage());
       },
       T{VisitedHomeDataMessage::kMessageType, VisitedHomeDataMessage::kMessageType,
         ServerErrorMessage::kMessageType, OwnHomeDataMessage::kMessageType},
       {}},
      // The alliance window's changes from a visit; what they change of the player's avatar
      // comes as commands at the next home, which its turn runs.
      {"visit_alliance_changes",
       [](Seed& s) {
         // Alliance changes sent while visiting. After going home, the turn runs the server
         // commands carrying their effect on the avatar, and the AvailableServerCommandMessage is
         // expected after the home.
         s.send(exampleOf(VisitHomeMessage::kMessageType))
             .send(exampleOf(ChangeAllianceMemberRoleMessage::kMessageType))
             .send(exampleOf(SendAllianceInvitationMessage::kMessageType))
             .send(exampleOf(ChangeAllianceSettingsMessage::kMessageType))
             .send(new LeaveAllianceMessage())
             .send(exampleOf(JoinAllianceMessage::kMessageType))
             .round()
             .send(new GoHomeMessage())
             .round()
             .turn(60);
       },
       T{VisitedHomeDataMessage::kMessageType, ChangeAllianceMemberRoleOkMessage::kMessageType,
         AllianceInvitationSentOkMessage::kMessageType, AllianceLeaveOkMessage::kMessageType,
         AllianceJoinOkMessage::kMessageType, OwnHomeDataMessage::kMessageType,
         AvailableServerCommandMessage::kMessageType},
       {}},
      {"out_of_sync_then_home",
       [](Seed& s) { s.wrongTurn(60).send(new GoHomeMessage()).turn(60); },
       T{OutOfSyncMessage::kMessageType, OwnHomeDataMessage::kMessageType},
       {}},
      {"billing_then_turn",
       [](Seed& s) {
         // The billing result is expected as a server command, which the following turn takes in.
         s.send(exampleOf(AppleBillingRequestMessage::kMessageType)).round().turn(60);
       },
       T{AvailableServerCommandMessage::kMessageType},
       {}},
      {"name_then_turn",
       [](Seed& s) { s.send(exampleOf(ChangeAvatarNameMessage::kMessageType)).round().turn(60); },
       T{AvailableServerCommandMessage::kMessageType},
       {}},
      {"stream_entry_removed",
       [](Seed& s) {
         s.lead(SessionDriver::kLoginVeteran)
             .send(new AskForAvatarStreamMessage())
             .send(exampleOf(RemoveAvatarStreamEntryMessage::kMessageType));
       },
       T{AvatarStreamMessage::kMessageType, AvatarStreamEntryRemovedMessage::kMessageType},
       {}},
      {"alliance_chat",
       [](Seed& s) { s.send(chat("hello")).send(chat(std::string(300, 'x'))); },
       T{AllianceStreamEntryMessage::kMessageType, AllianceStreamEntryMessage::kMessageType},
       {}},
      {"alliance_roles_and_kick",
       [](Seed& s) {
         // The member's role change comes before the kick, in the order the answers are expected.
         s.send(exampleOf(ChangeAllianceMemberRoleMessage::kMessageType))
             .send(exampleOf(KickAllianceMemberMessage::kMessageType));
       },
       T{ChangeAllianceMemberRoleOkMessage::kMessageType,
         KickAllianceMemberOkMessage::kMessageType},
       {}},
      {"alliance_settings",
       [](Seed& s) { s.send(exampleOf(ChangeAllianceSettingsMessage::kMessageType)); },
       T{AvailableServerCommandMessage::kMessageType},
       {}},
      {"alliance_join_request_answered",
       [](Seed& s) { s.send(exampleOf(RespondToAllianceJoinRequestMessage::kMessageType)); },
       T{AllianceStreamEntryMessage::kMessageType},
       {}},
      {"alliance_donate",
       [](Seed& s) {
         // The veteran's donation, then a round and a turn, expecting a server command afterward.
         s.lead(SessionDriver::kLoginVeteran)
             .send(exampleOf(DonateAllianceUnitMessage::kMessageType))
             .round()
             .turn(60);
       },
       T{AvailableServerCommandMessage::kMessageType},
       {}},
      {"alliance_leave_create_join",
       [](Seed& s) {
         // Leaving comes first, so that the creation and the join are taken while the player has
         // no alliance.
         s.send(new LeaveAllianceMessage())
             .send(exampleOf(CreateAllianceMessage::kMessageType))
             .send(exampleOf(JoinAllianceMessage::kMessageType))
             .round()
             .turn(60);
       },
       T{AllianceLeaveOkMessage::kMessageType, AllianceJoinOkMessage::kMessageType},
       {}},
      {"alliance_invitation",
       [](Seed& s) { s.send(exampleOf(SendAllianceInvitationMessage::kMessageType)); },
       T{AllianceInvitationSentOkMessage::kMessageType},
       {}},
      {"applicant_joins_with_invitation",
       [](Seed& s) {
         // A fresh login as the applicant with kNoLogin, so the avatar stream that holds the
         // invitation is the applicant's own.
         auto* login = new LoginMessage();
         login->setAccountId(id(SessionDriver::kApplicant));
         login->setPassToken(new String(SessionDriver::kTokens[SessionDriver::kApplicant]));
         login->setClientMajorVersion(1);
         s.lead(SessionDriver::kNoLogin)
             .send(login)
             .send(new AskForAvatarStreamMessage())
             .send(exampleOf(JoinAllianceUsingInvitationMessage::kMessageType))
             .round()
             .turn(60);
       },
       T{AvatarStreamMessage::kMessageType, AllianceJoinOkMessage::kMessageType},
       {}},
      {"lists",
       [](Seed& s) {
         // Five lists asked for at once, each answer expected in the order asked.
         s.send(new AskForJoinableAlliancesListMessage())
             .send(new AskForAllianceRankingListMessage())
             .send(new AskForAvatarRankingListMessage())
             .send(exampleOf(AskForAllianceDataMessage::kMessageType))
             .send(new AskForTargetHomeListMessage());
       },
       T{JoinableAllianceListMessage::kMessageType, AllianceRankingListMessage::kMessageType,
         AvatarRankingListMessage::kMessageType, AllianceDataMessage::kMessageType,
         TargetHomeListMessage::kMessageType},
       {}},
      {"social",
       [](Seed& s) {
         // Binds "2002", which the dictionary names as the member's Facebook id, after binding the
         // player's own id, then unbinds at the end.
         auto* taken = new BindFacebookAccountMessage();
         taken->setFacebookId(new String("2002"));
         taken->setAccessToken(new String("token-2002"));
         s.send(exampleOf(BindFacebookAccountMessage::kMessageType))
             .send(taken)
             .send(exampleOf(BindGamecenterAccountMessage::kMessageType))
             .send(exampleOf(AskForPlayingFacebookFriendsMessage::kMessageType))
             .send(exampleOf(AskForPlayingGamecenterFriendsMessage::kMessageType))
             .send(new AskForAddableFriendsMessage())
             .send(new UnbindFacebookAccountMessage());
       },
       T{FacebookAccountBoundMessage::kMessageType, FriendListMessage::kMessageType,
         FacebookAccountUnboundMessage::kMessageType},
       {}},
      {"global_chat",
       [](Seed& s) {
         // Three global chat lines, the third after a ten-second round. At least two
         // GlobalChatLineMessage answers are expected; heardInOrder does not limit the count.
         s.send(exampleOf(SendGlobalChatLineMessage::kMessageType))
             .send(exampleOf(SendGlobalChatLineMessage::kMessageType))
             .round(10)
             .send(exampleOf(SendGlobalChatLineMessage::kMessageType));
       },
       T{GlobalChatLineMessage::kMessageType, GlobalChatLineMessage::kMessageType},
       {}},
      {"member_online_chat_and_kick",
       [](Seed& s) {
         // The member online must hear the chat line and then a server command from the role
         // change or the kick.
         s.lead(SessionDriver::kMemberOnline)
             .send(chat("are you there"))
             .round()
             .send(exampleOf(ChangeAllianceMemberRoleMessage::kMessageType))
             .round()
             .send(exampleOf(KickAllianceMemberMessage::kMessageType));
       },
       T{AllianceStreamEntryMessage::kMessageType, KickAllianceMemberOkMessage::kMessageType},
       T{AllianceStreamEntryMessage::kMessageType, AvailableServerCommandMessage::kMessageType}},
      {"member_online_donation",
       [](Seed& s) {
         // The member online is expected to hear a server command after the veteran's donation.
         s.lead(SessionDriver::kLoginVeteran)
             .lead(SessionDriver::kMemberOnline)
             .send(exampleOf(DonateAllianceUnitMessage::kMessageType))
             .round()
             .turn(60);
       },
       T{AvailableServerCommandMessage::kMessageType},
       T{AvailableServerCommandMessage::kMessageType}},
      {"displaced",
       [](Seed& s) {
         // After logging in as the member, rounds of 1 s and 3 s pass before a last message. The
         // member's session is expected to hear LoginFailedMessage.
         loginAsMember(s);
         s.round(1).round(3).send(new AskForAvatarStreamMessage());
       },
       T{LoginOkMessage::kMessageType, OwnHomeDataMessage::kMessageType},
       T{LoginFailedMessage::kMessageType}},
      {"keep_alive_rounds",
       [](Seed& s) {
         // KeepAlive messages between two 30-second rounds. Only the home answer is required.
         s.send(new KeepAliveMessage()).round(30).send(new KeepAliveMessage()).round(30);
       },
       T{OwnHomeDataMessage::kMessageType},
       {}},
  };
  // The same static list on every call, so each use sees the same scenarios in the same order.
  return all;
}

// Every seed by file name.
std::map<std::string, Bytes> makeSeeds() {
  // A std::map keeps the seeds in name order. Phase seeds are named "phase-Type" and scenario
  // names carry no hyphen, so the two kinds of names never clash.
  std::map<std::string, Bytes> seeds;
  for (const Phase& phase : phases()) {
    for (int32_t type : clientTypes()) {
      Seed seed;
      phase.enter(seed);
      seed.send(exampleOf(type));
      // One seed for each phase and each client message type: the way into the phase, then that
      // type's example.
      seeds[std::string(phase.name) + "-" + shortName(type)] = seed.bytes();
    }
  }
  for (const Scenario& scenario : scenarios()) {
    Seed seed;
    scenario.make(seed);
    seeds[scenario.name] = seed.bytes();
  }
  return seeds;
}

// Each byte becomes \xNN in lowercase hex; for example, 0x0e becomes \x0e. Eight bytes hold the
// four characters and the terminator.
std::string escaped(const Bytes& bytes) {
  std::string text;
  char hex[8];
  for (uint8_t byte : bytes) {
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    text += hex;
  }
  return text;
}
// Big-endian, like the record headers; only the low 16 bits are kept.
Bytes u16(int32_t value) { return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}; }
// Big-endian, the byte order of the LogicLong words in the id entries.
Bytes u32(int32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// The fuzzer's dictionary: the record types, then the values the server compares against.
std::string makeDictionary() {
  // The text is compared byte for byte with the committed dictionary, so any change here needs a
  // rewrite with the variable set.
  std::string dict =
      "# Made by tests/server/session_fuzz_seeds_test.cpp (VARKO_WRITE_FUZZ_SEEDS=1).\n";
  dict += "# Record types (u16): every client message, then the driver's own.\n";
  for (int32_t type : clientTypes()) {
    dict += "type_" + std::to_string(type) + "=\"" + escaped(u16(type)) + "\"\n";
  }
  dict += "end_round=\"" + escaped(u16(SessionDriver::kEndRound)) + "\"\n";
  // A whole round record: the type, a body length of 2, then 60 seconds.
  dict += "end_round_minute=\"" + escaped(u16(SessionDriver::kEndRound)) + escaped(u16(2)) +
          escaped(u16(60)) + "\"\n";
  dict += "login_veteran=\"" + escaped(u16(SessionDriver::kLoginVeteran)) + "\"\n";
  dict += "no_login=\"" + escaped(u16(SessionDriver::kNoLogin)) + "\"\n";
  dict += "member_online=\"" + escaped(u16(SessionDriver::kMemberOnline)) + "\"\n";
  dict += "taken_over=\"" + escaped(u16(SessionDriver::kTakenOver)) + "\"\n";
  dict += "# Ids (LogicLong) of the stored players and alliances.\n";
  // One entry per account id from kVeteran up to kNewAccount, inclusive. Each entry is the high
  // word 0 followed by the account's low word, as id() builds them.
  for (int64_t account = SessionDriver::kVeteran; account <= SessionDriver::kNewAccount;
       ++account) {
    dict += "id_" + std::to_string(account) + "=\"" + escaped(u32(0)) +
            escaped(u32(static_cast<int32_t>(account))) + "\"\n";
  }
  dict += "# Rows and objects of the data set, command types, a turn's sub-tick.\n";
  // Each value is written as a big-endian u32, the same width as the data ids and command types in
  // the seeds.
  const std::pair<const char*, int32_t> values[] = {
      {"gold_mine", kGoldMine},
      {"barracks", kBarracks},
      {"npc_mossy_ford", kMossyFord},
      {"brawler", kBrawler},
      {"badge", kBadge},
      {"collect_type", LogicCollectResourcesCommand::kType},
      {"place_attacker_type", LogicPlaceAttackerCommand::kType},
      {"sub_tick_60", 60},
      {"role_admin", 3},
  };
  for (const auto& [name, value] : values) {
    dict += std::string(name) + "=\"" + escaped(u32(value)) + "\"\n";
  }
  dict += "# Texts the server compares.\n";
  // The tokens stop at kGatekeeper. The new account's token is random (see the replay test), so it
  // has no fixed text to list.
  for (int64_t account = SessionDriver::kVeteran; account <= SessionDriver::kGatekeeper;
       ++account) {
    dict += "token_" + std::to_string(account) + "=\"" + SessionDriver::kTokens[account] + "\"\n";
  }
  dict += "test_store=\"" + std::string(kTestStoreName) + "\"\n";
  // A JSON key with its quotes escaped inside the dictionary's quoted value.
  dict += "receipt_keys=\"\\\"transaction\\\":\"\n";
  dict += "sack_of_diamonds=\"Sack of Diamonds\"\n";
  dict += "facebook_member=\"2002\"\n";
  dict += "gamecenter_member=\"G:2\"\n";
  return dict;
}

// Under the project's source directory, so a rewrite lands in the committed tree and not in the
// build directory.
std::string seedDir() {
  return test_support::projectSourceDir() + "/fuzz/corpus/fuzz_server_session";
}
std::string dictPath() {
  return test_support::projectSourceDir() + "/fuzz/fuzz_server_session.dict";
}

// A file that cannot be opened reads as no bytes, so the comparison then fails on contents and not
// on an exception.
Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only a value whose first character is '1' turns writing on.
bool writeRequested() {
  const char* write = std::getenv("VARKO_WRITE_FUZZ_SEEDS");
  return write != nullptr && write[0] == '1';
}

// Whether the answers hold the wanted ones in that order.
bool heardInOrder(const std::vector<int32_t>& answers, const std::vector<int32_t>& wanted) {
  // Each search starts just past the previous match, so a type wanted twice needs two answers. An
  // empty wanted list always holds.
  auto at = answers.begin();
  for (int32_t type : wanted) {
    at = std::find(at, answers.end(), type);
    if (at == answers.end()) return false;
    ++at;
  }
  return true;
}

// Types separated by spaces, for failure messages.
std::string listed(const std::vector<int32_t>& types) {
  std::string text;
  for (int32_t type : types) text += std::to_string(type) + " ";
  return text;
}

// The account a login answer names (0 for any other answer).
int64_t loginAccount(const FrameReader::Frame& frame) {
  // The low word of the account a LoginOkMessage names. A LoginOkMessage that does not decode, or
  // has no account id, gives -1, so it differs from the 0 of other answers.
  if (frame.header.type != LoginOkMessage::kMessageType) return 0;
  MessagePtr message(decodeFrameMessage(frame.header.type, frame.header.version, frame.body.data(),
                                        frame.header.length));
  const LogicLong* account =
      message ? static_cast<LoginOkMessage&>(*message).getAccountId() : nullptr;
  return account ? account->getLowerInt() : -1;
}

class SessionFuzzSeeds : public ::testing::Test {
 protected:
  // Fails fast when the project's content is missing, before any test builds the shared driver
  // from it.
  void SetUp() override { ASSERT_NE(loadedProjectContent(), nullptr); }
};

// The committed seeds and dictionary are the ones made here (written with the variable set).
TEST_F(SessionFuzzSeeds, CommittedSeedsAndDictionaryAreTheMadeOnes) {
  const std::map<std::string, Bytes> seeds = makeSeeds();
  const std::string dict = makeDictionary();
  namespace fs = std::filesystem;
  // Writing mode removes committed files no longer made, writes every seed and the dictionary, and
  // then falls through to the same comparison, which then passes.
  if (writeRequested()) {
    fs::create_directories(seedDir());
    for (const auto& entry : fs::directory_iterator(seedDir())) {
      if (!seeds.count(entry.path().filename().string())) fs::remove(entry.path());
    }
    for (const auto& [name, bytes] : seeds) {
      std::ofstream(fs::path(seedDir()) / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    std::ofstream(dictPath(), std::ios::binary) << dict;
  }
  const std::string hint = " (VARKO_WRITE_FUZZ_SEEDS=1 writes them again)";
  std::set<std::string> committed;
  // What is on disk now, after any rewrite.
  for (const auto& entry : fs::directory_iterator(seedDir())) {
    committed.insert(entry.path().filename().string());
  }
  // Checks both ways: every made seed is committed with the same bytes, and every committed file
  // is still made.
  for (const auto& [name, bytes] : seeds) {
    EXPECT_TRUE(committed.count(name)) << name << " is missing" << hint;
    if (committed.count(name)) {
      EXPECT_EQ(readFile(fs::path(seedDir()) / name), bytes) << name << hint;
    }
  }
  for (const std::string& name : committed) {
    EXPECT_TRUE(seeds.count(name)) << name << " is no longer made" << hint;
  }
  const Bytes onDisk = readFile(dictPath());
  EXPECT_EQ(std::string(onDisk.begin(), onDisk.end()), dict) << hint;
}

// A seed of every phase for every kind of client message gets to its phase first.
TEST_F(SessionFuzzSeeds, EveryPhaseSeedReachesItsPhase) {
  // Each phase's way in is replayed for every client message type, so a phase whose landmark stops
  // coming fails for every type at once.
  for (const Phase& phase : phases()) {
    for (int32_t type : clientTypes()) {
      SCOPED_TRACE(std::string(phase.name) + " " + shortName(type));
      Seed seed;
      phase.enter(seed);
      seed.send(exampleOf(type));
      const SessionDriver::Outcome outcome = driver().run(seed.bytes());
      // A landmark of 0 marks the phase before login. There, only a login is expected to keep the
      // session open.
      if (phase.landmark != 0) {
        EXPECT_TRUE(heardInOrder(outcome.player.answers, {phase.landmark}))
            << listed(outcome.player.answers);
      } else {
        // Before the login only a login is taken; anything else ends the session.
        EXPECT_EQ(outcome.player.ended, type != LoginMessage::kMessageType);
      }
    }
  }
}

// What each phase seed's last message brings back (the answers after those of the way into
// the phase) is what its row declares: Session::Route::replies, which the client contract test
// holds against what the client reads.
TEST_F(SessionFuzzSeeds, WhatEachMessageBringsBackInEachPhaseIsWhatItsRowDeclares) {
  for (const Phase& phase : phases()) {
    Seed entering;
    phase.enter(entering);
    // The answers of the way in, heard alone, which must be the start of every seed of this phase.
    const std::vector<int32_t> before = driver().run(entering.bytes()).player.answers;
    for (int32_t type : clientTypes()) {
      SCOPED_TRACE(std::string(phase.name) + " " + shortName(type));
      Seed seed;
      phase.enter(seed);
      seed.send(exampleOf(type));
      const std::vector<int32_t> heard = driver().run(seed.bytes()).player.answers;
      // The way in must play the same with the extra message after it. Otherwise the answers after
      // it could not be put down to that message.
      ASSERT_GE(heard.size(), before.size());
      ASSERT_TRUE(std::equal(before.begin(), before.end(), heard.begin()))
          << "the way into the phase: " << listed(before) << "; heard " << listed(heard);
      // The route row of this message type. Every answer after the way in must be one of its
      // declared answers or refusals.
      const Session::Route* row = Session::route(type);
      ASSERT_NE(row, nullptr);
      for (size_t i = before.size(); i < heard.size(); ++i) {
        const auto& answers = row->replies.answers;
        const auto& refusals = row->replies.refusals;
        EXPECT_TRUE(std::count(answers.begin(), answers.end(), heard[i]) +
                        std::count(refusals.begin(), refusals.end(), heard[i]) >
                    0)
            << heard[i] << " is not declared";
      }
    }
  }
}

// Each path seed gets where it is made for, and the server takes the turns of its client.
TEST_F(SessionFuzzSeeds, EveryPathSeedGetsThere) {
  for (const Scenario& scenario : scenarios()) {
    SCOPED_TRACE(scenario.name);
    Seed seed;
    scenario.make(seed);
    const SessionDriver::Outcome outcome = driver().run(seed.bytes());
    EXPECT_TRUE(heardInOrder(outcome.player.answers, scenario.player))
        << "heard " << listed(outcome.player.answers);
    EXPECT_TRUE(heardInOrder(outcome.member.answers, scenario.member))
        << "member heard " << listed(outcome.member.answers);
    // Scenarios named "out_of_sync…" must draw exactly one OutOfSyncMessage, and every other
    // scenario none, which shows the server took the turns each Seed played.
    const bool refusedOnPurpose = std::string(scenario.name).starts_with("out_of_sync");
    const size_t outOfSync =
        std::count(outcome.player.answers.begin(), outcome.player.answers.end(),
                   OutOfSyncMessage::kMessageType);
    EXPECT_EQ(outOfSync, refusedOnPurpose ? 1u : 0u) << listed(outcome.player.answers);
  }
}

// An input plays the same alone and after others: the database, the alliances, the online
// players and the command ids are put back after every input.
TEST_F(SessionFuzzSeeds, AnInputPlaysTheSameAfterAnyOther) {
  // Five scenarios chosen by name. The size check below catches a name that no longer matches any
  // scenario.
  std::vector<Bytes> inputs;
  for (const char* name : {"matched_battle", "alliance_leave_create_join", "billing_then_turn",
                           "member_online_donation", "social"}) {
    for (const Scenario& scenario : scenarios()) {
      if (scenario.name != std::string(name)) continue;
      Seed seed;
      scenario.make(seed);
      inputs.push_back(seed.bytes());
    }
  }
  ASSERT_EQ(inputs.size(), 5u);
  // Frames are kept, so whole answer bodies can be compared and not only their types.
  driver().keepAnswers(true);
  std::vector<SessionDriver::Outcome> alone;
  // The outcome of each input run on its own, which every ordered pair is held against.
  for (const Bytes& input : inputs) alone.push_back(driver().run(input));
  for (size_t i = 0; i < inputs.size(); ++i) {
    for (size_t j = 0; j < inputs.size(); ++j) {
      // Any input j, itself included, runs before input i. Input i must then answer frame for
      // frame as it did alone.
      driver().run(inputs[j]);
      const SessionDriver::Outcome again = driver().run(inputs[i]);
      SCOPED_TRACE(testing::Message() << "input " << i << " after " << j);
      ASSERT_EQ(again.player.frames.size(), alone[i].player.frames.size());
      for (size_t k = 0; k < again.player.frames.size(); ++k) {
        // A new account's pass token is random: its login answer is compared by account.
        EXPECT_EQ(loginAccount(again.player.frames[k]), loginAccount(alone[i].player.frames[k]));
        // A LoginOkMessage body holds the random token, so past the account check above its body
        // is not compared.
        if (again.player.frames[k].header.type == LoginOkMessage::kMessageType) continue;
        EXPECT_EQ(again.player.frames[k].body, alone[i].player.frames[k].body) << "answer " << k;
      }
      EXPECT_EQ(again.member.answers, alone[i].member.answers);
    }
  }
  driver().keepAnswers(false);
}

// Every row of every table of the driver's database, with its rowid, table by table.
std::string databaseText() {
  // Table names come from sqlite_master in name order, so two snapshots list tables the same way.
  sqlite3* db = driver().storage().connection();
  std::vector<std::string> tables;
  sqlite3_stmt* query = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name",
                               -1, &query, nullptr),
            SQLITE_OK);
  while (sqlite3_step(query) == SQLITE_ROW) {
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
  }
  sqlite3_finalize(query);
  std::string text;
  for (const std::string& table : tables) {
    text += table + ":\n";
    // rowid leads each row, so a row put back under another rowid counts as a difference.
    const std::string sql = "SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(query) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(query); ++i) {
        // A NULL value is written as "null|". Other values are written with the length from
        // sqlite3_column_bytes, taken after the text call, so values holding zero bytes stay
        // whole.
        const unsigned char* value = sqlite3_column_text(query, i);
        if (value == nullptr) {
          text += "null|";
          continue;
        }
        text.append(reinterpret_cast<const char*>(value),
                    static_cast<size_t>(sqlite3_column_bytes(query, i)));
        text += "|";
      }
      text += "\n";
    }
    sqlite3_finalize(query);
  }
  return text;
}

// After every input the database is its first state again, whichever tables the input wrote
// (the driver puts back only those, and the AUTOINCREMENT counters).
TEST_F(SessionFuzzSeeds, TheDatabaseIsPutBackAfterEveryInput) {
  // An empty input first, so the snapshot is the state the driver returns to after any input.
  driver().run(Bytes{});
  const std::string first = databaseText();
  // A stored player's token is present, so the snapshot is not of an empty database.
  ASSERT_NE(first.find("veteran-token"), std::string::npos);  // the stored players are there
  for (const Scenario& scenario : scenarios()) {
    SCOPED_TRACE(scenario.name);
    Seed seed;
    scenario.make(seed);
    driver().run(seed.bytes());
    EXPECT_EQ(databaseText(), first);
  }
}

// The accounts of the avatar ranking the player heard (the last one).
std::set<int64_t> rankedAccounts(const SessionDriver::Outcome& outcome) {
  // The set is cleared at each ranking frame, so only the last ranking heard is returned. No
  // ranking heard gives an empty set.
  std::set<int64_t> accounts;
  for (const FrameReader::Frame& frame : outcome.player.frames) {
    if (frame.header.type != AvatarRankingListMessage::kMessageType) continue;
    MessagePtr message(decodeFrameMessage(frame.header.type, frame.header.version,
                                          frame.body.data(), frame.header.length));
    const auto* list =
        message ? static_cast<AvatarRankingListMessage&>(*message).getRankingList() : nullptr;
    accounts.clear();
    for (int32_t i = 0; list != nullptr && i < list->size(); ++i) {
      accounts.insert(list->get(i)->getId()->getLowerInt());
    }
  }
  return accounts;
}

// The rankings that the server keeps a few seconds for every session are the input's own: a
// ranking built in one input (whose clock starts where every input's does) is not served to the
// next, which holds other players (the new account, once it has chosen a name: the ranking
// lists named players only).
TEST_F(SessionFuzzSeeds, AnInputsRankingIsBuiltFromItsOwnPlayers) {
  // The new account chooses a name, a turn takes the resulting server command, and a round passes
  // before the ranking is asked for, since only named players are ranked.
  Seed newcomer;
  newcomer.send(exampleOf(ChangeAvatarNameMessage::kMessageType))
      .round()
      .turn(60)
      .round()
      .send(new AskForAvatarRankingListMessage());
  Seed veteran;
  veteran.lead(SessionDriver::kLoginVeteran).send(new AskForAvatarRankingListMessage());
  driver().keepAnswers(true);
  // Both orders are played. A ranking kept from the first input would then show up in the second,
  // whichever one runs first.
  for (int order = 0; order < 2; ++order) {
    SCOPED_TRACE(order == 0 ? "the new account first" : "the veteran first");
    std::set<int64_t> withNewcomer, withVeteran;
    if (order == 0) {
      withNewcomer = rankedAccounts(driver().run(newcomer.bytes()));
      withVeteran = rankedAccounts(driver().run(veteran.bytes()));
    } else {
      withVeteran = rankedAccounts(driver().run(veteran.bytes()));
      withNewcomer = rankedAccounts(driver().run(newcomer.bytes()));
    }
    // The newcomer's ranking includes kNewAccount, while the veteran's, in the other input, must
    // not include it.
    EXPECT_EQ(withNewcomer, (std::set<int64_t>{SessionDriver::kVeteran, SessionDriver::kMember,
                                               SessionDriver::kApplicant,
                                               SessionDriver::kGatekeeper,
                                               SessionDriver::kNewAccount}));
    EXPECT_EQ(withVeteran, (std::set<int64_t>{SessionDriver::kVeteran, SessionDriver::kMember,
                                              SessionDriver::kApplicant,
                                              SessionDriver::kGatekeeper}));
  }
  driver().keepAnswers(false);
}

// What the driver reports as a finding ends the process with the reason.
TEST_F(SessionFuzzSeeds, DriverReportsAHomeLeftLocked) {
  // The threadsafe style re-runs the test in a fresh process, so the shared driver, built from a
  // static, is made again there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The member's home is locked before an empty input. The driver must end the process with the
  // expected text when the input is over.
  EXPECT_DEATH(
      {
        driver().context().registry.lockHome(SessionDriver::kMember);
        driver().run(Bytes{});
      },
      "home 2 locked after every session ended");
}

}  // namespace
}  // namespace varko::server::test::fuzz_seeds
