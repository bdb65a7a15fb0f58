// Reads arbitrary bytes as an asset file: the first byte chooses between the decompressed
// content (the reader's own checks) and a whole ".sc" file (the LZMA container first). A file
// the reader accepts must then make every export, step through every frame and draw on the
// Stage without reading or writing out of bounds; a rejected file must leave an empty object
// with its error set.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/stage.h"

using namespace ostrel;

namespace {

std::string g_path;
void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_halvane_swf: %s\n", what);
    std::abort();
  }
}

void frame(Stage* stage, float dt) {
  stage->beginFrame(0, 0, 1024, 768);
  stage->render(dt, false);
  stage->endFrame();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Debugger::setQuiet(true);
  static const GlApi noop = noopGlApi();
  installGlApi(&noop);
  Stage::createInstance();
  g_path = "/tmp/fuzz_halvane_swf_" + std::to_string(getpid()) + ".sc";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  auto swf = std::make_unique<HalvaneSWF>();
  bool loaded = false;
  if ((data[0] & 1) == 0) {
    loaded = swf->loadContent("fuzz.sc", data + 1, size - 1);
  } else {
    FILE* file = std::fopen(g_path.c_str(), "wb");
    if (file == nullptr) return 0;
    if (size > 1) std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);
    loaded = swf->load(g_path.c_str());
    std::remove(g_path.c_str());
  }
  Check(loaded == swf->isLoaded(), "load answered other than isLoaded");
  if (!loaded) {
    Check(!swf->getError().isEmpty(), "a rejected file without an error");
    Check(swf->getExportCount() == 0 && swf->getShapeCount() == 0 &&
              swf->getMovieClipCount() == 0 && swf->getTextFieldCount() == 0,
          "a rejected file kept records");
    return 0;
  }

  Stage* stage = Stage::getInstance();
  // A few exports: each instance may hold up to HalvaneSWF::kMaxObjects objects.
  const int32_t exports = swf->getExportCount() < 4 ? swf->getExportCount() : 4;
  std::unique_ptr<MovieClip> clips[4];
  for (int32_t i = 0; i < exports; ++i) {
    clips[i].reset(swf->createMovieClip(swf->getExportName(i)));
    if (clips[i] == nullptr) continue;
    MovieClip* clip = clips[i].get();
    stage->addChild(clip);
    const int32_t frames = clip->getTotalFrames() < 64 ? clip->getTotalFrames() : 64;
    for (int32_t f = 0; f < frames; ++f) clip->gotoAndStop(f);
    clip->gotoAndPlayUntil(0, -1);
    clip->setFrameSkip((i & 1) != 0);
  }
  frame(stage, 0.0f);
  frame(stage, 0.25f);
  frame(stage, 1.0f / 60.0f);
  stage->getRoot()->removeAllChildren();
  for (auto& clip : clips) clip.reset();
  swf.reset();
  return 0;
}
