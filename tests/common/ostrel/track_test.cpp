#include "common/ostrel/track.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/ostrel/debugger.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/common/ostrel/track_test_support.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using test::FatalError;
using test::readTrackLog;
using test::recordType;
using test::ScopedFatalThrow;
using test::TrackRecord;

class TrackTest : public test::TrackLogTest {
 protected:
  // init on dir_, with the launch records' ready file removed unless asked to keep it.
  void init(bool keepLaunchFile = false) {
    Track::init("http://up", "key1", "1.2", dir_.c_str());
    if (!keepLaunchFile) fs::remove(ready(0));
    services_.uploads.clear();
  }
  std::string current() const { return dir_ + "/log_current.sce"; }
  std::vector<std::string> types(const std::string& path) {
    std::vector<std::string> out;
    for (const TrackRecord& r : readTrackLog(path)) out.push_back(recordType(r));
    return out;
  }
  static void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  ScopedFatalThrow fatal_;
};

using Types = std::vector<std::string>;

TEST_F(TrackTest, InitWritesTheLaunchRecordsOnceAsFirstLaunch) {
  init(true);
  EXPECT_TRUE(Track::hasSession());
  // The launch records were flushed and rotated into the first ready file, and uploaded.
  EXPECT_EQ(types(ready(0)),
            (Types{"session.applicationLaunch", "session.applicationFirstLaunch"}));
  EXPECT_EQ(fs::file_size(current()), 0u);
  EXPECT_EQ(keyValues().load("ostrel.application.launched.before"), "true");
  Track::shutdown();
  EXPECT_FALSE(Track::hasSession());

  init(true);
  EXPECT_EQ(types(ready(1)), (Types{"session.applicationLaunch"}));
}

TEST_F(TrackTest, RecordCarriesTimeGlobalParamsInKeyOrderThenTypeAndPairs) {
  init();
  Track::setGlobalParam("zeta", "1");
  Track::setGlobalParam("alpha", "2");
  Track::setGlobalParam("zeta", "3");  // replaced
  Track::event("tap");
  services_.now = 5;
  Track::event("buy", "item", "sword", "count", "2");
  Track::event("three", "a", "1", "b", "2", "c", "3");
  Track::event("six", "k1", "1", "k2", "2", "k3", "3", "k4", "4", "k5", "5", "k6", "6");
  Track::event("seven", "k1", "1", "k2", "2", "k3", "3", "k4", "4", "k5", "5", "k6", "6", "k7",
               "7");
  Track::event("one", "k", "v");
  Track::flush();

  std::vector<TrackRecord> records = readTrackLog(ready(0));
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0],
            (TrackRecord{"ts", "1700000000123", "alpha", "2", "zeta", "3", "type", "tap"}));
  EXPECT_EQ(records[1], (TrackRecord{"ts", "5", "alpha", "2", "zeta", "3", "type", "buy", "item",
                                     "sword", "count", "2"}));
  EXPECT_EQ(records[2].size(), 6u + 2u + 6u);
  EXPECT_EQ(records[3].size(), 6u + 2u + 12u);
  EXPECT_EQ(records[4].size(), 6u + 2u + 14u);
  EXPECT_EQ(records[4].back(), "7");
  EXPECT_EQ(records[5],
            (TrackRecord{"ts", "5", "alpha", "2", "zeta", "3", "type", "one", "k", "v"}));
  EXPECT_EQ(services_.uploads, (std::vector<std::string>{"http://up " + dir_}));
}

TEST_F(TrackTest, FileIsScrambledByOffsetAcrossSeveralWrites) {
  init();
  // Records of 40 to 80 bytes: written in several batches of just over 256 bytes.
  for (int i = 0; i < 40; ++i) Track::event("e", "i", std::string(size_t(i), 'x').c_str());
  Track::shutdown();
  std::string raw = test::readFileBytes(current());
  EXPECT_GT(raw.size(), 1000u);
  EXPECT_EQ(raw.find("type"), std::string::npos) << "the text is not readable as it is";
  std::vector<TrackRecord> records = readTrackLog(current());
  ASSERT_EQ(records.size(), 40u);
  EXPECT_EQ(records[39][5], std::string(39, 'x'));
}

// One record of exactly `size` bytes: "ts", the 13-digit time, "type", "e", "v" and a value.
void eventOfSize(size_t size) {
  size_t fixed = 1 + (2 + 2) + (2 + 13) + (2 + 4) + (2 + 1) + (2 + 1) + 2;
  ASSERT_GE(size, fixed);
  Track::event("e", "v", std::string(size - fixed, 'p').c_str());
}

