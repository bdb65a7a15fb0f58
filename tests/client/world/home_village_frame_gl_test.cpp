// The home village's frame (the village frame benchmark's scene, see home_village_scene.h) keeps
// its look while the content compiler and the Stage change how it is drawn: the frame is drawn
// at 1136 x 640 and compared pixel by pixel with the frame recorded before those changes
// ("home_village_before.png" beside this file). Tolerance: no pixel's channel differs by more
// than kPixelTolerance except on at most kOffPixelShare of the pixels (edges of pictures cut into
// several quads may round a texel differently), and the mean difference per channel stays below
// kMeanTolerance. The frame, and where it differs, are written as "client_world/home_village.png"
// and "client_world/home_village_diff.png" in the test's working folder for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "tests/client/world/home_village_scene.h"
#include "tests/support/content_folder.h"
#include "tests/support/headless_gl.h"

namespace ostrel {
namespace {

constexpr int32_t kW = test::HomeVillageScene::kWidth;
constexpr int32_t kH = test::HomeVillageScene::kHeight;
constexpr int kPixelTolerance = 12;        // of 255, per channel
constexpr double kOffPixelShare = 0.002;   // of the frame's pixels
constexpr double kMeanTolerance = 0.25;    // of 255, per channel, over the frame

TEST(HomeVillageFrameGlTest, LooksAsTheFrameRecordedBeforeTheFasterDrawing) {
  test::HeadlessGl context(kW, kH);
  if (!context.ok()) GTEST_SKIP() << "no headless EGL context on this machine";
  if (test_support::projectSourceDir().empty()) GTEST_SKIP() << "not run from a build";
  test::HomeVillageScene scene;
  ASSERT_TRUE(scene.ok()) << scene.failure();
  scene.drawFrame(0.0f);
  const std::vector<uint8_t> frame = scene.readFrame();
  test::writePng(std::filesystem::path("client_world") / "home_village.png", kW, kH, frame);

  const std::string reference =
      test_support::projectSourceDir() + "/tests/client/world/home_village_before.png";
  int w = 0, h = 0, channels = 0;
  unsigned char* before = stbi_load(reference.c_str(), &w, &h, &channels, 4);
  ASSERT_NE(before, nullptr) << reference;
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  std::vector<uint8_t> diff(frame.size(), 0);
  size_t off = 0;
  double sum = 0;
  for (size_t p = 0; p < static_cast<size_t>(kW) * kH; ++p) {
    int worst = 0;
    for (size_t c = 0; c < 3; ++c) {
      const int d = std::abs(int{frame[p * 4 + c]} - int{before[p * 4 + c]});
      worst = std::max(worst, d);
      sum += d;
    }
    if (worst > kPixelTolerance) ++off;
    // The difference image: black where the frames agree, brighter where they differ.
    diff[p * 4] = diff[p * 4 + 1] = diff[p * 4 + 2] =
        static_cast<uint8_t>(std::min(255, worst * 8));
    diff[p * 4 + 3] = 255;
  }
  stbi_image_free(before);
  test::writePng(std::filesystem::path("client_world") / "home_village_diff.png", kW, kH, diff);
  const double pixels = static_cast<double>(kW) * kH;
  EXPECT_LE(static_cast<double>(off) / pixels, kOffPixelShare) << off << " pixels differ";
  EXPECT_LE(sum / (pixels * 3), kMeanTolerance);
}

}  // namespace
}  // namespace ostrel
