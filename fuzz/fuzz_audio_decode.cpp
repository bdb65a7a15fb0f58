// Decodes arbitrary bytes as a sound file, the way the audio host decodes the guest's sound
// effects: the answer is either false with an empty record or 16-bit stereo PCM of whole
// frames at a real rate. A crash, a hang, an out-of-bounds read or any other answer is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "runtime/platform/linux/audio_host_linux.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  emu2::DecodedAudio out;
  const bool ok = emu2::DecodeSoundBytes(std::span<const uint8_t>(data, size), out);
  if (ok) {
    if (out.pcm.empty() || out.pcm.size() % 4 != 0 || out.channels != 2 ||
        out.bits_per_sample != 16 || out.sample_rate == 0)
      std::abort();
  } else if (!out.pcm.empty() || out.channels != 0 || out.bits_per_sample != 0 ||
             out.sample_rate != 0) {
    std::abort();
  }
  return 0;
}