TEST_F(TrackTest, FileRotatesOnlyWhenOverTheRotationSize) {
  init();
  // Each record is over the flush threshold, so each is written at once.
  for (int i = 0; i < 126; ++i) eventOfSize(257);
  eventOfSize(32768 - 126 * 257);
  EXPECT_EQ(fs::file_size(current()), 32768u);
  EXPECT_FALSE(fs::exists(ready(0))) << "exactly the rotation size stays";
  EXPECT_TRUE(services_.uploads.empty());

  eventOfSize(257);
  EXPECT_EQ(fs::file_size(ready(0)), 32768u + 257u);
  EXPECT_EQ(fs::file_size(current()), 0u);
  EXPECT_EQ(readTrackLog(ready(0)).size(), 128u);
  EXPECT_EQ(services_.uploads.size(), 1u);

  // A small record stays pending until a flush, which rotates any file that is not empty.
  Track::event("small");
  EXPECT_EQ(fs::file_size(current()), 0u);
  Track::flush();
  EXPECT_EQ(types(ready(1)), (Types{"small"}));
  Track::flush();
  EXPECT_FALSE(fs::exists(ready(2))) << "an empty file is not rotated";
}

TEST_F(TrackTest, RotationTakesTheFirstFreeNumberAndReplacesTheLastWhenFull) {
  init();
  writeFile(ready(0), "old0");
  writeFile(ready(2), "old2");
  Track::event("a");
  Track::flush();
  EXPECT_EQ(types(ready(1)), (Types{"a"}));
  EXPECT_EQ(test::readFileBytes(ready(2)), "old2");

  for (int n = 0; n < Track::kReadyFileCount; ++n) writeFile(ready(n), "old");
  Track::event("b");
  Track::flush();
  EXPECT_EQ(types(ready(63)), (Types{"b"}));
  EXPECT_EQ(test::readFileBytes(ready(62)), "old");
  Track::shutdown();
  // The new current file starts with the record that tells the reader files were replaced.
  EXPECT_EQ(types(current()), (Types{"ostrel.track.rotationfull"}));
  EXPECT_TRUE(takeWarnings().empty());
}

TEST_F(TrackTest, SessionsWriteTheirRecordsRotateAndUpload) {
  init();
  Track::setGlobalParam("g", "1");
  Track::startSession();
  std::vector<TrackRecord> start = readTrackLog(ready(0));
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].size(), 4u + 18u) << "time, one global pair, 18 own fields";
  EXPECT_EQ(TrackRecord(start[0].begin() + 4, start[0].end()),
            (TrackRecord{"type", "session.sessionStart", "appk", "key1", "appv", "1.2", "nics",
                         "[]", "host", "host1", "device", "iPhone5,1", "osver", "8.0", "oudid",
                         "shared", "udid", ""}));
  EXPECT_EQ(services_.uploads.size(), 2u) << "the rotation's upload and the session's";

  Track::startSession();  // already started: nothing
  Track::event("play");
  Track::endSession();
  EXPECT_EQ(types(ready(1)), (Types{"play", "session.sessionEnd"}));
  Track::endSession();  // not started: nothing
  EXPECT_FALSE(fs::exists(ready(2)));

  // A session may start again; shutdown ends it under the lock it already holds.
  Track::startSession();
  Track::event("again");
  Track::shutdown();
  EXPECT_EQ(types(ready(3)), (Types{"again", "session.sessionEnd"}));
  EXPECT_EQ(fs::file_size(current()), 0u);

  // Without an instance the session calls do nothing.
  Track::startSession();
  Track::endSession();
  Track::flush();
  EXPECT_FALSE(Track::hasSession());
}

