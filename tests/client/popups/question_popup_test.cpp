// The question popup over the built "sc/ui.sc" and the data set: one table over the twenty
// question types (constructor, clip, buttons, title and text, modality, and what yes does,
// recorded as a command or a message with its bytes), then the behaviours around it: a
// declined purchase never runs, the not-enough-diamonds shop, the Game Center questions built
// from the server's message (and the missing pass token), and modality against other windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/gui/vantic_button.h"
#include "client/popups/question_popup.h"
#include "client/world/game_listener.h"
#include "client/world/game_object.h"
#include "client/world/world_services.h"
#include "common/ostrel/byte_stream.h"
#include "logic/command/logic_construction_commands.h"
#include "logic/command/logic_resource_commands.h"
#include "logic/command/logic_unit_commands.h"
#include "logic/component/logic_unit_upgrade_component.h"
#include "logic/data/logic_deco_data.h"
#include "logic/data/logic_obstacle_data.h"
#include "logic/data/logic_trap_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/level/logic_game_rules.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/message/alliance_messages.h"
#include "logic/message/home_messages.h"
#include "logic/message/social_messages.h"
#include "tests/client/hud/hud_test_support.h"
#include "tests/client/popups/action_test_support.h"
#include "tests/client/world/recording_game_ui.h"
#include "tests/support/project_texts.h"

namespace ostrel::test {
namespace {

// Passes a freshly made command through a recording queue and returns the bytes of its single
// entry, so expected bytes come from an independent object rather than from the popup's own
// command. at(0) throws if the queue recorded nothing.
std::vector<uint8_t> commandBytes(LogicCommand* command) {
  RecordingCommandQueue queue;
  queue.addCommand(command);
  return queue.entries.at(0).bytes;
}

// Does the same for messages: it sends a fresh message through a recording sender and returns the
// body of the first entry. The tests compare that body with what the popup's yes sent.
std::vector<uint8_t> messageBytes(PelagonMessage* message) {
  RecordingMessageSender sender;
  sender.sendMessage(message);
  return sender.entries.at(0).body;
}

// Gives the first row of the shield table. Both the popup under test and the expected command are
// built from it, so their encoded bytes can match.
const LogicData* shieldRow() {
  return LogicDataTables::getTable(LogicDataType::kShield)->getItemAt(0);
}

// A computer player's avatar with a name and a town-hall level index.
LogicClientAvatar* boundAvatar(const char* name, int32_t townHallIndex) {
  // The index is stored as given. The tables below pass 4 and expect "level 5 Rival", so the
  // popup's text shows the index plus one.
  auto* avatar = new LogicClientAvatar();
  avatar->setName(new String(name));
  avatar->setTownHallLevel(townHallIndex);
  return avatar;
}

// The first text is always set, and each flag adds one field: the account id (3, 77), the pass
// token "token-77" or an avatar named Rival. For a full message, yes is expected to switch with
// "token-77 3-77": the token, then the id's two halves joined by a dash.
GamecenterAccountAlreadyBoundMessage* boundMessage(bool withId, bool withToken, bool withAvatar) {
  auto* message = new GamecenterAccountAlreadyBoundMessage();
  message->setFirstText(new String("first"));
  if (withId) message->setBoundAccountId(new LogicLong(3, 77));
  if (withToken) message->setSecondText(new String("token-77"));
  if (withAvatar) message->setBoundAvatar(boundAvatar("Rival", 4));
  return message;
}

// Every test starts from a loaded home village on top of the art fixture. The host, logs and
// selection in env are shared by all steps of one test.
class QuestionPopUpTest : public HudArtTest {
 protected:
  void SetUp() override {
    HudArtTest::SetUp();
    // When the base setup has skipped the test, no game is loaded.
    if (IsSkipped()) return;
    loadGame(LogicGameMode::kStateHome);
  }

  // Shows the popup in the fake host and presses its yes button.
  void pressYes(QuestionPopUp* popup) {
    // The popup is handed to the host before the click, so the host holds it when yes closes it.
    // The tests later empty env.host.popups to drop it.
    ASSERT_NE(popup->getYesButton(), nullptr);
    env.host.showPopup(popup, true, true);
    popup->buttonClicked(popup->getYesButton());
  }

