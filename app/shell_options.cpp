#include "app/shell_options.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

namespace shell {

namespace {

// Whether all of `text` is one number, stored in *value.
template <typename T>
bool ParseWhole(std::string_view text, T* value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// "X,Y": two finite numbers.
bool ParsePoint(std::string_view text, float* x, float* y) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  return ParseWhole(text.substr(0, comma), x) && std::isfinite(*x) &&
         ParseWhole(text.substr(comma + 1), y) && std::isfinite(*y);
}

// The prefix of a frame counted from the frame that showed the home.
constexpr std::string_view kHome = "home+";

// "F" (a frame of 1 or more) or "home+F" (0 or more frames after the home showed).
bool ParseFrame(std::string_view text, int64_t* frame, bool* from_home) {
  *from_home = text.substr(0, kHome.size()) == kHome;
  if (*from_home) text.remove_prefix(kHome.size());
  return ParseWhole(text, frame) && *frame >= (*from_home ? 0 : 1);
}

// "F:X,Y": a frame and a point.
bool ParseTap(std::string_view text, ScriptedTap* tap) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  return ParseFrame(text.substr(0, colon), &tap->after_frame, &tap->from_home) &&
         ParsePoint(text.substr(colon + 1), &tap->x, &tap->y);
}

// "F:X1,Y1:X2,Y2[:R]": a frame, two points and a rest of 0 frames or more.
bool ParseDrag(std::string_view text, ScriptedDrag* drag) {
  const size_t first = text.find(':');
  if (first == std::string_view::npos) return false;
  const size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  const size_t third = text.find(':', second + 1);
  if (third != std::string_view::npos &&
      (!ParseWhole(text.substr(third + 1), &drag->rest) || drag->rest < 0)) {
    return false;
  }
  return ParseFrame(text.substr(0, first), &drag->after_frame, &drag->from_home) &&
         ParsePoint(text.substr(first + 1, second - first - 1), &drag->x0, &drag->y0) &&
         ParsePoint(text.substr(second + 1, third == std::string_view::npos ? std::string_view::npos
                                                                            : third - second - 1),
                    &drag->x1, &drag->y1);
}

// "F:X,Y:N": a frame, a point and a hold of 1 frame or more.
bool ParseHold(std::string_view text, ScriptedHold* hold) {
  const size_t first = text.find(':');
  if (first == std::string_view::npos) return false;
  const size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  return ParseFrame(text.substr(0, first), &hold->after_frame, &hold->from_home) &&
         ParsePoint(text.substr(first + 1, second - first - 1), &hold->x, &hold->y) &&
         ParseWhole(text.substr(second + 1), &hold->frames) && hold->frames >= 1;
}

// "F:N": a frame and an absence of 1 frame or more.
bool ParseAway(std::string_view text, ScriptedAway* away) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  return ParseFrame(text.substr(0, colon), &away->after_frame, &away->from_home) &&
         ParseWhole(text.substr(colon + 1), &away->frames) && away->frames >= 1;
}

// "F:X,Y:STEPS": a frame, a point and a finite, non-zero number of steps.
bool ParseWheel(std::string_view text, ScriptedWheel* wheel) {
  const size_t first = text.find(':');
  if (first == std::string_view::npos) return false;
  const size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  return ParseFrame(text.substr(0, first), &wheel->after_frame, &wheel->from_home) &&
         ParsePoint(text.substr(first + 1, second - first - 1), &wheel->x, &wheel->y) &&
         ParseWhole(text.substr(second + 1), &wheel->steps) && std::isfinite(wheel->steps) &&
         wheel->steps != 0;
}

// "HOST:PORT" or "[IPV6]:PORT": a host and a port of 1 to 65535.
bool ParseServer(std::string_view text, std::string* host, std::string* port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view name = text.substr(0, colon);
  if (name.front() == '[') {
    if (name.size() < 3 || name.back() != ']') return false;
    name = name.substr(1, name.size() - 2);
  }
  const std::string_view number = text.substr(colon + 1);
  int value = 0;
  if (!ParseWhole(number, &value) || value < 1 || value > 65535) return false;
  *host = std::string(name);
  *port = std::string(number);
  return true;
}

