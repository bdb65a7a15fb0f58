// The shell's scripted taps and drags on the command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/shell_options.h"

namespace shell {
namespace {

// Parse builds a C-style argv from the test's words and hands it to ParseOptions, as main would.
// args is taken by value, so the test's lists can be braced temporaries and each a.data() pointer
// stays valid while ParseOptions runs.
bool Parse(std::vector<std::string> args, Options* options, std::string* error) {
  // The program name goes in front, so ParseOptions sees it as argv[0] and the options start at
  // index 1, as on a real command line.
  args.insert(args.begin(), "varkorealm");
  std::vector<char*> argv;
  // Non-const std::string::data() gives the char* that argv needs; args is not resized after this
  // loop, so the pointers are not invalidated.
  for (std::string& a : args) argv.push_back(a.data());
  return ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

// Both "--drag VALUE" and "--drag=VALUE" are accepted, and each appends an entry in order. The
// coordinates parse as floats that may be fractional or negative, e.g. "5:350,200:350.5,-130"
// gives frame 5, (350, 200) to (350.5, -130).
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
  // Refused values: frame 0, too few points, a fourth field written as a point, a non-numeric
  // frame, nan or inf coordinates, and the empty string. Each refusal must name the option in its
  // error.
  for (const char* bad : {"0:1,1:2,2", "5:1,1", "5:1,1:2", "5:1,1:2,2:3,3", "x:1,1:2,2",
                          "5:nan,1:2,2", "5:1,1:2,inf", ""}) {
    // A fresh Options for each bad value, so one refusal cannot leave entries that affect the next
    // case.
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
  // Giving only a key file turns the test store on as well, so the key is never left unused.
  ASSERT_TRUE(Parse({"--test-store-key", "/tmp/k"}, &signedStore, &error)) << error;
  EXPECT_TRUE(signedStore.test_store) << "a key implies the test store";
  EXPECT_EQ(signedStore.test_store_key, "/tmp/k");
  // A value-taking option as the last word, with nothing after it, is refused.
  EXPECT_FALSE(Parse({"--test-store-key"}, &signedStore, &error));
  struct Case {
    const char* arg;
    const char* host;
    const char* port;
  } good[] = {{"127.0.0.1:9339", "127.0.0.1", "9339"}, {"[::1]:1", "::1", "1"},
              {"localhost:65535", "localhost", "65535"}};
  for (const Case& c : good) {
    Options o;
    // --demo is combined here to show that it sets only its flag and leaves the server fields to
    // --server.
    ASSERT_TRUE(Parse({"--server", c.arg, "--demo"}, &o, &error)) << c.arg << ": " << error;
    EXPECT_EQ(o.server_host, c.host);
    EXPECT_EQ(o.server_port, c.port);
    EXPECT_TRUE(o.demo);
  }
  // Refused: no port, an empty host, port 0 or 65536 (outside 1 to 65535), a non-numeric port, an
  // unclosed bracket, and empty brackets.
  for (const char* bad : {"127.0.0.1", ":9339", "host:0", "host:65536", "host:x", "[::1", "[]:80"}) {
    Options o;
    EXPECT_FALSE(Parse({"--server", bad}, &o, &error)) << bad;
  }
}

TEST(ShellOptions, TapsAreParsedAndMalformedOnesRefused) {
  Options options;
  std::string error;
  // A tap is FRAME:X,Y. "1:-3,0" shows that negative and zero coordinates are fine while the frame
  // must be 1 or more.
  ASSERT_TRUE(Parse({"--tap", "40:120,160.5", "--tap=1:-3,0"}, &options, &error)) << error;
  ASSERT_EQ(options.taps.size(), 2u);
  EXPECT_EQ(options.taps[0].after_frame, 40);
  EXPECT_EQ(options.taps[0].x, 120);
  EXPECT_EQ(options.taps[0].y, 160.5f);
  EXPECT_EQ(options.taps[1].after_frame, 1);
  EXPECT_EQ(options.taps[1].x, -3);
  EXPECT_EQ(options.taps[1].y, 0);
  // The shapes refused include a missing Y, a comma where the frame's colon belongs, three
  // coordinates, a trailing ":3" field, and an empty point after the colon.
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
  // Only the first colon splits the value, so "2:a:b c" keeps its later colon and its space in the
  // text.
  ASSERT_TRUE(Parse({"--type", "30:hello", "--type=2:a:b c"}, &options, &error)) << error;
  ASSERT_EQ(options.texts.size(), 2u);
  EXPECT_EQ(options.texts[0].after_frame, 30);
  EXPECT_EQ(options.texts[0].text, "hello");
  EXPECT_EQ(options.texts[1].after_frame, 2);
  EXPECT_EQ(options.texts[1].text, "a:b c");  // everything after the first colon
  // Refused: frame 0, empty text, no colon at all, an empty frame, and a frame that is not a
  // number.
  for (const char* bad : {"0:x", "5:", "hello", ":x", "x:y", ""}) {
    Options o;
    EXPECT_FALSE(Parse({"--type", bad}, &o, &error)) << bad;
    EXPECT_NE(error.find("--type"), std::string::npos) << bad;
  }
}

TEST(ShellOptions, HoldsAndTroopWindowsAreParsedAndMalformedOnesRefused) {
  Options options;
  std::string error;
  // A hold is FRAME:X,Y:FRAMES, e.g. "230:81,180.5:120" is a finger held at (81, 180.5) for 120
  // frames. A troop window is FRAME:TYPE, in the separate and "=" forms.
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
  // A hold must last 1 frame or more, so 0 and -2 are refused like frame 0, nan and the missing
  // length.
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
  // Steps parse as signed floats, so "120:10.5,300:-1.5" turns the wheel back by one and a half
  // steps.
  ASSERT_TRUE(Parse({"--wheel", "90:240,160:3", "--wheel=120:10.5,300:-1.5"}, &options, &error))
      << error;
  ASSERT_EQ(options.wheels.size(), 2u);
  EXPECT_EQ(options.wheels[0].after_frame, 90);
  EXPECT_EQ(options.wheels[0].x, 240);
  EXPECT_EQ(options.wheels[0].y, 160);
  EXPECT_EQ(options.wheels[0].steps, 3);
  EXPECT_EQ(options.wheels[1].x, 10.5f);
  EXPECT_EQ(options.wheels[1].steps, -1.5f);
  // Zero steps are refused because they would do nothing; inf, nan, a colon in place of the comma,
  // and a non-numeric count are also refused.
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
  // An absence is FRAME:FRAMES, with both values 1 or more.
  ASSERT_TRUE(Parse({"--away", "300:30", "--away=400:1"}, &options, &error)) << error;
  ASSERT_EQ(options.aways.size(), 2u);
  EXPECT_EQ(options.aways[0].after_frame, 300);
  EXPECT_EQ(options.aways[0].frames, 30);
  EXPECT_EQ(options.aways[1].after_frame, 400);
  EXPECT_EQ(options.aways[1].frames, 1);
  // A bare "5", an empty frame, and zero or negative lengths are refused.
  for (const char* bad : {"0:5", "5:0", "5:-1", "5", "5:x", ":5", ""}) {
    Options o;
    EXPECT_FALSE(Parse({"--away", bad}, &o, &error)) << bad;
    EXPECT_NE(error.find("--away"), std::string::npos) << bad;
  }
}

// The frame of a list's only entry and whether it counts from the home.
template <typename Entry>
std::pair<int64_t, bool> timing(const std::vector<Entry>& list) {
  // {-1, false} when the list does not hold exactly one entry. Every expected frame is 0 or more,
  // so a value parsed into the wrong list, or into several entries, fails the comparison instead
  // of indexing out of range.
  if (list.size() != 1) return {-1, false};
  return {list[0].after_frame, list[0].from_home};
}

// Every timed option takes its frame from the home ("home+F", 0 or more frames after the frame
// that first showed the home) as well as from the run's start; the run's length too.
TEST(ShellOptions, EveryTimedOptionCountsFromTheHomeWhenAsked) {
  // Each case pairs an option and its home+ value with a reader for the list that option fills.
  // The captureless lambdas convert to the plain function pointer that parsed holds.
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
    // The expected frame is read back out of the value: "home+" is 5 characters, so for
    // "home+7:1,2:3,4:5" the first colon is at 6 and substr(5, 1) gives "7".
    const int64_t frame = std::stoll(value.substr(5, value.find(':') - 5));
    EXPECT_EQ(c.parsed(options), std::pair(frame, true));
    // The same without the prefix counts from the start; a frame of the start is 1 or more.
    Options fromStart;
    // Swapping the prefix for "40" keeps the rest from the first colon, e.g. "40:1,2:3,4:5", which
    // must parse as frame 40 counted from the start.
    ASSERT_TRUE(Parse({c.option, "40" + value.substr(value.find(':'))}, &fromStart, &error))
        << error;
    EXPECT_EQ(c.parsed(fromStart), std::pair(int64_t{40}, false));
    // Refused prefixes: a negative or missing offset, "home" without "+", a minus sign, a capital
    // H, a non-number, and a plain 0, since a frame counted from the start is 1 or more while
    // home+0 is allowed.
    for (const char* prefix : {"home+-1", "home+", "home", "home-1", "Home+1", "home+x", "0"}) {
      Options o;
      EXPECT_FALSE(Parse({c.option, prefix + value.substr(value.find(':'))}, &o, &error)) << prefix;
      EXPECT_NE(error.find(c.option), std::string::npos) << prefix;
    }
  }
  // The written file is everything after the frame's colon.
  Options dump;
  std::string error;
  // The file path is everything after the frame's colon, so the colon inside "/tmp/x:y.json" stays
  // in the path.
  ASSERT_TRUE(Parse({"--dump-display=5:/tmp/x:y.json"}, &dump, &error)) << error;
  EXPECT_EQ(dump.dumps.at(0).path, "/tmp/x:y.json");
  EXPECT_FALSE(Parse({"--dump-display", "5:"}, &dump, &error));

  Options run;
  // --frames home+120 stores 120 with frames_from_home set. The game speed is accepted because
  // --frames makes the run scripted.
  ASSERT_TRUE(Parse({"--frames", "home+120", "--game-speed", "6"}, &run, &error)) << error;
  EXPECT_EQ(run.frames, 120);
  EXPECT_TRUE(run.frames_from_home);
  EXPECT_TRUE(run.counted()) << "a run counted from the home is a counted run";
  Options home0;
  // home+0 is a counted run even though its count is 0, so counted() does not rest on the count
  // alone.
  ASSERT_TRUE(Parse({"--frames", "home+0"}, &home0, &error)) << error;
  EXPECT_TRUE(home0.counted()) << "it ends at the home's first frame";
  Options unlimited;
  // A plain 0 means no frame limit, so the run is not counted.
  ASSERT_TRUE(Parse({"--frames", "0"}, &unlimited, &error)) << error;
  EXPECT_FALSE(unlimited.counted());
  for (const char* bad : {"home+-1", "home+", "home+x", "home"}) {
    Options o;
    EXPECT_FALSE(Parse({"--frames", bad}, &o, &error)) << bad;
  }
}

// Every option the parser accepts is in the usage text that --help prints.
TEST(ShellOptions, TheUsageListsEveryAcceptedOption) {
  // Each option with its shortest valid value. Every list must parse, and its first word must
  // appear somewhere in the usage text, so an option added to the parser without help text fails
  // here.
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
  // Usage() is bound by const reference and searched once for each option below.
  const std::string& usage = Usage();
  for (const std::vector<std::string>& args : accepted) {
    Options options;
    std::string error;
    EXPECT_TRUE(Parse(args, &options, &error)) << args[0] << ": " << error;
    EXPECT_NE(usage.find(args[0]), std::string::npos) << args[0];
  }
}

// Every refusal of the parser, word for word: the option's name, what its value needs and the
// value refused; a missing value, an unknown option, and a game speed without a scripted run.
TEST(ShellOptions, EachRefusalSaysWhatTheOptionNeeds) {
  // Each case holds arguments and the exact error they must produce. The text is the option's
  // name, what its value needs, and the refused value in quotes; the last cases cover a missing
  // value, an unknown option and a game speed without a scripted run.
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--frames", "-1"}, "--frames needs a count of 0 or more, or home+N, not '-1'"},
      {{"--frames=home+x"}, "--frames needs a count of 0 or more, or home+N, not 'home+x'"},
      {{"--png-dir="}, "--png-dir needs a directory"},
      {{"--tap", "0:1,1"}, "--tap needs FRAME:X,Y (frame 1 or more, or home+N), not '0:1,1'"},
      {{"--drag=5:1,1"},
       "--drag needs FRAME:X1,Y1:X2,Y2[:REST] (frame 1 or more, or home+N), not '5:1,1'"},
      {{"--hold", "5:1,1:0"},
       "--hold needs FRAME:X,Y:FRAMES (frame 1 or more or home+N; 1 frame or more), not "
       "'5:1,1:0'"},
      {{"--wheel", "5:1,1:0"},
       "--wheel needs FRAME:X,Y:STEPS (frame 1 or more or home+N; steps not 0), not '5:1,1:0'"},
      {{"--type", "5:"}, "--type needs FRAME:TEXT (frame 1 or more, or home+N), not '5:'"},
      {{"--away", "5:0"},
       "--away needs FRAME:FRAMES (frame 1 or more or home+N; 1 frame or more), not '5:0'"},
      {{"--dump-display", "5:"},
       "--dump-display needs FRAME:FILE (frame 1 or more, or home+N), not '5:'"},
      {{"--open-troop-window", "5:1"},
       "--open-troop-window needs FRAME:TYPE (frame 1 or more or home+N; type 0 or 2), not "
       "'5:1'"},
      {{"--script", ""}, "--script needs a file"},
      {{"--frames", "1", "--game-speed", "7"}, "--game-speed needs 1 to 6, not '7'"},
      {{"--server", "host:0"}, "--server needs HOST:PORT (port 1 to 65535), not 'host:0'"},
      {{"--test-store-key="}, "--test-store-key needs a FILE"},
      {{"--tap"}, "--tap needs a value"},
      {{"--demo", "--server"}, "--server needs a value"},
      {{"--headless=1"}, "unknown option '--headless=1'"},
      {{"--test-store=1"}, "unknown option '--test-store=1'"},
      {{"--help=1"}, "unknown option '--help=1'"},
      {{"--frame", "3"}, "unknown option '--frame'"},
      {{"-x"}, "unknown option '-x'"},
      {{"frames"}, "unknown option 'frames'"},
      {{"--game-speed", "2"}, "--game-speed needs a scripted run (--frames or --script)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Options options;
    std::string error;
    // The error must match word for word, so any change to a message has to change its case here
    // too.
    EXPECT_FALSE(Parse(c.args, &options, &error));
    EXPECT_EQ(error, c.error);
  }
  // The switches and the help's alias.
  Options switches;
  std::string error;
  // "-h" sets the same help flag as "--help". The "=" form works for the value options png-dir and
  // game-speed, and --script alone makes the run scripted, so game speed 6 is accepted without
  // --frames.
  ASSERT_TRUE(Parse({"--headless", "-h", "--demo", "--log-slow-frames", "--png-dir=d",
                     "--script", "s", "--game-speed=6"},
                    &switches, &error))
      << error;
  EXPECT_TRUE(switches.headless);
  EXPECT_TRUE(switches.help);
  EXPECT_TRUE(switches.demo);
  EXPECT_TRUE(switches.log_slow_frames);
  EXPECT_EQ(switches.png_dir, "d");
  EXPECT_EQ(switches.script, "s");
  EXPECT_EQ(switches.game_speed, 6);
}

// The text that --help prints, made from the table of options, word for word.
TEST(ShellOptions, TheUsageTextIsTheShellsHelp) {
  // The whole --help text, made from the option table: one usage line, then each option with its
  // description wrapped and indented to the same column, then the notes on home+F frames and game
  // points.
  const std::string expected =
      "usage: varkorealm [--help] [--headless] [--frames [home+]N] [--png-dir DIR] "
      "[--tap F:X,Y]... [--drag F:X1,Y1:X2,Y2[:R]]... [--hold F:X,Y:N]... [--wheel "
      "F:X,Y:STEPS]... [--type F:TEXT]... [--away F:N]... [--dump-display F:FILE]... "
      "[--open-troop-window F:TYPE]... [--script FILE] [--game-speed K] [--server "
      "HOST:PORT] [--demo] [--test-store] [--test-store-key FILE] [--log-slow-frames]\n"
      "  --headless     run without a window (EGL pbuffer), also the default without "
      "$DISPLAY\n"
      "  --frames N     quit after N presented frames (0: no limit); the game then "
      "advances\n"
      "                 1/60 s a frame whatever the wall clock says, so that scripted "
      "input\n"
      "                 meets the same game on a loaded machine; home+N: quit N frames "
      "after\n"
      "                 the home village first showed\n"
      "  --png-dir DIR  write every presented frame to DIR/frame_NNNNN.png\n"
      "  --tap F:X,Y    after frame F is presented, tap at (X, Y) in game points\n"
      "  --drag F:X1,Y1:X2,Y2[:R]\n"
      "                 after frame F is presented, put a finger down at (X1, Y1), "
      "move it to\n"
      "                 (X2, Y2) over the next 8 frames, keep it there R frames "
      "(default 0) and\n"
      "                 lift it\n"
      "  --hold F:X,Y:N after frame F is presented, put a finger down at (X, Y) and "
      "lift it N\n"
      "                 frames later\n"
      "  --wheel F:X,Y:STEPS\n"
      "                 after frame F is presented, turn the mouse wheel STEPS steps "
      "with the\n"
      "                 pointer at (X, Y): positive zooms in, negative out, about the "
      "pointer\n"
      "  --type F:TEXT  after frame F is presented, type TEXT into the focused input "
      "field\n"
      "  --away F:N     after frame F is presented, the application leaves the front "
      "(as a\n"
      "                 minimised window) and comes back N/60 s later (nothing is "
      "presented\n"
      "                 while it is away)\n"
      "  --dump-display F:FILE\n"
      "                 after frame F is presented, write the game's display list to "
      "FILE (JSON,\n"
      "                 one object a line: class, name, visibility, text, bounds)\n"
      "  --open-troop-window F:TYPE\n"
      "                 after game frame F, open the troop window (TYPE 0 training, 2 "
      "laboratory)\n"
      "                 of the selected building, as its context button does\n"
      "  --script FILE  read commands appended to FILE as the run goes (tap X,Y; drag "
      "X1,Y1:X2,Y2;\n"
      "                 hold X,Y:N; type TEXT; away N; wait N; snap PATH; dump PATH; "
      "mark TEXT;\n"
      "                 quit), each after the next frame; the game advances 1/60 s a "
      "frame as\n"
      "                 with --frames\n"
      "  --game-speed K with --frames or --script, the game advances K/60 s a frame (1 "
      "to 6)\n"
      "  --server HOST:PORT\n"
      "                 the game server to log in to (default 127.0.0.1:9341; "
      "[::1]:PORT for\n"
      "                 IPv6)\n"
      "  --demo         run the engine's bundled demo game instead of the game\n"
      "  --test-store   buy diamond packs from the project's local test store (every "
      "payment\n"
      "                 succeeds; the game server checks its receipts)\n"
      "  --test-store-key FILE\n"
      "                 --test-store, its receipts signed with the key in FILE: the "
      "key file of\n"
      "                 the game server's --test-store (tools/run --test-store passes "
      "both)\n"
      "  --log-slow-frames\n"
      "                 log each frame presented more than two periods after the one "
      "before,\n"
      "                 with what its time went on (by default one line in ten "
      "seconds sums them\n"
      "                 up)\n"
      "  --help, -h     print this and exit\n"
      "A frame F of the scripted input is counted from the run's first frame (1 or "
      "more), or,\n"
      "written home+F, from the first frame that showed the home village (0 or more): "
      "a slow\n"
      "start or login then moves the whole script.\n"
      "X and Y are game points: the game is 480 x 320 points (960 x 640 pixels at "
      "scale 2),\n"
      "drawn fitted into the window; (0, 0) is its top left corner.\n";
  // The text must match whole, so any change to an option's help or its place in the table must
  // change this string as well.
  EXPECT_EQ(Usage(), expected);
}

}  // namespace
}  // namespace shell
