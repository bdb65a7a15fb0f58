// Where the game server finds the content it runs on when no --content is given: the folder of
// $VARKO_CONTENT, else the first "content" folder one or two levels above the program that holds
// the data set and the levels (csv/ and level/): the source tree's beside build/server/, or one
// installed next to the program. The application finds its content the same way, at run time,
// so no absolute path is compiled into either.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace varko::server {

inline std::string findContentFolder() {
  namespace fs = std::filesystem;
  if (const char* content = std::getenv("VARKO_CONTENT"); content != nullptr && *content != 0) {
    return content;
  }
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "content";
  for (const char* up : {"..", "../.."}) {
    const fs::path folder = (exe.parent_path() / up / "content").lexically_normal();
    if (fs::is_directory(folder / "csv", ec) && fs::is_directory(folder / "level", ec)) {
      return folder.string();
    }
  }
  return "content";
}

}  // namespace varko::server
