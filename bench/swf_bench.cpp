// Asset files: reading one, and making instances of its clips.
//
// "swf_load": an asset file of about 2 MiB written by the project's writer: 200 exported clips
// of 20 children and 4 frames each, 400 shapes, 200 text fields, 2,000 matrices, 64 colour
// transforms and 1.9 MiB of textures in the six pixel formats (noisy pixels, so the container
// stays large). "swf_load/baseline" reads and decompresses the same file with LzmaFileReader
// in 64 KiB runs and nothing else; "swf_load/reader" loads it into a HalvaneSWF (textures go to
// a GL table whose calls do nothing). The ratio is the parsing overhead over decompression.
//
// "swf_instances": 1,000 instances of an exported clip of 20 shape children per iteration.
// "swf_instances/baseline" allocates 1,000 times 22 blocks of the sizes an instance needs and
// frees them; "swf_instances/create" makes the clips with createMovieClip and deletes them.
// allocs_per_instance counts operator new calls per clip.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/shape.h"
#include "common/ostrel/lzma_file_reader.h"
#include "tools/contentkit/lzma_container.h"
#include "tools/contentkit/sc_writer.h"

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

// After each load, swfReader checks the export count against kExports. kChildren sets both the
// generated clips and the instanced clip, and kInstances is the number of clips made per
// iteration.
constexpr int kExports = 200;
constexpr int kChildren = 20;
constexpr int kInstances = 1000;

// The table is a function-local static, so it outlives every ScopedGlApi that holds a pointer to
// it.
const GlApi* noopGl() {
  static const GlApi api = noopGlApi();
  return &api;
}

