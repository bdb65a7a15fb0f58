// The contract between the client and the game server, held as tables here and checked against
// both programs' own dispatch tables: the server's Session::routes() (server/session_routes.cpp)
// and the client's MessageManager::routes() (client/net/message_routes.cpp).
//
// - What the client's screens send in each of its states: the screens its HUD offers there
//   (the HUD's visibility by level state, the combat HUD, the alliance stream panel, the
//   alliance window with its screens, member and player menus and question popups, the friend
//   window, the settings screen, the map, the game log) and what its managers send once logged
//   in. The server must take each in the matching phase: neither drop it nor refuse it there.
// - The requests the client waits on (its transitions: an attack, the next opponent, a computer
//   village, a visit, going home): every answer and refusal their rows declare is one the client
//   reads, and a rated one has a refusal (over its rate the client hears why).
// - Every refusal of a request the client sends is one it reads.
// - What the server sends of its own accord (login answers, commands, mail, a settled battle,
//   the shutdown), with the moment it goes: the client reads it then (a list shown on the HUD
//   goes only once the HUD exists).
// A scripted client then sends each transition's request, refused and taken, and holds what
// comes back against the row's declared replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/net/message_manager.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_npc_data.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/alliance_stream.h"
#include "logic/message/avatar_stream.h"
#include "logic/message/home_messages.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/login_messages.h"
#include "logic/message/ranking_messages.h"
#include "logic/message/social_messages.h"
#include "server/request_rates.h"
#include "server/session.h"
#include "tests/server/server_fixture.h"
#include "tests/support/project_paths.h"