// "F:TEXT": a frame and a text of at least one byte (colons included).
bool ParseText(std::string_view text, ScriptedText* typed) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon + 1 >= text.size()) return false;
  typed->text = text.substr(colon + 1);
  return ParseFrame(text.substr(0, colon), &typed->after_frame, &typed->from_home);
}

// "F:FILE": a frame and a file name of at least one byte (colons included).
bool ParseDump(std::string_view text, ScriptedDump* dump) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon + 1 >= text.size()) return false;
  dump->path = text.substr(colon + 1);
  return ParseFrame(text.substr(0, colon), &dump->after_frame, &dump->from_home);
}

// "F:TYPE": a frame and the troop window's screen type 0 or 2.
bool ParseTroopWindow(std::string_view text, ScriptedTroopWindow* window) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  int64_t type = -1;
  if (!ParseFrame(text.substr(0, colon), &window->after_frame, &window->from_home) ||
      !ParseWhole(text.substr(colon + 1), &type) || (type != 0 && type != 2)) {
    return false;
  }
  window->screen_type = static_cast<int32_t>(type);
  return true;
}

// One command-line option: its name (and a short alias), the argument it takes (none for a
// switch), what it sets, what a refused value needs, and its lines of the usage text.
struct OptionRow {
  std::string_view name;
  std::string_view alias;     // another name of a switch ("-h"), or empty
  std::string_view argument;  // as the usage lists it; empty: a switch, which takes no value
  // The argument in the usage's first line where it differs (--frames' "[home+]N").
  std::string_view synopsis_argument;
  bool repeats;  // given more than once, each adds an entry ("..." in the usage's first line)
  // Sets what the option sets from its value (a switch: an empty one); false refuses the value.
  bool (*set)(std::string_view value, Options* options);
  // The error of a refused value: "<name> needs <needs>", then ", not '<value>'" if quoted.
  std::string_view needs;
  bool quotes_value;
  // The option's help: its lines, after the name and the argument, without their indent.
  std::string_view help;
};

// A switch's setter: it sets one flag of the options.
template <bool Options::*flag>
bool SetFlag(std::string_view, Options* options) {
  options->*flag = true;
  return true;
}

// A scripted input's setter: the value parsed into a new entry of its list.
template <typename Entry, std::vector<Entry> Options::*list,
          bool (*parse)(std::string_view, Entry*)>
bool AddEntry(std::string_view value, Options* options) {
  Entry entry;
  if (!parse(value, &entry)) return false;
  (options->*list).push_back(std::move(entry));
  return true;
}

// A text that may not be empty.
template <std::string Options::*text>
bool SetText(std::string_view value, Options* options) {
  if (value.empty()) return false;
  options->*text = value;
  return true;
}

bool SetFrames(std::string_view value, Options* options) {
  int64_t n = 0;
  const bool from_home = value.substr(0, kHome.size()) == kHome;
  if (!ParseWhole(from_home ? value.substr(kHome.size()) : value, &n) || n < 0) return false;
  options->frames = n;
  options->frames_from_home = from_home;
  return true;
}

bool SetTestStoreKey(std::string_view value, Options* options) {
  if (value.empty()) return false;
  options->test_store = true;  // a key implies the test store
  options->test_store_key = std::string(value);
  return true;
}

bool SetServer(std::string_view value, Options* options) {
  return ParseServer(value, &options->server_host, &options->server_port);
}

bool SetGameSpeed(std::string_view value, Options* options) {
  return ParseWhole(value, &options->game_speed) && options->game_speed >= 1 &&
         options->game_speed <= 6;
}

