// What the player sees, for the end-to-end tests: the game's display list as the shell writes
// it (--dump-display, the live script's dump: common/ostrel/gui/display_tree.h) and the pixels
// of a written frame; and the frame that first showed the home, which the shell logs.
//
// Stage units are the frame's pixels: the 480 x 320 game points at scale 2, a 960 x 640 frame.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/content_folder.h"

namespace test_support::screen {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kScale = 2;  // pixels a game point

// A rectangle of the frame in pixels: [left, right) x [top, bottom).
struct Box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  // Whether the point (game points) is inside.
  bool containsPoint(float x, float y) const {
    return contains(static_cast<int>(x * kScale), static_cast<int>(y * kScale));
  }
  bool onScreen() const { return left < kWidth && right > 0 && top < kHeight && bottom > 0; }
};

// One object of the display list.
struct DisplayNode {
  int index = 0;
  int parent = -1;
  std::string cls;
  std::string name;
  std::string exportName;
  bool visible = false;
  bool shown = false;               // it and every ancestor visible
  std::optional<bool> enabled;      // buttons only
  std::optional<std::string> text;  // text fields only
  std::optional<Box> bounds;        // shown objects only
  // Shown and at least partly inside the frame.
  bool seen() const { return shown && bounds && bounds->onScreen(); }
};

class DisplayTree {
 public:
  // The list the shell wrote to `path`; empty (ok() false, with the reason) when it cannot be
  // read or parsed, or its objects are not in the walk's order (each after its parent).
  static DisplayTree read(const std::filesystem::path& path) {
    DisplayTree tree;
    const nlohmann::json list = nlohmann::json::parse(ostrel::test::readFile(path), nullptr, false);
    if (!list.is_array()) {
      tree.m_error = "no display list in " + path.string();
      return tree;
    }
    for (const nlohmann::json& entry : list) {
      DisplayNode node;
      node.index = entry.value("i", -1);
      node.parent = entry.value("parent", -1);
      node.cls = entry.value("class", "");
      node.name = entry.value("name", "");
      node.exportName = entry.value("export", "");
      node.visible = entry.value("visible", false);
      node.shown = entry.value("shown", false);
      if (entry.contains("enabled")) node.enabled = entry["enabled"].get<bool>();
      if (entry.contains("text")) node.text = entry["text"].get<std::string>();
      if (entry.contains("bounds") && entry["bounds"].size() == 4) {
        const nlohmann::json& b = entry["bounds"];
        node.bounds = Box{b[0].get<int>(), b[1].get<int>(), b[2].get<int>(), b[3].get<int>()};
      }
      if (node.index != static_cast<int>(tree.m_nodes.size()) || node.parent >= node.index ||
          (node.parent < 0 && node.index != 0)) {
        tree.m_error = "the display list's objects are out of order in " + path.string();
        tree.m_nodes.clear();
        return tree;
      }
      tree.m_nodes.push_back(std::move(node));
    }
    tree.m_path = path;
    return tree;
  }

  bool ok() const { return !m_nodes.empty(); }
  const std::string& error() const { return m_error; }
  const std::vector<DisplayNode>& nodes() const { return m_nodes; }

