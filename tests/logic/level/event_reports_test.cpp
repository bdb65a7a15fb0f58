// What the logic reports to the analytics log: the player's properties at every full tick,
// a finished mission, and a settled player attack ("attackEnd"); and nothing at all without
// an analytics session.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/ostrel/track.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_resource_data.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "tests/common/ostrel/track_test_support.h"
#include "tests/logic/gameobject/village_test_support.h"
#include "tests/logic/level/replay_test_support.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using test::makeHome;
using Fields = std::map<std::string, std::string>;

const char kHome[] = "{\"buildings\":[{\"data\":1000000,\"lvl\":0,\"x\":20,\"y\":20}]}";
// The defender's village of the attack report: its town hall, at level 1, sets the owner's.
const char kHomeAtLevel1[] =
    "{\"buildings\":[{\"data\":1000000,\"lvl\":1,\"x\":20,\"y\":20}]}";

// The fixture for the report tests: TrackLogTest supplies the log directory dir_ and the
// ready-file paths, and SetUp adds the village data plus a character table and a mission table
// before loading.
class EventReportsTest : public test::TrackLogTest {
 protected:
  void SetUp() override {
    TrackLogTest::SetUp();
    test::addVillageData(data);
    // The row order matters: character(0) is Brute and character(1) is Archer. With housing 2 and
    // 1, 2 brutes and 4 archers both fill 4, so the favourite troop comes down to the tie.
    data.files["csv/characters.csv"] =
        "Name,TrainingResource,UpgradeResource,HousingSpace\n"
        "String,String,String,int\nBrute,Elixir,Elixir,2\nArcher,Elixir,Elixir,1\n";
    // One mission, which needs one Town Hall at level 1. The first test expects its "finished"
    // event.
    data.files["csv/missions.csv"] =
        "Name,BuildBuilding,BuildBuildingCount,BuildBuildingLevel,RewardXP\n"
        "String,String,int,int,int\nFirst Hall,Town Hall,1,1,1\n";
    // Loading comes last, so the tables are read with every file above in place.
    data.load();
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the data is released before the tracking base
    // is torn down.
    data.release();
    TrackLogTest::TearDown();
  }

  void startTracking() {
    // This opens an analytics session that writes into dir_. Removing ready(0) drops the records
    // written at launch, so records() only sees what the test itself caused.
    Track::init("http://up", "key", "1.0", dir_.c_str());
    fs::remove(ready(0));  // the launch records
  }
  // Every record written so far (the log is closed first), by type and fields.
  std::vector<std::pair<std::string, Fields>> records() {
    // Shutting down first makes sure everything is written to disk. No tracking is possible after
    // this call.
    Track::shutdown();
    std::vector<std::pair<std::string, Fields>> all;
    std::vector<std::string> files;
    // The ready files are read before the current log, so the list keeps the order in which
    // records were written.
    for (int n = 0; n < Track::kReadyFileCount; ++n) {
      if (fs::exists(ready(n))) files.push_back(ready(n));
    }
    files.push_back(dir_ + "/log_current.sce");
    for (const std::string& file : files) {
      for (const test::TrackRecord& r : test::readTrackLog(file)) {
        Fields fields;
        // A record is a flat list of alternating keys and values. An odd trailing element has no
        // value and is skipped.
        for (size_t i = 0; i + 1 < r.size(); i += 2) fields[r[i]] = r[i + 1];
        all.emplace_back(test::recordType(r), fields);
      }
    }
    return all;
  }
  // The index is the row index of the character table loaded in SetUp.
  static const LogicCharacterData* character(int32_t index) {
    return static_cast<const LogicCharacterData*>(
        LogicDataTables::getTable(LogicDataType::kCharacter)->getItemAt(index));
  }

  test::ScopedFatalThrow fatal;
  test::DataSet data;
};