// Every option, in the order of the usage's help lines.
constexpr OptionRow kOptions[] = {
    {"--headless", "", "", "", false, &SetFlag<&Options::headless>, "", false,
     "run without a window (EGL pbuffer), also the default without $DISPLAY"},
    {"--frames", "", "N", "[home+]N", false, &SetFrames, "a count of 0 or more, or home+N", true,
     "quit after N presented frames (0: no limit); the game then advances\n"
     "1/60 s a frame whatever the wall clock says, so that scripted input\n"
     "meets the same game on a loaded machine; home+N: quit N frames after\n"
     "the home village first showed"},
    {"--png-dir", "", "DIR", "", false, &SetText<&Options::png_dir>, "a directory", false,
     "write every presented frame to DIR/frame_NNNNN.png"},
    {"--tap", "", "F:X,Y", "", true, &AddEntry<ScriptedTap, &Options::taps, &ParseTap>,
     "FRAME:X,Y (frame 1 or more, or home+N)", true,
     "after frame F is presented, tap at (X, Y) in game points"},
    {"--drag", "", "F:X1,Y1:X2,Y2[:R]", "", true,
     &AddEntry<ScriptedDrag, &Options::drags, &ParseDrag>,
     "FRAME:X1,Y1:X2,Y2[:REST] (frame 1 or more, or home+N)", true,
     "after frame F is presented, put a finger down at (X1, Y1), move it to\n"
     "(X2, Y2) over the next 8 frames, keep it there R frames (default 0) and\n"
     "lift it"},
    {"--hold", "", "F:X,Y:N", "", true, &AddEntry<ScriptedHold, &Options::holds, &ParseHold>,
     "FRAME:X,Y:FRAMES (frame 1 or more or home+N; 1 frame or more)", true,
     "after frame F is presented, put a finger down at (X, Y) and lift it N\n"
     "frames later"},
    {"--wheel", "", "F:X,Y:STEPS", "", true,
     &AddEntry<ScriptedWheel, &Options::wheels, &ParseWheel>,
     "FRAME:X,Y:STEPS (frame 1 or more or home+N; steps not 0)", true,
     "after frame F is presented, turn the mouse wheel STEPS steps with the\n"
     "pointer at (X, Y): positive zooms in, negative out, about the pointer"},
    {"--type", "", "F:TEXT", "", true, &AddEntry<ScriptedText, &Options::texts, &ParseText>,
     "FRAME:TEXT (frame 1 or more, or home+N)", true,
     "after frame F is presented, type TEXT into the focused input field"},
    {"--away", "", "F:N", "", true, &AddEntry<ScriptedAway, &Options::aways, &ParseAway>,
     "FRAME:FRAMES (frame 1 or more or home+N; 1 frame or more)", true,
     "after frame F is presented, the application leaves the front (as a\n"
     "minimised window) and comes back N/60 s later (nothing is presented\n"
     "while it is away)"},
    {"--dump-display", "", "F:FILE", "", true,
     &AddEntry<ScriptedDump, &Options::dumps, &ParseDump>,
     "FRAME:FILE (frame 1 or more, or home+N)", true,
     "after frame F is presented, write the game's display list to FILE (JSON,\n"
     "one object a line: class, name, visibility, text, bounds)"},
    {"--open-troop-window", "", "F:TYPE", "", true,
     &AddEntry<ScriptedTroopWindow, &Options::troop_windows, &ParseTroopWindow>,
     "FRAME:TYPE (frame 1 or more or home+N; type 0 or 2)", true,
     "after game frame F, open the troop window (TYPE 0 training, 2 laboratory)\n"
     "of the selected building, as its context button does"},
    {"--script", "", "FILE", "", false, &SetText<&Options::script>, "a file", false,
     "read commands appended to FILE as the run goes (tap X,Y; drag X1,Y1:X2,Y2;\n"
     "hold X,Y:N; type TEXT; away N; wait N; snap PATH; dump PATH; mark TEXT;\n"
     "quit), each after the next frame; the game advances 1/60 s a frame as\n"
     "with --frames"},
    {"--game-speed", "", "K", "", false, &SetGameSpeed, "1 to 6", true,
     "with --frames or --script, the game advances K/60 s a frame (1 to 6)"},
    {"--server", "", "HOST:PORT", "", false, &SetServer, "HOST:PORT (port 1 to 65535)", true,
     "the game server to log in to (default 127.0.0.1:9341; [::1]:PORT for\n"
     "IPv6)"},
    {"--demo", "", "", "", false, &SetFlag<&Options::demo>, "", false,
     "run the engine's bundled demo game instead of the game"},
    {"--test-store", "", "", "", false, &SetFlag<&Options::test_store>, "", false,
     "buy diamond packs from the project's local test store (every payment\n"
     "succeeds; the game server checks its receipts)"},
    {"--test-store-key", "", "FILE", "", false, &SetTestStoreKey, "a FILE", false,
     "--test-store, its receipts signed with the key in FILE: the key file of\n"
     "the game server's --test-store (tools/run --test-store passes both)"},
    {"--log-slow-frames", "", "", "", false, &SetFlag<&Options::log_slow_frames>, "", false,
     "log each frame presented more than two periods after the one before,\n"
     "with what its time went on (by default one line in ten seconds sums them\n"
     "up)"},
    {"--help", "-h", "", "", false, &SetFlag<&Options::help>, "", false, "print this and exit"},
};

