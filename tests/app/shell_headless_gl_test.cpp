// The whole road of a frame, end to end: the built shell runs headless with the application's
// guest, whose views drive the engine's bundled default game, writes its frames as PNG, and a
// drag and a tap injected through the GL backend's input queue scroll its area and click its
// button. The frames are read back and checked before and after.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "tests/support/app_session.h"
#include "tests/support/project_paths.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

using test_support::appArgs;
using test_support::ChildProcess;

// The shell of the same build.
fs::path ShellBinary() { return fs::path(test_support::projectBuildDir()) / "app" / "varkorealm"; }

std::string ReadLog(const fs::path& path) {
  std::ifstream log(path);
  return {std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
}

struct Rgb {
  int r, g, b;
};

class Png {
 public:
  explicit Png(const fs::path& path) {
    pixels_ = stbi_load(path.c_str(), &width_, &height_, &channels_, 4);
  }
  ~Png() { stbi_image_free(pixels_); }
  Png(const Png&) = delete;
  Png& operator=(const Png&) = delete;

  bool ok() const { return pixels_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Row 0 is the top row.
  Rgb At(int x, int y) const {
    const unsigned char* p = pixels_ + (static_cast<size_t>(y) * width_ + x) * 4;
    return Rgb{p[0], p[1], p[2]};
  }

 private:
  unsigned char* pixels_ = nullptr;
  int width_ = 0, height_ = 0, channels_ = 0;
};

testing::AssertionResult Near(Rgb actual, Rgb expected) {
  auto close = [](int a, int b) { return std::abs(a - b) <= 2; };
  if (close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b))
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "(" << actual.r << "," << actual.g << "," << actual.b << ") is not (" << expected.r
         << "," << expected.g << "," << expected.b << ")";
}

// Pixels of the rectangle [x0, x1) x [y0, y1) that differ between two frames.
int Differing(const Png& a, const Png& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += Near(a.At(x, y), b.At(x, y)) ? 0 : 1;
  return n;
}

// The bundled default game's clear colours (before and after its button's first click).
constexpr Rgb kIdle{0x1A, 0x33, 0x4D};
constexpr Rgb kClicked{0x1E, 0x5A, 0x2E};

// The engine's guest views drive the default game: the scroll area (250, 100) - (450, 220)
// points is dragged up after frame 5, the button at (120, 160) points is tapped after frame 40.
// 480 x 320 game points at scale 2: a 960 x 640 frame.
TEST(ShellHeadless, TheDefaultGameScrollsItsAreaAndClicksItsButton) {
  const fs::path binary = ShellBinary();
  // The shell is part of every build that has the tests: a missing one is a failure.
  ASSERT_TRUE(fs::exists(binary)) << "no shell binary at " << binary;
  const fs::path dir = test_support::makeTempDirectory("varko_shell");
  ASSERT_FALSE(dir.empty());

  ChildProcess shell(
      appArgs("", 50, dir, {"--demo", "--drag", "5:350,200:350,130", "--tap", "40:120,160"}),
      dir / "log.txt");
  ASSERT_TRUE(shell.wait(120)) << ReadLog(dir / "log.txt");

  // Exactly the frames asked for are written, and the first one is drawn (never blank).
  size_t written = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".png") ++written;
  }
  EXPECT_EQ(written, 50u);
  const Png first(dir / "frame_00001.png");
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(Near(first.At(10, 10), kIdle));
  const Png start(dir / "frame_00004.png");
  const Png scrolled(dir / "frame_00038.png");
  const Png clicked(dir / "frame_00048.png");
  ASSERT_TRUE(start.ok() && scrolled.ok() && clicked.ok()) << "frames missing in " << dir;
  ASSERT_EQ(start.width(), 960);
  ASSERT_EQ(start.height(), 640);

  // The drag moved the content of the window and nothing outside it.
  EXPECT_TRUE(Near(start.At(10, 10), kIdle));
  EXPECT_TRUE(Near(scrolled.At(10, 10), kIdle));
  EXPECT_GT(Differing(start, scrolled, 500, 200, 900, 440), 400 * 240 / 20);
  EXPECT_EQ(Differing(start, scrolled, 0, 0, 480, 640), 0);
  EXPECT_EQ(Differing(start, scrolled, 500, 450, 960, 640), 0);  // clipped below the window
  // The tap clicked the button once.
  EXPECT_TRUE(Near(clicked.At(10, 10), kClicked));
  EXPECT_TRUE(Near(clicked.At(950, 630), kClicked));
  EXPECT_FALSE(Near(clicked.At(240, 320), kClicked));  // the button's face
  const std::string text = ReadLog(dir / "log.txt");
  EXPECT_NE(text.find("button clicked (1)"), std::string::npos) << text;
  EXPECT_EQ(text.find("button clicked (2)"), std::string::npos);
  // The launch made the display-text resources on the view's context.
  EXPECT_NE(text.find("Display text textures loaded"), std::string::npos) << text;
  // The end reports the frames presented, their rate and the CPU they cost, in one line.
  const size_t report = text.find("[shell] presented 50 frames at a mean ");
  ASSERT_NE(report, std::string::npos) << text;
  const std::string line = text.substr(report, text.find('\n', report) - report);
  double rate = 0, cpu = 0, per_frame = 0;
  ASSERT_EQ(std::sscanf(line.c_str(),
                        "[shell] presented 50 frames at a mean %lf frames per second; process "
                        "CPU %lf s, %lf ms per frame",
                        &rate, &cpu, &per_frame),
            3)
      << line;
  EXPECT_GT(rate, 0);
  EXPECT_GT(cpu, 0);
  EXPECT_NEAR(per_frame, 1e3 * cpu / 50, 0.01 + 1e3 * cpu / 50 * 0.01);
  fs::remove_all(dir);
}