  // Records what the popups do: queued commands, sent messages, account switches, bindings, the
  // selected object and the transition. It also hosts the shown windows, and each test clears
  // these between its cases.
  RecordingActionEnv env;
  // The client objects a test selects: each logic object owns its own (and deletes it with the
  // level, after the test's body), so their services live as long as the fixture.
  WorldServices world;
};

// What the yes button leaves behind: a queued command or a sent message of that type and those
// bytes, or a call of a game service.
struct Expected {
  // A command type of 0 means yes queues no command. Likewise a message type of 0 means no
  // message, and an empty service means no service call.
  int32_t commandType = 0;
  std::function<LogicCommand*()> command;  // the same command made afresh: its bytes
  // Compared against the first sent message's type. The body is compared with the bytes of
  // message() made afresh.
  int32_t messageType = 0;
  std::function<PelagonMessage*()> message;
  std::string service;  // "matchmaking", "shop", "switch ...", "facebook", "gamecenter"
};

// One row per question type. type is what getQuestionType must report, which is not always the
// number given to the constructor: row 19 is built as question 13.
struct QuestionCase {
  int32_t type;
  std::function<QuestionPopUp*()> make;
  const char* clip;
  bool hasNo;
  bool modal;
  const char* title;
  const char* text;
  Expected yes;
};

// Only the texts with placeholders are given wording here. Every other id comes back as the id
// itself, as the expected titles and texts show, e.g. "TID_POPUP_ABOUT_TO_SELL_TITLE".
TEST_F(QuestionPopUpTest, EveryTypeHasItsWindowTextsModalityAndYesAction) {
  view.texts["TID_PROMOTE_TO_LEADER_CONFIRMATION_TITLE"] = "lead <name>?";
  view.texts["TID_KICK_MEMBER_CONFIRMATION"] = "kick <name>";
  view.texts["TID_BUY_MISSING_RESOURCES_HEADER"] = "<count> <resource>";
  view.texts["TID_BUY_SHIELD_TEXT"] = "shield <name>";
  view.texts["TID_GAMECENTER_BOUND_TO_OTHER_ACCOUNT"] = "level <number> <name>";
  view.texts["TID_BIND_TO_NEW_FACEBOOK_ACCOUNT"] = "bind <name>";
  const LogicData* gold = LogicDataTables::getGoldData();
  // The server's messages stay the test's (the popup only takes fields out of them).
  std::vector<std::unique_ptr<GamecenterAccountAlreadyBoundMessage>> messages;
  // Each call appends a new server message that always carries an avatar. The raw pointer stays
  // valid as the vector grows, because only the unique_ptrs move, not the messages.
  auto fromServer = [&messages](bool withId, bool withToken) {
    messages.emplace_back(boundMessage(withId, withToken, true));
    return messages.back().get();
  };
  // Returns a new id on each call, because the popup and the expected message each take one of
  // their own.
  auto member = [] { return new LogicLong(0, 42); };
  // Makes a factory for the expected role message with the given role. The table uses 2 to promote
  // to leader, 3 to promote to admin and 1 to demote to member.
  auto role = [member](int32_t value) {
    return [member, value]() -> PelagonMessage* {
      auto* m = new ChangeAllianceMemberRoleMessage();
      m->setMemberId(member());
      m->setRole(value);
      return m;
    };
  };
  // The rows are in type order from 0 to 19. Row 19 is made with constructor type 13 and a message
  // without id or token, and is expected to report type 19 and bind a new Game Center account.
  const std::vector<QuestionCase> cases = {
      {0, [] { return new QuestionPopUp(0); }, "pop_up_window_small", true, false,
       "TID_POPUP_ABOUT_TO_SELL_TITLE", "", {}},
      {1, [] { return new QuestionPopUp(1); }, "pop_up_window_small", true, false,
       "TID_ALLIANCE_LEAVE_CONFIRMATION_TITLE", "TID_ALLIANCE_LEAVE_CONFIRMATION",
       {0, nullptr, 14308, [] { return new LeaveAllianceMessage(); }, ""}},
      {2, [member] { return new QuestionPopUp(2, member(), String("Ann")); },
       "pop_up_window_small", true, false, "lead Ann?", "TID_PROMOTE_TO_LEADER_CONFIRMATION",
       {0, nullptr, 14306, role(2), ""}},
      {3, [member] { return new QuestionPopUp(3, member(), String("Ann")); },
       "pop_up_window_small", true, false, "TID_PROMOTE_TO_ADMIN_CONFIRMATION_TITLE",
       "TID_PROMOTE_TO_ADMIN_CONFIRMATION", {0, nullptr, 14306, role(3), ""}},
      {4, [member] { return new QuestionPopUp(4, member(), String("Ann")); },
       "pop_up_window_small", true, false, "TID_DEMOTE_TO_MEMBER_CONFIRMATION_TITLE",
       "TID_DEMOTE_TO_MEMBER_CONFIRMATION", {0, nullptr, 14306, role(1), ""}},
      {5, [member] { return new QuestionPopUp(5, member(), String("Ann")); },
       "pop_up_window_small", true, false, "TID_KICK_MEMBER_CONFIRMATION_TITLE", "kick Ann",
       {0, nullptr, 14307,
        [member]() -> PelagonMessage* {
          auto* m = new KickAllianceMemberMessage();
          m->setMemberId(member());
          return m;
        },
        ""}},
      {6, [] { return new QuestionPopUp(6); }, "pop_up_window_small", true, false,
       "TID_POPUP_ABOUT_TO_SELL", "", {}},
      {7, [] { return new QuestionPopUp(7); }, "pop_up_window_small", true, false,
       "TID_POPUP_ABOUT_TO_SELL", "", {}},
      {8, [] { return new QuestionPopUp(8); }, "pop_up_window_small", true, false, "", "", {}},
      {9,
       [] { return new QuestionPopUp(9, new LogicFreeWorkerCommand(nullptr)); },
       "pop_up_gem_purchase", false, false, "TID_NOT_ENOUGH_WORKERS_HEADER",
       "TID_NOT_ENOUGH_WORKERS_TEXT",
       {LogicFreeWorkerCommand::kType, [] { return new LogicFreeWorkerCommand(nullptr); }, 0,
        nullptr, ""}},
      {10, [] { return new QuestionPopUp(10); }, "pop_up_window_small", true, false, "", "", {}},
      {11, [] { return new QuestionPopUp(11); }, "pop_up_window_small", true, false,
       "TID_POPUP_SHIELD_REMOVAL_TITLE", "TID_POPUP_SHIELD_REMOVAL",
       {0, nullptr, 14123, [] { return new AttackMatchedHomeMessage(); }, ""}},
      {12, [] { return new QuestionPopUp(12); }, "pop_up_get_gems", false, false,
       "TID_POPUP_NOT_ENOUGH_DIAMONDS_TITLE", "TID_POPUP_NOT_ENOUGH_DIAMONDS",
       {0, nullptr, 0, nullptr, "shop 4"}},
      {13, [fromServer] { return new QuestionPopUp(13, fromServer(true, true)); },
       "pop_up_window_small", true, true, "TID_GAMECENTER_BOUND_TO_OTHER_ACCOUNT_TITLE",
       "level 5 Rival", {0, nullptr, 0, nullptr, "switch token-77 3-77"}},
      {14, [] { return new QuestionPopUp(14, nullptr, String("Bo")); }, "pop_up_window_small",
       true, true, "TID_BIND_TO_NEW_FACEBOOK_ACCOUNT_TITLE", "bind Bo",
       {0, nullptr, 0, nullptr, "facebook"}},
      {15,
       [gold] { return new QuestionPopUp(15, new LogicBuyResourcesCommand(gold, 100, nullptr)); },
       "pop_up_gem_purchase", false, false, "100 TID_GOLD", "TID_BUY_MISSING_RESOURCES_TEXT",
       {LogicBuyResourcesCommand::kType,
        [gold] { return new LogicBuyResourcesCommand(gold, 100, nullptr); }, 0, nullptr, ""}},
      {16, [] { return new QuestionPopUp(16); }, "pop_up_window_small", true, true,
       "TID_FACEBOOK_BOUND_TO_OTHER_ACCOUNT_TITLE", "TID_FACEBOOK_BOUND_TO_OTHER_ACCOUNT",
       {0, nullptr, 0, nullptr, "facebook"}},
      {17,
       [gold] { return new QuestionPopUp(17, new LogicBuyResourcesCommand(gold, 500, nullptr)); },
       "pop_up_gem_purchase", false, false, "TID_BUY_RESOURCE_PACK_HEADER",
       "TID_BUY_RESOURCE_PACK_TEXT",
       {LogicBuyResourcesCommand::kType,
        [gold] { return new LogicBuyResourcesCommand(gold, 500, nullptr); }, 0, nullptr, ""}},
      {18, [] { return new QuestionPopUp(18, new LogicBuyShieldCommand(shieldRow())); },
       "pop_up_gem_purchase", false, false, "TID_BUY_SHIELD_HEADER", "shield TID_SHIELD_DAY",
       {LogicBuyShieldCommand::kType, [] { return new LogicBuyShieldCommand(shieldRow()); }, 0,
        nullptr, ""}},
      {19, [fromServer] { return new QuestionPopUp(13, fromServer(false, false)); },
       "pop_up_window_small", true, true, "TID_BIND_TO_NEW_GAMECENTER_ACCOUNT_TITLE",
       "TID_BIND_TO_NEW_GAMECENTER_ACCOUNT", {0, nullptr, 0, nullptr, "gamecenter"}},
  };
  // The table must cover every question type the popup knows, no more and no fewer.
  ASSERT_EQ(cases.size(), static_cast<size_t>(QuestionPopUp::kTypeCount));
  int32_t shops = 0;
  // Each shop opening appends its category as a decimal digit: one opening with category 4 gives
  // 4, and two give 44, so an extra opening shows up in the service string. No shop window is
  // made, since the factory returns nullptr.
  ActionEnv::setWindowFactory(ActionEnv::kShop, [&shops](int32_t category) -> TextBoxBase* {
    shops = shops * 10 + category;
    return nullptr;
  });
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE("question type " + std::to_string(c.type));
    // The recorded commands of the previous case are owned by the log: release them.
    for (auto& entry : env.commandLog.entries) LogicCommand::release(entry.command);
    env.commandLog.entries.clear();
    env.messageLog.entries.clear();
    env.accountSwitches.clear();
    env.bindings.clear();
    // Resets the transition so that one case's effect cannot carry over into the next.
    env.transition = GameMode::kTransitionIdle;
    shops = 0;
    // The popup is built fresh for each case and handed to the host by pressYes. The host is
    // emptied at the end of the loop.
    QuestionPopUp* popup = c.make();
    EXPECT_EQ(popup->getQuestionType(), c.type);
    EXPECT_EQ(popup->getPopupType(), TextBoxBase::kTypeQuestionPopUp);
    EXPECT_EQ(popup->isModal(), c.modal);
    // The clip comes from the type alone, through the static clipOf, not from the popup instance.
    EXPECT_STREQ(QuestionPopUp::clipOf(c.type), c.clip);
    EXPECT_EQ(popup->getNoButton() != nullptr, c.hasNo);
    EXPECT_STREQ(popup->getTitle().c_str(), c.title);
    EXPECT_STREQ(popup->getText().c_str(), c.text);
    pressYes(popup);
    // The not-enough-diamonds question is exempt here. Its closing comes from the shop opening
    // over it, and this factory makes no shop.
    EXPECT_TRUE(popup->isClosing() || c.type == QuestionPopUp::kNotEnoughDiamonds);

    if (c.yes.commandType != 0) {
      ASSERT_EQ(env.commandLog.entries.size(), 1u);
      EXPECT_EQ(env.commandLog.entries[0].type, c.yes.commandType);
      // The expected bytes come from a command made afresh with the same arguments. A null pending
      // command afterwards shows that yes handed its command to the queue.
      EXPECT_EQ(env.commandLog.entries[0].bytes, commandBytes(c.yes.command()));
      EXPECT_EQ(popup->getPendingCommand(), nullptr);
    } else {
      EXPECT_TRUE(env.commandLog.entries.empty());
    }
    if (c.yes.messageType != 0) {
      ASSERT_EQ(env.messageLog.entries.size(), 1u);
      EXPECT_EQ(env.messageLog.entries[0].type, c.yes.messageType);
      EXPECT_EQ(env.messageLog.entries[0].body, messageBytes(c.yes.message()));
    } else {
      EXPECT_TRUE(env.messageLog.entries.empty());
    }
    // At most one service is expected per case. A later source overrides an earlier one, so a case
    // that called two services would fail the comparison.
    std::string service;
    // For example, the single opening with category 4 in row 12 gives "shop 4".
    if (shops != 0) service = "shop " + std::to_string(shops);
    if (!env.accountSwitches.empty()) service = "switch " + env.accountSwitches[0];
    if (!env.bindings.empty()) service = env.bindings[0];
    EXPECT_EQ(service, c.yes.service);
    // Empties the host so the next case starts with no shown window, and so a modal one cannot
    // refuse it.
    env.host.popups.clear();
  }
  // Removes the counting factory so no later test opens the shop through it.
  ActionEnv::setWindowFactory(ActionEnv::kShop, nullptr);
  // The server messages are destructed only after the loop, once every popup built from them is
  // gone.
  for (auto& message : messages) message->destruct();
}

// A village with one of each object the object questions look at: buildings to sell (one that
// cannot be sold: a worker hut; three of them for the three tasks), a construction, a laboratory researching a brawler, a
// trap, a decoration and an obstacle being cleared.
std::string selectionVillage() {
  // The brawler's global id goes into the laboratory's research record, which the cancel-research
  // question reads.
  const int32_t brawler = characterNamed("Brawler")->getGlobalID();
  const LogicDataTable* traps = LogicDataTables::getTable(LogicDataType::kTrap);
  const LogicDataTable* decos = LogicDataTables::getTable(LogicDataType::kDeco);
  const LogicDataTable* obstacles = LogicDataTables::getTable(LogicDataType::kObstacle);
  // The pump has level -1 and a construction time, so it is asserted below to be constructing. The
  // laboratory's unit_upg names the brawler, and the obstacle's clear_t keeps it being cleared.
  // The barracks starts at level 0 and is upgraded by the tests.
  return "{\"buildings\":[" + element("Town Hall", 20, 20) + "," + element("Gold Mine", 10, 10) +
         "," + element("Worker Hut", 36, 8) + "," + element("Worker Hut", 36, 12) + "," +
         element("Worker Hut", 36, 16) + "," +
         "{\"data\":" + std::to_string(buildingId("Elixir Pump")) +
         ",\"lvl\":-1,\"const_t\":300,\"x\":10,\"y\":16}," +
         "{\"data\":" + std::to_string(buildingId("Laboratory")) +
         ",\"lvl\":0,\"x\":30,\"y\":28,\"unit_upg\":{\"t\":600,\"id\":" +
         std::to_string(brawler) + "}},{\"data\":" + std::to_string(buildingId("Barracks")) +
         ",\"lvl\":0,\"x\":30,\"y\":20,\"unit_prod\":{}}" +
         "],\"obstacles\":[{\"data\":" + std::to_string(obstacles->getItemAt(0)->getGlobalID()) +
         ",\"x\":4,\"y\":4,\"clear_t\":30}],\"traps\":[{\"data\":" +
         std::to_string(traps->getItemAt(0)->getGlobalID()) +
         ",\"x\":16,\"y\":30}],\"decos\":[{\"data\":" +
         std::to_string(decos->getItemAt(0)->getGlobalID()) +
         ",\"x\":18,\"y\":34}],\"respawnVars\":{\"secondsFromLastRespawn\":0,"
         "\"respawnSeed\":7,\"obstacleClearCounter\":0}}";
}

// The questions about the selected object (0, 6, 7, 8, 10): their texts read that object and
// yes queues the command for it, recorded with its bytes (the object's global id). An object
// that can no longer be sold, a selection of another kind and a laboratory without research
// ask (or close at once) but queue nothing.
TEST_F(QuestionPopUpTest, QuestionsAboutTheSelectedObjectQueueItsCommand) {
  ASSERT_NO_FATAL_FAILURE(
      loadGame(LogicGameMode::kStateHome, false, {}, selectionVillage()));
  // Each placeholder lets the expected text be rebuilt from the selected object's own TIDs, prices
  // and resources.
  view.texts["TID_POPUP_TEXT_ABOUT_TO_SELL"] = "<item> for <number> <resource>";
  view.texts["TID_POPUP_CANCEL_CONSTRUCTION"] = "stop building <item>";
  view.texts["TID_POPUP_CANCEL_UPGRADE"] = "stop upgrading <item>";
  view.texts["TID_POPUP_CANCEL_CLEAR"] = "leave <item>";
  LogicGameObjectManager* objects = game->getLevel()->getGameObjectManager();
  // Returns the first object of that kind whose data name matches, or any first object of the kind
  // when name is null. Returns nullptr when none matches.
  auto first = [objects](int32_t kind, const char* name) -> LogicGameObject* {
    const auto& list = objects->getGameObjects(kind);
    for (int32_t i = 0; i < list.size(); ++i) {
      if (name == nullptr || list.get(i)->getData()->getName() == String(name)) return list.get(i);
    }
    return nullptr;
  };
  LogicGameObject* mine = first(LogicGameObject::kTypeBuilding, "Gold Mine");
  LogicGameObject* hut = first(LogicGameObject::kTypeBuilding, "Worker Hut");
  LogicGameObject* pump = first(LogicGameObject::kTypeBuilding, "Elixir Pump");
  LogicGameObject* lab = first(LogicGameObject::kTypeBuilding, "Laboratory");
  LogicGameObject* barracks = first(LogicGameObject::kTypeBuilding, "Barracks");
  LogicGameObject* trap = first(LogicGameObject::kTypeTrap, nullptr);
  LogicGameObject* deco = first(LogicGameObject::kTypeDeco, nullptr);
  LogicGameObject* obstacle = first(LogicGameObject::kTypeObstacle, nullptr);
  for (LogicGameObject* object : {mine, hut, pump, lab, barracks, trap, deco, obstacle}) {
    ASSERT_NE(object, nullptr);
  }
  auto* mill = static_cast<LogicBuilding*>(barracks);
  // Starting the barracks' upgrade makes question 8 see an upgrade rather than a construction. The
  // title then reads TID_POPUP_CANCEL_UPGRADE_TITLE.
  ASSERT_TRUE(mill->canUpgrade(false));
  mill->startUpgrading();
  ASSERT_TRUE(static_cast<LogicBuilding*>(pump)->isConstructing());
  // The worker hut is the building whose sell question still shows a price but queues nothing.
  ASSERT_FALSE(static_cast<LogicBuilding*>(hut)->canSell()) << "the worker hut is never sold";

  // Rebuilds "<item> for <number> <resource>" from the building's TID, its sell price and its
  // build resource's TID.
  auto sellText = [](LogicGameObject* object) {
    auto* building = static_cast<LogicBuilding*>(object);
    return std::string(object->getData()->getTID().c_str()) + " for " +
           std::to_string(building->getSellPrice()) + " " +
           building->getBuildResource()->getTID().c_str();
  };
  // Traps and decorations are offered at a fifth of their build cost. For example, a build cost of
  // 1000 gives "for 200".
  const std::string trapText =
      std::string(trap->getData()->getTID().c_str()) + " for " +
      std::to_string(static_cast<const LogicTrapData*>(trap->getData())->getBuildCost() / 5) +
      " " + static_cast<const LogicTrapData*>(trap->getData())->getBuildResource()->getTID().c_str();
  const std::string decoText =
      std::string(deco->getData()->getTID().c_str()) + " for " +
      std::to_string(static_cast<const LogicDecoData*>(deco->getData())->getBuildCost() / 5) +
      " " + static_cast<const LogicDecoData*>(deco->getData())->getBuildResource()->getTID().c_str();
  // The commands carry the object's global id, so the expected command built from it encodes the
  // same bytes as the popup's.
  auto id = [](LogicGameObject* object) { return object->getGlobalID(); };
  struct ObjectCase {
    const char* name;
    int32_t type;
    LogicGameObject* selected;
    std::string title;
    std::string text;
    // True when the popup is already closing on construction, as for a research question on a
    // building without research.
    bool closedAtOnce;
    int32_t commandType;  // 0: yes queues nothing
    std::function<LogicCommand*()> command;
  };
  // A selection of the wrong kind gives an empty text and queues nothing. The worker hut shows its
  // price, but its yes queues no sale.
  const std::vector<ObjectCase> cases = {
      {"sell a building", 0, mine, "TID_POPUP_ABOUT_TO_SELL_TITLE", sellText(mine), false,
       LogicSellBuildingCommand::kType, [&] { return new LogicSellBuildingCommand(id(mine)); }},
      {"a worker hut: the price, no sale", 0, hut, "TID_POPUP_ABOUT_TO_SELL_TITLE", sellText(hut),
       false, 0, nullptr},
      {"sell a building, a trap selected", 0, trap, "TID_POPUP_ABOUT_TO_SELL_TITLE", "", false, 0,
       nullptr},
      {"sell a trap", 6, trap, "TID_POPUP_ABOUT_TO_SELL", trapText, false,
       LogicSellBuildingCommand::kType, [&] { return new LogicSellBuildingCommand(id(trap)); }},
      {"sell a decoration", 7, deco, "TID_POPUP_ABOUT_TO_SELL", decoText, false,
       LogicSellBuildingCommand::kType, [&] { return new LogicSellBuildingCommand(id(deco)); }},
      {"sell a decoration, a building selected", 7, mine, "TID_POPUP_ABOUT_TO_SELL", "", false, 0,
       nullptr},
      {"cancel a construction", 8, pump, "TID_POPUP_CANCEL_CONSTRUCTION_TITLE",
       "stop building TID_ELIXIR_PUMP", false, LogicCancelConstructionCommand::kType,
       [&] { return new LogicCancelConstructionCommand(id(pump)); }},
      {"cancel an upgrade", 8, barracks, "TID_POPUP_CANCEL_UPGRADE_TITLE",
       "stop upgrading TID_BARRACKS", false, LogicCancelConstructionCommand::kType,
       [&] { return new LogicCancelConstructionCommand(id(barracks)); }},
      {"cancel a clearing", 8, obstacle, "TID_POPUP_CANCEL_CLEAR_TITLE",
       std::string("leave ") + obstacle->getData()->getTID().c_str(), false,
       LogicCancelConstructionCommand::kType,
       [&] { return new LogicCancelConstructionCommand(id(obstacle)); }},
      {"cancel a troop upgrade", 10, lab, "TID_POPUP_CANCEL_UPGRADE_TITLE",
       "stop upgrading TID_BRAWLER", false, LogicCancelUpgradeUnitCommand::kType,
       [&] { return new LogicCancelUpgradeUnitCommand(id(lab)); }},
      {"a troop upgrade on a building without research: closed unseen", 10, mine, "", "", true,
       0, nullptr},
  };
  for (const ObjectCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& entry : env.commandLog.entries) LogicCommand::release(entry.command);
    env.commandLog.entries.clear();
    // A new client object replaces (deletes) the one made for the same logic object before.
    env.selected = new GameObject(world, c.selected, false, false);
    // The popup reads the selection when it is built, which is why its title and text can be
    // checked before it is shown.
    auto* popup = new QuestionPopUp(c.type);
    EXPECT_STREQ(popup->getTitle().c_str(), c.title.c_str());
    EXPECT_STREQ(popup->getText().c_str(), c.text.c_str());
    EXPECT_EQ(popup->isClosing(), c.closedAtOnce);
    if (c.closedAtOnce) {
      env.host.showPopup(popup, true, true);  // the host deletes it; nobody can press it
    } else {
      pressYes(popup);
    }
    // Every case ends closing, whether by yes or at construction.
    EXPECT_TRUE(popup->isClosing());
    if (c.commandType != 0) {
      ASSERT_EQ(env.commandLog.entries.size(), 1u);
      EXPECT_EQ(env.commandLog.entries[0].type, c.commandType);
      EXPECT_EQ(env.commandLog.entries[0].bytes, commandBytes(c.command()));
    } else {
      EXPECT_TRUE(env.commandLog.entries.empty());
    }
    env.host.popups.clear();
    // The selection is dropped after each case so the next case's object replaces nothing stale.
    env.selected = nullptr;
  }
  // Releases the commands recorded by the last case.
  for (auto& entry : env.commandLog.entries) LogicCommand::release(entry.command);
  env.commandLog.entries.clear();
}

