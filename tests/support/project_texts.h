// The project's English texts (content/csv/texts.csv), for the tests that show or measure what a
// player reads. Header-only.
#pragma once

#include <fstream>
#include <map>
#include <string>

#include "tests/support/project_paths.h"

namespace test_support {

// Each text by its id: a quoted text may hold commas; "\n" and "\q" become a line break and a
// double quote, as the game's string table gives them. Empty when the checkout is not found.
inline std::map<std::string, std::string> projectTexts() {
  std::map<std::string, std::string> texts;
  std::ifstream in(projectSourceDir() + "/content/csv/texts.csv");
  std::string line;
  while (std::getline(in, line)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    std::string text = line.substr(comma + 1);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
      text = text.substr(1, text.size() - 2);
    }
    for (const auto& [escape, real] : {std::pair<std::string, std::string>{"\\n", "\n"},
                                       std::pair<std::string, std::string>{"\\q", "\""}}) {
      for (size_t at = text.find(escape); at != std::string::npos;
           at = text.find(escape, at + real.size())) {
        text.replace(at, escape.size(), real);
      }
    }
    texts[line.substr(0, comma)] = text;
  }
  return texts;
}

}  // namespace test_support
