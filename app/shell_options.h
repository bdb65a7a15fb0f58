// The shell's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell {

// Scripted input is timed in presented frames: `after_frame` counts from the run's first frame,
// or, with `from_home` (written "home+F"), from the first frame that showed the home village
// (the game reports it once its home is loaded and on screen): home+0 is that frame itself.
// Input timed from the home waits for it, so a slow start or login moves the whole script.

// A tap the shell injects into the input queue, as a finger on the host view would: a touch
// that begins and ends at (x, y) in game points, right after frame `after_frame` is presented.
struct ScriptedTap {
  int64_t after_frame = 0;
  bool from_home = false;
  float x = 0;
  float y = 0;
};

// A finger put down at (x0, y0) after frame `after_frame` is presented, moved in kSteps equal
// steps (one a frame) to (x1, y1), kept still there for `rest` frames and lifted on the frame
// after (a finger that rests before it lifts leaves no fling behind).
struct ScriptedDrag {
  static constexpr int64_t kSteps = 8;
  int64_t after_frame = 0;
  bool from_home = false;
  float x0 = 0;
  float y0 = 0;
  float x1 = 0;
  float y1 = 0;
  int64_t rest = 0;
};

// A finger put down at (x, y) after frame `after_frame` is presented and lifted there after
// frame after_frame + frames (a press held that long: hold-repeat buttons repeat under it).
struct ScriptedHold {
  int64_t after_frame = 0;
  bool from_home = false;
  float x = 0;
  float y = 0;
  int64_t frames = 1;
};

// A mouse wheel turned by `steps` steps (positive: away from the user, closer; fractions as
// a smooth wheel gives them) with the pointer at (x, y) in game points, right after frame
// `after_frame` is presented: the view zooms about the pointer as a pinch would.
struct ScriptedWheel {
  int64_t after_frame = 0;
  bool from_home = false;
  float x = 0;
  float y = 0;
  float steps = 0;
};

// The application leaves the front right after frame `after_frame` is presented (it resigns
// active and enters the background, as a minimised window does) and comes back the time of
// `frames` frames (1/60 s each) later: it enters the foreground and becomes active. Nothing is
// presented while it is away.
struct ScriptedAway {
  int64_t after_frame = 0;
  bool from_home = false;
  int64_t frames = 1;
};

// Text the shell types, as the keyboard would, right after frame `after_frame` is presented:
// one key per character, delivered to the guest's first responder.
struct ScriptedText {
  int64_t after_frame = 0;
  bool from_home = false;
  std::string text;
};

// The troop window the game opens after its game frame `after_frame` (with `from_home`: game
// frames counted from the one that showed the home), for the building the player has selected,
// as that building's context button opens it: screen type 0 (training) or 2 (laboratory).
struct ScriptedTroopWindow {
  int64_t after_frame = 0;
  bool from_home = false;
  int32_t screen_type = 0;
};

// The game's display list written as text (see common/ostrel/gui/display_tree.h) to `path`
// right after frame `after_frame` is presented.
struct ScriptedDump {
  int64_t after_frame = 0;
  bool from_home = false;
  std::string path;
};

struct Options {
  bool headless = false;          // run on an EGL pbuffer even when a display exists
  int64_t frames = 0;             // quit after this many presented frames; 0: no limit
  bool frames_from_home = false;  // home+N: quit N frames after the frame that showed the home
  std::string png_dir;            // write every presented frame as a PNG here; empty: none
  std::vector<ScriptedTap> taps;  // in the order given
  std::vector<ScriptedDrag> drags;
  std::vector<ScriptedHold> holds;
  std::vector<ScriptedWheel> wheels;
  std::vector<ScriptedText> texts;
  std::vector<ScriptedTroopWindow> troop_windows;
  std::vector<ScriptedAway> aways;
  std::vector<ScriptedDump> dumps;
  // The game server the game logs in to: the project's local server on loopback by default.
  std::string server_host = "127.0.0.1";
  std::string server_port = "9341";
  // Runs the engine's bundled demo game (a button, a scroll area, an input field) instead of
  // the game; the input road's end-to-end test uses it.
  bool demo = false;
  // In-app purchases through the project's local test store instead of the platform's (which
  // does not allow payments).
  bool test_store = false;
  // The file whose key signs the test store's receipts (the game server's --test-store file);
  // empty: unsigned receipts, which no game server takes. Implies test_store.
  std::string test_store_key;
  // A script that a test appends commands to while the run goes (see app/live_script.h); empty:
  // none. A scripted run: the game takes the fixed frame time as with --frames.
  std::string script;
  // Whether the run is counted in frames (--frames N or home+N): the game then takes the fixed
  // frame time.
  bool counted() const { return frames != 0 || frames_from_home; }
  // Game seconds a frame advances in a scripted run, in 60ths of a second (1 to 6: the game
  // mode takes at most 0.1 s a frame); a test runs long timers faster with it, against a game
  // server whose --turn-speed allows as much.
  int32_t game_speed = 1;
  // Each slow frame on a log line of its own, beside the summary a second of them.
  bool log_slow_frames = false;
  bool help = false;
};

// The usage text that --help prints (and a refused command line after its error), made from
// the table of options in shell_options.cpp: the synopsis, then each option's help.
const std::string& Usage();

// Parses argv[1..argc); false with a message in `error` for an unknown option or a bad value.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

}  // namespace shell