// The generator starts from a fixed seed, so every process compiles byte-identical content.
contentkit::ScFile benchFile() {
  using namespace contentkit;
  ScFile f;
  uint32_t seed = 12345u;
  auto next = [&seed] {  // xorshift: pixels that do not compress
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  // Twelve textures cycle through six formats, so each format appears twice. The pixel buffer size
  // follows scBytesPerPixel for each format.
  const uint8_t formats[] = {0, 2, 3, 4, 6, 5};
  for (int t = 0; t < 12; ++t) {
    ScTexture tex;
    tex.pixelFormat = formats[t % 6];
    tex.width = 256;
    tex.height = 240;
    tex.pixels.resize(static_cast<size_t>(256 * 240 * scBytesPerPixel(tex.pixelFormat)));
    for (uint8_t& b : tex.pixels) b = static_cast<uint8_t>(next());
    f.textures.push_back(std::move(tex));
  }
  // The first value falls in 1024..1535, the fourth in 513..1024, and the last two in 0..19999.
  for (int m = 0; m < 2000; ++m) {
    f.matrices.push_back(
        {static_cast<int32_t>(1024 + next() % 512), 0, 0, static_cast<int32_t>(1024 - next() % 512),
         static_cast<int32_t>(next() % 20000), static_cast<int32_t>(next() % 20000)});
  }
  for (int c = 0; c < 64; ++c) {
    f.colorTransforms.push_back(
        {static_cast<uint8_t>(c), 0, 0, 255, static_cast<uint8_t>(255 - c), 255, 255});
  }
  for (int s = 0; s < 400; ++s) {
    ScShape shape;
    shape.id = static_cast<int16_t>(s);
    for (int q = 0; q < 3; ++q) {
      ScBitmapCommand c;
      c.textureIndex = static_cast<uint8_t>((s + q) % 12);
      for (int i = 0; i < 8; ++i) c.xy[i] = static_cast<int32_t>(next() % 4000);
      for (int i = 0; i < 8; ++i) c.uv[i] = static_cast<int16_t>(next() % 128);
      shape.commands.push_back(c);
    }
    f.shapes.push_back(shape);
  }
  // Text field ids start at 1000, clear of the shape ids 0..399 and the clip ids from 2000.
  for (int t = 0; t < 200; ++t) {
    ScTextField field;
    field.id = static_cast<int16_t>(1000 + t);
    field.fontName = "DejaVu Sans";
    field.fontSize = 20;
    field.right = 100;
    field.bottom = 24;
    field.text = "Label " + std::to_string(t);
    f.textFields.push_back(field);
  }
  for (int e = 0; e < kExports; ++e) {
    ScMovieClip clip;
    clip.id = static_cast<int16_t>(2000 + e);
    for (int c = 0; c < kChildren; ++c) {
      // Children point at shapes by id, wrapping over the 400 shapes: clip 25, child 3 gives (25 *
      // 20 + 3) % 400 = 103.
      clip.children.push_back(
          {static_cast<int16_t>((e * kChildren + c) % 400), "child" + std::to_string(c)});
    }
    for (int fr = 0; fr < 4; ++fr) {
      ScFrame frame;
      frame.label = "frame" + std::to_string(fr);
      for (int c = 0; c < kChildren; ++c) {
        // The second value indexes the 2,000 matrices. The third is -1 on frame 0 and otherwise
        // indexes the 64 colour transforms.
        frame.placements.push_back(
            {static_cast<int16_t>(c), static_cast<int16_t>(next() % 2000),
             static_cast<int16_t>(fr == 0 ? -1 : static_cast<int>(next() % 64))});
      }
      clip.frames.push_back(frame);
    }
    f.movieClips.push_back(clip);
    f.exports.push_back({"export_" + std::to_string(e), clip.id});
  }
  return f;
}

const std::string& benchPath() {
  // The static is built on first use, so the file is written once per process and shared by both
  // load benchmarks. Any earlier file at that path is overwritten.
  static const std::string path = [] {
    const fs::path dir = fs::temp_directory_path() / "ostrel_swf_bench";
    fs::create_directories(dir);
    const std::string p = (dir / "bench.sc").string();
    contentkit::writeFileBytes(p, contentkit::scCompile(benchFile()));
    return p;
  }();
  return path;
}

void swfBaseline(benchmark::State& state) {
  const std::string& path = benchPath();
  std::vector<uint8_t> chunk(65536);
  int64_t content = 0;
  for (auto _ : state) {
    LzmaFileReader reader(path.c_str());
    content = reader.getDeclaredSize();
    // The declared size is read in 64 KiB steps with a shorter last read: for 150,000 bytes, that
    // is reads of 65,536, 65,536 and 18,928.
    for (int64_t left = content; left > 0; left -= 65536) {
      reader.readBytes(chunk.data(), static_cast<uint64_t>(left < 65536 ? left : 65536));
    }
    benchmark::DoNotOptimize(chunk.data());
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
  state.counters["content_bytes"] = static_cast<double>(content);
}
BENCHMARK(swfBaseline)->Name("swf_load/baseline")->Unit(benchmark::kMillisecond);

void swfReader(benchmark::State& state) {
  const std::string& path = benchPath();
  ScopedGlApi gl(noopGl());
  for (auto _ : state) {
    HalvaneSWF swf;
    // If the load fails, or the export count is wrong, the run stops with an error rather than
    // timing a partial parse.
    if (!swf.load(path.c_str()) || swf.getExportCount() != kExports) {
      state.SkipWithError("the bench file did not load");
      break;
    }
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(swfReader)->Name("swf_load/reader")->Unit(benchmark::kMillisecond);

void instanceBaseline(benchmark::State& state) {
  std::vector<void*> blocks;
  // The capacity is reserved once for all 22 blocks of each of the 1,000 instances, so the
  // vector's own growth adds no allocations to the timed loop.
  blocks.reserve(kInstances * (kChildren + 2));
  for (auto _ : state) {
    for (int i = 0; i < kInstances; ++i) {
      blocks.push_back(::operator new(sizeof(MovieClip)));
      blocks.push_back(::operator new(sizeof(void*) * kChildren));
      for (int c = 0; c < kChildren; ++c) blocks.push_back(::operator new(sizeof(Shape)));
    }
    for (void* b : blocks) ::operator delete(b);
    blocks.clear();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kInstances);
}
BENCHMARK(instanceBaseline)->Name("swf_instances/baseline")->Unit(benchmark::kMillisecond);

void instanceCreate(benchmark::State& state) {
  ScopedGlApi gl(noopGl());
  contentkit::ScFile file;
  // The smallest file that still gives 20 children: one 1x1 texture, one shape with a default
  // command, and one clip whose children all use shape 1, placed in a single frame.
  file.textures = {contentkit::ScTexture{0, 1, 1, {255, 255, 255, 255}}};
  contentkit::ScShape shape;
  shape.id = 1;
  shape.commands.resize(1);
  file.shapes = {shape};
  contentkit::ScMovieClip clip;
  clip.id = 2;
  contentkit::ScFrame frame;
  for (int c = 0; c < kChildren; ++c) {
    clip.children.push_back({1, "child" + std::to_string(c)});
    frame.placements.push_back({static_cast<int16_t>(c), -1, -1});
  }
  clip.frames = {frame};
  file.movieClips = {clip};
  file.exports = {{"clip", 2}};
  const std::vector<uint8_t> content = contentkit::scContent(file);
  HalvaneSWF swf;
  // loadContent parses the in-memory content, so this benchmark never touches the file system.
  swf.loadContent("bench.sc", content.data(), content.size());
  std::vector<std::unique_ptr<MovieClip>> clips(kInstances);
  uint64_t allocs = 0;
  for (auto _ : state) {
    // Only the allocations made during creation are counted; deletion is excluded. The total
    // builds up over all iterations and is divided by iterations times kInstances.
    const uint64_t before = bench::ThreadAllocations();
    for (auto& c : clips) c.reset(swf.createMovieClip("clip"));
    allocs += bench::ThreadAllocations() - before;
    // Resetting every pointer deletes the clips inside the timed loop, so each iteration starts
    // from empty pointers.
    for (auto& c : clips) c.reset();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kInstances);
  state.counters["allocs_per_instance"] =
      static_cast<double>(allocs) / (static_cast<double>(state.iterations()) * kInstances);
}
BENCHMARK(instanceCreate)->Name("swf_instances/create")->Unit(benchmark::kMillisecond);

}  // namespace
