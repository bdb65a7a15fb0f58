/*
 * Loads a whole file into a byte vector in the constructor and hands it out through readByte.
 * readByte advances one read position and, while the scrambled flag is set, steps the seed and
 * XORs each byte with it.
 */
#include "common/ostrel/data_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace ostrel {

DataFile::DataFile(const char* path) {
  if (path == nullptr) return;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return;
  uint8_t chunk[kChunkBytes];
  while (true) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (got < 1) break;
    const size_t needed = m_bytes.size() + got;
    // A file the int32 read position cannot walk is cut there.
    if (needed > static_cast<size_t>(INT32_MAX)) break;
    // Doubling keeps growth amortised. The first chunk reserves 1,024 bytes and the second 2,048.
    // A third chunk needs 3,072 bytes and reserves max(3,072, 4,096) = 4,096.
    if (needed > m_bytes.capacity()) m_bytes.reserve(std::max(needed, m_bytes.capacity() * 2));
    m_bytes.insert(m_bytes.end(), chunk, chunk + got);
  }
  m_loaded = true;
  m_scrambled = false;
  std::fclose(file);
}

DataFile::~DataFile() {
  m_bytes.clear();
  m_bytes.shrink_to_fit();
}

uint8_t DataFile::readByte() {
  uint8_t byte = m_readPos >= 0 && m_readPos < size() ? m_bytes[static_cast<size_t>(m_readPos)] : 0;
  // The position stops at INT32_MAX so it cannot overflow. Past the end the stored byte reads as
  // 0, but the seed still steps, so a scrambled read still returns a non-constant byte.
  if (m_readPos < INT32_MAX) ++m_readPos;
  if (m_scrambled) {
    m_seed = m_seed * kMultiplier + kIncrement;
    byte = static_cast<uint8_t>(byte ^ static_cast<uint8_t>(m_seed >> 16) ^ kScrambleByte);
  }
  return byte;
}

}  // namespace ostrel