// The row an argument names: a switch by its name or alias alone, an option with a value also
// as "--name=value".
const OptionRow* RowOf(std::string_view arg) {
  for (const OptionRow& row : kOptions) {
    if (arg == row.name || (!row.alias.empty() && arg == row.alias)) return &row;
    if (!row.argument.empty() && arg.size() > row.name.size() &&
        arg.substr(0, row.name.size()) == row.name && arg[row.name.size()] == '=') {
      return &row;
    }
  }
  return nullptr;
}

// The help's column: an option's help begins there, beside its name when the name and the
// argument leave room, else on the lines below.
constexpr size_t kHelpIndent = 17;

std::string MakeUsage() {
  std::string usage = "usage: varkorealm [--help]";
  for (const OptionRow& row : kOptions) {
    if (row.name == "--help") continue;  // listed first
    usage += " [";
    usage += row.name;
    if (!row.argument.empty()) {
      usage += ' ';
      usage += row.synopsis_argument.empty() ? row.argument : row.synopsis_argument;
    }
    usage += row.repeats ? "]..." : "]";
  }
  usage += '\n';
  for (const OptionRow& row : kOptions) {
    std::string head = "  " + std::string(row.name);
    if (!row.alias.empty()) head += ", " + std::string(row.alias);
    if (!row.argument.empty()) head += " " + std::string(row.argument);
    usage += head;
    if (head.size() < kHelpIndent) {
      usage += std::string(kHelpIndent - head.size(), ' ');
    } else {
      usage += '\n' + std::string(kHelpIndent, ' ');
    }
    for (const char c : row.help) {
      usage += c;
      if (c == '\n') usage += std::string(kHelpIndent, ' ');
    }
    usage += '\n';
  }
  usage +=
      "A frame F of the scripted input is counted from the run's first frame (1 or more), or,\n"
      "written home+F, from the first frame that showed the home village (0 or more): a slow\n"
      "start or login then moves the whole script.\n"
      "X and Y are game points: the game is 480 x 320 points (960 x 640 pixels at scale 2),\n"
      "drawn fitted into the window; (0, 0) is its top left corner.\n";
  return usage;
}

}  // namespace

const std::string& Usage() {
  static const std::string usage = MakeUsage();
  return usage;
}

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const OptionRow* row = RowOf(arg);
    if (row == nullptr) {
      *error = "unknown option '" + std::string(arg) + "'";
      return false;
    }
    // A switch, "--name value" or "--name=value".
    std::string_view value;
    if (!row->argument.empty()) {
      if (arg != row->name) {
        value = arg.substr(row->name.size() + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        *error = std::string(row->name) + " needs a value";
        return false;
      }
    }
    if (!row->set(value, options)) {
      *error = std::string(row->name) + " needs " + std::string(row->needs);
      if (row->quotes_value) *error += ", not '" + std::string(value) + "'";
      return false;
    }
  }
  if (options->game_speed != 1 && !options->counted() && options->script.empty()) {
    *error = "--game-speed needs a scripted run (--frames or --script)";
    return false;
  }
  return true;
}

}  // namespace shell
