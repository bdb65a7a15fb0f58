// The content road's two hot paths.
//
// "lzma_read": 4 MiB of asset-like content (runs of little-endian ints and shorts, repeated
// records, some noise) in the engine's LZMA container. "lzma_read/baseline" is liblzma's
// ".lzma" decoder alone turning the container's bytes, already in memory, into 64 KiB chunks;
// "lzma_read/reader_ints" reads the same file through LzmaFileReader one readInt at a time, as
// the asset reader reads most of its fields, and "lzma_read/reader_arrays" in readIntArray runs
// of 4,096 values.
//
// "resource_queue": 200 small text files (about 1 KiB each). "resource_queue/baseline" opens,
// reads and closes each file into a string; "resource_queue/engine" registers the same files
// with one ResourceListener, drains the load queue (a loader per file through the factory, the
// updated-copy check, the whole-file read) and unloads them again. Both report time per file.
#include <benchmark/benchmark.h>
#include <lzma.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/lzma_file_reader.h"
#include "common/ostrel/resource_manager.h"
#include "common/platform/host_platform.h"
#include "common/platform/platform.h"
#include "tools/contentkit/lzma_container.h"

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

constexpr size_t kBodyBytes = 4u << 20;
constexpr int kFiles = 200;

fs::path benchDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / "ostrel_content_bench";
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::vector<uint8_t> assetLikeBody() {
  std::vector<uint8_t> body;
  body.reserve(kBodyBytes);
  uint32_t seed = 987654321u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  auto put32 = [&body](uint32_t v) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  while (body.size() < kBodyBytes) {
    // A shape-like record: a tag, a count, then that many small coordinates.
    put32(next() % 20);
    const uint32_t count = 4 + next() % 60;
    put32(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t v = (next() % 2048) - 1024;
      body.push_back(static_cast<uint8_t>(v));
      body.push_back(static_cast<uint8_t>(v >> 8));
    }
    if (next() % 8 == 0) put32(next());  // noise
  }
  body.resize(kBodyBytes);
  return body;
}

const std::vector<uint8_t>& containerBytes() {
  static const std::vector<uint8_t> bytes = [] {
    const auto body = assetLikeBody();
    return contentkit::compressLzmaContainer(body.data(), body.size());
  }();
  return bytes;
}

const std::string& containerPath() {
  static const std::string path = [] {
    const std::string p = (benchDir() / "asset.lzma").string();
    contentkit::writeFileBytes(p, containerBytes());
    return p;
  }();
  return path;
}

void lzmaBaseline(benchmark::State& state) {
  const std::vector<uint8_t>& container = containerBytes();
  // liblzma's own header form: the size field widened to 8 bytes.
  std::vector<uint8_t> alone(container.begin(), container.begin() + 5);
  for (int i = 0; i < 4; ++i) alone.push_back(container[static_cast<size_t>(5 + i)]);
  for (int i = 0; i < 4; ++i) alone.push_back(0);
  alone.insert(alone.end(), container.begin() + 9, container.end());
  std::vector<uint8_t> out(65536);
  for (auto _ : state) {
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK) state.SkipWithError("decoder");
    stream.next_in = alone.data();
    stream.avail_in = alone.size();
    uint64_t total = 0;
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) {
      stream.next_out = out.data();
      stream.avail_out = out.size();
      ret = lzma_code(&stream, LZMA_FINISH);
      total += out.size() - stream.avail_out;
      benchmark::DoNotOptimize(out.data());
    }
    lzma_end(&stream);
    if (ret != LZMA_STREAM_END || total != kBodyBytes) state.SkipWithError("decode failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t{kBodyBytes});
  state.counters["container_bytes"] = static_cast<double>(containerBytes().size());
}
BENCHMARK(lzmaBaseline)->Name("lzma_read/baseline")->Unit(benchmark::kMillisecond);

void lzmaReaderInts(benchmark::State& state) {
  const std::string& path = containerPath();
  for (auto _ : state) {
    LzmaFileReader reader(path.c_str());
    uint32_t sum = 0;
    for (size_t i = 0; i < kBodyBytes / 4; ++i) sum += static_cast<uint32_t>(reader.readInt());
    benchmark::DoNotOptimize(sum);
    if (reader.hasFailed()) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t{kBodyBytes});
}
BENCHMARK(lzmaReaderInts)->Name("lzma_read/reader_ints")->Unit(benchmark::kMillisecond);

void lzmaReaderArrays(benchmark::State& state) {
  const std::string& path = containerPath();
  constexpr int32_t kRun = 4096;
  for (auto _ : state) {
    LzmaFileReader reader(path.c_str());
    for (size_t i = 0; i < kBodyBytes / 4 / kRun; ++i) {
      std::unique_ptr<int32_t[]> values(reader.readIntArray(kRun));
      benchmark::DoNotOptimize(values.get());
    }
    if (reader.hasFailed()) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t{kBodyBytes});
}
BENCHMARK(lzmaReaderArrays)->Name("lzma_read/reader_arrays")->Unit(benchmark::kMillisecond);

// 200 text files of 600 to 1,400 bytes under <bench dir>/content/texts/.
const std::vector<std::string>& smallFiles() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "texts/file_" + std::to_string(i) + ".txt";
      std::string text;
      while (text.size() < static_cast<size_t>(600 + (i * 37) % 800)) {
        text += "line " + std::to_string(text.size()) + " of file " + std::to_string(i) + "\n";
      }
      const fs::path path = benchDir() / "content" / name;
      fs::create_directories(path.parent_path());
      contentkit::writeFileBytes(path.string(), std::vector<uint8_t>(text.begin(), text.end()));
      list.push_back(name);
    }
    return list;
  }();
  return names;
}

void queueBaseline(benchmark::State& state) {
  const auto& names = smallFiles();
  std::vector<std::string> paths;
  for (const auto& name : names) paths.push_back((benchDir() / "content" / name).string());
  for (auto _ : state) {
    for (const auto& path : paths) {
      FILE* file = std::fopen(path.c_str(), "rb");
      std::string text;
      char chunk[4096];
      size_t got;
      while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
      std::fclose(file);
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFiles);
  state.counters["per_file"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(queueBaseline)->Name("resource_queue/baseline")->Unit(benchmark::kMicrosecond);

void queueEngine(benchmark::State& state) {
  const auto& names = smallFiles();
  HostRoots roots;
  roots.content = (benchDir() / "content").string();
  roots.documents = (benchDir() / "documents").string();
  roots.temporary = benchDir().string();
  HostPlatform host(roots);
  ScopedPlatform scope(&host);
  ResourceManager::init(new DisplayLoaderFactory(), roots.content.c_str());
  for (auto _ : state) {
    {
      ResourceListener listener;
      for (const auto& name : names) listener.addFile(name.c_str());
      listener.startLoading();
      while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
      if (listener.getState() != ResourceListener::kStateLoaded) state.SkipWithError("not loaded");
    }
    for (const auto& name : names) ResourceManager::unloadResource(name.c_str());
  }
  ResourceManager::destroy();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFiles);
  state.counters["per_file"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(queueEngine)->Name("resource_queue/engine")->Unit(benchmark::kMicrosecond);

}  // namespace