namespace varko::server::test {
namespace {

using namespace ostrel;
using Phase = Session::Phase;

// The client's states, as the server's phases see them.
enum class ClientState {
  kStartup,        // logged in, the home not shown yet (start-up and loading; no HUD)
  kHome,           // the own village (level state 1)
  kDefend,         // the own village under a computer raid (3): the HUD faded, untouchable
  kScouting,       // an attack before its first troop (2, preparation)
  kBattle,         // an attack under way or over (2)
  kVisit,          // another player's village (4)
  kSettledBattle,  // an attack the server settled past its time (the client is told)
  kOutOfSync,      // the error popup of a turn the server refused
};

struct StateInfo {
  ClientState state;
  const char* name;
  std::vector<Phase> phases;  // the server's phases while the client is in it
  bool hud;                   // the HUD exists (what shows on it can be shown)
};

const std::vector<StateInfo>& states() {
  static const std::vector<StateInfo> all = {
      {ClientState::kStartup, "start-up", {Phase::kWaitingForHome, Phase::kHome}, false},
      {ClientState::kHome, "home", {Phase::kHome}, true},
      {ClientState::kDefend, "defence", {Phase::kHome}, true},
      {ClientState::kScouting, "scouting", {Phase::kAttack}, true},
      {ClientState::kBattle, "battle", {Phase::kAttack}, true},
      {ClientState::kVisit, "visit", {Phase::kVisit}, true},
      {ClientState::kSettledBattle, "battle settled by the server", {Phase::kOutOfSync}, true},
      {ClientState::kOutOfSync, "out of sync", {Phase::kOutOfSync}, true},
  };
  return all;
}

const StateInfo& infoOf(ClientState state) {
  for (const StateInfo& info : states()) {
    if (info.state == state) return info;
  }
  return states().front();
}

// A message the client sends, and what sends it.
struct Sent {
  int32_t type;
  const char* from;
};

// What the client sends in every state once logged in: its managers' messages.
const std::vector<Sent>& background() {
  static const std::vector<Sent> sent = {
      {KeepAliveMessage::kMessageType, "the message manager's keep-alive"},
      {SetDeviceTokenMessage::kMessageType, "the notification manager, once logged in"},
      {AppleBillingRequestMessage::kMessageType, "the purchase manager, a transaction done"},
      {BindFacebookAccountMessage::kMessageType, "the social-network manager's login"},
      {AskForPlayingFacebookFriendsMessage::kMessageType, "the social-network manager"},
      {BindGamecenterAccountMessage::kMessageType, "the Game Center manager at the login"},
      {AskForPlayingGamecenterFriendsMessage::kMessageType, "the Game Center manager"},
  };
  return sent;
}

// The alliance window (the rankings button, the castle's alliance button, the stream's info
// button): its lists, its forms, the own alliance's Leave (yes of its question) and Edit, the
// join and request buttons of another alliance, the member menu (yes of its questions, visit)
// and the player menu of the player ranking (visit, invite).
const std::vector<Sent>& allianceWindow() {
  static const std::vector<Sent> sent = {
      {AskForAllianceDataMessage::kMessageType, "the alliance window: an alliance's page"},
      {AskForJoinableAlliancesListMessage::kMessageType, "the alliance window: the join list"},
      {AskForAllianceRankingListMessage::kMessageType, "the alliance window: the rankings"},
      {AskForAvatarRankingListMessage::kMessageType, "the alliance window: the rankings"},
      {CreateAllianceMessage::kMessageType, "the alliance window: the create form"},
      {JoinAllianceMessage::kMessageType, "an alliance's page: Join"},
      {RequestJoinAllianceMessage::kMessageType, "an alliance's page: the join-request popup"},
      {LeaveAllianceMessage::kMessageType, "the own alliance's page: Leave, confirmed"},
      {ChangeAllianceSettingsMessage::kMessageType, "the own alliance's page: Edit, Save"},
      {ChangeAllianceMemberRoleMessage::kMessageType, "the member menu: Promote or Demote"},
      {KickAllianceMemberMessage::kMessageType, "the member menu: Kick, confirmed"},
      {VisitHomeMessage::kMessageType, "the member or player menu: Visit"},
      {SendAllianceInvitationMessage::kMessageType, "the player menu: Invite"},
  };
  return sent;
}

// The friend window (a friend's player menu) and the settings screen.
const std::vector<Sent>& friendsAndSettings() {
  static const std::vector<Sent> sent = {
      {VisitHomeMessage::kMessageType, "the friend window's player menu: Visit"},
      {SendAllianceInvitationMessage::kMessageType, "the friend window's player menu: Invite"},
      {UnbindFacebookAccountMessage::kMessageType, "the settings screen's social button"},
  };
  return sent;
}

// What the client's screens send in a state, with what every logged-in state sends.
std::vector<Sent> sentIn(ClientState state) {
  std::vector<Sent> sent = background();
  auto add = [&sent](const std::vector<Sent>& more) {
    sent.insert(sent.end(), more.begin(), more.end());
  };
  switch (state) {
    case ClientState::kStartup:
    case ClientState::kSettledBattle:
    case ClientState::kOutOfSync:
      break;
    case ClientState::kHome:
      add(allianceWindow());
      add(friendsAndSettings());
      add({
          {EndClientTurnMessage::kMessageType, "the game mode's turns"},
          {AttackMatchedHomeMessage::kMessageType, "the map's attack (or the shield question)"},
          {AttackNpcMessage::kMessageType, "the map's computer village"},
          {AttackHomeMessage::kMessageType, "the game log's revenge"},
          {JoinAllianceUsingInvitationMessage::kMessageType, "the game log's invitation"},
          {RemoveAvatarStreamEntryMessage::kMessageType, "the game log's alliance entry"},
          {ChangeAvatarNameMessage::kMessageType, "the tutorial's name entry"},
          {ChatToAllianceStreamMessage::kMessageType, "the stream panel's alliance chat"},
          {SendGlobalChatLineMessage::kMessageType, "the stream panel's global chat"},
          {RespondToAllianceJoinRequestMessage::kMessageType, "the stream panel's join request"},
          {DonateAllianceUnitMessage::kMessageType, "the stream panel's donation menu"},
          {VisitHomeMessage::kMessageType, "a global chat line's player menu: Visit"},
          {SendAllianceInvitationMessage::kMessageType, "a global chat line's player menu"},
      });
      break;
    case ClientState::kDefend:
      add({{EndClientTurnMessage::kMessageType, "the game mode's turns"}});
      break;
    case ClientState::kScouting:
      add({
          {EndClientTurnMessage::kMessageType, "the game mode's turns"},
          {AttackMatchedHomeMessage::kMessageType, "the combat HUD's next match"},
          {GoHomeMessage::kMessageType, "the combat HUD's end battle, no troop placed"},
      });
      break;
    case ClientState::kBattle:
      add({
          {EndClientTurnMessage::kMessageType, "the game mode's turns"},
          {GoHomeMessage::kMessageType, "the battle end screen's Home"},
      });
      break;
    case ClientState::kVisit:
      add(allianceWindow());
      add(friendsAndSettings());
      add({{GoHomeMessage::kMessageType, "the HUD's Home button"}});
      break;
  }
  if (state == ClientState::kSettledBattle) {
    add({{GoHomeMessage::kMessageType, "the battle end screen's Home"}});
  }
  return sent;
}

// The requests that start a transition the client waits on, by the state it sends them in.
const std::vector<std::pair<ClientState, int32_t>>& transitions() {
  static const std::vector<std::pair<ClientState, int32_t>> all = {
      {ClientState::kHome, AttackMatchedHomeMessage::kMessageType},
      {ClientState::kHome, AttackNpcMessage::kMessageType},
      {ClientState::kHome, AttackHomeMessage::kMessageType},
      {ClientState::kHome, VisitHomeMessage::kMessageType},
      {ClientState::kScouting, AttackMatchedHomeMessage::kMessageType},
      {ClientState::kScouting, GoHomeMessage::kMessageType},
      {ClientState::kBattle, GoHomeMessage::kMessageType},
      {ClientState::kVisit, VisitHomeMessage::kMessageType},
      {ClientState::kVisit, GoHomeMessage::kMessageType},
      {ClientState::kSettledBattle, GoHomeMessage::kMessageType},
  };
  return all;
}

// What the server sends of its own accord, and the states the client is in when it goes.
struct Unsolicited {
  int32_t type;
  std::vector<ClientState> when;
  const char* what;
};

const std::vector<ClientState>& gameStates() {
  static const std::vector<ClientState> all = {
      ClientState::kHome,  ClientState::kDefend, ClientState::kScouting,
      ClientState::kBattle, ClientState::kVisit, ClientState::kSettledBattle,
      ClientState::kOutOfSync};
  return all;
}

std::vector<ClientState> everyState() {
  std::vector<ClientState> all = gameStates();
  all.push_back(ClientState::kStartup);
  return all;
}

const std::vector<Unsolicited>& unsolicited() {
  using S = ClientState;
  static const std::vector<Unsolicited> all = {
      {LoginOkMessage::kMessageType, {S::kStartup}, "the login's answer"},
      {WaitingToGoHomeMessage::kMessageType, {S::kStartup}, "a login while the home is attacked"},
      {OwnHomeDataMessage::kMessageType, {S::kStartup}, "the login's home"},
      {AvatarStreamMessage::kMessageType, {S::kStartup}, "the stream after the login's home"},
      {AvailableServerCommandMessage::kMessageType, {S::kStartup, S::kHome},
       "the commands not yet sent back after a home; another player's change at home"},
      {AllianceStreamMessage::kMessageType, {S::kStartup, S::kHome, S::kVisit},
       "a member's stream after the home; joining by an accepted request"},
      {AttackReportListMessage::kMessageType, {S::kHome},
       "the attack reports, with the answer to the home's first turn after a login"},
      {LoginFailedMessage::kMessageType, everyState(), "another login took the account"},
      {AllianceStreamEntryMessage::kMessageType, everyState(), "a member's chat or request"},
      {AllianceStreamEntryRemovedMessage::kMessageType, everyState(), "an entry dropped"},
      {AvatarStreamEntryMessage::kMessageType, everyState(),
       "an invitation, a join request's answer, a raid's report"},
      {ShutdownStartedMessage::kMessageType, everyState(), "the server stops"},
      {ServerErrorMessage::kMessageType, {S::kScouting, S::kBattle},
       "\"TID_BATTLE_SETTLED_BY_SERVER\": a battle the server settled past its time"},
  };
  return all;
}

// The server's messages whose reading shows something on the HUD, which the client drops while
// it has none.
const std::set<int32_t>& shownOnTheHud() {
  static const std::set<int32_t> types = {
      AttackReportListMessage::kMessageType,
      ServerErrorMessage::kMessageType,
      AvatarNameChangeFailedMessage::kMessageType,
      AllianceJoinFailedMessage::kMessageType,
      AllianceJoinRequestFailedMessage::kMessageType,
      AllianceInvitationSendFailedMessage::kMessageType,
      AllianceInvitationSentOkMessage::kMessageType,
  };
  return types;
}

std::string nameOf(int32_t type) {
  const auto* row = LogicVanticMessageFactory::findMessageType(type);
  return std::string(row ? row->className : "?") + " (" + std::to_string(type) + ")";
}

// Whether the client reads the server message: its row names a handler or an alliance reader.
bool clientReads(int32_t type) {
  const MessageManager::Route* row = MessageManager::route(type);
  return row != nullptr && !row->readsNothing();
}

std::string listed(const std::vector<std::string>& problems) {
  std::string text;
  for (const std::string& problem : problems) text += "\n  " + problem;
  return text;
}

TEST(ClientServerContract, WhatTheClientSendsInAStateIsTakenInItsPhase) {
  std::vector<std::string> problems;
  for (const StateInfo& info : states()) {
    for (const Sent& sent : sentIn(info.state)) {
      const Session::Route* row = Session::route(sent.type);
      if (row == nullptr) {
        problems.push_back(std::string(info.name) + ": " + nameOf(sent.type) + " from " +
                           sent.from + " has no row");
        continue;
      }
      for (Phase phase : info.phases) {
        if (!Session::takes(row->phases, phase)) {
          problems.push_back(std::string(info.name) + ": " + nameOf(sent.type) + " from " +
                             sent.from + " is not taken in phase " +
                             std::to_string(static_cast<int>(phase)));
        }
      }
    }
  }
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

TEST(ClientServerContract, ATransitionIsAnsweredAndRefusedWithWhatTheClientReads) {
  std::vector<std::string> problems;
  for (const auto& [state, type] : transitions()) {
    const StateInfo& info = infoOf(state);
    const std::string request = std::string(info.name) + ": " + nameOf(type);
    const Session::Route* row = Session::route(type);
    if (row == nullptr) {
      problems.push_back(request + " has no row");
      continue;
    }
    if (row->replies.answers.empty()) problems.push_back(request + " declares no answer");
    if (row->rate && row->refuse == nullptr) {
      problems.push_back(request + " is rated and answers nothing over its rate");
    }
    for (const auto* list : {&row->replies.answers, &row->replies.refusals}) {
      for (int32_t reply : *list) {
        if (!clientReads(reply)) {
          problems.push_back(request + " is answered with " + nameOf(reply) +
                             ", which the client does not read");
        } else if (!info.hud && shownOnTheHud().count(reply) != 0) {
          problems.push_back(request + " is answered with " + nameOf(reply) +
                             ", shown on a HUD the client does not have then");
        }
      }
    }
  }
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

TEST(ClientServerContract, EveryRefusalOfWhatTheClientSendsIsOneItReads) {
  std::vector<std::string> problems;
  std::set<int32_t> checked;
  for (const StateInfo& info : states()) {
    for (const Sent& sent : sentIn(info.state)) {
      const Session::Route* row = Session::route(sent.type);
      if (row == nullptr || !checked.insert(sent.type).second) continue;
      for (int32_t refusal : row->replies.refusals) {
        if (!clientReads(refusal)) {
          problems.push_back(nameOf(sent.type) + " from " + sent.from + " is refused with " +
                             nameOf(refusal) + ", which the client does not read");
        }
      }
    }
  }
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

TEST(ClientServerContract, EveryDeclaredReplyIsAServerMessageOfTheClientsTable) {
  std::vector<std::string> problems;
  for (const Session::Route& row : Session::routes()) {
    for (const auto* list : {&row.replies.answers, &row.replies.refusals}) {
      for (int32_t reply : *list) {
        const auto* type = LogicVanticMessageFactory::findMessageType(reply);
        if (type == nullptr || type->clientToServer || MessageManager::route(reply) == nullptr) {
          problems.push_back(nameOf(row.type) + " declares " + std::to_string(reply) +
                             ", no server message the client has a row for");
        }
      }
    }
  }
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

TEST(ClientServerContract, WhatTheServerSendsOfItsOwnAccordIsReadWhenItGoes) {
  std::vector<std::string> problems;
  for (const Unsolicited& sent : unsolicited()) {
    if (!clientReads(sent.type)) {
      problems.push_back(nameOf(sent.type) + " (" + sent.what +
                         ") is a message the client does not read");
      continue;
    }
    for (ClientState state : sent.when) {
      const StateInfo& info = infoOf(state);
      if (!info.hud && shownOnTheHud().count(sent.type) != 0) {
        problems.push_back(nameOf(sent.type) + " (" + sent.what + ") goes in " + info.name +
                           ", before the client has the HUD that shows it");
      }
    }
  }
  EXPECT_TRUE(problems.empty()) << listed(problems);
}

// --- The replies a scripted client hears -------------------------------------------------------

// The text ids of the content's texts.
std::set<std::string> textIds() {
  std::set<std::string> ids;
  std::ifstream file(test_support::projectSourceDir() + "/content/csv/texts.csv");
  for (std::string line; std::getline(file, line);) ids.insert(line.substr(0, line.find(',')));
  return ids;
}

class ClientServerContractPlay : public ServerTest {
 protected:
  // Sends the request and collects what comes back until the acknowledgement that follows it
  // (the answers of a round go out together, after its commit); each must be a reply its row
  // declares, and a ServerErrorMessage's text a text id of the content. The types heard.
  std::vector<int32_t> exchange(ScriptedClient& client, PelagonMessage* request) {
    const int32_t type = request->getMessageType();
    const Session::Route* row = Session::route(type);
    EXPECT_NE(row, nullptr);
    EXPECT_TRUE(client.send(request));
    EXPECT_TRUE(client.send(new AskForAddableFriendsMessage()));
    std::vector<int32_t> heard;
    while (ReceivedMessage message = client.receive(10000)) {
      const int32_t reply = message->getMessageType();
      if (reply == AddableFriendsMessage::kMessageType) return heard;
      heard.push_back(reply);
      if (row != nullptr) {
        const auto& answers = row->replies.answers;
        const auto& refusals = row->replies.refusals;
        EXPECT_TRUE(std::count(answers.begin(), answers.end(), reply) +
                        std::count(refusals.begin(), refusals.end(), reply) >
                    0)
            << nameOf(type) << " brought " << nameOf(reply) << ", which its row does not declare";
      }
      if (reply == ServerErrorMessage::kMessageType) {
        const String* text = static_cast<ServerErrorMessage&>(*message).getText();
        const std::string id = text ? text->c_str() : "";
        EXPECT_TRUE(id.starts_with("TID_") && texts.count(id) != 0)
            << "ServerErrorMessage \"" << id << "\" is no text id of the content";
      }
      if (reply == OwnHomeDataMessage::kMessageType ||
          reply == EnemyHomeDataMessage::kMessageType || reply == NpcDataMessage::kMessageType) {
        EXPECT_TRUE(client.loadFrom(*message));
      }
    }
    ADD_FAILURE() << "no acknowledgement after " << nameOf(type);
    return heard;
  }
  static bool has(const std::vector<int32_t>& heard, int32_t type) {
    return std::find(heard.begin(), heard.end(), type) != heard.end();
  }
  static VisitHomeMessage* visit(int64_t home) {
    auto* message = new VisitHomeMessage();
    message->setHomeId(new LogicLong(0, static_cast<int32_t>(home)));
    return message;
  }

  const std::set<std::string> texts = textIds();
};

// Each transition's request, taken and refused: what comes back is what its row declares, and
// the answer the client waits for comes. A visit from a visit brings the next visited home.
TEST_F(ClientServerContractPlay, TheTransitionsBringBackWhatTheirRowsDeclare) {
  startServer();
  std::unique_ptr<ScriptedClient> host = newPlayer();
  std::unique_ptr<ScriptedClient> other = newPlayer();
  const int64_t otherId = other->accountId();
  std::unique_ptr<ScriptedClient> player = newPlayer();
  const int64_t id = player->accountId();
  const std::string token = player->passToken();
  player.reset();
  outgrowNewbieProtection(stored(), id);
  outgrowNewbieProtection(stored(), otherId);
  giveArmy(stored(), id, 5);
  player = connect();
  ASSERT_TRUE(player->login(id, token));

  // Visits: from home, from a visit (the next home), refused (no such home), and home.
  EXPECT_TRUE(has(exchange(*player, visit(host->accountId())),
                  VisitedHomeDataMessage::kMessageType));
  {
    ASSERT_TRUE(player->send(visit(otherId)));
    ReceivedMessage next = player->receiveType(VisitedHomeDataMessage::kMessageType);
    ASSERT_TRUE(next) << "a visit from a visit";
    auto& visited = static_cast<VisitedHomeDataMessage&>(*next);
    ASSERT_NE(visited.getHome(), nullptr);
    EXPECT_EQ(visited.getHome()->getHomeId()->getLowerInt(), otherId)
        << "the next visited home";
  }
  EXPECT_TRUE(has(exchange(*player, visit(999)), ServerErrorMessage::kMessageType));
  EXPECT_TRUE(has(exchange(*player, new GoHomeMessage()), OwnHomeDataMessage::kMessageType));
  // A home that does not load (its village damaged) is refused too, rather than sent to a
  // client that cannot load it; the player stays at home and plays on.
  {
    std::optional<PlayerRecord> damaged = stored().loadPlayer(host->accountId());
    ASSERT_TRUE(damaged);
    damaged->homeJson = "{\"buildings\":[{\"data\":";
    StorageBatch batch;
    batch.players.push_back(*damaged);
    ASSERT_TRUE(stored().apply(batch));
  }
  const std::vector<int32_t> damaged = exchange(*player, visit(host->accountId()));
  EXPECT_TRUE(has(damaged, ServerErrorMessage::kMessageType));
  EXPECT_FALSE(has(damaged, VisitedHomeDataMessage::kMessageType)) << "a home that does not load";
  player->advance(60);
  ASSERT_TRUE(player->sendTurn());
  ASSERT_TRUE(player->sync());
  EXPECT_EQ(stored().loadPlayer(id)->subTick, player->subTick()) << "the home's turn is taken";
  // Over the visits' rate, from home: refused as the client reads it.
  bool overRate = false;
  const int32_t burst = RequestRates::rateOf(RequestKind::kVisit).burst;
  for (int32_t i = 0; i <= burst + 1 && !overRate; ++i) {
    const std::vector<int32_t> heard = exchange(*player, visit(host->accountId()));
    overRate = has(heard, ServerErrorMessage::kMessageType);
    if (has(heard, VisitedHomeDataMessage::kMessageType)) {
      EXPECT_TRUE(has(exchange(*player, new GoHomeMessage()), OwnHomeDataMessage::kMessageType));
    }
  }
  EXPECT_TRUE(overRate) << "a visit over the rate";

  // A computer village, and home.
  auto* npc = new AttackNpcMessage();
  npc->setNpcData(static_cast<const LogicNpcData*>(LogicDataTables::getDataById(kMossyFord)));
  EXPECT_TRUE(has(exchange(*player, npc), NpcDataMessage::kMessageType));
  EXPECT_TRUE(has(exchange(*player, new GoHomeMessage()), OwnHomeDataMessage::kMessageType));

  // A matched attack, the next opponent while scouting, and home.
  EXPECT_TRUE(has(exchange(*player, new AttackMatchedHomeMessage()),
                  EnemyHomeDataMessage::kMessageType));
  const std::vector<int32_t> next = exchange(*player, new AttackMatchedHomeMessage());
  EXPECT_TRUE(has(next, EnemyHomeDataMessage::kMessageType) ||
              has(next, AttackHomeFailedMessage::kMessageType));
  EXPECT_TRUE(has(exchange(*player, new GoHomeMessage()), OwnHomeDataMessage::kMessageType));

  // An attack on a home named by its id with a source the client never sends (1, direct) is
  // refused as the client reads it, on another's home and on the player's own.
  auto direct = [](int64_t target) {
    auto* attack = new AttackHomeMessage();
    attack->setHomeId(new LogicLong(0, static_cast<int32_t>(target)));
    attack->setAttackSource(1);
    return attack;
  };
  other.reset();
  ASSERT_TRUE(eventually([&] { return !server->context().registry.isOnline(otherId); }));
  EXPECT_TRUE(has(exchange(*player, direct(otherId)), AttackHomeFailedMessage::kMessageType));
  EXPECT_TRUE(has(exchange(*player, direct(id)), AttackHomeFailedMessage::kMessageType));
  // A newbie's matched attack is refused.
  EXPECT_TRUE(has(exchange(*host, new AttackMatchedHomeMessage()),
                  AttackHomeFailedMessage::kMessageType));
}

}  // namespace
}  // namespace varko::server::test