// The cancel questions (a construction, an upgrade, a clearing, a troop's research) with the
// project's texts say what their yes does: the logic gives the whole price back (what each
// cancel returns is measured on the avatar), and the text says that the whole cost is returned.
TEST_F(QuestionPopUpTest, TheCancelQuestionsSayTheWholeCostIsReturnedAsItIs) {
  ASSERT_NO_FATAL_FAILURE(
      loadGame(LogicGameMode::kStateHome, false, {}, selectionVillage()));
  const std::map<std::string, std::string> texts = test_support::projectTexts();
  // The project's own wording is put in place of the placeholders, so the check covers the texts a
  // player reads.
  for (const char* id : {"TID_POPUP_CANCEL_CONSTRUCTION", "TID_POPUP_CANCEL_UPGRADE",
                         "TID_POPUP_CANCEL_CLEAR"}) {
    ASSERT_TRUE(texts.contains(id)) << id;
    view.texts[id] = texts.at(id);
  }
  LogicLevel* level = game->getLevel();
  LogicGameObjectManager* objects = level->getGameObjectManager();
  auto first = [objects](int32_t kind, const char* name) -> LogicGameObject* {
    const auto& list = objects->getGameObjects(kind);
    for (int32_t i = 0; i < list.size(); ++i) {
      if (name == nullptr || list.get(i)->getData()->getName() == String(name)) return list.get(i);
    }
    return nullptr;
  };
  auto* pump = static_cast<LogicBuilding*>(first(LogicGameObject::kTypeBuilding, "Elixir Pump"));
  auto* barracks = static_cast<LogicBuilding*>(first(LogicGameObject::kTypeBuilding, "Barracks"));
  auto* lab = static_cast<LogicBuilding*>(first(LogicGameObject::kTypeBuilding, "Laboratory"));
  LogicGameObject* obstacle = first(LogicGameObject::kTypeObstacle, nullptr);
  ASSERT_TRUE(pump != nullptr && barracks != nullptr && lab != nullptr && obstacle != nullptr);
  // With the barracks upgrading, the upgrade case cancels an upgrade and not a construction.
  ASSERT_TRUE(barracks->canUpgrade(false));
  barracks->startUpgrading();
  const auto* obstacleRow = static_cast<const LogicObstacleData*>(obstacle->getData());
  // The laboratory must be researching for the research cancel to return anything.
  const LogicCharacterData* research = lab->getUnitUpgradeComponent()->getCurrentlyUpgradedUnit();
  ASSERT_NE(research, nullptr);
  auto* owner = static_cast<LogicClientAvatar*>(level->getHomeOwnerAvatar());
  struct CancelCase {
    const char* name;
    int32_t type;
    LogicGameObject* selected;
    const LogicResourceData* resource;
    int32_t price;  // what the construction, upgrade, clearing or research costs
  };
  // The pump under construction is charged the level-0 cost. The barracks, upgrading from level 0,
  // is charged the level-1 cost, and research is charged at the unit's current upgrade level.
  const std::vector<CancelCase> cases = {
      {"a construction", QuestionPopUp::kCancelConstruction, pump,
       pump->getBuildingData()->getBuildResource(0), pump->getBuildingData()->getBuildCost(0, level)},
      {"an upgrade", QuestionPopUp::kCancelConstruction, barracks,
       barracks->getBuildingData()->getBuildResource(1),
       barracks->getBuildingData()->getBuildCost(1, level)},
      {"a clearing", QuestionPopUp::kCancelConstruction, obstacle,
       obstacleRow->getClearResource(), obstacleRow->getClearCost()},
      {"a troop's research", QuestionPopUp::kCancelUnitUpgrade, lab,
       research->getUpgradeResource(), research->getUpgradeCost(owner->getUnitUpgradeLevel(research))},
  };
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A zero price would let a cancel that returns nothing pass the refund check.
    ASSERT_GT(c.price, 0);
    env.selected = new GameObject(world, c.selected, false, false);
    auto* popup = new QuestionPopUp(c.type);
    const std::string text = popup->getText().c_str();
    // The text must state the full refund. Searching for "alf" catches both "half" and "Half".
    EXPECT_NE(text.find("The whole cost is returned."), std::string::npos) << text;
    EXPECT_EQ(text.find("alf"), std::string::npos) << text;
    pressYes(popup);
    ASSERT_EQ(env.commandLog.entries.size(), 1u);
    // Room for the whole refund below the storages' cap.
    owner->setResourceCount(c.resource, 0);
    // For example, a cap of 1000 and a price of 1500 raise the cap to 1500, so the refund is not
    // clipped.
    owner->setResourceCap(c.resource, std::max(owner->getResourceCap(c.resource), c.price));
    // The queued command is run directly on the level, so the refund is measured without any queue
    // in between.
    EXPECT_TRUE(env.commandLog.entries[0].command->execute(level));
    // Starting from zero, the count must equal the full price.
    EXPECT_EQ(owner->getResourceCount(c.resource), c.price) << "what the cancel returns";
    for (auto& entry : env.commandLog.entries) LogicCommand::release(entry.command);
    env.commandLog.entries.clear();
    env.host.popups.clear();
    env.selected = nullptr;
  }
}