// A rename that fails leaves the current file as it is: everything written before and after
// is still there, and the next successful rotation carries it all.
TEST_F(TrackTest, FailedRenameKeepsEveryRecord) {
  init();
  for (int n = 0; n < Track::kReadyFileCount - 1; ++n) writeFile(ready(n), "old");
  // A directory that is not empty cannot be replaced by a rename.
  fs::create_directory(ready(63));
  writeFile(ready(63) + "/blocker", "x");

  Track::event("first");
  Track::flush();
  Track::event("second");
  for (int i = 0; i < 200; ++i) eventOfSize(300);  // well past the rotation size
  Track::flush();
  EXPECT_EQ(services_.uploads.size(), 0u);
  std::vector<std::string> kept = types(current());
  ASSERT_EQ(kept.size(), 203u);
  EXPECT_EQ(kept[0], "first");
  // The warning, reported once, was itself logged as an event.
  EXPECT_EQ(kept[1].rfind("Debugger.Warning.Track: cannot rename the log", 0), 0u) << kept[1];
  EXPECT_EQ(kept[2], "second");
  EXPECT_EQ(kept[202], "e");
  std::vector<std::string> warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("cannot rename the log"), std::string::npos) << warnings[0];

  fs::remove_all(ready(63));
  Track::event("third");
  Track::flush();
  kept.push_back("third");
  EXPECT_EQ(types(ready(63)), kept);
  EXPECT_EQ(fs::file_size(current()), 0u);
  EXPECT_EQ(services_.uploads.size(), 1u);
}

// The log folder need not exist: a sandbox's documents folder, which the device always has, is
// made, and the records land in it with no warning. The folders above it are never made: a
// folder whose parent is missing is not this host's, and drops the events as before.
TEST_F(TrackTest, AMissingLogFolderIsMadeAndWritten) {
  const std::string sandbox = dir_;
  dir_ = sandbox + "/Documents";
  ASSERT_FALSE(fs::exists(dir_));
  init(true);
  Track::event("one");
  Track::flush();
  Track::shutdown();
  EXPECT_EQ(types(ready(0)),
            (Types{"session.applicationLaunch", "session.applicationFirstLaunch"}));
  EXPECT_EQ(types(ready(1)), (Types{"one"}));
  EXPECT_TRUE(takeWarnings().empty());

  dir_ = sandbox + "/elsewhere/Documents";
  Track::init("http://up", "key1", "1.2", dir_.c_str());
  Track::shutdown();
  EXPECT_FALSE(fs::exists(sandbox + "/elsewhere"));
  EXPECT_EQ(takeWarnings().size(), 1u);
}

TEST_F(TrackTest, UnwritableDirectoryDropsEventsWithOneWarning) {
  writeFile(dir_ + "/plain", "a file, not a directory");
  dir_ += "/plain/logs";
  Track::init("http://up", "key1", "1.2", dir_.c_str());
  EXPECT_TRUE(Track::hasSession());
  for (int i = 0; i < 20; ++i) Track::event("lost", "i", std::string(300, 'x').c_str());
  Track::setGlobalParam("k", "v");
  Track::startSession();
  Track::flush();
  Track::shutdown();
  std::vector<std::string> warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("cannot write the log"), std::string::npos) << warnings[0];

  // No directory at all: the same.
  Track::init("http://up", "key1", "1.2", "");
  Track::event("lost");
  Track::shutdown();
  EXPECT_EQ(takeWarnings().size(), 1u);
}

TEST_F(TrackTest, LongFieldsAreCutNotFatal) {
  init();
  std::string accented = std::string(2046, 'a') + "\xC3\xA9";  // 2,048 bytes, last one é
  Track::event("long", "exact", std::string(2047, 'b').c_str(), "over",
               std::string(5000, 'c').c_str());
  Track::event("utf8", "v", accented.c_str());
  Track::setGlobalParam("big", std::string(3000, 'g').c_str());
  Track::event("after");
  Track::flush();
  std::vector<TrackRecord> records = readTrackLog(ready(0));
  // Each cut is reported once, as a warning that is logged as an event too.
  ASSERT_EQ(
      types(ready(0)),
      (Types{"long", "Debugger.Warning.Track: 1 field(s) of \"long\" cut to 2047 bytes", "utf8",
             "Debugger.Warning.Track: 1 field(s) of \"utf8\" cut to 2047 bytes",
             "Debugger.Warning.Track: global parameter value of 3000 bytes cut to 2047", "after"}));
  EXPECT_EQ(records[0][5], std::string(2047, 'b'));
  EXPECT_EQ(records[0][7], std::string(2047, 'c'));
  EXPECT_EQ(records[2][5], std::string(2046, 'a')) << "cut before the split character";
  const TrackRecord& after = records[5];
  ASSERT_EQ(after.size(), 6u);
  EXPECT_EQ(after[2], "big");
  EXPECT_EQ(after[3], std::string(2047, 'g'));
  EXPECT_EQ(takeWarnings().size(), 3u);
}

