// The guest's audio imports: URLs from file-system paths, extended audio files (sound effects,
// decoded whole when opened), audio files and audio queues (music, played whole by the audio
// host's music player when the queue starts), and OpenAL (the guest's source and buffer names
// are the host's own). Each is a typed import (runtime/core/runtime/guest_call.h) working on
// the booted Emulator's AudioState and its audio host; without an audio host they keep their
// bookkeeping and are silent.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "runtime/core/runtime/cpu_state.h"

namespace emu2 {

class AudioHost;
class Emulator;

// One row of the import table: the guest's import name and its host function.
struct AudioImport {
  const char* name;
  armv7re::HostFunction fn;
};

// Every audio import.
std::span<const AudioImport> AudioImports();
// The host function of an import name ("alBufferData", or the symbol form "_alBufferData");
// null when no audio import has that name.
armv7re::HostFunction FindAudioImport(const char* name);

// The key of the one audio import whose address the guest takes, and the guest address of its
// thunk, which lifted code reads (0 until the set-up installs it).
constexpr uint32_t kAlBufferDataThunkKey = 2831;
extern constinit std::atomic<uint32_t> g_al_buffer_data_thunk;

// Gives alBufferData its thunk in the Emulator's thunk area, registers the import's host
// function at it and publishes the address in g_al_buffer_data_thunk. Repeating it keeps the
// thunk it has.
void InstallAlBufferDataThunk(Emulator& emulator);

// The music track of a queue's audio file, made on the first call with MusicCreate and shared
// by every queue bound to that file; 0 without an audio host, for queue 0, for a queue bound to
// no known file, or when the host cannot play the file.
uint32_t MusicTrackForQueue(Emulator& emulator, AudioHost* host, uint32_t queue);

}  // namespace emu2
