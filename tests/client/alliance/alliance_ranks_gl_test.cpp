// The Ranks window on the game's own path, drawn on a headless EGL context: the window the HUD's
// leaderboard button makes (installGameWindows, shown through ActionEnv in the HUD), the
// server's answers decoded from their bytes and handed to the message manager of a connection,
// which routes them through the managers' services to the alliance manager with its default
// host (the HUD's open alliance window) and on to the leaderboards. A young world without a
// ranked alliance shows the player's row on the players' leaderboard
// ("alliance_ranks_players.png"); a world with alliances opens on them
// ("alliance_ranks_alliances.png").
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/alliance/alliance_items.h"
#include "client/alliance/alliance_manager.h"
#include "client/alliance/alliance_menu.h"
#include "client/alliance/alliance_screen.h"
#include "client/flow/game_windows.h"
#include "client/flow/manager_services.h"
#include "client/gui/gui_helpers.h"
#include "client/hud/hud.h"
#include "client/hud/hud_context.h"
#include "client/net/message_manager.h"
#include "client/net/server_connection.h"
#include "client/popups/action_env.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/selectable_button.h"
#include "common/ostrel/logic_long.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/message/ranking_messages.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/logic/message/message_test_support.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"
#include "tests/support/ui_clip_source.h"
#include "tests/support/ui_recorders.h"

namespace ostrel {
namespace {

constexpr int32_t kRanksWidth = 960;
constexpr int32_t kRanksHeight = 640;

// The HUD over the stage (what it reads, a stage of 960 x 640 and texts as their ids, is the
// test's view).
class RanksHudContext : public HudContext {
 public:
  explicit RanksHudContext(Sprite* root) : m_root(root) {}
  Sprite* getRootLayer() override { return m_root; }

 private:
  Sprite* m_root;
};

class AllianceRanksGl : public ::testing::Test {
 protected:
  void SetUp() override {
    view.stageWidth = kRanksWidth;
    view.stageHeight = kRanksHeight;
    gl = std::make_unique<test::HeadlessGl>(kRanksWidth, kRanksHeight);
    if (!gl->ok()) GTEST_SKIP() << "no headless EGL context on this machine";
    if (test::kProjectContentFolder.empty() || !data.load()) GTEST_SKIP() << "no data set";
    clips = test::UiClipSource::overBuiltContent({"sc/ui.sc", "sc/badges.sc"}, false);
    if (!clips->ok()) GTEST_SKIP() << "built without the project's content";
    clips->setStageSize(kRanksWidth, kRanksHeight);
    Stage::getInstance()->setClearColor(0xFF2E4A3Au);
    GUIHelpers::setLocale(LogicDataTables::getLocaleByName("EN", nullptr));
    root = std::make_unique<Sprite>();
    Stage::getInstance()->getRoot()->addChild(root.get());
    HUD::createInstance(std::make_unique<RanksHudContext>(root.get()))->init();
    AllianceManager::createInstance();
    NetServices net;
    managers.addTo(net);
    connection = std::make_unique<ServerConnection>(net, ServerConfig{});
    installGameWindows();
  }
  void TearDown() override {
    connection.reset();
    AllianceManager::destroyInstance();
    HUD::destroyInstance();
    root.reset();
    GUIHelpers::setLocale(nullptr);
    clips.reset();
    gl.reset();
  }