TEST_F(TrackTest, MisuseIsFatal) {
  EXPECT_THROW(Track::event("early"), FatalError);
  EXPECT_THROW(Track::setGlobalParam("k", "v"), FatalError);
  EXPECT_THROW(Track::shutdown(), FatalError);
  init();
  try {
    Track::init("u", "k", "v", dir_.c_str());
    FAIL() << "second init";
  } catch (const FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("Already has a session"), std::string::npos);
  }
}

// A record never holds more than 64 fields (its count is one byte and readers stop at 64). With
// 31 global parameters no record fits: each is dropped, one warning says so (the warning's own
// record does not fit either), and the process goes on; records are written again once the
// parameters fit.
TEST_F(TrackTest, RecordsThatNeedMoreThan64FieldsAreDroppedWithOneWarning) {
  init();
  // 2 + 2 x 30 + 2 = 64 fields still fit; one more global pair does not.
  for (int i = 0; i < 30; ++i) Track::setGlobalParam(String::format("g%02d", i), "v");
  Track::event("fits");
  Track::setGlobalParam("g30", "v");
  EXPECT_NO_THROW(Track::event("too many"));
  EXPECT_NO_THROW(Track::event("too many", "k", "v"));
  EXPECT_NO_THROW(Debugger::warning("disk low"));
  EXPECT_EQ(takeWarnings(),
            (std::vector<std::string>{
                "Track: \"too many\" needs 66 fields (at most 64); records are dropped",
                "disk low"}));
  Track::flush();
  std::vector<TrackRecord> written = readTrackLog(ready(0));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(recordType(written[0]), "fits");
  EXPECT_EQ(written[0].size(), 64u);

  // Replacing a parameter adds no field; a record with fewer own fields still does not fit.
  Track::setGlobalParam("g30", "w");
  Track::event("still too many");
  EXPECT_TRUE(takeWarnings().empty()) << "reported once until a record fits again";
}

TEST_F(TrackTest, DebuggerReportsAreLoggedWhileTheInstanceExists) {
  test::RecordingTracking outer;
  test::ScopedTracking scoped(&outer);
  init();
  Debugger::warning("disk low");
  Track::flush();
  ASSERT_EQ(types(ready(0)), (Types{"Debugger.Warning.disk low"}));
  // An error's record reaches the file before the process ends.
  try {
    Debugger::error("broken");
  } catch (const FatalError&) {
  }
  EXPECT_EQ(types(current()), (Types{"Debugger.Error.broken"}));
  Track::shutdown();
  // The hook that was installed before is back.
  Debugger::warning("later");
  EXPECT_EQ(outer.events, (std::vector<std::string>{"Debugger.Warning.later"}));
}

TEST_F(TrackTest, EventsFromSeveralThreadsAllArrive) {
  init();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 300; ++i) {
        Track::event("thread", "t", String::valueOf(t), "i", String::valueOf(i));
        if (i % 100 == 99) Track::flush();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  Track::shutdown();
  std::set<std::string> seen;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    for (const TrackRecord& r : readTrackLog(entry.path().string())) {
      ASSERT_EQ(r.size(), 8u);
      seen.insert(r[5] + ":" + r[7]);
    }
  }
  EXPECT_EQ(seen.size(), 1200u);
}

// The game asks whether a session is open at every full tick, from every game at once (the
// game server's workers): the answer does not wait for an event being written on another
// thread.
TEST_F(TrackTest, HasSessionAnswersWhileAnotherThreadWritesAnEvent) {
  init();
  // A clock that holds the writer, inside Track, until released.
  struct HeldClock : test::FakeTrackServices {
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool released = false;
    uint64_t currentTimeMillis() override {
      std::unique_lock<std::mutex> lock(mutex);
      inside = true;
      changed.notify_all();
      changed.wait(lock, [this] { return released; });
      return now;
    }
  } clock;
  TrackServices* previous = Track::setServices(&clock);
  std::thread writer([] { Track::event("held"); });
  {
    std::unique_lock<std::mutex> lock(clock.mutex);
    clock.changed.wait(lock, [&] { return clock.inside; });
  }
  std::future<bool> answer = std::async(std::launch::async, [] { return Track::hasSession(); });
  const bool answered = answer.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  {
    std::lock_guard<std::mutex> lock(clock.mutex);
    clock.released = true;
  }
  clock.changed.notify_all();
  writer.join();
  EXPECT_TRUE(answered) << "hasSession waited for the event being written";
  EXPECT_TRUE(answer.get());
  Track::setServices(previous);
}

}  // namespace
}  // namespace ostrel
