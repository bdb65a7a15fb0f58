/*
 * Compresses a buffer with liblzma's raw LZMA1 encoder and prefixes it with the 9-byte container
 * header. The header's property byte and dictionary size are read from the same options struct the
 * encoder was built from, so the two always agree. writeFileBytes stores any byte vector, such as
 * a container, to a file.
 */
#include "tools/contentkit/lzma_container.h"

#include <lzma.h>

#include <cstdio>
#include <stdexcept>

namespace contentkit {

std::vector<uint8_t> compressLzmaContainer(const void* data, size_t size,
                                           const LzmaContainerOptions& options) {
  // The 4-byte size field cannot hold more than 0xFFFFFFFF, and 0xFFFFFFFF itself marks an unknown
  // size.
  if (size >= 0xFFFFFFFFu) throw std::runtime_error("lzma container: input too large");
  lzma_options_lzma lzma;
  // lzma_lzma_preset returns true for a preset it does not accept.
  if (lzma_lzma_preset(&lzma, options.preset)) {
    throw std::runtime_error("lzma container: bad preset");
  }
  // LZMA1EXT with the size set writes no end marker; plain LZMA1 always writes one.
  lzma_filter filters[2];
  if (options.knownSize) {
    lzma.ext_flags = 0;
    // Input below 4 GiB fits in ext_size_low alone, so ext_size_high stays 0.
    lzma.ext_size_low = static_cast<uint32_t>(size);
    lzma.ext_size_high = 0;
    filters[0] = {LZMA_FILTER_LZMA1EXT, &lzma};
  } else {
    filters[0] = {LZMA_FILTER_LZMA1, &lzma};
  }
  filters[1] = {LZMA_VLI_UNKNOWN, nullptr};

  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) {
    throw std::runtime_error("lzma container: encoder set-up failed");
  }

  std::vector<uint8_t> out(9);
  // Property byte (pb * 5 + lp) * 9 + lc; liblzma presets use lc 3, lp 0, pb 2, giving (2 * 5 + 0)
  // * 9 + 3 = 93.
  out[0] = static_cast<uint8_t>((lzma.pb * 5 + lzma.lp) * 9 + lzma.lc);
  for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(lzma.dict_size >> (8 * i));
  const uint32_t sizeField = options.knownSize ? static_cast<uint32_t>(size) : 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) out[5 + i] = static_cast<uint8_t>(sizeField >> (8 * i));

  stream.next_in = static_cast<const uint8_t*>(data);
  stream.avail_in = size;
  uint8_t chunk[65536];
  lzma_ret ret = LZMA_OK;
  // Each LZMA_FINISH call fills up to 64 KiB of chunk. LZMA_OK means more output is pending and
  // LZMA_STREAM_END means done; any other code ends the loop as a failure.
  do {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    ret = lzma_code(&stream, LZMA_FINISH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
  } while (ret == LZMA_OK);
  // The encoder is freed before the result check, so a failed encode still releases it.
  lzma_end(&stream);
  if (ret != LZMA_STREAM_END) throw std::runtime_error("lzma container: encoding failed");
  return out;
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  // fwrite is skipped for empty data, which leaves an empty file.
  const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
  // fclose is checked as well, since buffered data may fail only when it is flushed.
  const bool closed = std::fclose(file) == 0;
  if (written != bytes.size() || !closed) throw std::runtime_error("cannot write " + path);
}

}  // namespace contentkit