TEST_F(QuestionPopUpTest, TheRoleMessageCarriesTheMemberIdAndTheRole) {
  // The member id 42 and the admin role 3 give the expected twelve bytes below.
  auto* popup = new QuestionPopUp(QuestionPopUp::kPromoteToAdmin, new LogicLong(0, 42), String("A"));
  pressYes(popup);
  ASSERT_EQ(env.messageLog.entries.size(), 1u);
  // The member id as two big-endian ints, then the role.
  const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 42, 0, 0, 0, 3};
  EXPECT_EQ(env.messageLog.entries[0].body, expected);
}

TEST_F(QuestionPopUpTest, ClosedPurchasesNeverRunTheirCommand) {
  {
    // Unlike yes, the close button keeps the purchase, which is checked through getPendingCommand.
    auto* popup = new QuestionPopUp(QuestionPopUp::kBuyShield, new LogicBuyShieldCommand(shieldRow()));
    env.host.showPopup(popup, true, true);
    ASSERT_NE(popup->getCloseButton(), nullptr);
    popup->buttonClicked(popup->getCloseButton());
    EXPECT_TRUE(popup->isClosing());
    EXPECT_NE(popup->getPendingCommand(), nullptr);
    // The host deletes it once closed; its command goes with it, unqueued.
    for (int i = 0; i < 10; ++i) env.host.update(0.1f);
    EXPECT_TRUE(env.host.popups.getPopups().empty());
    // Dropping the popup must not queue its pending command.
    EXPECT_TRUE(env.commandLog.entries.empty());
  }
}

