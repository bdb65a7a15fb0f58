// The home village's frame (the village frame benchmark's scene, see home_village_scene.h) keeps
// its look while the content compiler and the Stage change how it is drawn: the frame is drawn
// at 1136 x 640 and compared pixel by pixel with the frame recorded before those changes
// ("home_village_before.png" beside this file), of the village it was recorded from
// ("home_village_before.json", the starting village of that time: the frame guards how a
// village is drawn, not what the starting village holds). Tolerance: no pixel's channel differs by more
// than kPixelTolerance except on at most kOffPixelShare of the pixels (edges of pictures cut into
// several quads may round a texel differently), and the mean difference per channel stays below
// kMeanTolerance (measured when the cut was made: no pixel over, worst channel 6, mean 0.02).
// The frames, and where they differ, are written as "client_world/home_village_<n>.png" and
// "client_world/home_village_<n>_diff.png" under the build directory for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "tests/client/world/home_village_scene.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"
#include "tests/support/headless_gl.h"

namespace ostrel {
namespace {

constexpr int32_t kW = test::HomeVillageScene::kWidth;
constexpr int32_t kH = test::HomeVillageScene::kHeight;
constexpr int kPixelTolerance = 8;         // of 255, per channel
constexpr double kOffPixelShare = 0.001;   // of the frame's pixels
constexpr double kMeanTolerance = 0.1;     // of 255, per channel, over the frame

// How a frame differs from the recorded one; the difference image goes to the working folder.
struct Difference {
  size_t offPixels = 0;  // pixels with a channel off by more than kPixelTolerance
  double mean = 0;       // mean difference per channel
  int worst = 0;         // largest difference of a channel
};

Difference compare(const std::vector<uint8_t>& frame, const unsigned char* before,
                   const char* diffName) {
  Difference d;
  std::vector<uint8_t> diff(frame.size(), 0);
  double sum = 0;
  for (size_t p = 0; p < static_cast<size_t>(kW) * kH; ++p) {
    int worst = 0;
    for (size_t c = 0; c < 3; ++c) {
      const int delta = std::abs(int{frame[p * 4 + c]} - int{before[p * 4 + c]});
      worst = std::max(worst, delta);
      sum += delta;
    }
    if (worst > kPixelTolerance) ++d.offPixels;
    d.worst = std::max(d.worst, worst);
    // Black where the frames agree, brighter where they differ.
    diff[p * 4] = diff[p * 4 + 1] = diff[p * 4 + 2] = static_cast<uint8_t>(std::min(255, worst * 8));
    diff[p * 4 + 3] = 255;
  }
  d.mean = sum / (static_cast<double>(kW) * kH * 3);
  test::writePng(test_support::testOutputPath("client_world") / diffName, kW, kH, diff);
  return d;
}

TEST(HomeVillageFrameGlTest, LooksAsTheFrameRecordedBeforeTheFasterDrawing) {
  test::HeadlessGl context(kW, kH);
  if (!context.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
  if (test_support::projectSourceDir().empty()) GTEST_SKIP() << "not run from a build";
  const std::string reference =
      test_support::projectSourceDir() + "/tests/client/world/home_village_before.png";
  int w = 0, h = 0, channels = 0;
  unsigned char* before = stbi_load(reference.c_str(), &w, &h, &channels, 4);
  ASSERT_NE(before, nullptr) << reference;
  std::unique_ptr<unsigned char, void (*)(void*)> owned(before, stbi_image_free);
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  test::HomeVillageScene scene(test_support::projectSourceDir() +
                               "/tests/client/world/home_village_before.json");
  ASSERT_TRUE(scene.ok()) << scene.failure();
  // The first frame of a view draws everything; from the third on a still view's ground comes
  // from the background's cache. Both look as before.
  for (int32_t frame = 1; frame <= 3; ++frame) {
    if (frame == 2) {
      scene.drawFrame(0.0f);
      continue;
    }
    SCOPED_TRACE(frame);
    scene.drawFrame(0.0f);
    const std::vector<uint8_t> pixels = scene.readFrame();
    const std::string name = "home_village_" + std::to_string(frame);
    test::writePng(test_support::testOutputPath("client_world") / (name + ".png"), kW, kH, pixels);
    const Difference d = compare(pixels, before, (name + "_diff.png").c_str());
    std::printf("frame %d: %zu pixels off by more than %d, mean %.4f, worst %d\n", frame,
                d.offPixels, kPixelTolerance, d.mean, d.worst);
    const double share = static_cast<double>(d.offPixels) / (static_cast<double>(kW) * kH);
    EXPECT_LE(share, kOffPixelShare) << d.offPixels << " pixels differ";
    EXPECT_LE(d.mean, kMeanTolerance);
  }
}

}  // namespace
}  // namespace ostrel
