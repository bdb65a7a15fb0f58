/*
 * Reads a file made of a 9-byte LZMA header and a raw stream through liblzma's .lzma decoder, one
 * 64 KiB output chunk at a time. The constructor opens the file, rewrites the header into the
 * decoder's 13-byte form and checks it. readByte, readShort, readInt and readBytes then serve
 * bytes from the output buffer between m_pos and m_outEnd, and call fillBuffer whenever that range
 * is drained. Every failure goes through fail, which empties the buffer so later reads return 0.
 * close releases the file, the decoder and the buffers, and the destructor calls it.
 */
#include "common/ostrel/lzma_file_reader.h"

#include <algorithm>
#include <cstring>

#include "common/ostrel/debugger.h"
#include "common/ostrel/string.h"

namespace ostrel {

// m_path keeps an empty text for a null path, so fail can still format its warning.
LzmaFileReader::LzmaFileReader(const char* path) : m_path(path != nullptr ? path : "") {
  if (path == nullptr) {
    fail("no path");
    return;
  }
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    fail("cannot open the file");
    return;
  }
  uint8_t header[kHeaderBytes];
  if (std::fread(header, 1, kHeaderBytes, file) != kHeaderBytes) {
    std::fclose(file);
    fail("the header is truncated");
    return;
  }
  // Bytes 5 to 8 hold the uncompressed size, little-endian; the first five bytes are the
  // properties, with the dictionary size in bytes 1 to 4.
  const uint32_t size = static_cast<uint32_t>(header[5]) | static_cast<uint32_t>(header[6]) << 8 |
                        static_cast<uint32_t>(header[7]) << 16 |
                        static_cast<uint32_t>(header[8]) << 24;
  // All ones means the size is unknown; it is stored as -1, so bytesLeft no longer limits array
  // reads.
  m_declaredSize = size == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(size);

  if (lzma_alone_decoder(&m_stream, kMemoryLimit) != LZMA_OK) {
    std::fclose(file);
    fail("the decoder could not start");
    return;
  }
  // This is set before the header check below, so close, run from the destructor, ends the decoder
  // even when that check fails.
  m_decoderReady = true;
  m_file = file;
  m_inBuf = new uint8_t[kChunkBytes];
  m_outBuf = new uint8_t[kChunkBytes];

  // The decoder's own header: the properties, then the size widened to 64 bits (all ones when
  // unknown). It is fed first, as if it stood in the file.
  uint8_t wide[13];
  std::memcpy(wide, header, 5);
  const uint64_t wideSize = m_declaredSize < 0 ? UINT64_MAX : static_cast<uint64_t>(size);
  // Example: a declared size of 1000 becomes the bytes E8 03 00 00 00 00 00 00; an unknown size
  // becomes eight 0xFF bytes.
  for (int i = 0; i < 8; ++i) wide[5 + i] = static_cast<uint8_t>(wideSize >> (8 * i));
  // A match never reaches before the first byte, so content of a known size needs no larger
  // dictionary than itself: small files do not pay for the dictionary they were written with.
  const uint32_t dictionary =
      static_cast<uint32_t>(header[1]) | static_cast<uint32_t>(header[2]) << 8 |
      static_cast<uint32_t>(header[3]) << 16 | static_cast<uint32_t>(header[4]) << 24;
  if (m_declaredSize >= 0) {
    // Example: a file declaring 1000 bytes with a 1 MiB dictionary gets 4096 written into the
    // properties instead; the value is never lowered below 4096, even for smaller content.
    const uint32_t needed = std::max<uint32_t>(size, 4096);
    if (dictionary > needed) {
      for (int i = 0; i < 4; ++i) wide[1 + i] = static_cast<uint8_t>(needed >> (8 * i));
    }
  }
  m_stream.next_in = wide;
  m_stream.avail_in = sizeof wide;
  // Without compressed input the decoder produces nothing yet; it only checks the header.
  m_stream.next_out = m_outBuf;
  m_stream.avail_out = kChunkBytes;
  const lzma_ret ret = lzma_code(&m_stream, LZMA_RUN);
  // After the header alone, the decoder must have taken all 13 bytes and written nothing. fail
  // does not close the file here, but it marks the reader, so fillBuffer refuses every later read.
  if (ret != LZMA_OK || m_stream.avail_in != 0 || m_stream.avail_out != kChunkBytes) {
    fail(ret == LZMA_MEMLIMIT_ERROR ? "the dictionary is too large" : "the header is invalid");
  }
  // The input pointer referred to the local wide array; clearing it makes avail_in zero, so the
  // first fillBuffer reads from the file.
  m_stream.next_in = nullptr;
  m_stream.avail_in = 0;
}