// A resource pack bought through question 17 is confirmed by a line that says what happened:
// 2,000 gold into a storage of 4,000 that held none leaves it half full, and the line does not
// claim that the storages are full. The purchase runs on the level, whose game listener shows the
// line with the project's texts.
TEST_F(QuestionPopUpTest, APackThatLeavesRoomIsNotConfirmedAsFillingTheStorages) {
  LogicLevel* level = game->getLevel();
  auto* player = static_cast<LogicClientAvatar*>(level->getPlayerAvatar());
  ASSERT_NE(player, nullptr);
  const LogicResourceData* gold = LogicDataTables::getGoldData();
  // Gold starts at 0 under a cap of 4000, and there are enough diamonds for the purchase to
  // succeed.
  player->setResourceCap(gold, 4000);
  player->setResourceCount(gold, 0);
  player->setDiamonds(100);
  RecordingGameUi ui;
  ui.level = level;
  // The listener turns the level's events into lines that ui records.
  level->setGameListener(new GameListener(ui));
  struct Restore {
    LogicLevel* level;
    ~Restore() { level->setGameListener(nullptr); }  // the listener goes before its UI
  } restore{level};

  // Question 17 is a resource pack: 2000 gold bought with diamonds.
  pressYes(new QuestionPopUp(17, new LogicBuyResourcesCommand(gold, 2000, nullptr)));
  ASSERT_EQ(env.commandLog.entries.size(), 1u);
  ASSERT_TRUE(env.commandLog.entries[0].command->execute(level));
  EXPECT_EQ(player->getResourceCount(gold), 2000);
  // 2000 in and 2000 of room left means the storage is half full, so the line must not claim
  // fullness.
  EXPECT_EQ(player->getUnusedResourceCap(gold), 2000);
  const std::vector<std::string> shown = ui.messages();
  ASSERT_EQ(shown.size(), 1u);
  // rfind at position 0 checks that the line starts with "info: ".
  EXPECT_EQ(shown[0].rfind("info: ", 0), 0u) << shown[0];
  std::string lower = shown[0];
  // Lower-casing lets a single search catch "Fill", "FULL" and so on.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(lower.find("fill"), std::string::npos) << shown[0];
  EXPECT_EQ(lower.find("full"), std::string::npos) << shown[0];
}

