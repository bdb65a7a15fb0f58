/*
 * Stands in for the guest's audio imports: URL handles, decoded sound-effect files, music files
 * played through audio queues, and OpenAL calls, most of which reach the optional AudioHost.
 * Shared state lives in the emulator's AudioState, with url_mutex guarding URL paths, decode_mutex
 * guarding decoded records and queue_mutex guarding audio files, queues and queue buffers. A URL
 * handle comes first; ExtAudioFileOpenURL decodes its file whole, and later property and read
 * calls serve from that record. For music, AudioFileOpenURL records a host path,
 * AudioQueueNewOutput binds a queue to that file, and MusicTrackForQueue creates the host track
 * lazily on the first volume or start call. The import loader resolves names through
 * FindAudioImport, and alBufferData can also be reached through a registered thunk.
 */
#include "runtime/core/abi/audio/audio_imports.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/core/abi/framework_state.h"
#include "runtime/core/abi/libc/sandbox_paths.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/memory/guest_ptr.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_call.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/core/runtime/log.h"
#include "runtime/platform/audio_host.h"

namespace emu2 {

// Guest address of the alBufferData thunk; it stays 0 until InstallAlBufferDataThunk registers
// one.
constinit std::atomic<uint32_t> g_al_buffer_data_thunk{0};

namespace {

using u32 = uint32_t;

// Packs the four characters big-endian, the first in the top byte; the fifth array element (the
// terminator) is ignored.
constexpr u32 kFourCC(const char (&c)[5]) {
  return (u32{static_cast<uint8_t>(c[0])} << 24) | (u32{static_cast<uint8_t>(c[1])} << 16) |
         (u32{static_cast<uint8_t>(c[2])} << 8) | u32{static_cast<uint8_t>(c[3])};
}
// Property and format identifiers compared against the guest's 32-bit property arguments.
constexpr u32 kFileDataFormat = kFourCC("ffmt");
constexpr u32 kDataFormat = kFourCC("dfmt");
constexpr u32 kFileLengthFrames = kFourCC("#frm");
constexpr u32 kAudioDataByteCount = kFourCC("bcnt");
constexpr u32 kLinearPcm = kFourCC("lpcm");
// A stream description is a double sample rate followed by eight 32-bit words, 8 + 32 = 40 bytes.
constexpr u32 kStreamDescriptionSize = 40;
// Seven 32-bit words: the capacity at offset 0, the data address at offset 4, and five words left
// zero.
constexpr u32 kQueueBufferSize = 28;

constexpr u32 kAlBuffer = 0x1009;
constexpr u32 kAlSourceState = 0x1010;
// Reported as the source state when there is no host to ask.
constexpr int32_t kAlStopped = 0x1014;

AudioState& Audio(ImportCall& call) { return StateOf(call.emulator()).audio; }
// May be null; every caller checks before using it.
AudioHost* Host(ImportCall& call) { return call.emulator().audio_host(); }

// A 16-bit linear PCM stream description at `at` (40 bytes, when they fit in guest memory).
void WriteStreamDescription(uint8_t* mem, u32 at, double rate, u32 channels) {
  // A description that would run past guest memory is dropped entirely, with nothing written.
  if (!GuestRangeFits(at, kStreamDescriptionSize)) return;
  StoreGuest<double>(mem, at, rate);
  // Bytes per frame for 16-bit samples: stereo gives 4, mono gives 2.
  const u32 frame_bytes = 2 * channels;
  // Written in order after the rate: format id, flags, bytes per packet, frames per packet, bytes
  // per frame, channels, bits per channel, and a reserved zero.
  const u32 words[] = {kLinearPcm, 12, frame_bytes, 1, frame_bytes, channels, 16, 0};
  for (u32 k = 0; k < 8; ++k) StoreU32(mem, at + 8 + 4 * k, words[k]);
}

// Zero bytes at `at`, as many as fit in guest memory.
void ZeroGuest(uint8_t* mem, u32 at, u32 size) {
  // The byte count is clamped to the room left from `at`, so an oversized request stops at the end
  // of guest memory.
  std::memset(mem + at, 0, static_cast<size_t>(std::min<uint64_t>(size, GuestRoomFrom(at))));
}

// The guest path of a URL handle (empty for an unknown one).
std::string UrlPath(AudioState& audio, u32 url) {
  // The path is returned by value, so it stays valid after the lock is released.
  std::lock_guard lock(audio.url_mutex);
  auto it = audio.url_paths.find(url);
  return it == audio.url_paths.end() ? std::string() : it->second;
}

std::string HostPathOf(Emulator& emulator, const std::string& guest_path) {
  // The callers treat an empty result as a path the mapping refused.
  return HostPathForGuestPath(RootsOf(emulator), guest_path).string();
}

void FreeQueueBuffer(Emulator& emulator, u32 record) {
  // The data block's address is the record's second word, as AudioQueueAllocateBuffer writes it; a
  // record with no data block frees only itself.
  const u32 data = LoadU32(emulator.mem(), record + 4);
  if (data != 0) emulator.heap().Free(data);
  emulator.heap().Free(record);
}

// --- URLs and extended audio files (sound effects) ---

u32 CFURLCreateFromFileSystemRepresentation(ImportCall& call, u32, GuestPtr<const uint8_t> bytes,
                                            int32_t length, u32) {
  AudioState& audio = Audio(call);
  std::string path;
  // The guest's bytes are taken as exactly `length` characters, with no terminator expected; a
  // null pointer or a non-positive length gives an empty path, and a handle is still issued for
  // it.
  if (bytes && length > 0) {
    path.resize(static_cast<size_t>(length));
    CopyFromGuest(call.mem(), bytes.address(), reinterpret_cast<uint8_t*>(path.data()),
                  path.size());
  }
  // Every call yields a fresh handle, even for the same path, and this file never erases entries
  // from url_paths.
  const u32 handle = audio.TakeHandle();
  std::lock_guard lock(audio.url_mutex);
  audio.url_paths[handle] = std::move(path);
  return handle;
}

int32_t ExtAudioFileOpenURL(ImportCall& call, u32 url, GuestPtr<u32> out_file) {
  AudioState& audio = Audio(call);
  AudioState::Decoded record;
  const std::string path = UrlPath(audio, url);
  // With no host or an unknown URL the record stays empty, yet a handle is still returned with
  // status 0, so later reads report zero frames.
  if (AudioHost* host = Host(call); host != nullptr && !path.empty()) {
    // A file that cannot be decoded reads as empty; the host has said why in the log (and the
    // path mapping, for a path it refused).
    const std::string host_path = HostPathOf(call.emulator(), path);
    // A failed decode resets the record, discarding anything DecodeFile may have partly filled in.
    if (host_path.empty() || !host->DecodeFile(host_path, record.audio)) record = {};
  }
  const u32 handle = audio.TakeHandle();
  {
    std::lock_guard lock(audio.decode_mutex);
    audio.decoded[handle] = std::move(record);
  }
  if (out_file) out_file.Store(call.mem(), handle);
  return 0;
}

int32_t ExtAudioFileGetProperty(ImportCall& call, u32 file, u32 property, GuestPtr<u32> size_ptr,
                                u32 data) {
  // A missing size pointer, a null destination or a zero size writes nothing; every path returns
  // status 0.
  if (!size_ptr || data == 0) return 0;
  uint8_t* mem = call.mem();
  const u32 size = size_ptr.Load(mem);
  if (size == 0) return 0;
  AudioState& audio = Audio(call);
  if (property == kFileDataFormat || property == kDataFormat) {
    // A buffer too small for a full description is zero-filled instead of partly described.
    if (size < kStreamDescriptionSize) {
      ZeroGuest(mem, data, size);
      return 0;
    }
    // These defaults cover an unknown handle and a decode that left the rate or channel count at
    // 0.
    double rate = 44100.0;
    u32 channels = 2;
    {
      std::lock_guard lock(audio.decode_mutex);
      if (auto it = audio.decoded.find(file); it != audio.decoded.end()) {
        if (it->second.audio.sample_rate != 0) rate = it->second.audio.sample_rate;
        if (it->second.audio.channels != 0) channels = it->second.audio.channels;
      }
    }
    WriteStreamDescription(mem, data, rate, channels);
  } else if (property == kFileLengthFrames) {
    uint64_t frames = 0;
    {
      std::lock_guard lock(audio.decode_mutex);
      if (auto it = audio.decoded.find(file); it != audio.decoded.end()) {
        const DecodedAudio& d = it->second.audio;
        // Frames are PCM bytes divided by bytes per sample times channels: 176400 bytes of 16-bit
        // stereo gives 176400 / (2 * 2) = 44100 frames.
        if (d.channels != 0 && d.bits_per_sample >= 8)
          frames = d.pcm.size() / (uint64_t{d.bits_per_sample / 8u} * d.channels);
      }
    }
    // An 8-byte slot gets the full count, a 4- to 7-byte slot gets it truncated to 32 bits, and a
    // smaller slot is left untouched; the size word is never updated.
    if (size >= 8) {
      StoreGuest<uint64_t>(mem, data, frames);
    } else if (size >= 4) {
      StoreU32(mem, data, static_cast<u32>(frames));
    }
  } else {
    // Any other property reads as zeros over the whole given size.
    ZeroGuest(mem, data, size);
  }
  return 0;
}

int32_t ExtAudioFileSetProperty(AnyArgs) { return 0; }  // the client format is always the PCM

// Copies decoded frames into the first buffer of the list: never more than were asked for,
// than are left, or than the buffer's byte size holds (a buffer of size 0 gets nothing).
int32_t ExtAudioFileRead(ImportCall& call, u32 file, GuestPtr<u32> frame_count, u32 buffer_list) {
  if (!frame_count) return 0;
  uint8_t* mem = call.mem();
  AudioState& audio = Audio(call);
  // The lock is held for the whole copy, because the decoded record and its read offset are
  // updated in place.
  std::lock_guard lock(audio.decode_mutex);
  auto it = audio.decoded.find(file);
  // An unknown handle, a null list, an unusable format or an exhausted stream all report 0 frames
  // read.
  if (it == audio.decoded.end() || buffer_list == 0 || it->second.audio.channels == 0 ||
      it->second.audio.bits_per_sample < 8 ||
      it->second.read_offset >= it->second.audio.pcm.size()) {
    frame_count.Store(mem, 0);
    return 0;
  }
  AudioState::Decoded& record = it->second;
  const uint64_t frame_bytes =
      uint64_t{record.audio.channels} * (record.audio.bits_per_sample / 8u);
  const uint64_t available = (record.audio.pcm.size() - record.read_offset) / frame_bytes;
  const uint64_t requested = frame_count.Load(mem);
  // In the 32-bit buffer list, offset 8 is the first buffer's byte size and offset 12 its data
  // pointer, after the buffer count and the channel count.
  const u32 byte_size = LoadU32(mem, buffer_list + 8);
  const u32 data = LoadU32(mem, buffer_list + 12);
  // Example with 4-byte frames: 1024 frames requested, 500 left and a 4096-byte buffer give
  // min(1024, 500, 1024) = 500 frames.
  uint64_t frames = std::min({requested, available, uint64_t{byte_size} / frame_bytes});
  // The copy is also limited to the guest memory that remains after the data address.
  if (data != 0) frames = std::min(frames, GuestRoomFrom(data) / frame_bytes);
  const uint64_t bytes = frames * frame_bytes;
  if (data != 0 && bytes > 0)
    std::memcpy(mem + data, record.audio.pcm.data() + record.read_offset,
                static_cast<size_t>(bytes));
  // The offset moves by whole frames, so the next read continues where this one ended.
  record.read_offset += bytes;
  // The guest's frame count and buffer byte size are both overwritten with what was actually
  // delivered; the cast holds because frames never exceed the 32-bit request.
  frame_count.Store(mem, static_cast<u32>(frames));
  StoreU32(mem, buffer_list + 8, static_cast<u32>(bytes));
  return 0;
}

int32_t ExtAudioFileDispose(ImportCall& call, u32 file) {
  AudioState& audio = Audio(call);
  std::lock_guard lock(audio.decode_mutex);
  // Disposing of an unknown handle is a no-op.
  audio.decoded.erase(file);
  return 0;
}

// --- audio files and queues (music) ---

int32_t AudioFileOpenURL(ImportCall& call, u32 url, u32, u32, GuestPtr<u32> out_file) {
  AudioState& audio = Audio(call);
  // A handle is returned even when the URL has no path, but only a known path gets an audio_files
  // entry, and only such entries can be bound to a queue.
  const u32 handle = audio.TakeHandle();
  if (const std::string path = UrlPath(audio, url); !path.empty()) {
    std::string host_path = HostPathOf(call.emulator(), path);
    std::lock_guard lock(audio.queue_mutex);
    // A music track of 0 means none has been created yet; MusicTrackForQueue fills it in on first
    // use.
    audio.audio_files[handle] = AudioState::AudioFile{std::move(host_path), 0};
  }
  if (out_file) out_file.Store(call.mem(), handle);
  return 0;
}

// The stream description the queue is fed with, and a byte count of 0; nothing else. Writes
// no more than the size word allows (everything when the guest gives no size).
int32_t AudioFileGetProperty(ImportCall& call, u32, u32 property, GuestPtr<u32> size_ptr,
                             u32 data) {
  if (data == 0) return 0;
  uint8_t* mem = call.mem();
  // With no size pointer the size is taken as the maximum, so any property may be written in full.
  const u32 size = size_ptr ? size_ptr.Load(mem) : ~u32{0};
  if (property == kDataFormat) {
    if (size >= kStreamDescriptionSize) {
      // Always described as 44100 Hz stereo, whatever the file holds.
      WriteStreamDescription(mem, data, 44100.0, 2);
    } else {
      ZeroGuest(mem, data, size);
    }
  } else if (property == kAudioDataByteCount && size >= 8) {
    StoreGuest<uint64_t>(mem, data, 0);
  }
  return 0;
}

// Packet reads are answered without file data: the queue's buffers are never played.
int32_t AudioFileReadPacketData(ImportCall& call, u32, u32, GuestPtr<u32> bytes, u32, int64_t,
                                GuestPtr<u32> packets, u32) {
  // Both counts are reported as 0; this routine also answers AudioFileReadPackets.
  if (bytes) bytes.Store(call.mem(), 0);
  if (packets) packets.Store(call.mem(), 0);
  return 0;
}

int32_t AudioQueueNewOutput(ImportCall& call, u32 format, u32, u32, u32, u32, u32,
                            GuestPtr<u32> out_queue) {
  AudioState& audio = Audio(call);
  // A queue handle is returned even when no file can be bound to it.
  const u32 queue = audio.TakeHandle();
  if (out_queue) out_queue.Store(call.mem(), queue);
  // The guest's music record keeps its audio file just before the format and its loop flag
  // 49 bytes into it.
  if (format >= 4 && GuestRangeFits(format, 50)) {
    const u32 file = LoadU32(call.mem(), format - 4);
    const bool loop = LoadU8(call.mem(), format + 49) != 0;
    std::lock_guard lock(audio.queue_mutex);
    // Only a file opened through AudioFileOpenURL with a path is bound; an unbound queue later
    // finds no track and stays silent.
    if (audio.audio_files.contains(file)) audio.queues[queue] = {file, loop};
  }
  return 0;
}

int32_t AudioQueueAllocateBuffer(ImportCall& call, u32 queue, u32 capacity,
                                 GuestPtr<u32> out_buffer) {
  if (!out_buffer) return 0;
  Emulator& emulator = call.emulator();
  uint8_t* mem = call.mem();
  // A zero capacity allocates no data block, but a record is still made for it.
  const u32 data = capacity != 0 ? emulator.heap().Allocate(capacity) : 0;
  // If the data allocation fails, no record is made and the guest receives 0.
  u32 record = (capacity == 0 || data != 0) ? emulator.heap().Allocate(kQueueBufferSize) : 0;
  if (record == 0) {
    // A record that cannot be allocated releases the data block made for it.
    if (data != 0) emulator.heap().Free(data);
  } else {
    const u32 words[] = {capacity, data, 0, 0, 0, 0, 0};
    for (u32 k = 0; k < 7; ++k) StoreU32(mem, record + 4 * k, words[k]);
    AudioState& audio = Audio(call);
    std::lock_guard lock(audio.queue_mutex);
    // Records are tracked per queue so that AudioQueueDispose can free whatever the guest did not;
    // the entry is created even for a queue handle never seen before.
    audio.queue_buffers[queue].push_back(record);
  }
  out_buffer.Store(mem, record);
  return 0;
}

int32_t AudioQueueFreeBuffer(ImportCall& call, u32 queue, u32 buffer) {
  if (buffer == 0) return 0;
  AudioState& audio = Audio(call);
  {
    std::lock_guard lock(audio.queue_mutex);
    auto it = audio.queue_buffers.find(queue);
    // Only a record tracked under this queue is freed, so an unknown buffer, or a second free of
    // the same one, finds nothing and returns.
    if (it == audio.queue_buffers.end()) return 0;
    auto pos = std::find(it->second.begin(), it->second.end(), buffer);
    if (pos == it->second.end()) return 0;
    it->second.erase(pos);
    if (it->second.empty()) audio.queue_buffers.erase(it);
  }
  // The heap is released outside queue_mutex.
  FreeQueueBuffer(call.emulator(), buffer);
  return 0;
}

int32_t AudioQueueSetParameter(ImportCall& call, u32 queue, u32, float value) {
  AudioHost* host = Host(call);
  // The parameter id is ignored, so every parameter sets the volume; this call may be what first
  // creates the track.
  if (const u32 track = MusicTrackForQueue(call.emulator(), host, queue); track != 0)
    host->MusicSetVolume(track, value);
  return 0;
}

int32_t AudioQueueStart(ImportCall& call, u32 queue, u32) {
  AudioHost* host = Host(call);
  const u32 track = MusicTrackForQueue(call.emulator(), host, queue);
  // True is only the default for an unbound queue, which gets no track anyway.
  bool loop = true;
  {
    AudioState& audio = Audio(call);
    std::lock_guard lock(audio.queue_mutex);
    if (auto it = audio.queues.find(queue); it != audio.queues.end()) loop = it->second.loop;
  }
  if (track != 0) host->MusicPlay(track, loop);
  return 0;
}

int32_t AudioQueueDispose(ImportCall& call, u32 queue, u32) {
  AudioState& audio = Audio(call);
  // Records are moved out under the lock and freed after it is released.
  std::vector<u32> buffers;
  {
    std::lock_guard lock(audio.queue_mutex);
    // The music track stays with the audio file record; disposing of the queue does not release
    // it.
    audio.queues.erase(queue);
    if (auto it = audio.queue_buffers.find(queue); it != audio.queue_buffers.end()) {
      buffers = std::move(it->second);
      audio.queue_buffers.erase(it);
    }
  }
  for (u32 record : buffers) FreeQueueBuffer(call.emulator(), record);
  return 0;
}

// Enqueueing, priming, pausing and stopping a queue, and its properties: accepted, silent.
int32_t AudioQueueAccepted(AnyArgs) { return 0; }

// --- OpenAL ---

u32 AlcOpenDevice(ImportCall& call, u32) { return Audio(call).TakeHandle(); }
// Device and context handles are fresh audio-state handles with nothing behind them.
u32 AlcCreateContext(ImportCall& call, u32, u32) { return Audio(call).TakeHandle(); }
// Always reports success.
u32 AlcMakeContextCurrent(u32) { return 1; }
void AlcNothing(AnyArgs) {}
u32 AlGetError() { return 0; }

// The names array of n entries, or 0 when there is none or it does not fit in guest memory.
u32 NamesArray(int32_t n, GuestPtr<u32> names) {
  // Zero or negative counts, a null array, or 4 * n bytes that do not fit give 0; the 64-bit
  // product keeps a large n from wrapping.
  if (n <= 0 || !names || !GuestRangeFits(names.address(), uint64_t{4} * static_cast<u32>(n)))
    return 0;
  return names.address();
}

// One routine for both source and buffer generation, picked by the host member pointer in the
// import table.
template <u32 (AudioHost::*Gen)()>
void AlGenNames(ImportCall& call, int32_t n, GuestPtr<u32> names) {
  const u32 at = NamesArray(n, names);
  if (at == 0) return;
  AudioHost* host = Host(call);
  for (u32 k = 0; k < static_cast<u32>(n); ++k) {
    // When there is no host, or it returns 0, an audio-state handle is written instead.
    u32 name = host != nullptr ? (host->*Gen)() : 0;
    if (name == 0) name = Audio(call).TakeHandle();
    StoreU32(call.mem(), at + 4 * k, name);
  }
}

template <void (AudioHost::*Delete)(u32)>
void AlDeleteNames(ImportCall& call, int32_t n, GuestPtr<u32> names) {
  const u32 at = NamesArray(n, names);
  AudioHost* host = Host(call);
  if (at == 0 || host == nullptr) return;
  // Names are passed to the host as read, without checking whether they were generated here.
  for (u32 k = 0; k < static_cast<u32>(n); ++k) (host->*Delete)(LoadU32(call.mem(), at + 4 * k));
}

// Also the routine of the import's thunk: the frequency is the first stack word either way.
void AlBufferData(ImportCall& call, u32 buffer, u32 format, u32 data, u32 size, u32 frequency) {
  AudioHost* host = Host(call);
  // No host, a null pointer or a zero size returns silently; only an out-of-range block is logged.
  if (host == nullptr || data == 0 || size == 0) return;
  if (!GuestRangeFits(data, size)) {
    spdlog::warn("[emu2] alBufferData(buf={}): {} bytes at 0x{:x} leave guest memory; skipped",
                 buffer, size, data);
    return;
  }
  // The host receives a pointer straight into guest memory, valid for the duration of the call.
  host->BufferData(buffer, format, call.mem() + data, size, frequency);
}

void AlSourcei(ImportCall& call, u32 source, u32 parameter, int32_t value) {
  AudioHost* host = Host(call);
  if (host == nullptr) return;
  // A buffer attachment goes to its own host call; every other integer parameter goes through
  // SetSourceInt.
  if (parameter == kAlBuffer) {
    host->SetSourceBuffer(source, static_cast<u32>(value));
  } else {
    host->SetSourceInt(source, parameter, value);
  }
}

void AlSourcef(ImportCall& call, u32 source, u32 parameter, float value) {
  if (AudioHost* host = Host(call)) host->SetSourceFloat(source, parameter, value);
}

void AlSourcePlay(ImportCall& call, u32 source) {
  if (AudioHost* host = Host(call)) host->SourcePlay(source);
}

void AlSourceStop(ImportCall& call, u32 source) {
  if (AudioHost* host = Host(call)) host->SourceStop(source);
}

void AlGetSourcei(ImportCall& call, u32 source, u32 parameter, GuestPtr<int32_t> value) {
  // Only the source state is answered; any other parameter leaves the guest's value unwritten.
  if (!value || parameter != kAlSourceState) return;
  AudioHost* host = Host(call);
  value.Store(call.mem(), host != nullptr ? host->GetSourceState(source) : kAlStopped);
}

void AlListenerNothing(AnyArgs) {}

// Several names share one routine, such as the silent queue calls and the two packet reads; lookup
// walks this table in order.
const AudioImport kAudioImports[] = {
    {"CFURLCreateFromFileSystemRepresentation",
     HostImport<&CFURLCreateFromFileSystemRepresentation>},
    {"ExtAudioFileOpenURL", HostImport<&ExtAudioFileOpenURL>},
    {"ExtAudioFileGetProperty", HostImport<&ExtAudioFileGetProperty>},
    {"ExtAudioFileSetProperty", HostImport<&ExtAudioFileSetProperty>},
    {"ExtAudioFileRead", HostImport<&ExtAudioFileRead>},
    {"ExtAudioFileDispose", HostImport<&ExtAudioFileDispose>},
    {"AudioFileOpenURL", HostImport<&AudioFileOpenURL>},
    {"AudioFileGetProperty", HostImport<&AudioFileGetProperty>},
    {"AudioFileReadPacketData", HostImport<&AudioFileReadPacketData>},
    {"AudioFileReadPackets", HostImport<&AudioFileReadPacketData>},
    {"AudioFileClose", HostImport<&AudioQueueAccepted>},
    {"AudioQueueNewOutput", HostImport<&AudioQueueNewOutput>},
    {"AudioQueueAllocateBuffer", HostImport<&AudioQueueAllocateBuffer>},
    {"AudioQueueFreeBuffer", HostImport<&AudioQueueFreeBuffer>},
    {"AudioQueueSetParameter", HostImport<&AudioQueueSetParameter>},
    {"AudioQueueStart", HostImport<&AudioQueueStart>},
    {"AudioQueueDispose", HostImport<&AudioQueueDispose>},
    {"AudioQueueEnqueueBuffer", HostImport<&AudioQueueAccepted>},
    {"AudioQueuePrime", HostImport<&AudioQueueAccepted>},
    {"AudioQueuePause", HostImport<&AudioQueueAccepted>},
    {"AudioQueueStop", HostImport<&AudioQueueAccepted>},
    {"AudioQueueGetProperty", HostImport<&AudioQueueAccepted>},
    {"AudioQueueSetProperty", HostImport<&AudioQueueAccepted>},
    {"alcOpenDevice", HostImport<&AlcOpenDevice>},
    {"alcCreateContext", HostImport<&AlcCreateContext>},
    {"alcMakeContextCurrent", HostImport<&AlcMakeContextCurrent>},
    {"alcDestroyContext", HostImport<&AlcNothing>},
    {"alcCloseDevice", HostImport<&AlcNothing>},
    {"alGetError", HostImport<&AlGetError>},
    {"alGenSources", HostImport<&AlGenNames<&AudioHost::GenSource>>},
    {"alGenBuffers", HostImport<&AlGenNames<&AudioHost::GenBuffer>>},
    {"alDeleteSources", HostImport<&AlDeleteNames<&AudioHost::DeleteSource>>},
    {"alDeleteBuffers", HostImport<&AlDeleteNames<&AudioHost::DeleteBuffer>>},
    {"alBufferData", HostImport<&AlBufferData>},
    {"alSourcei", HostImport<&AlSourcei>},
    {"alSourcef", HostImport<&AlSourcef>},
    {"alSourcePlay", HostImport<&AlSourcePlay>},
    {"alSourceStop", HostImport<&AlSourceStop>},
    {"alGetSourcei", HostImport<&AlGetSourcei>},
    {"alListenerf", HostImport<&AlListenerNothing>},
    {"alListener3f", HostImport<&AlListenerNothing>},
};

}  // namespace

std::span<const AudioImport> AudioImports() { return kAudioImports; }

armv7re::HostFunction FindAudioImport(const char* name) {
  if (name == nullptr) return nullptr;
  std::string_view wanted(name);
  // The symbol form's single leading underscore is dropped before comparing.
  if (wanted.starts_with("_")) wanted.remove_prefix(1);  // the symbol form
  for (const AudioImport& row : kAudioImports) {
    if (wanted == row.name) return row.fn;
  }
  return nullptr;
}

void InstallAlBufferDataThunk(Emulator& emulator) {
  const u32 thunk = emulator.thunks().Allocate(kAlBufferDataThunkKey);
  // When no thunk can be allocated, the global stays 0.
  if (thunk == 0) return;
  armv7re::RegisterGuestFunction(thunk, HostImport<&AlBufferData>);
  // The address is published with release ordering only after the thunk's routine is registered.
  g_al_buffer_data_thunk.store(thunk, std::memory_order_release);
}

// A cached track is returned at once; otherwise the host path is copied under the lock, the track
// is created outside it, and a second lock installs the track only if none appeared meanwhile.
uint32_t MusicTrackForQueue(Emulator& emulator, AudioHost* host, uint32_t queue) {
  if (host == nullptr || queue == 0) return 0;
  AudioState& audio = StateOf(emulator).audio;
  u32 file = 0;
  std::string host_path;
  {
    std::lock_guard lock(audio.queue_mutex);
    auto bound = audio.queues.find(queue);
    if (bound == audio.queues.end()) return 0;
    auto record = audio.audio_files.find(bound->second.audio_file);
    if (record == audio.audio_files.end()) return 0;
    if (record->second.music_track != 0) return record->second.music_track;
    file = bound->second.audio_file;
    host_path = record->second.host_path;
  }
  // An empty host path creates no track, so storing it below leaves the record unchanged at 0.
  const u32 track = host_path.empty() ? 0 : host->MusicCreate(host_path);
  u32 first = 0;
  {
    std::lock_guard lock(audio.queue_mutex);
    if (auto record = audio.audio_files.find(file); record != audio.audio_files.end()) {
      first = record->second.music_track;
      if (first == 0) record->second.music_track = track;
    }
  }
  if (first == 0) return track;
  // Another thread made one meanwhile: the first is kept, this one would only hold its player.
  if (track != 0) host->MusicRelease(track);
  return first;
}

}  // namespace emu2