// Typed text reaches the demo's input field through the application controller's image: the
// field takes the keyboard at init (the guest's KeyInput view, made on the game's thread),
// `--type` after frame 20 goes through the input queue to that view, and the field draws the
// text right of "Village" (the title at about (260, 120) points); nothing left of the panel
// changes.
TEST(ShellHeadless, TypedTextReachesTheDemosInputField) {
  const fs::path binary = ShellBinary();
  ASSERT_TRUE(fs::exists(binary)) << "no shell binary at " << binary;
  const fs::path dir = test_support::makeTempDirectory("varko_shell");
  ASSERT_FALSE(dir.empty());

  ChildProcess shell(appArgs("", 34, dir, {"--demo", "--type", "20:hello"}), dir / "log.txt");
  ASSERT_TRUE(shell.wait(120)) << ReadLog(dir / "log.txt");
  const Png early(dir / "frame_00010.png");
  const Png before(dir / "frame_00019.png");
  const Png typed(dir / "frame_00032.png");
  ASSERT_TRUE(early.ok() && before.ok() && typed.ok()) << "frames missing in " << dir;
  // Right of "Village" in the field: unchanged before the keys, the typed glyphs after them.
  EXPECT_EQ(Differing(early, before, 720, 215, 835, 262), 0);
  EXPECT_GT(Differing(before, typed, 720, 215, 835, 262), 115 * 47 / 20);
  EXPECT_EQ(Differing(before, typed, 0, 0, 480, 640), 0) << "left of the panel";
  const std::string text = ReadLog(dir / "log.txt");
  EXPECT_EQ(text.find("no game thread"), std::string::npos) << text;
  fs::remove_all(dir);
}

// A PNG folder that cannot be made ends the run at once, with the reason and a failure status.
TEST(ShellHeadless, APngFolderThatCannotBeMadeFailsTheRun) {
  const fs::path binary = ShellBinary();
  ASSERT_TRUE(fs::exists(binary)) << "no shell binary at " << binary;
  const fs::path dir = test_support::makeTempDirectory("varko_shell");
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir / "file") << "x";
  for (const fs::path& bad : {dir / "file" / "frames", dir / "file"}) {
    ChildProcess shell(appArgs("", 5, bad), dir / "log.txt");
    EXPECT_FALSE(shell.wait(60)) << bad;
    const std::string text = ReadLog(dir / "log.txt");
    ASSERT_TRUE(shell.exitCode().has_value()) << "the run did not end by itself\n" << text;
    EXPECT_EQ(*shell.exitCode(), 1) << text;
    EXPECT_NE(text.find("varkorealm: cannot create the PNG folder \"" + bad.string() + "\": "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("[emu2] boot"), std::string::npos) << "nothing starts";
  }
  fs::remove_all(dir);
}

// A headless run has no window to close: Ctrl-C (SIGINT) or SIGTERM ends it promptly, with the
// conventional status 128 + 2 for an interrupt.
TEST(ShellHeadless, AnInterruptEndsAHeadlessRun) {
  const fs::path binary = ShellBinary();
  // The shell is part of every build that has the tests: a missing one is a failure.
  ASSERT_TRUE(fs::exists(binary)) << "no shell binary at " << binary;
  const fs::path dir = test_support::makeTempDirectory("varko_shell");
  ASSERT_FALSE(dir.empty());
  const fs::path log = dir / "log.txt";
  ChildProcess shell(appArgs("", 0, {}), log);  // no frame limit
  ASSERT_TRUE(shell.running());
  // Interrupted once it is booted and drawing; a fixed wait would sometimes interrupt a shell
  // that a busy machine (or a sanitizer) has not yet brought to main.
  auto booted = [&] { return ReadLog(log).find("[emu2] boot: complete") != std::string::npos; };
  for (int i = 0; i < 600 && !booted(); ++i) {  // up to 60 s
    ASSERT_FALSE(shell.hasEnded()) << "the shell ended before its boot";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(booted()) << "the shell did not report its boot";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a few frames
  ASSERT_TRUE(shell.signal(SIGINT));
  shell.wait(10);  // a shell still running after 10 s is killed, and has no exit code
  ASSERT_TRUE(shell.exitCode().has_value()) << "the shell did not end after SIGINT";
  EXPECT_EQ(*shell.exitCode(), 130);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace shell_test
