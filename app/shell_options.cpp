#include "app/shell_options.h"

#include <charconv>
#include <string_view>

namespace shell {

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
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec != std::errc() || end != value.data() + value.size() || n < 0) {
        *error = "--frames needs a count of 0 or more, not '" + std::string(value) + "'";
        return false;
      }
      options->frames = n;
    } else if (is("--png-dir")) {
      if (!value_of("--png-dir", &value)) return false;
      if (value.empty()) {
        *error = "--png-dir needs a directory";
        return false;
      }
      options->png_dir = value;
    } else {
      *error = "unknown option '" + std::string(arg) + "'";
      return false;
    }
  }
  return true;
}

}  // namespace shell
