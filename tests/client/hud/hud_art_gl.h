// The HUD's art drawn on a headless EGL context: a HudArtTest whose stage is a window of the
// given size over the built asset files given, cleared to a colour, each drawn frame written as
// PNG in the build directory for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/ostrel/flash/stage.h"
#include "tests/client/hud/hud_test_support.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"
#include "tests/support/project_paths.h"

namespace ostrel::test {

class HudArtGlTest : public HudArtTest {
 protected:
  // The green the village's grass shows.
  static constexpr uint32_t kGrass = 0xFF3C7A3Cu;

  HudArtGlTest(int32_t width, int32_t height, std::vector<std::string> files,
               const char* what, uint32_t clear = kGrass)
      : m_width(width), m_height(height), m_files(std::move(files)), m_what(what),
        m_clear(clear) {}

  // The context, the data set, the clips and the stage's root; skipped without a context or
  // the project's content. A derived SetUp goes on only when this one did not end the test.
  void SetUp() override {
    gl = std::make_unique<HeadlessGl>(m_width, m_height);
    if (!gl->ok()) GTEST_SKIP() << "no headless EGL context on this machine";
    if (!kHaveProjectContent) GTEST_SKIP() << "no project content";
    ASSERT_TRUE(data.load());
    clips = UiClipSource::overBuiltContent(m_files, false);
    ASSERT_TRUE(clips->ok());
    clips->setStageSize(m_width, m_height);
    Stage::getInstance()->setClearColor(m_clear);
    root = std::make_unique<Sprite>();
    Stage::getInstance()->getRoot()->addChild(root.get());
  }
  bool setUpEnded() const { return IsSkipped() || HasFatalFailure(); }
  void TearDown() override {
    HudArtTest::TearDown();
    gl.reset();
  }

  // Renders the stage (its clips advanced by `dt`), writes the frame as build/<name> and
  // answers its RGBA pixels, top row first.
  std::vector<uint8_t> draw(const char* name, float dt = 0.0f) {
    Stage* stage = Stage::getInstance();
    stage->beginFrame(0, 0, m_width, m_height);
    stage->render(dt, true);
    stage->endFrame();
    std::vector<uint8_t> frame = gl->readFrame();
    const std::string png = test_support::projectPaths().buildDir + "/" + name;
    writePng(png, m_width, m_height, frame);
    std::printf("%s frame: %s\n", m_what, png.c_str());
    return frame;
  }
  // The RGBA of the frame's pixel (x, y).
  const uint8_t* pixel(const std::vector<uint8_t>& frame, int32_t x, int32_t y) const {
    return &frame[(static_cast<size_t>(y) * static_cast<size_t>(m_width) +
                   static_cast<size_t>(x)) * 4];
  }

  std::unique_ptr<HeadlessGl> gl;

 private:
  int32_t m_width;
  int32_t m_height;
  std::vector<std::string> m_files;
  const char* m_what;
  uint32_t m_clear;
};

}  // namespace ostrel::test