  // The leaderboard button's window, shown in the HUD.
  AllianceMenu* openRanks() {
    ActionEnv::get().showPopup(ActionEnv::makeWindow(ActionEnv::kAllianceMenu, 0));
    auto* menu = dynamic_cast<AllianceMenu*>(
        HUD::getInstance()->getOpenPopup(TextBoxBase::kTypeAllianceMenu));
    EXPECT_NE(menu, nullptr);
    return menu;
  }
  // The server's answer as the client receives it: encoded, decoded from its bytes, handed to
  // the connection's message manager.
  void receive(PelagonMessage* answer) {
    test::MessagePtr sent(answer);
    test::MessagePtr decoded = test::decodeAs(sent->getMessageType(), test::encodeBody(*sent));
    ASSERT_TRUE(decoded);
    connection->getMessageManager()->receiveMessage(*decoded);
  }
  void alliances(int32_t count) {
    auto* list = new LogicArrayList<AllianceRankingEntry*>();
    for (int32_t i = 0; i < count; ++i) {
      auto* entry = new AllianceRankingEntry();
      entry->setId(new LogicLong(0, 40 + i));
      entry->setName(new String("Oak Guard"));
      entry->setRank(i + 1);
      entry->setScore(900 - i);
      entry->setAllianceBadge(LogicDataTables::getTable(LogicDataType::kAllianceBadge)->getItemAt(0));
      list->add(entry);
    }
    auto* message = new AllianceRankingListMessage();
    message->setRankingList(list);
    receive(message);
  }
  // The player alone, as a young world's server answers.
  void players() {
    auto* entry = new AvatarRankingEntry();
    entry->setId(new LogicLong(0, 1));
    entry->setName(new String("Ann"));
    entry->setRank(1);
    entry->setScore(0);
    entry->setExpLevel(1);
    entry->setHomeId(new LogicLong(0, 1));
    auto* list = new LogicArrayList<AvatarRankingEntry*>();
    list->add(entry);
    auto* message = new AvatarRankingListMessage();
    message->setRankingList(list);
    receive(message);
  }
  std::vector<uint8_t> draw(const std::string& name) {
    for (int i = 0; i < 20; ++i) HUD::getInstance()->update(0.05f);
    Stage* stage = Stage::getInstance();
    stage->beginFrame(0, 0, kRanksWidth, kRanksHeight);
    stage->render(0.0f, true);
    stage->endFrame();
    std::vector<uint8_t> frame = gl->readFrame();
    const std::string png = test_support::projectPaths().buildDir + "/alliance_ranks_" + name + ".png";
    test::writePng(png, kRanksWidth, kRanksHeight, frame);
    std::printf("alliance ranks frame: %s\n", png.c_str());
    return frame;
  }
  // The rows on show: the current screen's items (rows only) and whether they are on stage.
  static std::vector<std::string> shownRows(AllianceMenu* menu) {
    std::vector<std::string> rows;
    AllianceScreen* screen = menu->getCurrentScreen();
    if (screen == nullptr || screen->getParent() == nullptr) return rows;
    for (DisplayObject* item : screen->getItems()) {
      if (auto* player = dynamic_cast<PlayerRankItem*>(item)) {
        rows.push_back(std::string("player ") + player->getName()->c_str());
      } else if (dynamic_cast<AllianceRankItem*>(item) != nullptr) {
        rows.push_back("alliance");
      }
    }
    return rows;
  }

  test::FakeGameView view;
  std::unique_ptr<test::HeadlessGl> gl;
  test::ProjectDataSet data;
  std::unique_ptr<test::UiClipSource> clips;
  std::unique_ptr<Sprite> root;
  ManagerServices managers;
  std::unique_ptr<ServerConnection> connection;
};

TEST_F(AllianceRanksGl, AYoungWorldShowsThePlayersRowOnThePlayersLeaderboard) {
  AllianceMenu* menu = openRanks();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->isLeaderboardMode());
  alliances(0);  // no alliance anywhere yet
  players();
  draw("players");
  EXPECT_EQ(menu->getCurrentKind(), AllianceScreen::kPlayerRanking);
  EXPECT_EQ(shownRows(menu), std::vector<std::string>{"player Ann"}) << "the Ranks window is empty";

  // The player may go back to the (empty) alliance leaderboard; it stays there.
  menu->getTabList()->select(menu->getTabButton(0));
  for (int i = 0; i < 3; ++i) HUD::getInstance()->update(0.05f);
  EXPECT_EQ(menu->getCurrentKind(), AllianceScreen::kAllianceRanking);
}

TEST_F(AllianceRanksGl, AWorldWithAlliancesOpensOnThemAndKeepsThePlayersForTheirTab) {
  AllianceMenu* menu = openRanks();
  ASSERT_NE(menu, nullptr);
  players();  // the answers may come in either order
  alliances(2);
  draw("alliances");
  EXPECT_EQ(menu->getCurrentKind(), AllianceScreen::kAllianceRanking);
  EXPECT_EQ(shownRows(menu), (std::vector<std::string>{"alliance", "alliance"}));
  menu->getTabList()->select(menu->getTabButton(1));
  for (int i = 0; i < 3; ++i) HUD::getInstance()->update(0.05f);
  EXPECT_EQ(shownRows(menu), std::vector<std::string>{"player Ann"});
}

}  // namespace
}  // namespace ostrel
