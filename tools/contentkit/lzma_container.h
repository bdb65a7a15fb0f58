// Writer of the engine's LZMA container: 5 bytes of LZMA properties (lc/lp/pb byte, dictionary
// size little-endian), the uncompressed size as 4 bytes little-endian (0xFFFFFFFF: unknown, the
// stream then ends with an end marker), then the raw LZMA stream. The content compiler writes
// asset files with it; tests, benchmarks and fuzz seeds make their fixtures with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace contentkit {

struct LzmaContainerOptions {
  uint32_t preset = 6;
  // false: the size field says unknown and the stream ends with an end marker.
  bool knownSize = true;
};

// The container of `size` bytes at `data`. Throws std::runtime_error when liblzma fails or the
// data is 4 GiB or larger.
std::vector<uint8_t> compressLzmaContainer(const void* data, size_t size,
                                           const LzmaContainerOptions& options = {});

// Writes the bytes to the file (replacing it); throws std::runtime_error on failure.
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace contentkit
