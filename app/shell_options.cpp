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

}  // namespace

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // "--name value" or "--name=value".
    auto value_of = [&](std::string_view name, std::string_view* value) {
      if (arg == name) {
        if (i + 1 >= argc) {
          *error = std::string(name) + " needs a value";
          return false;
        }
        *value = argv[++i];
        return true;
      }
      *value = arg.substr(name.size() + 1);
      return true;
    };
    auto is = [&](std::string_view name) {
      return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                             arg[name.size()] == '=');
    };
    std::string_view value;
    if (arg == "--headless") {
      options->headless = true;
    } else if (arg == "--help" || arg == "-h") {
      options->help = true;
    } else if (is("--frames")) {
      if (!value_of("--frames", &value)) return false;
      int64_t n = 0;
      bool from_home = value.substr(0, kHome.size()) == kHome;
      if (!ParseWhole(from_home ? value.substr(kHome.size()) : value, &n) || n < 0) {
        *error = "--frames needs a count of 0 or more, or home+N, not '" + std::string(value) + "'";
        return false;
      }
      options->frames = n;
      options->frames_from_home = from_home;
    } else if (is("--png-dir")) {
      if (!value_of("--png-dir", &value)) return false;
      if (value.empty()) {
        *error = "--png-dir needs a directory";
        return false;
      }
      options->png_dir = value;
    } else if (is("--tap")) {
      if (!value_of("--tap", &value)) return false;
      ScriptedTap tap;
      if (!ParseTap(value, &tap)) {
        *error =
            "--tap needs FRAME:X,Y (frame 1 or more, or home+N), not '" + std::string(value) + "'";
        return false;
      }
      options->taps.push_back(tap);
    } else if (is("--drag")) {
      if (!value_of("--drag", &value)) return false;
      ScriptedDrag drag;
      if (!ParseDrag(value, &drag)) {
        *error = "--drag needs FRAME:X1,Y1:X2,Y2[:REST] (frame 1 or more, or home+N), not '" +
                 std::string(value) + "'";
        return false;
      }
      options->drags.push_back(drag);
    } else if (is("--open-troop-window")) {
      if (!value_of("--open-troop-window", &value)) return false;
      ScriptedTroopWindow window;
      if (!ParseTroopWindow(value, &window)) {
        *error =
            "--open-troop-window needs FRAME:TYPE (frame 1 or more or home+N; type 0 or 2), not '" +
            std::string(value) + "'";
        return false;
      }
      options->troop_windows.push_back(window);
    } else if (is("--hold")) {
      if (!value_of("--hold", &value)) return false;
      ScriptedHold hold;
      if (!ParseHold(value, &hold)) {
        *error =
            "--hold needs FRAME:X,Y:FRAMES (frame 1 or more or home+N; 1 frame or more), not '" +
            std::string(value) + "'";
        return false;
      }
      options->holds.push_back(hold);
    } else if (is("--wheel")) {
      if (!value_of("--wheel", &value)) return false;
      ScriptedWheel wheel;
      if (!ParseWheel(value, &wheel)) {
        *error = "--wheel needs FRAME:X,Y:STEPS (frame 1 or more or home+N; steps not 0), not '" +
                 std::string(value) + "'";
        return false;
      }
      options->wheels.push_back(wheel);
    } else if (is("--away")) {
      if (!value_of("--away", &value)) return false;
      ScriptedAway away;
      if (!ParseAway(value, &away)) {
        *error = "--away needs FRAME:FRAMES (frame 1 or more or home+N; 1 frame or more), not '" +
                 std::string(value) + "'";
        return false;
      }
      options->aways.push_back(away);
    } else if (is("--dump-display")) {
      if (!value_of("--dump-display", &value)) return false;
      ScriptedDump dump;
      if (!ParseDump(value, &dump)) {
        *error = "--dump-display needs FRAME:FILE (frame 1 or more, or home+N), not '" +
                 std::string(value) + "'";
        return false;
      }
      options->dumps.push_back(std::move(dump));
    } else if (arg == "--demo") {
      options->demo = true;
    } else if (arg == "--log-slow-frames") {
      options->log_slow_frames = true;
    } else if (arg == "--test-store") {
      options->test_store = true;
    } else if (is("--test-store-key")) {
      if (!value_of("--test-store-key", &value)) return false;
      if (value.empty()) {
        *error = "--test-store-key needs a FILE";
        return false;
      }
      options->test_store = true;
      options->test_store_key = std::string(value);
    } else if (is("--server")) {
      if (!value_of("--server", &value)) return false;
      if (!ParseServer(value, &options->server_host, &options->server_port)) {
        *error = "--server needs HOST:PORT (port 1 to 65535), not '" + std::string(value) + "'";
        return false;
      }
    } else if (is("--type")) {
      if (!value_of("--type", &value)) return false;
      ScriptedText typed;
      if (!ParseText(value, &typed)) {
        *error = "--type needs FRAME:TEXT (frame 1 or more, or home+N), not '" +
                 std::string(value) + "'";
        return false;
      }
      options->texts.push_back(std::move(typed));
    } else if (is("--script")) {
      if (!value_of("--script", &value)) return false;
      if (value.empty()) {
        *error = "--script needs a file";
        return false;
      }
      options->script = value;
    } else if (is("--game-speed")) {
      if (!value_of("--game-speed", &value)) return false;
      if (!ParseWhole(value, &options->game_speed) || options->game_speed < 1 ||
          options->game_speed > 6) {
        *error = "--game-speed needs 1 to 6, not '" + std::string(value) + "'";
        return false;
      }
    } else {
      *error = "unknown option '" + std::string(arg) + "'";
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