LzmaFileReader::~LzmaFileReader() { close(); }

// Each resource is checked or nulled as it is freed, so a second close, such as the destructor's
// after an explicit close, frees nothing again; the null output buffer makes fillBuffer return
// false.
void LzmaFileReader::close() {
  if (m_file != nullptr) std::fclose(m_file);
  m_file = nullptr;
  if (m_decoderReady) lzma_end(&m_stream);
  m_decoderReady = false;
  delete[] m_inBuf;
  delete[] m_outBuf;
  m_inBuf = nullptr;
  m_outBuf = nullptr;
  m_pos = 0;
  m_outEnd = 0;
  m_inputEnded = true;
  m_streamEnded = true;
}

void LzmaFileReader::fail(const char* reason) {
  m_pos = 0;
  m_outEnd = 0;
  // The buffer is emptied on every call, but only the first reason is kept and logged, so one
  // broken file produces one warning.
  if (m_failed) return;
  m_failed = true;
  m_failure = reason;
  Debugger::warning(String::format("Error reading lzma file %s: %s", m_path.c_str(), reason));
}

bool LzmaFileReader::fillBuffer(bool endIsFailure) {
  m_pos = 0;
  m_outEnd = 0;
  if (m_failed || m_outBuf == nullptr) return false;
  // Once the stream end has been seen, a read that still wants bytes is a failure, while atEnd
  // passes false and simply gets false.
  if (m_streamEnded) {
    if (endIsFailure) fail("read past the end of the content");
    return false;
  }
  m_stream.next_out = m_outBuf;
  m_stream.avail_out = kChunkBytes;
  while (true) {
    // Input is refilled only when the decoder has consumed all of it; a zero-byte read marks the
    // input ended, and LZMA_FINISH then tells the decoder no more is coming.
    if (m_stream.avail_in == 0 && !m_inputEnded) {
      const size_t got = std::fread(m_inBuf, 1, kChunkBytes, m_file);
      if (got == 0) {
        m_inputEnded = true;
      } else {
        m_stream.next_in = m_inBuf;
        m_stream.avail_in = got;
      }
    }
    const lzma_ret ret = lzma_code(&m_stream, m_inputEnded ? LZMA_FINISH : LZMA_RUN);
    // next_out and avail_out are set only once before the loop, so produced counts every byte
    // written during this call across loop turns.
    const int32_t produced = kChunkBytes - static_cast<int32_t>(m_stream.avail_out);
    if (ret == LZMA_STREAM_END) {
      m_streamEnded = true;
    } else if (ret != LZMA_OK) {
      // The reader fails as soon as the decoder reports the fault, even when the chunk holds
      // every byte the caller still wants: a stream whose last bytes are corrupt is not good.
      fail(ret == LZMA_BUF_ERROR ? "the file is truncated" : "the stream is corrupt");
      return false;
    }
    // A full chunk is handed out at once, and a partial one only at the stream end; otherwise the
    // loop feeds more input. m_decoded counts handed-out bytes for bytesLeft.
    if (produced == kChunkBytes || (produced > 0 && m_streamEnded)) {
      m_outEnd = produced;
      m_decoded += static_cast<uint64_t>(produced);
      return true;
    }
    if (m_streamEnded) {
      if (endIsFailure) fail("read past the end of the content");
      return false;
    }
  }
}

