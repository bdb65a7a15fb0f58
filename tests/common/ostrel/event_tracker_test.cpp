/*
 * Checks that EventTracker calls become Track records with dotted event names and the expected
 * fields, that session and avatar state rides on later records as global parameters, and that a
 * purchase flushes the log at once. The fixture starts Track in dir_, clears EventTracker and
 * turns on HUD printing. Each test sends its events and only then reads them back through
 * records(), which shuts Track down first. HUD output is counted separately, from the debugger
 * log, so printing and writing can be checked apart.
 */
#include "common/ostrel/event_tracker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/ostrel/debugger.h"
#include "common/ostrel/track.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/common/ostrel/track_test_support.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using test::readTrackLog;
using test::recordType;
using test::TrackRecord;

using Fields = std::map<std::string, std::string>;

class EventTrackerTest : public test::TrackLogTest {
 protected:
  void SetUp() override {
    TrackLogTest::SetUp();
    // Track writes into the fixture's directory dir_, so the files read back hold only this test's
    // records.
    Track::init("http://up", "key", "1.0", dir_.c_str());
    fs::remove(ready(0));  // the launch records
    // Clears EventTracker's session and player state, so nothing from an earlier test reaches the
    // global parameters.
    EventTracker::reset();
    // Printing must be on for hudLines to find any "[hud] Sending event" line; TearDown turns it
    // off again.
    Debugger::setHudPrintEnabled(true);
  }
  void TearDown() override {
    Debugger::setHudPrintEnabled(false);
    EventTracker::reset();
    TrackLogTest::TearDown();
  }

  // Every record written so far (the log is closed first), ready files in order, then the
  // current file.
  std::vector<TrackRecord> records() {
    // Closing the log first makes the current file complete before it is read.
    Track::shutdown();
    std::vector<TrackRecord> all;
    // Ready files are read in index order, and the current file last, so the records come out in
    // the order they were written.
    for (int n = 0; n < Track::kReadyFileCount; ++n) {
      if (!fs::exists(ready(n))) continue;
      for (TrackRecord& r : readTrackLog(ready(n))) all.push_back(std::move(r));
    }
    for (TrackRecord& r : readTrackLog(dir_ + "/log_current.sce")) all.push_back(std::move(r));
    return all;
  }
  // The fields of a record (global parameters and own pairs) by key.
  static Fields fieldsOf(const TrackRecord& r) {
    Fields f;
    // Records are flat key/value lists, e.g. {"type","x","ts","1"} gives {type: x, ts: 1}. A
    // trailing odd element is skipped, and a repeated key keeps its last value.
    for (size_t i = 0; i + 1 < r.size(); i += 2) f[r[i]] = r[i + 1];
    return f;
  }
  // The records of one type.
  std::vector<Fields> ofType(const std::vector<TrackRecord>& all, const std::string& type) {
    std::vector<Fields> out;
    for (const TrackRecord& r : all) {
      if (recordType(r) == type) out.push_back(fieldsOf(r));
    }
    return out;
  }
  int hudLines(const std::string& name) {
    // The trailing newline makes the match exact, so "Game.Tutorial.started" would not also count
    // "Game.Tutorial.started.3".
    return test::countOccurrences(logDir_.readLog(), "[hud] Sending event: " + name + "\n");
  }
};

TEST_F(EventTrackerTest, NamesAreTheDottedPartsInOrder) {
  const EventTracker::Words& w = EventTracker::words();
  // The three words join with dots, and the extra "3" becomes a fourth dotted part.
  EventTracker::sendEvent(w.game, w.tutorial, w.started, "3");
  EventTracker::sendEvent(w.social, w.alliance, w.membership);
  EventTracker::trackLevelUp(7);
  EventTracker::onFacebookConnect("fb1");
  EventTracker::onGameCenterConnect("gc1");
  EventTracker::trackSpendPC(w.building, "Barracks", 25, 5);
  EventTracker::trackGainFreePC(w.nature, "Tree", 3);
  EventTracker::trackMatchmakingSuccess(6, 1234);
  EXPECT_EQ(hudLines("Game.Tutorial.started.3"), 1);
  EXPECT_EQ(hudLines("Social.Alliance.membership"), 1);
  EXPECT_EQ(hudLines("Economy.Spend PC.Building.Barracks"), 1);
  EXPECT_EQ(hudLines("Economy.Gain Free PC.nature.Tree"), 1);
  // A level-up is written to the log but never printed, unlike the events counted above.
  EXPECT_EQ(hudLines("Level.Level reached"), 0) << "written without printing";

  std::vector<TrackRecord> all = records();
  std::vector<std::string> types;
  for (const TrackRecord& r : all) types.push_back(recordType(r));
  EXPECT_EQ(types,
            (std::vector<std::string>{"Game.Tutorial.started.3", "Social.Alliance.membership",
                                      "Level.Level reached", "FB connect", "GameCenter connect",
                                      "Economy.Spend PC.Building.Barracks",
                                      "Economy.Gain Free PC.nature.Tree", "Matchmaking Success"}));
  // These indexes follow the order of the type list checked just above.
  EXPECT_EQ(fieldsOf(all[2])["expLevel"], "7");
  EXPECT_EQ(fieldsOf(all[3])["facebookId"], "fb1");
  EXPECT_EQ(fieldsOf(all[4])["gamecenterId"], "gc1");
  Fields spend = fieldsOf(all[5]);
  EXPECT_EQ(spend["PCChange"], "25");
  EXPECT_EQ(spend["FreePCChange"], "5");
  EXPECT_EQ(fieldsOf(all[6])["FreePCChange"], "3");
  // A free gain carries only FreePCChange, with no paid PCChange field.
  EXPECT_EQ(fieldsOf(all[6]).count("PCChange"), 0u);
  Fields match = fieldsOf(all[7]);
  EXPECT_EQ(match["enemyThLvl"], "6");
  EXPECT_EQ(match["enemyScore"], "1234");
}

