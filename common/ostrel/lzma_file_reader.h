// LzmaFileReader: streams an LZMA-compressed file and hands out its content as little-endian
// bytes, 16-bit and 32-bit integers, booleans and arrays, front to back, 64 KiB at a time.
//
// The container: 5 bytes of LZMA properties, the uncompressed size as 4 bytes little-endian
// (0xFFFFFFFF: unknown, the stream ends with an end marker), then the raw LZMA stream. liblzma's
// ".lzma" decoder reads it once the size field is widened to its 8-byte form.
//
// The file is untrusted: a missing file, a bad header, a corrupt or truncated stream and reads
// past the end never end the process. The first such failure logs one Debugger warning
// ("Error reading lzma file <path>: <reason>"); from then on every read answers 0 (arrays
// null) and hasFailed() is true. The reader fails as soon as the decoder reports a fault,
// dropping the bytes of the chunk in which it was found, so corruption in the last bytes of a
// stream is never served as good content; atEnd() decodes to the end of the stream, so a reader
// that has read all it wanted can ask it and then hasFailed() to check the rest. An array count is checked before anything is allocated: it must
// be non-negative and fit in what the stream still holds (when its size is known) and under
// kMaxArrayBytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <lzma.h>

namespace ostrel {

class LzmaFileReader {
 public:
  static constexpr int32_t kChunkBytes = 65536;
  static constexpr int32_t kHeaderBytes = 9;
  // Largest array a single read may allocate.
  static constexpr uint64_t kMaxArrayBytes = 64u << 20;
  // Decoder memory a file may ask for: the largest dictionary liblzma's presets use (64 MiB)
  // and the decoder's own tables.
  static constexpr uint64_t kMemoryLimit = 80u << 20;

  explicit LzmaFileReader(const char* path);
  ~LzmaFileReader();
  LzmaFileReader(const LzmaFileReader&) = delete;
  LzmaFileReader& operator=(const LzmaFileReader&) = delete;

  // False when the file could not be opened or its header read.
  bool isOpen() const { return m_file != nullptr; }
  bool hasFailed() const { return m_failed; }
  // The reason of the first failure ("" while there is none).
  const std::string& getFailure() const { return m_failure; }
  // The size the header declares; -1 when unknown.
  int64_t getDeclaredSize() const { return m_declaredSize; }
  // True once every byte of the content has been handed out.
  bool atEnd();

  uint8_t readByte() {
    if (m_pos >= m_outEnd && !fillBuffer()) return 0;
    return m_outBuf[m_pos++];
  }
  int16_t readShort();
  int32_t readInt();
  bool readBoolean() { return readByte() == 1; }
  // A new array of count values owned by the caller (delete[]); an empty array for 0, null for
  // a refused count or a stream that ends first (the reader has failed then).
  int16_t* readShortArray(int32_t count);
  int32_t* readIntArray(int32_t count);

  // Copies `bytes` bytes of content to out; false (the reader failed) when the stream ends.
  bool readBytes(uint8_t* out, uint64_t bytes);

  // Closes the file and frees the decoder and the buffers; reads answer 0 afterwards.
  void close();

 private:
  // Decodes the next chunk into the output buffer; only called once every buffered byte has
  // been handed out. False when no byte could be produced: a failure (reported), or the end of
  // the content, which is a failure too when endIsFailure is set (a read wanted more).
  bool fillBuffer(bool endIsFailure = true);
  void fail(const char* reason);
  // readShortArray and readIntArray for values of type T.
  template <typename T>
  T* readArray(int32_t count);
  // Bytes still to come (buffered and undecoded) when the size is known; else UINT64_MAX.
  uint64_t bytesLeft() const;

  int32_t m_pos = 0;
  int32_t m_outEnd = 0;
  uint8_t* m_inBuf = nullptr;
  uint8_t* m_outBuf = nullptr;
  FILE* m_file = nullptr;
  int64_t m_declaredSize = -1;
  uint64_t m_decoded = 0;
  bool m_inputEnded = false;
  bool m_streamEnded = false;
  bool m_failed = false;
  // A fault met while decoding bytes that are still being served.
  std::string m_failure;
  std::string m_path;
  lzma_stream m_stream = LZMA_STREAM_INIT;
  bool m_decoderReady = false;
};

}  // namespace ostrel
