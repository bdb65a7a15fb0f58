// What the guest's audio imports remember: URLs, audio files, queues and their buffers, and the
// sound files decoded for the extended-audio-file reads. One per Emulator (FrameworkState).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/platform/audio_host.h"

namespace emu2 {

struct AudioState {
  // Every handle the audio imports hand out (URLs, files, queues, the device, OpenAL names the
  // host could not make) comes from here; none is reused.
  static constexpr uint32_t kFirstHandle = 0x0AD10001;
  std::atomic<uint32_t> next_handle{kFirstHandle};

  std::mutex url_mutex;
  std::unordered_map<uint32_t, std::string> url_paths;  // URL handle -> guest path bytes

  struct AudioFile {
    std::string host_path;
    uint32_t music_track = 0;  // 0 until the first start
  };
  std::mutex queue_mutex;  // audio files and everything about queues
  std::unordered_map<uint32_t, AudioFile> audio_files;
  struct QueueBinding {
    uint32_t audio_file = 0;  // audio-file handle
    bool loop = false;
  };
  std::unordered_map<uint32_t, QueueBinding> queues;  // queues bound to a known audio file
  std::unordered_map<uint32_t, std::vector<uint32_t>> queue_buffers;  // guest records

  struct Decoded {
    DecodedAudio audio;
    uint64_t read_offset = 0;  // bytes
  };
  std::mutex decode_mutex;
  std::unordered_map<uint32_t, Decoded> decoded;  // extended-audio-file handle -> PCM

  uint32_t TakeHandle() { return next_handle.fetch_add(1, std::memory_order_relaxed); }
};

}  // namespace emu2
