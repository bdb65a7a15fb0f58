// Two games made and destroyed one after the other in one process: what the first one loaded or
// registered (the data tables and their well-known effects, the alliance stream panel, the
// shop's makers) ends with it, so the second one starts from nothing
// and holds no pointer into the first one's freed tables. Under AddressSanitizer a read of a
// freed row is reported where it happens.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "client/alliance/alliance_manager.h"
#include "client/flow/game_main.h"
#include "client/shop/shop_context.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_effect_data.h"
#include "logic/message/alliance_stream.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/logic/data/data_test_support.h"

namespace ostrel {
namespace {

// A stream panel that only takes what it is given.
class IdlePanel : public AllianceStreamHooks {
 public:
  void addEntry(StreamEntry* entry) override { OwnedRecord<StreamEntry> taken(entry); }
  void markEntryRemoved(int32_t /*id*/) override {}
};

class TwoGamesTest : public test::WarningLogTest {
 protected:
  test::ScopedFatalThrow fatal_;
};

TEST_F(TwoGamesTest, NothingOfTheFirstGameReachesTheSecond) {
  // The CSV files outlive both games: the first game's rows point into them until its end.
  test::DataSet data;
  data.files["csv/effects.csv"] = "Name,ExportName\nString,String\nXP Gain,a\nMoving,b\n";
  IdlePanel panel;
  int32_t questions = 0;
  for (int32_t round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    {
      GameMain game;
      // Nothing of the game before.
      EXPECT_FALSE(LogicDataTables::isInitialized());
      EXPECT_EQ(LogicDataTables::getWellKnownEffects().xpGainEffect, nullptr);
      EXPECT_EQ(LogicDataTables::getWellKnownEffects().movingEffect, nullptr);
      EXPECT_EQ(AllianceManager::getRegisteredStreamPanel(), nullptr);
      ShopContext shop;
      shop.askQuestion(1, nullptr);  // no maker: dropped with a warning
      EXPECT_EQ(questions, round);

      // The game loads its tables and registers its panel and its windows' makers.
      data.load();
      const LogicEffectData* xpGain = LogicDataTables::getWellKnownEffects().xpGainEffect;
      ASSERT_NE(xpGain, nullptr);
      EXPECT_EQ(xpGain->getName(), String("XP Gain"));
      AllianceManager::setStreamPanel(&panel);
      EXPECT_EQ(AllianceManager::getRegisteredStreamPanel(), &panel);
      ShopContext::setQuestionMaker([&questions](int32_t, LogicCommand*) -> TextBoxBase* {
        ++questions;
        return nullptr;
      });
      shop.askQuestion(1, nullptr);
      EXPECT_EQ(questions, round + 1);
    }
    // The game's end took its context, and with it everything above.
    EXPECT_EQ(GameMain::getExistingInstance(), nullptr);
    EXPECT_EQ(AllianceManager::getRegisteredStreamPanel(), nullptr);
    EXPECT_EQ(LogicDataTables::getWellKnownEffects().xpGainEffect, nullptr);
  }
}

}  // namespace
}  // namespace ostrel
