// An AudioHost for the tests of the guest's audio imports: decodes from a table of files the
// test fills, hands out names from 100 up, and records every other call as a line of text.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "runtime/platform/audio_host.h"

namespace test_support {

// Public fields serve two roles: some are what the test sets (files, names_available,
// music_available, source_state, during_music_create) and some are what it inspects afterwards
// (decoded_paths, calls, last_buffer_data).
class FakeAudioHost final : public emu2::AudioHost {
 public:
  std::map<std::string, emu2::DecodedAudio> files;  // host path -> what DecodeFile yields
  std::vector<std::string> decoded_paths;           // every path DecodeFile was asked for
  // One formatted line per recorded call, in call order, such as "DeleteSource 101" or "SourcePlay
  // 100"; DecodeFile, GenSource, GenBuffer and GetSourceState add nothing here.
  std::vector<std::string> calls;
  // When false, GenSource and GenBuffer answer 0 and the name counter does not advance.
  bool names_available = true;
  int32_t source_state = 0x1012;  // playing

  // The path is recorded even on a miss, and out is reset first so a miss returns an empty
  // DecodedAudio rather than an earlier file's data.
  bool DecodeFile(const std::string& path, emu2::DecodedAudio& out) override {
    decoded_paths.push_back(path);
    out = {};
    auto it = files.find(path);
    if (it == files.end()) return false;
    out = it->second;
    return true;
  }
  // Sources and buffers draw from one counter, so GenSource then GenBuffer on a fresh host give
  // 100 and 101.
  uint32_t GenSource() override { return names_available ? next_name_++ : 0; }
  uint32_t GenBuffer() override { return names_available ? next_name_++ : 0; }
  void DeleteSource(uint32_t s) override { Note(fmt::format("DeleteSource {}", s)); }
  void DeleteBuffer(uint32_t b) override { Note(fmt::format("DeleteBuffer {}", b)); }
  void BufferData(uint32_t buffer, uint32_t format, const void* data, uint32_t size,
                  uint32_t frequency) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Keeps exactly size bytes copied from data, replacing the previous upload, so a test can
    // compare what was last handed to a buffer.
    last_buffer_data.assign(bytes, bytes + size);
    Note(fmt::format("BufferData {} 0x{:x} {} {}", buffer, format, size, frequency));
  }
  void SetSourceBuffer(uint32_t s, uint32_t b) override {
    Note(fmt::format("SetSourceBuffer {} {}", s, b));
  }
  void SourcePlay(uint32_t s) override { Note(fmt::format("SourcePlay {}", s)); }
  void SourceStop(uint32_t s) override { Note(fmt::format("SourceStop {}", s)); }
  void SetSourceFloat(uint32_t s, uint32_t p, float v) override {
    Note(fmt::format("SetSourceFloat {} 0x{:x} {}", s, p, v));
  }
  void SetSourceInt(uint32_t s, uint32_t p, int32_t v) override {
    Note(fmt::format("SetSourceInt {} 0x{:x} {}", s, p, v));
  }
  int32_t GetSourceState(uint32_t) override { return source_state; }
  uint32_t MusicCreate(const std::string& path) override {
    Note("MusicCreate " + path);
    // std::exchange empties the hook before calling it, so it runs at most once, and a MusicCreate
    // made from inside the hook finds no hook.
    if (auto during = std::exchange(during_music_create, nullptr)) during();
    // Track handles count from 1 on their own counter, apart from source and buffer names; 0 when
    // music_available is false.
    return music_available ? next_track_++ : 0;
  }
  void MusicPlay(uint32_t t, bool loop) override { Note(fmt::format("MusicPlay {} {}", t, loop)); }
  void MusicStop(uint32_t t) override { Note(fmt::format("MusicStop {}", t)); }
  void MusicPause(uint32_t t) override { Note(fmt::format("MusicPause {}", t)); }
  void MusicResume(uint32_t t) override { Note(fmt::format("MusicResume {}", t)); }
  void MusicSetVolume(uint32_t t, float v) override {
    Note(fmt::format("MusicSetVolume {} {}", t, v));
  }
  void MusicRelease(uint32_t t) override { Note(fmt::format("MusicRelease {}", t)); }

  bool music_available = true;
  // Runs once, inside the next MusicCreate (before it answers): another thread's call meanwhile.
  std::function<void()> during_music_create;
  std::vector<uint8_t> last_buffer_data;

 private:
  // The lock serializes appends to calls; the test's own reads of calls take no lock.
  void Note(std::string line) {
    std::lock_guard lock(mutex_);
    calls.push_back(std::move(line));
  }
  std::mutex mutex_;
  uint32_t next_name_ = 100;
  uint32_t next_track_ = 1;
};

}  // namespace test_support
