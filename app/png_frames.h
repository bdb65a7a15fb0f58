// Writing presented frames as PNG files without holding up the emulator thread.
//
// The emulator thread takes a frame buffer from a small pool (Acquire), reads the frame into it
// and hands it over with its file name (Submit); writer threads compress and write it, then put
// the buffer back into the pool. The buffers are reused, so a steady run allocates nothing per
// frame. When every buffer is waiting to be written, Acquire waits for one: a slow disk slows
// the run down instead of queueing frames without bound.
//
// PNGs are written with libpng at a fast deflate level with the "sub" row filter, which keeps
// a 960x640 frame well inside one frame's time on one writer thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/platform/linux/gl_backend_linux.h"

namespace shell {

// Writes an RGBA8 image (rows from the top, no padding) to `path` as a PNG, through a file
// beside it that is renamed once whole. False, with nothing left behind, when it cannot be
// written.
bool WritePng(const std::string& path, const emu2::Frame& frame);

class PngFrameWriter {
 public:
  // `writers` threads, `buffers` frame buffers (at least one of each).
  explicit PngFrameWriter(size_t writers = 2, size_t buffers = 4);
  // Writes what is queued, then stops the threads.
  ~PngFrameWriter();
  PngFrameWriter(const PngFrameWriter&) = delete;
  PngFrameWriter& operator=(const PngFrameWriter&) = delete;

  // A buffer to read the next frame into, waiting while every buffer is queued; null once
  // Finish has begun.
  emu2::Frame* Acquire();
  // Queues the frame (from Acquire) to be written to `path`; the buffer returns to the pool
  // afterwards.
  void Submit(emu2::Frame* frame, std::string path);
  // Gives back a buffer from Acquire that holds nothing to write.
  void Release(emu2::Frame* frame);

  // Writes every queued frame, then stops the threads; Acquire returns null from now on.
  void Finish();

  // Frames that could not be written so far.
  size_t failures() const;

 private:
  struct Job {
    emu2::Frame* frame;
    std::string path;
  };
  void Run();

  std::vector<std::unique_ptr<emu2::Frame>> frames_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<emu2::Frame*> free_;
  std::deque<Job> queue_;
  bool finishing_ = false;
  size_t failures_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace shell