  // The objects seen (shown, on the frame) for which `match` holds, in the list's order.
  std::vector<const DisplayNode*> seen(const std::function<bool(const DisplayNode&)>& match) const {
    std::vector<const DisplayNode*> out;
    for (const DisplayNode& node : m_nodes) {
      if (node.seen() && match(node)) out.push_back(&node);
    }
    return out;
  }
  // The first text field seen whose text is `text` (null: none).
  const DisplayNode* seenText(const std::string& text) const {
    const auto found = seen([&](const DisplayNode& n) { return n.text && *n.text == text; });
    return found.empty() ? nullptr : found.front();
  }
  // The first text field seen with that instance name (null: none).
  const DisplayNode* seenTextNamed(const std::string& name) const {
    const auto found = seen([&](const DisplayNode& n) { return n.text && n.name == name; });
    return found.empty() ? nullptr : found.front();
  }
  // The text fields seen named `field` under an object named `container` (its instance name or
  // its export name), in the list's order.
  std::vector<const DisplayNode*> seenTextsIn(const std::string& container,
                                              const std::string& field) const {
    return seen([&](const DisplayNode& n) {
      if (!n.text || n.name != field) return false;
      for (int i = n.parent; i >= 0; i = m_nodes[static_cast<size_t>(i)].parent) {
        const DisplayNode& above = m_nodes[static_cast<size_t>(i)];
        if (above.name == container || above.exportName == container) return true;
      }
      return false;
    });
  }
  // The first of them (null: none).
  const DisplayNode* seenTextIn(const std::string& container, const std::string& field) const {
    const auto found = seenTextsIn(container, field);
    return found.empty() ? nullptr : found.front();
  }
  // Its text ("" when none is seen).
  std::string textIn(const std::string& container, const std::string& field) const {
    const DisplayNode* node = seenTextIn(container, field);
    return node != nullptr ? *node->text : "";
  }
  // The texts of all of them.
  std::vector<std::string> textsIn(const std::string& container, const std::string& field) const {
    std::vector<std::string> out;
    for (const DisplayNode* node : seenTextsIn(container, field)) out.push_back(*node->text);
    return out;
  }
  // The first clip seen made from that export (null: none).
  const DisplayNode* seenExport(const std::string& exportName) const {
    const auto found = seen([&](const DisplayNode& n) { return n.exportName == exportName; });
    return found.empty() ? nullptr : found.front();
  }
  // The first text field seen under `ancestor`, named `field` unless that is empty (null: none).
  const DisplayNode* seenTextUnder(const DisplayNode& ancestor,
                                   const std::string& field = "") const {
    const auto found = seen([&](const DisplayNode& n) {
      return n.text && (field.empty() || n.name == field) && isUnder(n, ancestor);
    });
    return found.empty() ? nullptr : found.front();
  }
  // The button seen whose box holds the point (game points); of several, the last in the list
  // (the one drawn over the others; null: none).
  const DisplayNode* seenButtonAt(float x, float y) const {
    const DisplayNode* best = nullptr;
    for (const DisplayNode& node : m_nodes) {
      if (node.enabled && node.seen() && node.bounds->containsPoint(x, y)) best = &node;
    }
    return best;
  }
  // Whether `node` is `ancestor` or lies under it.
  bool isUnder(const DisplayNode& node, const DisplayNode& ancestor) const {
    for (int i = node.index; i >= 0; i = m_nodes[static_cast<size_t>(i)].parent) {
      if (i == ancestor.index) return true;
    }
    return false;
  }
  // The texts seen, one a line with their names and boxes, for a failure's message.
  std::string seenTexts() const {
    std::string out = m_path.string() + ", the texts seen:\n";
    for (const DisplayNode* node : seen([](const DisplayNode& n) { return n.text.has_value(); })) {
      char box[64];
      std::snprintf(box, sizeof box, " [%d,%d,%d,%d]", node->bounds->left, node->bounds->top,
                    node->bounds->right, node->bounds->bottom);
      out += "  " + node->name + ": \"" + *node->text + "\"" + box + "\n";
    }
    return out;
  }

 private:
  std::vector<DisplayNode> m_nodes;
  std::string m_error;
  std::filesystem::path m_path;
};

// A number as the HUD shows it ("1 125") without its blanks ("1125").
inline std::string withoutBlanks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// The presented frame that first showed the home, as the shell logged it ("[shell] home shown
// at frame N after X.XX s"); 0 when it did not show.
inline int64_t homeFrame(const std::string& log) {
  const std::string key = "[shell] home shown at frame ";
  const size_t at = log.find(key);
  return at == std::string::npos ? 0 : std::atoll(log.c_str() + at + key.size());
}

// The PNG of presented frame `frame` in a --png-dir folder.
inline std::filesystem::path frameFile(const std::filesystem::path& dir, int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%05lld.png", static_cast<long long>(frame));
  return dir / name;
}

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// A written frame's pixels (RGBA, rows from the top).
class Frame {
 public:
  explicit Frame(const std::filesystem::path& path)
      : m_path(path), m_pixels(ostrel::test::readPng(path, &m_width, &m_height)) {}
  bool ok() const { return !m_pixels.empty() && m_width == kWidth && m_height == kHeight; }
  const std::filesystem::path& path() const { return m_path; }
  Rgb at(int x, int y) const {
    const size_t i =
        (static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)) * 4;
    return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2]};
  }
  // The share (0 to 1) of the box's pixels for which `match` holds.
  double share(const Box& box, const std::function<bool(Rgb)>& match) const {
    int hits = 0;
    int all = 0;
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, m_height); ++y) {
      for (int x = std::max(box.left, 0); x < std::min(box.right, m_width); ++x) {
        hits += match(at(x, y)) ? 1 : 0;
        ++all;
      }
    }
    return all > 0 ? static_cast<double>(hits) / all : 0.0;
  }

 private:
  std::filesystem::path m_path;
  int m_width = 0;
  int m_height = 0;
  std::vector<uint8_t> m_pixels;
};

}  // namespace test_support::screen
