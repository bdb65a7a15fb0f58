// Reads arbitrary bytes as an LZMA container file. The reader must report a bad header, a
// corrupt or truncated stream and reads past the end without crashing, reading out of bounds,
// serving bytes it did not decode, or allocating for array counts the stream cannot hold. The
// decoded content drives the reads, as an asset file's content drives its reader (array counts
// come from the stream itself).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/ostrel/debugger.h"
#include "common/ostrel/lzma_file_reader.h"

using namespace ostrel;

namespace {

std::string g_path;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_lzma_file_reader: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Debugger::setQuiet(true);
  g_path = "/tmp/fuzz_lzma_file_reader_" + std::to_string(getpid()) + ".lzma";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  FILE* file = std::fopen(g_path.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);

  LzmaFileReader reader(g_path.c_str());
  for (int step = 0; step < (1 << 16) && !reader.atEnd(); ++step) {
    switch (reader.readByte() % 5) {
      case 0:
        reader.readShort();
        break;
      case 1:
        reader.readInt();
        break;
      case 2:
        reader.readBoolean();
        break;
      case 3: {
        const int32_t count = reader.readShort();
        std::unique_ptr<int16_t[]> values(reader.readShortArray(count));
        Check(values != nullptr || reader.hasFailed(), "a refused array without a failure");
        break;
      }
      default: {
        const int32_t count = reader.readInt();
        std::unique_ptr<int32_t[]> values(reader.readIntArray(count));
        Check(values != nullptr || reader.hasFailed(), "a refused array without a failure");
        break;
      }
    }
  }
  if (reader.hasFailed()) {
    // A failed reader serves zeros only.
    Check(reader.readInt() == 0 && reader.readByte() == 0, "a failed reader served bytes");
    Check(reader.readIntArray(1) == nullptr, "a failed reader served an array");
  }
  std::remove(g_path.c_str());
  return 0;
}
