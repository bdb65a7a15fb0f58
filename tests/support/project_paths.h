// Where the checkout and the build's content folder are, found at run time: the build writes
// varko_paths.txt at the root of its build directory, and a program of that build (a test, a
// benchmark, a fuzz target) finds it by walking up from its own executable. No absolute path
// sits on a compile command line, so the objects of a fresh clone hit the compiler cache.
// Header-only: the benchmarks and fuzz targets use it without linking the test support.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace test_support {

struct ProjectPaths {
  std::string sourceDir;         // the checkout (holds content/csv, tools/logic_replay/sample)
  std::string builtContentDir;   // <build>/content: fonts, asset files, ground pictures
  std::string buildDir;          // the build directory (holds server/game-server, app/...)
};

// Empty strings when the running program is not inside a build directory of the project.
inline const ProjectPaths& projectPaths() {
  static const ProjectPaths paths = [] {
    namespace fs = std::filesystem;
    ProjectPaths found;
    std::error_code ec;
    fs::path dir = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return found;
    for (dir = dir.parent_path(); !dir.empty(); dir = dir.parent_path()) {
      std::ifstream in(dir / "varko_paths.txt");
      if (in) {
        std::string line;
        const std::string key = "source_dir=";
        while (std::getline(in, line)) {
          if (line.rfind(key, 0) == 0) found.sourceDir = line.substr(key.size());
        }
        found.builtContentDir = (dir / "content").string();
        found.buildDir = dir.string();
        break;
      }
      if (dir == dir.root_path()) break;
    }
    return found;
  }();
  return paths;
}

inline const std::string& projectSourceDir() { return projectPaths().sourceDir; }
inline const std::string& builtContentDir() { return projectPaths().builtContentDir; }
inline const std::string& projectBuildDir() { return projectPaths().buildDir; }

// Where a test writes a file for a person to look at (a frame, its difference from the one
// before): `relative` under the build directory, or under the system's temporary folder for a
// program outside a build directory; never the working folder, which is the checkout when a
// test program is run from there.
inline std::filesystem::path testOutputPath(const std::filesystem::path& relative) {
  const std::string& build = projectBuildDir();
  const std::filesystem::path root =
      build.empty() ? std::filesystem::temp_directory_path() / "varko_test_output"
                    : std::filesystem::path(build);
  return root / relative;
}

}  // namespace test_support
