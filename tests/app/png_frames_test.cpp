#include "app/png_frames.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A frame whose every pixel depends on its position and the seed.
emu2::Frame Pattern(int32_t w, int32_t h, uint8_t seed) {
  emu2::Frame f;
  f.width = w;
  f.height = h;
  f.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (size_t i = 0; i < f.rgba.size(); ++i)
    f.rgba[i] = static_cast<uint8_t>((i / 4 % 7 == 0 ? 200 : i / 37) + seed + i % 4 * 50);
  return f;
}

// The PNG at path decoded to RGBA8, or an empty frame.
emu2::Frame ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  emu2::Frame f;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return f;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return f;
  f.width = static_cast<int32_t>(image.width);
  f.height = static_cast<int32_t>(image.height);
  f.rgba = std::move(pixels);
  return f;
}

class PngFramesTest : public testing::Test {
 protected:
  PngFramesTest() {
    dir_ = fs::temp_directory_path() / ("png_frames_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  ~PngFramesTest() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(PngFramesTest, WrittenFramesDecodeToTheSamePixels) {
  const emu2::Frame cases[] = {Pattern(1, 1, 3), Pattern(960, 640, 9), Pattern(33, 7, 200)};
  for (const emu2::Frame& frame : cases) {
    SCOPED_TRACE(frame.width);
    const std::string path = Path("f.png");
    ASSERT_TRUE(shell::WritePng(path, frame));
    const emu2::Frame back = ReadPng(path);
    EXPECT_EQ(back.width, frame.width);
    EXPECT_EQ(back.height, frame.height);
    EXPECT_TRUE(back.rgba == frame.rgba);
  }
}

TEST_F(PngFramesTest, BadFramesAndPathsFailWithoutAFile) {
  emu2::Frame short_buffer = Pattern(4, 4, 1);
  short_buffer.rgba.pop_back();
  EXPECT_FALSE(shell::WritePng(Path("short.png"), short_buffer));
  EXPECT_FALSE(fs::exists(Path("short.png")));
  EXPECT_FALSE(shell::WritePng(Path("empty.png"), emu2::Frame{}));
  EXPECT_FALSE(shell::WritePng(Path("no/such/dir/f.png"), Pattern(2, 2, 1)));
}

// More frames than buffers go through the pool: every frame arrives intact under its own name,
// and a buffer handed back unused is served again.
TEST_F(PngFramesTest, WriterWritesEveryQueuedFrameThroughFewBuffers) {
  constexpr int kFrames = 12;
  {
    shell::PngFrameWriter writer(2, 3);
    emu2::Frame* unused = writer.Acquire();
    ASSERT_NE(unused, nullptr);
    writer.Release(unused);
    for (int i = 0; i < kFrames; ++i) {
      emu2::Frame* frame = writer.Acquire();
      ASSERT_NE(frame, nullptr);
      *frame = Pattern(64, 48, static_cast<uint8_t>(i));
      writer.Submit(frame, Path("frame_" + std::to_string(i) + ".png"));
    }
    writer.Finish();
    EXPECT_EQ(writer.Acquire(), nullptr);
    EXPECT_EQ(writer.failures(), 0u);
  }
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(ReadPng(Path("frame_" + std::to_string(i) + ".png")).rgba ==
                Pattern(64, 48, static_cast<uint8_t>(i)).rgba);
  }
}

// A writer that cannot keep up (here one that waits for a reader of a pipe) holds the frame loop
// back: once every buffer is queued, Acquire waits until a write ends, so no more frames are
// read than there are buffers, however slow the disk.
TEST_F(PngFramesTest, ASlowWriterHoldsTheFrameLoopAtTheBufferBound) {
  const std::string pipe = Path("slow.png.part");  // where WritePng opens its file
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  shell::PngFrameWriter writer(1, 2);
  std::atomic<int> acquired{0};
  std::thread loop([&] {
    for (int i = 0; i < 4; ++i) {
      emu2::Frame* frame = writer.Acquire();
      if (frame == nullptr) return;
      acquired.fetch_add(1);
      *frame = Pattern(8, 8, static_cast<uint8_t>(i));
      writer.Submit(frame, i == 0 ? Path("slow.png") : Path("frame_" + std::to_string(i) + ".png"));
    }
  });
  // The first frame's write waits for the pipe's reader; the second frame is queued behind it,
  // and the third Acquire waits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (acquired.load() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(acquired.load(), 2);
  // The reader comes: the slow write ends, and the loop goes on to its last frame.
  const int reader = open(pipe.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  char sink[4096];
  while (read(reader, sink, sizeof sink) > 0) {
  }
  close(reader);
  loop.join();
  writer.Finish();
  EXPECT_EQ(acquired.load(), 4);
  for (int i = 1; i < 4; ++i) {
    EXPECT_TRUE(ReadPng(Path("frame_" + std::to_string(i) + ".png")).rgba ==
                Pattern(8, 8, static_cast<uint8_t>(i)).rgba)
        << i;
  }
}

TEST_F(PngFramesTest, WriterCountsFramesItCannotWrite) {
  shell::PngFrameWriter writer(1, 1);
  emu2::Frame* frame = writer.Acquire();
  *frame = Pattern(8, 8, 0);
  writer.Submit(frame, Path("missing/dir/frame.png"));
  // The one buffer comes back after the failed write.
  frame = writer.Acquire();
  ASSERT_NE(frame, nullptr);
  writer.Release(frame);
  writer.Finish();
  EXPECT_EQ(writer.failures(), 1u);
}

}  // namespace