TEST_F(QuestionPopUpTest, GemPurchaseButtonsShowTheDiamondCost) {
  // This popup is never shown to the host, so the test owns and deletes it.
  auto* popup = new QuestionPopUp(QuestionPopUp::kBuyMissingResources,
                                  new LogicBuyResourcesCommand(LogicDataTables::getElixirData(),
                                                               100, nullptr));
  std::unique_ptr<QuestionPopUp> owned(popup);
  MovieClip* face = popup->getYesButton()->getTextClip();
  ASSERT_NE(face, nullptr);
  // The yes button's face has a text field named "Text" that must show the diamond price of 100
  // elixir under the game rules.
  TextField* cost = face->getTextFieldByName("Text");
  ASSERT_NE(cost, nullptr);
  EXPECT_STREQ(cost->getText().c_str(),
               std::to_string(LogicGameRules::getResourceDiamondCost(100)).c_str());
}

TEST_F(QuestionPopUpTest, NotEnoughDiamondsOpensTheShopOnTreasureAndLeavesWithIt) {
  class StubShop : public TextBoxBase {
   public:
    // The stub only needs a popup type for the host to report it as an open shop.
    int32_t getPopupType() const override { return kTypeShop; }
  };
  // The value -2 stays if the factory is never called, so the check below fails visibly.
  int32_t category = -2;
  ActionEnv::setWindowFactory(ActionEnv::kShop, [&category](int32_t c) -> TextBoxBase* {
    category = c;
    return new StubShop();
  });
  auto* popup = new QuestionPopUp(QuestionPopUp::kNotEnoughDiamonds);
  EXPECT_EQ(popup->getNoButton(), nullptr);
  pressYes(popup);
  // The factory is removed before any fatal assertion can return early and leave it installed.
  ActionEnv::setWindowFactory(ActionEnv::kShop, nullptr);
  // Category 4 is the shop tab this question opens.
  EXPECT_EQ(category, 4);
  EXPECT_TRUE(popup->isClosing());  // closed by the shop's opening, not by itself
  ASSERT_NE(env.host.getOpenPopup(TextBoxBase::kTypeShop), nullptr);
}

