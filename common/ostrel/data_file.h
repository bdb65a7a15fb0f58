// DataFile: a whole file read into memory in one go, handed out byte by byte.
//
// The bytes can be stored scrambled: with the flag set, readByte steps a 32-bit linear
// congruential generator and XORs each byte with bits 16-23 of its state and a fixed byte.
#pragma once

#include <cstdint>
#include <vector>

namespace ostrel {

class DataFile {
 public:
  // Reads the file in chunks of 1,024 bytes; isLoaded() tells whether it could be opened.
  explicit DataFile(const char* path);
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  bool isLoaded() const { return m_loaded; }
  bool isScrambled() const { return m_scrambled; }
  void setScrambled(bool scrambled) { m_scrambled = scrambled; }

  // The next byte, descrambled when the flag is set; 0 once the end is reached. The read
  // position advances either way.
  uint8_t readByte();
  bool atEnd() const { return m_readPos >= size(); }

  const uint8_t* data() const { return m_bytes.data(); }
  int32_t size() const { return static_cast<int32_t>(m_bytes.size()); }
  int32_t capacity() const { return static_cast<int32_t>(m_bytes.capacity()); }
  int32_t getReadPos() const { return m_readPos; }

  static constexpr uint32_t kSeedStart = 0x2545F491u;
  static constexpr uint32_t kMultiplier = 1664525u;
  static constexpr uint32_t kIncrement = 1013904223u;
  static constexpr uint8_t kScrambleByte = 0x5A;
  static constexpr int32_t kChunkBytes = 1024;

 private:
  bool m_loaded = false;
  bool m_scrambled = false;
  uint32_t m_seed = kSeedStart;
  int32_t m_readPos = 0;
  std::vector<uint8_t> m_bytes;
};

}  // namespace ostrel