TEST_F(EventReportsTest, FullTicksAndMissionsReportThePlayer) {
  startTracking();
  auto* avatar = new LogicClientAvatar();
  avatar->setExpLevel(1);
  avatar->setScore(812);
  avatar->setResourceCount(LogicDataTables::getGoldData(), 345);
  LogicGameMode game;
  // The mission's goal is met while loading: it finishes at once.
  ASSERT_TRUE(game.loadHomeState(makeHome(kHome), avatar, 0));
  for (int32_t i = 0; i < 4; ++i) game.update();  // one full tick
  // A marker event recorded after the tick. Its fields are checked below against the avatar's
  // gold, score and level.
  Track::event("check");

  auto all = records();
  std::vector<std::string> types;
  for (const auto& [type, fields] : all) {
    // Records of type "Debugger." are left out, so only game events are compared.
    if (type.rfind("Debugger.", 0) != 0) types.push_back(type);
  }
  EXPECT_EQ(types, (std::vector<std::string>{"Game.Tutorial.First Hall.finished", "check"}));
  // The last record must carry the values set on the avatar above: 345, 812 and 1.
  EXPECT_EQ(all.back().second["gold"], "345");
  EXPECT_EQ(all.back().second["score"], "812");
  EXPECT_EQ(all.back().second["expLevel"], "1");
}

TEST_F(EventReportsTest, ASettledPlayerAttackReportsItsEnd) {
  startTracking();
  auto* defender = new LogicClientAvatar();
  defender->setScore(1000);
  auto* attacker = new LogicClientAvatar();
  attacker->setScore(1000);
  attacker->setExpLevel(12);  // no mission opens
  attacker->setResourceCount(LogicDataTables::getGoldData(), 500);
  LogicGameMode game;
  ASSERT_TRUE(game.loadMatchedAttackState(makeHome(kHomeAtLevel1), defender, attacker, 0));
  LogicBattleLog* log = game.getLevel()->getBattleLog();
  // 2 brutes and 4 archers take 4 housing space each: the first in the list wins the tie.
  log->increaseUnitCount(character(0), 2);
  log->increaseUnitCount(character(1), 4);
  log->increaseLootCount(LogicDataTables::getGoldData(), 120);
  log->increaseLootCount(LogicDataTables::getElixirData(), 30);
  log->setDestructionPercentage(60);
  // Settling the attack must write exactly one attackEnd record. Its loot fields mirror the counts
  // added to the battle log above.
  game.endAttackState();

  auto all = records();
  std::vector<Fields> ends;
  for (const auto& [type, fields] : all) {
    if (type == "attackEnd") ends.push_back(fields);
  }
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["enemyThLvl"], "1");
  // The score fields are compared with the values read after settling, not with fixed numbers.
  EXPECT_EQ(ends[0]["enemyScore"], std::to_string(defender->getScore()));
  EXPECT_EQ(ends[0]["stars"], "1");
  EXPECT_EQ(ends[0]["goldLoot"], "120");
  EXPECT_EQ(ends[0]["elixirLoot"], "30");
  EXPECT_EQ(ends[0]["scoreChange"], std::to_string(log->getAttackerScore()));
  // The tie between the two troops is resolved to character(0), Brute.
  EXPECT_EQ(ends[0]["favoriteTroop"], std::to_string(character(0)->getGlobalID()));
}

// Without startTracking there is no Track::init, so no session exists. Updates must still run.
TEST_F(EventReportsTest, WithoutASessionNothingIsWrittenAndNothingFails) {
  auto* avatar = new LogicClientAvatar();
  avatar->setExpLevel(1);
  LogicGameMode game;
  ASSERT_TRUE(game.loadHomeState(makeHome(kHome), avatar, 0));
  // Eight updates, that is two full ticks, neither of which may create a log file.
  for (int32_t i = 0; i < 8; ++i) game.update();
  EXPECT_FALSE(Track::hasSession());
  EXPECT_FALSE(fs::exists(dir_ + "/log_current.sce"));
}

}  // namespace
}  // namespace ostrel