TEST_F(EventTrackerTest, SessionAndPlayerStateTravelAsGlobalParameters) {
  // Connecting before the session starts sets the id that the empty facebook id of startSession
  // leaves in place.
  EventTracker::onFacebookConnect("earlier");
  // Days 12, 150 s played and session count 4. The start record shows 150 s as "2", in whole
  // minutes.
  EventTracker::startSession("acc9", "", "gc7", 12, 150, 4);
  // These add 30 s to the 150, so later records carry 180 s as "3.000000" minutes, a float with
  // six decimals.
  EventTracker::update(10.0f);
  EventTracker::update(20.0f);
  EventTrackerAvatar avatar;
  avatar.score = 1500;
  avatar.townHallLevel = 5;
  avatar.premiumBalance = 300;
  avatar.freePremiumBalance = 100;
  avatar.gold = 40000;
  avatar.elixir = 35000;
  avatar.expLevel = 21;
  avatar.inAlliance = true;
  avatar.allianceIdHigh = 3;
  // The alliance id is written as high:low, here "3:-77".
  avatar.allianceIdLow = -77;
  EventTracker::updateGlobalParams(avatar);
  Track::event("check");
  avatar.inAlliance = false;
  EventTracker::updateGlobalParams(avatar);
  Track::event("left");

  std::vector<TrackRecord> all = records();
  std::vector<Fields> start = ofType(all, "session.sessionStart");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0]["accountId"], "acc9");
  EXPECT_EQ(start[0]["Session Count"], "4");
  EXPECT_EQ(start[0]["days_since_start"], "12");
  EXPECT_EQ(start[0]["Total Minutes Played"], "2") << "150 s in whole minutes";
  EXPECT_EQ(start[0]["facebookId"], "earlier") << "an empty id leaves the earlier value";
  EXPECT_EQ(start[0]["gamecenterId"], "gc7");

  std::vector<Fields> check = ofType(all, "check");
  ASSERT_EQ(check.size(), 1u);
  // The whole map is compared, so any extra or missing global parameter fails the test.
  EXPECT_EQ(check[0], (Fields{{"ts", "1700000000123"},
                              {"type", "check"},
                              {"accountId", "acc9"},
                              {"Session Count", "4"},
                              {"days_since_start", "12"},
                              {"Total Minutes Played", "3.000000"},
                              {"facebookId", "earlier"},
                              {"gamecenterId", "gc7"},
                              {"score", "1500"},
                              {"townhallLevel", "5"},
                              {"PCBalance", "300"},
                              {"FreePCBalance", "100"},
                              {"gold", "40000"},
                              {"elixir", "35000"},
                              {"expLevel", "21"},
                              {"allianceId", "3:-77"}}));
  // With inAlliance false the field is still written, but empty.
  EXPECT_EQ(ofType(all, "left")[0]["allianceId"], "");
}

TEST_F(EventTrackerTest, PlayTimeIsNotWrittenBeforeTheSessionStarts) {
  // Time added before startSession is not reported at all.
  EventTracker::update(600.0f);
  EventTracker::updateGlobalParams(EventTrackerAvatar());
  Track::event("x");
  EXPECT_EQ(ofType(records(), "x")[0].count("Total Minutes Played"), 0u);
}

TEST_F(EventTrackerTest, PurchaseSendsTheProductAmountsAndFlushes) {
  // The test lookup only knows "gems_small". The previous lookup is put back before records() so
  // later tests see it.
  EventTracker::ProductLookup previous =
      EventTracker::setProductLookup([](const String& id, int32_t* revenue, int32_t* pc) {
        if (!id.equals("gems_small")) return false;
        *revenue = 499;
        *pc = 500;
        return true;
      });
  EventTracker::trackPurchase("Shop", "gems_small");
  // A purchase flushes the current file to ready_log00 at once, instead of waiting.
  EXPECT_TRUE(fs::exists(dir_ + "/ready_log00.sce")) << "flushed at once";
  // An unknown product still sends the event, with zero amounts and one warning.
  EventTracker::trackPurchase("Shop", "gems_unknown");
  EXPECT_EQ(
      takeWarnings(),
      (std::vector<std::string>{"EventTracker::could not find data with productId:gems_unknown"}));
  EXPECT_EQ(hudLines("Economy.Shop.iOS.Buy diamonds"), 2);
  EventTracker::setProductLookup(previous);

  std::vector<Fields> buys = ofType(records(), "Economy.Shop.iOS.Buy diamonds");
  ASSERT_EQ(buys.size(), 2u);
  EXPECT_EQ(buys[0]["Revenue"], "499");
  EXPECT_EQ(buys[0]["PCChange"], "500");
  EXPECT_EQ(buys[1]["Revenue"], "0");
  EXPECT_EQ(buys[1]["PCChange"], "0");
}

}  // namespace
}  // namespace ostrel
