#include "app/png_frames.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "runtime/core/runtime/log.h"

namespace shell {

namespace {

// Deflate level 1: a game frame (large flat areas) still compresses several times, at a
// fraction of the default level's time.
constexpr int kDeflateLevel = 1;

// libpng reports errors by longjmp: nothing with a destructor may live in this function
// between setjmp and the end of the write.
bool WritePngFile(FILE* file, const emu2::Frame& frame, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, kDeflateLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
               static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const emu2::Frame& frame) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgba.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4)
    return false;
  std::vector<png_bytep> rows(static_cast<size_t>(frame.height));
  const size_t stride = static_cast<size_t>(frame.width) * 4;
  for (size_t y = 0; y < rows.size(); ++y)
    rows[y] = const_cast<png_bytep>(frame.rgba.data() + y * stride);
  // Written beside it and renamed: a file under its own name is always whole (a test that
  // waits for a frame reads it as soon as it shows).
  const std::string part = path + ".part";
  FILE* file = std::fopen(part.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = WritePngFile(file, frame, rows.data());
  const bool closed = std::fclose(file) == 0;
  if (written && closed && std::rename(part.c_str(), path.c_str()) == 0) return true;
  std::remove(part.c_str());
  return false;
}

PngFrameWriter::PngFrameWriter(size_t writers, size_t buffers) {
  for (size_t i = 0; i < std::max<size_t>(buffers, 1); ++i) {
    frames_.push_back(std::make_unique<emu2::Frame>());
    free_.push_back(frames_.back().get());
  }
  for (size_t i = 0; i < std::max<size_t>(writers, 1); ++i)
    threads_.emplace_back([this] { Run(); });
}

PngFrameWriter::~PngFrameWriter() { Finish(); }

emu2::Frame* PngFrameWriter::Acquire() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return finishing_ || !free_.empty(); });
  if (finishing_) return nullptr;
  emu2::Frame* frame = free_.back();
  free_.pop_back();
  return frame;
}

void PngFrameWriter::Submit(emu2::Frame* frame, std::string path) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({frame, std::move(path)});
  }
  changed_.notify_all();
}

void PngFrameWriter::Release(emu2::Frame* frame) {
  {
    std::lock_guard lock(mutex_);
    free_.push_back(frame);
  }
  changed_.notify_all();
}

void PngFrameWriter::Finish() {
  {
    std::lock_guard lock(mutex_);
    if (finishing_ && threads_.empty()) return;
    finishing_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

size_t PngFrameWriter::failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

void PngFrameWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
    if (queue_.empty()) return;  // finishing, and everything is written
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    const bool written = WritePng(job.path, *job.frame);
    if (!written) spdlog::error("[shell] cannot write \"{}\"", job.path);
    lock.lock();
    if (!written) ++failures_;
    free_.push_back(job.frame);
    changed_.notify_all();
  }
}

}  // namespace shell
