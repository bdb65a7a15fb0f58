// The shell's scripted taps and drags on the command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/shell_options.h"

namespace shell {
namespace {

bool Parse(std::vector<std::string> args, Options* options, std::string* error) {
  args.insert(args.begin(), "varkorealm");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(ShellOptions, DragsAreParsedAndMalformedOnesRefused) {
  Options options;
  std::string error;
  ASSERT_TRUE(Parse({"--drag", "5:350,200:350.5,-130", "--drag=1:0,0:1,1"}, &options, &error))
      << error;
  ASSERT_EQ(options.drags.size(), 2u);
  const ScriptedDrag& d = options.drags[0];
  EXPECT_EQ(d.after_frame, 5);
  EXPECT_EQ(d.x0, 350);
  EXPECT_EQ(d.y0, 200);
  EXPECT_EQ(d.x1, 350.5f);
  EXPECT_EQ(d.y1, -130);
  for (const char* bad : {"0:1,1:2,2", "5:1,1", "5:1,1:2", "5:1,1:2,2:3,3", "x:1,1:2,2",
                          "5:nan,1:2,2", "5:1,1:2,inf", ""}) {
    Options o;
    EXPECT_FALSE(Parse({"--drag", bad}, &o, &error)) << bad;
    EXPECT_NE(error.find("--drag"), std::string::npos) << bad;
  }
}

TEST(ShellOptions, TheServerIsALoopbackDefaultOrHostAndPort) {
  Options options;
  std::string error;
  ASSERT_TRUE(Parse({}, &options, &error));
  EXPECT_EQ(options.server_host, "127.0.0.1");
  EXPECT_EQ(options.server_port, "9341");
  EXPECT_FALSE(options.demo);
  EXPECT_FALSE(options.test_store) << "the platform's store unless asked";
  Options testStore;
  ASSERT_TRUE(Parse({"--test-store"}, &testStore, &error)) << error;
  EXPECT_TRUE(testStore.test_store);
  EXPECT_TRUE(testStore.test_store_key.empty()) << "unsigned receipts unless given a key";
  Options signedStore;
  ASSERT_TRUE(Parse({"--test-store-key", "/tmp/k"}, &signedStore, &error)) << error;
  EXPECT_TRUE(signedStore.test_store) << "a key implies the test store";
  EXPECT_EQ(signedStore.test_store_key, "/tmp/k");
  EXPECT_FALSE(Parse({"--test-store-key"}, &signedStore, &error));
  struct Case {
    const char* arg;
    const char* host;
    const char* port;
  } good[] = {{"127.0.0.1:9339", "127.0.0.1", "9339"}, {"[::1]:1", "::1", "1"},
              {"localhost:65535", "localhost", "65535"}};
  for (const Case& c : good) {
    Options o;
    ASSERT_TRUE(Parse({"--server", c.arg, "--demo"}, &o, &error)) << c.arg << ": " << error;
    EXPECT_EQ(o.server_host, c.host);
    EXPECT_EQ(o.server_port, c.port);
    EXPECT_TRUE(o.demo);
  }
  for (const char* bad : {"127.0.0.1", ":9339", "host:0", "host:65536", "host:x", "[::1", "[]:80"}) {
    Options o;
    EXPECT_FALSE(Parse({"--server", bad}, &o, &error)) << bad;
  }
}

TEST(ShellOptions, TapsAreParsedAndMalformedOnesRefused) {
  Options options;
  std::string error;
  ASSERT_TRUE(Parse({"--tap", "40:120,160.5", "--tap=1:-3,0"}, &options, &error)) << error;
  ASSERT_EQ(options.taps.size(), 2u);
  EXPECT_EQ(options.taps[0].after_frame, 40);
  EXPECT_EQ(options.taps[0].x, 120);
  EXPECT_EQ(options.taps[0].y, 160.5f);
  EXPECT_EQ(options.taps[1].after_frame, 1);
  EXPECT_EQ(options.taps[1].x, -3);
  EXPECT_EQ(options.taps[1].y, 0);
  for (const char* bad :
       {"0:1,1", "5:1", "5,1:2", "5:1,2,3", "5:1,2:3", "x:1,1", "5:nan,1", "5:1,inf", "5:", ""}) {
    Options o;
    EXPECT_FALSE(Parse({"--tap", bad}, &o, &error)) << bad;
    EXPECT_NE(error.find("--tap"), std::string::npos) << bad;
  }
}

TEST(ShellOptions, TypedTextIsParsedAndMalformedOnesRefused) {
  Options options;
  std::string error;
  ASSERT_TRUE(Parse({"--type", "30:hello", "--type=2:a:b c"}, &options, &error)) << error;
  ASSERT_EQ(options.texts.size(), 2u);
  EXPECT_EQ(options.texts[0].after_frame, 30);
  EXPECT_EQ(options.texts[0].text, "hello");
  EXPECT_EQ(options.texts[1].after_frame, 2);
  EXPECT_EQ(options.texts[1].text, "a:b c");  // everything after the first colon
  for (const char* bad : {"0:x", "5:", "hello", ":x", "x:y", ""}) {
    Options o;
    EXPECT_FALSE(Parse({"--type", bad}, &o, &error)) << bad;
    EXPECT_NE(error.find("--type"), std::string::npos) << bad;
  }
}

TEST(ShellOptions, HoldsAndTroopWindowsAreParsedAndMalformedOnesRefused) {
  Options options;
  std::string error;
  ASSERT_TRUE(Parse({"--hold", "230:81,180.5:120", "--open-troop-window", "175:0",
                     "--open-troop-window=440:2"},
                    &options, &error))
      << error;
  ASSERT_EQ(options.holds.size(), 1u);
  EXPECT_EQ(options.holds[0].after_frame, 230);
  EXPECT_EQ(options.holds[0].x, 81);
  EXPECT_EQ(options.holds[0].y, 180.5f);
  EXPECT_EQ(options.holds[0].frames, 120);
  ASSERT_EQ(options.troop_windows.size(), 2u);
  EXPECT_EQ(options.troop_windows[1].after_frame, 440);
  EXPECT_EQ(options.troop_windows[1].screen_type, 2);
  for (const char* bad : {"0:1,1:5", "5:1,1", "5:1,1:0", "5:1,1:-2", "5:nan,1:3", ""}) {
    Options o;
    EXPECT_FALSE(Parse({"--hold", bad}, &o, &error)) << bad;
    EXPECT_NE(error.find("--hold"), std::string::npos) << bad;
  }
  // Only the training (0) and laboratory (2) pages open a window.
  for (const char* bad : {"5:1", "5:3", "0:0", "5:", "x:0", "5:0:0"}) {
    Options o;
    EXPECT_FALSE(Parse({"--open-troop-window", bad}, &o, &error)) << bad;
    EXPECT_NE(error.find("--open-troop-window"), std::string::npos) << bad;
  }
}

// A wheel's steps: signed, fractions allowed, never none.
TEST(ShellOptions, WheelStepsAreParsedAndMalformedOnesRefused) {
  Options options;
  std::string error;
  ASSERT_TRUE(Parse({"--wheel", "90:240,160:3", "--wheel=120:10.5,300:-1.5"}, &options, &error))
      << error;
  ASSERT_EQ(options.wheels.size(), 2u);
  EXPECT_EQ(options.wheels[0].after_frame, 90);
  EXPECT_EQ(options.wheels[0].x, 240);
  EXPECT_EQ(options.wheels[0].y, 160);
  EXPECT_EQ(options.wheels[0].steps, 3);
  EXPECT_EQ(options.wheels[1].x, 10.5f);
  EXPECT_EQ(options.wheels[1].steps, -1.5f);
  for (const char* bad : {"0:1,1:1", "5:1,1", "5:1,1:0", "5:1,1:inf", "5:1,1:nan", "5:1:1",
                          "5:1,1:x", ""}) {
    Options o;
    EXPECT_FALSE(Parse({"--wheel", bad}, &o, &error)) << bad;
    EXPECT_NE(error.find("--wheel"), std::string::npos) << bad;
  }
}

// An absence from the front: after a frame of 1 or more, for 1 frame or more.
TEST(ShellOptions, AbsencesAreParsedAndMalformedOnesRefused) {
  Options options;
  std::string error;
  ASSERT_TRUE(Parse({"--away", "300:30", "--away=400:1"}, &options, &error)) << error;
  ASSERT_EQ(options.aways.size(), 2u);
  EXPECT_EQ(options.aways[0].after_frame, 300);
  EXPECT_EQ(options.aways[0].frames, 30);
  EXPECT_EQ(options.aways[1].after_frame, 400);
  EXPECT_EQ(options.aways[1].frames, 1);
  for (const char* bad : {"0:5", "5:0", "5:-1", "5", "5:x", ":5", ""}) {
    Options o;
    EXPECT_FALSE(Parse({"--away", bad}, &o, &error)) << bad;
    EXPECT_NE(error.find("--away"), std::string::npos) << bad;
  }
}

// The frame of a list's only entry and whether it counts from the home.
template <typename Entry>
std::pair<int64_t, bool> timing(const std::vector<Entry>& list) {
  if (list.size() != 1) return {-1, false};
  return {list[0].after_frame, list[0].from_home};
}

// Every timed option takes its frame from the home ("home+F", 0 or more frames after the frame
// that first showed the home) as well as from the run's start; the run's length too.
TEST(ShellOptions, EveryTimedOptionCountsFromTheHomeWhenAsked) {
  struct Case {
    const char* option;
    const char* value;
    // The parsed entry's frame and whether it counts from the home.
    std::pair<int64_t, bool> (*parsed)(const Options&);
  } cases[] = {
      {"--tap", "home+0:1,2", [](const Options& o) { return timing(o.taps); }},
      {"--drag", "home+7:1,2:3,4:5", [](const Options& o) { return timing(o.drags); }},
      {"--hold", "home+8:1,2:30", [](const Options& o) { return timing(o.holds); }},
      {"--wheel", "home+9:1,2:-1", [](const Options& o) { return timing(o.wheels); }},
      {"--type", "home+10:a:b", [](const Options& o) { return timing(o.texts); }},
      {"--away", "home+11:60", [](const Options& o) { return timing(o.aways); }},
      {"--open-troop-window", "home+12:2",
       [](const Options& o) { return timing(o.troop_windows); }},
      {"--dump-display", "home+13:/tmp/a:b.json", [](const Options& o) { return timing(o.dumps); }},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Options options;
    std::string error;
    ASSERT_TRUE(Parse({c.option, c.value}, &options, &error)) << error;
    const std::string value = c.value;
    const int64_t frame = std::stoll(value.substr(5, value.find(':') - 5));
    EXPECT_EQ(c.parsed(options), std::pair(frame, true));
    // The same without the prefix counts from the start; a frame of the start is 1 or more.
    Options fromStart;
    ASSERT_TRUE(Parse({c.option, "40" + value.substr(value.find(':'))}, &fromStart, &error))
        << error;
    EXPECT_EQ(c.parsed(fromStart), std::pair(int64_t{40}, false));
    for (const char* prefix : {"home+-1", "home+", "home", "home-1", "Home+1", "home+x", "0"}) {
      Options o;
      EXPECT_FALSE(Parse({c.option, prefix + value.substr(value.find(':'))}, &o, &error)) << prefix;
      EXPECT_NE(error.find(c.option), std::string::npos) << prefix;
    }
  }
  // The written file is everything after the frame's colon.
  Options dump;
  std::string error;
  ASSERT_TRUE(Parse({"--dump-display=5:/tmp/x:y.json"}, &dump, &error)) << error;
  EXPECT_EQ(dump.dumps.at(0).path, "/tmp/x:y.json");
  EXPECT_FALSE(Parse({"--dump-display", "5:"}, &dump, &error));

  Options run;
  ASSERT_TRUE(Parse({"--frames", "home+120", "--game-speed", "6"}, &run, &error)) << error;
  EXPECT_EQ(run.frames, 120);
  EXPECT_TRUE(run.frames_from_home);
  EXPECT_TRUE(run.counted()) << "a run counted from the home is a counted run";
  Options home0;
  ASSERT_TRUE(Parse({"--frames", "home+0"}, &home0, &error)) << error;
  EXPECT_TRUE(home0.counted()) << "it ends at the home's first frame";
  Options unlimited;
  ASSERT_TRUE(Parse({"--frames", "0"}, &unlimited, &error)) << error;
  EXPECT_FALSE(unlimited.counted());
  for (const char* bad : {"home+-1", "home+", "home+x", "home"}) {
    Options o;
    EXPECT_FALSE(Parse({"--frames", bad}, &o, &error)) << bad;
  }
}

// Every option the parser accepts is in the usage text that --help prints.
TEST(ShellOptions, TheUsageListsEveryAcceptedOption) {
  const std::vector<std::vector<std::string>> accepted = {{"--headless"},
                                                          {"--help"},
                                                          {"-h"},
                                                          {"--frames", "3"},
                                                          {"--png-dir", "d"},
                                                          {"--tap", "1:2,3"},
                                                          {"--drag", "1:2,3:4,5"},
                                                          {"--type", "1:a"},
                                                          {"--server", "127.0.0.1:1"},
                                                          {"--demo"},
                                                          {"--hold", "1:2,3:4"},
                                                          {"--open-troop-window", "1:0"},
                                                          {"--wheel", "1:2,3:-1"},
                                                          {"--away", "1:2"},
                                                          {"--dump-display", "1:f"},
                                                          {"--script", "f"},
                                                          {"--test-store"},
                                                          {"--test-store-key", "k"},
                                                          {"--game-speed", "1"},
                                                          {"--log-slow-frames"}};
  const std::string usage = kUsage;
  for (const std::vector<std::string>& args : accepted) {
    Options options;
    std::string error;
    EXPECT_TRUE(Parse(args, &options, &error)) << args[0] << ": " << error;
    EXPECT_NE(usage.find(args[0]), std::string::npos) << args[0];
  }
}

}  // namespace
}  // namespace shell
