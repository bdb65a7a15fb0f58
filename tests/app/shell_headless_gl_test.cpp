// The whole road of a frame, end to end: the built shell runs headless with the demo guest,
// writes its frames as PNG, and a tap injected through the GL backend's input queue moves the
// guest's square. The frames are read back and checked where the square must be and must not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace shell_test {
namespace {

namespace fs = std::filesystem;

// The shell of the same build: <build>/app/varkorealm beside <build>/tests/platform_tests.
fs::path ShellBinary() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self.parent_path().parent_path() / "app" / "varkorealm";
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

// The demo's colours: the square's texture and the clear colour (0.1, 0.2, 0.4).
constexpr Rgb kSquare{255, 160, 0};
constexpr Rgb kClear{26, 51, 102};

testing::AssertionResult Near(Rgb actual, Rgb expected) {
  auto close = [](int a, int b) { return std::abs(a - b) <= 2; };
  if (close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b))
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "(" << actual.r << "," << actual.g << "," << actual.b << ") is not (" << expected.r
         << "," << expected.g << "," << expected.b << ")";
}

TEST(ShellHeadless, TheDemoDrawsItsSquareAndMovesItToATap) {
  const fs::path binary = ShellBinary();
  // The shell is part of every build that has the tests: a missing one is a failure.
  ASSERT_TRUE(!binary.empty() && fs::exists(binary)) << "no shell binary at " << binary;
  char dir_template[] = "/tmp/varko_shell_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const fs::path dir = dir_template;

  // 480 x 320 game points at scale 2: a 960 x 640 frame. The square (64 points) starts at the
  // centre; the tap after frame 2 moves it to (100, 80) from frame 3 on.
  const std::string command = "timeout 120 '" + binary.string() +
                              "' --headless --frames 4 --png-dir '" + dir.string() +
                              "' --tap 2:100,80 > '" + (dir / "log.txt").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_EQ(status, 0) << command;

  const Png before(dir / "frame_00002.png");
  const Png after(dir / "frame_00003.png");
  ASSERT_TRUE(before.ok() && after.ok()) << "frames missing in " << dir;
  ASSERT_EQ(before.width(), 960);
  ASSERT_EQ(before.height(), 640);

  struct Spot {
    int x, y;  // pixels, from the top left
    Rgb before, after;
  };
  const Spot spots[] = {
      {480, 320, kSquare, kClear},            // the screen centre
      {480 + 60, 320 - 60, kSquare, kClear},  // inside the square's corner (64 px from centre)
      {480 + 70, 320, kClear, kClear},        // just right of the square
      {200, 160, kClear, kSquare},            // the tap (100, 80) points
      {200 - 60, 160 + 60, kClear, kSquare}, {10, 10, kClear, kClear},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(testing::Message() << "pixel " << s.x << "," << s.y);
    EXPECT_TRUE(Near(before.At(s.x, s.y), s.before));
    EXPECT_TRUE(Near(after.At(s.x, s.y), s.after));
  }
  fs::remove_all(dir);
}

// A headless run has no window to close: Ctrl-C (SIGINT) or SIGTERM ends it promptly, with the
// conventional status 128 + 2 for an interrupt.
TEST(ShellHeadless, AnInterruptEndsAHeadlessRun) {
  const fs::path binary = ShellBinary();
  // The shell is part of every build that has the tests: a missing one is a failure.
  ASSERT_TRUE(!binary.empty() && fs::exists(binary)) << "no shell binary at " << binary;
  char dir_template[] = "/tmp/varko_shell_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const fs::path log = fs::path(dir_template) / "log.txt";
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log_fd, STDOUT_FILENO);
    dup2(log_fd, STDERR_FILENO);
    execl(binary.c_str(), binary.c_str(), "--headless", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Interrupted once it is booted and drawing; a fixed wait would sometimes interrupt a shell
  // that a busy machine (or a sanitizer) has not yet brought to main.
  auto booted = [&] {
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("[emu2] boot: complete") != std::string::npos;
  };
  int status = 0;
  for (int i = 0; i < 600 && !booted(); ++i) {  // up to 60 s
    ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the shell ended before its boot";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(booted()) << "the shell did not report its boot";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a few frames
  ASSERT_EQ(kill(child, SIGINT), 0);
  pid_t done = 0;
  for (int i = 0; i < 100 && done == 0; ++i) {  // up to 10 s
    done = waitpid(child, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the shell did not end after SIGINT";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  fs::remove_all(dir_template);
}

}  // namespace
}  // namespace shell_test