TEST_F(QuestionPopUpTest, GameCenterQuestionsFromTheServerMessage) {
  struct MessageCase {
    const char* name;
    bool id, token, avatar;
    int32_t type;
    const char* text;
  };
  view.texts["TID_GAMECENTER_BOUND_TO_OTHER_ACCOUNT"] = "level <number> <name>";
  // Cases with no id, or with an id but no token, become question 19: bind a new Game Center
  // account. Without an avatar, the text shows level 1 and an empty name.
  const MessageCase cases[] = {
      {"id, token and avatar", true, true, true, 13, "level 5 Rival"},
      {"no avatar: level 1, no name", true, true, false, 13, "level 1 "},
      {"no account id", false, true, true, 19, "TID_BIND_TO_NEW_GAMECENTER_ACCOUNT"},
      // An id without a pass token never saves "null" as the token: it asks to bind instead.
      {"id without token", true, false, true, 19, "TID_BIND_TO_NEW_GAMECENTER_ACCOUNT"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The test keeps the message, as the server's would stay with its handler.
    std::unique_ptr<GamecenterAccountAlreadyBoundMessage> message(
        boundMessage(c.id, c.token, c.avatar));
    auto* popup = new QuestionPopUp(QuestionPopUp::kGameCenterBoundToOther, message.get());
    EXPECT_EQ(popup->getQuestionType(), c.type);
    EXPECT_TRUE(popup->isModal());
    EXPECT_STREQ(popup->getText().c_str(), c.text);
    // What the popup took out of the message is its own (and freed with it).
    EXPECT_EQ(message->getBoundAvatar(), nullptr);
    EXPECT_EQ(message->getBoundAccountId(), nullptr);
    env.accountSwitches.clear();
    env.bindings.clear();
    pressYes(popup);
    if (c.type == 13) {
      ASSERT_EQ(env.accountSwitches.size(), 1u);
      // The switch passes the token first, then the account id's two halves joined by a dash.
      EXPECT_EQ(env.accountSwitches[0], "token-77 3-77");
    } else {
      EXPECT_TRUE(env.accountSwitches.empty());
      EXPECT_EQ(env.bindings, std::vector<std::string>{"gamecenter"});
    }
    // Destructs what the message still holds before the unique_ptr deletes it.
    message->destruct();
    env.host.popups.clear();
  }
}

TEST_F(QuestionPopUpTest, ModalQuestionsStayAndRefuseOtherWindows) {
  auto* modal = new QuestionPopUp(QuestionPopUp::kFacebookBoundToOther);
  // The modal Facebook question is shown, and a tap outside does not close it.
  EXPECT_TRUE(env.host.showPopup(modal, true, true));
  env.host.closePopups();  // a tap outside
  EXPECT_FALSE(modal->isClosing());
  // While the modal question is open, the host refuses a new window and does not show it.
  EXPECT_FALSE(env.host.showPopup(new QuestionPopUp(QuestionPopUp::kLeaveAlliance), true, true));
  EXPECT_EQ(env.host.popups.getPopups().size(), 1u);
  auto* plain = new QuestionPopUp(QuestionPopUp::kLeaveAlliance);
  // With the host emptied, a plain question shows, and a tap outside closes it.
  env.host.popups.clear();
  EXPECT_TRUE(env.host.showPopup(plain, true, true));
  env.host.closePopups();
  EXPECT_TRUE(plain->isClosing());
}

}  // namespace
}  // namespace ostrel::test