bool LzmaFileReader::atEnd() {
  if (m_pos < m_outEnd) return false;
  // With the size unknown only decoding further tells whether more content follows.
  return !fillBuffer(false);
}

uint64_t LzmaFileReader::bytesLeft() const {
  if (m_declaredSize < 0) return UINT64_MAX;
  const uint64_t buffered = static_cast<uint64_t>(m_outEnd - m_pos);
  const uint64_t size = static_cast<uint64_t>(m_declaredSize);
  // Example: declared 100000, one 65536-byte chunk decoded and 36 bytes of it read: 65500 buffered
  // plus 34464 undecoded gives 99964.
  return buffered + (size > m_decoded ? size - m_decoded : 0);
}

int16_t LzmaFileReader::readShort() {
  // The fast path runs when both bytes are buffered; otherwise two readByte calls let the value
  // straddle a chunk boundary, low byte first.
  if (m_pos + 1 < m_outEnd) {
    const uint16_t value =
        static_cast<uint16_t>(m_outBuf[m_pos] | static_cast<uint16_t>(m_outBuf[m_pos + 1] << 8));
    m_pos += 2;
    return static_cast<int16_t>(value);
  }
  const uint8_t low = readByte();
  const uint8_t high = readByte();
  return static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
}

int32_t LzmaFileReader::readInt() {
  if (m_pos + 3 < m_outEnd) {
    uint32_t value;
    std::memcpy(&value, m_outBuf + m_pos, 4);  // the host is little-endian, as the file
    m_pos += 4;
    return static_cast<int32_t>(value);
  }
  // When the int straddles a chunk boundary, it is built from two shorts, low half first, matching
  // the little-endian layout.
  const uint16_t first = static_cast<uint16_t>(readShort());
  const uint16_t second = static_cast<uint16_t>(readShort());
  return static_cast<int32_t>(static_cast<uint32_t>(first) | static_cast<uint32_t>(second) << 16);
}

bool LzmaFileReader::readBytes(uint8_t* out, uint64_t bytes) {
  while (bytes > 0) {
    if (m_pos >= m_outEnd && !fillBuffer()) return false;
    // At most the current chunk's remainder is copied per turn, so a large request is served chunk
    // by chunk; a failing fillBuffer midway leaves out partly written.
    const uint64_t run = std::min<uint64_t>(bytes, static_cast<uint64_t>(m_outEnd - m_pos));
    std::memcpy(out, m_outBuf + m_pos, run);
    m_pos += static_cast<int32_t>(run);
    out += run;
    bytes -= run;
  }
  return true;
}

template <typename T>
T* LzmaFileReader::readArray(int32_t count) {
  const uint64_t bytes = static_cast<uint64_t>(count < 0 ? 0 : count) * sizeof(T);
  // Every check runs before new: a negative count, more than kMaxArrayBytes, or more than the
  // known remaining content is refused. Count 0 gives 0 bytes and a zero-length array.
  if (count < 0 || bytes > kMaxArrayBytes || bytes > bytesLeft()) {
    fail(String::format("array of %d %d-bit values refused", count,
                        static_cast<int32_t>(sizeof(T) * 8))
             .c_str());
    return nullptr;
  }
  T* values = new T[static_cast<size_t>(count)];
  if (!readBytes(reinterpret_cast<uint8_t*>(values), bytes)) {
    delete[] values;
    return nullptr;
  }
  return values;
}

int16_t* LzmaFileReader::readShortArray(int32_t count) { return readArray<int16_t>(count); }

int32_t* LzmaFileReader::readIntArray(int32_t count) { return readArray<int32_t>(count); }

}  // namespace ostrel
