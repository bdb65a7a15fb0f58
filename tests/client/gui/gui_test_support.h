// Small generated asset files for the GUI base's tests: a builder of ".sc" descriptions (one
// white texel texture, shapes of a given rectangle, text fields, clips placing named children
// at positions), and a fixture that captures warnings and loads the files it is given through
// the test kit's clip source.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/gui/gui_helpers.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/ui_clip_source.h"
#include "tools/contentkit/sc_writer.h"

namespace ostrel::test {

class ScBuilder {
 public:
  struct Child {
    int16_t id;
    std::optional<std::string> name;
    float x = 0.0f;
    float y = 0.0f;
  };

  ScBuilder() {
    // One white texel that every shape stretches.
    file.textures.push_back({0, 1, 1, {255, 255, 255, 255}});
  }
  // A shape covering (x, y, w, h).
  int16_t shape(float x, float y, float w, float h) {
    contentkit::ScShape s;
    s.id = m_nextId++;
    contentkit::ScBitmapCommand c;
    const float xs[4] = {x, x + w, x + w, x};
    const float ys[4] = {y, y, y + h, y + h};
    for (int i = 0; i < 4; ++i) {
      c.xy[2 * i] = static_cast<int32_t>(std::lround(xs[i] * 20.0f));
      c.xy[2 * i + 1] = static_cast<int32_t>(std::lround(ys[i] * 20.0f));
    }
    s.commands.push_back(c);
    file.shapes.push_back(s);
    return s.id;
  }
  // A text field with the box (left, top, right, bottom) and the asset text.
  int16_t text(int16_t left, int16_t top, int16_t right, int16_t bottom, const std::string& text,
               bool multiline = false) {
    contentkit::ScTextField f;
    f.id = m_nextId++;
    f.fontName = "DejaVu Sans";
    f.color = static_cast<int32_t>(0xFF000000u);
    f.fontSize = 16;
    f.multiline = multiline;
    f.left = left;
    f.top = top;
    f.right = right;
    f.bottom = bottom;
    f.text = text;
    file.textFields.push_back(f);
    return f.id;
  }
  // A clip of `frames` frames, each placing every child at its position.
  int16_t clip(const std::vector<Child>& children, size_t frames = 1) {
    contentkit::ScMovieClip m;
    m.id = m_nextId++;
    std::vector<contentkit::ScPlacement> placements;
    for (size_t i = 0; i < children.size(); ++i) {
      m.children.push_back({children[i].id, children[i].name});
      int16_t matrix = -1;
      if (children[i].x != 0.0f || children[i].y != 0.0f) {
        contentkit::ScMatrix mx;
        mx.tx = static_cast<int32_t>(std::lround(children[i].x * 20.0f));
        mx.ty = static_cast<int32_t>(std::lround(children[i].y * 20.0f));
        matrix = static_cast<int16_t>(file.matrices.size());
        file.matrices.push_back(mx);
      }
      placements.push_back({static_cast<int16_t>(i), matrix, -1});
    }
    m.frames.resize(frames);
    for (auto& frame : m.frames) frame.placements = placements;
    file.movieClips.push_back(m);
    return m.id;
  }
  void exportAs(const std::string& name, int16_t id) { file.exports.push_back({name, id}); }
  std::vector<uint8_t> bytes() const { return contentkit::scCompile(file); }

  contentkit::ScFile file;

 private:
  int16_t m_nextId = 1;
};

// Captures warnings; loads generated files (with the built fonts when asked).
class GuiTest : public WarningLogTest {
 protected:
  void TearDown() override {
    clips.reset();
    GUIHelpers::setLargeScreen(true);
    WarningLogTest::TearDown();
  }
  void load(const std::map<std::string, std::vector<uint8_t>>& files, bool fonts = false) {
    clips = UiClipSource::overGeneratedFiles(files, fonts);
    ASSERT_TRUE(clips->ok());
    takeWarnings();
  }
  std::unique_ptr<UiClipSource> clips;
};

}  // namespace ostrel::test
