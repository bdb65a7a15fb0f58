// The shell's scripted taps and drags on the command line.
#include <gtest/gtest.h>

#include <string>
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

// Every option the parser accepts is in the usage text that --help prints.
TEST(ShellOptions, TheUsageListsEveryAcceptedOption) {
  const std::vector<std::vector<std::string>> accepted = {
      {"--headless"}, {"--help"}, {"-h"}, {"--frames", "3"}, {"--png-dir", "d"},
      {"--tap", "1:2,3"}, {"--drag", "1:2,3:4,5"}, {"--type", "1:a"}, {"--server", "127.0.0.1:1"}, {"--demo"},
      {"--hold", "1:2,3:4"}, {"--open-troop-window", "1:0"}, {"--wheel", "1:2,3:-1"},
      {"--away", "1:2"}};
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
