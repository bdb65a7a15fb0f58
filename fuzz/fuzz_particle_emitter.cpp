// Particle emitters over arbitrary rows: the input's first byte picks the frame time, the rest
// (up to the first NUL, lines split at "\n") is "csv/particle_emitters.csv", a file that updates
// download. Every row (at most four) runs two emitters for 20 frames: a play-once one in local
// mode and a looping one with a parent in world space, each particle a clip of one frame.
//
// A crash, a sanitizer report, a leak or a hang (an emission loop that does not end, a count
// that grows without bound) is a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/world/game_object.h"
#include "client/world/iso_engine.h"
#include "client/world/particle_emitter.h"
#include "client/world/world_random.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/movie_clip.h"
#include "fuzz/fuzz_data_set.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_effect_data.h"
#include "tools/contentkit/sc_writer.h"

using namespace ostrel;

namespace {

// One clip of one frame, served for every export name.
HalvaneSWF& clipFile() {
  static HalvaneSWF* swf = [] {
    contentkit::ScFile file;
    contentkit::ScMovieClip clip;
    clip.id = 1;
    clip.frames.resize(1);
    file.movieClips.push_back(clip);
    file.exports.push_back({"dot", 1});
    const std::vector<uint8_t> content = contentkit::scContent(file);
    auto* s = new HalvaneSWF();
    s->loadContent("sc/fx.sc", content.data(), content.size());
    return s;
  }();
  return *swf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::throwOnFatalErrors();
  Debugger::setQuiet(true);
  const float dt = static_cast<float>(data[0]) / 128.0f;  // 0 .. 2 s
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::unique_ptr<CSVNode> node = fuzz::parseCsv(text.c_str(), String("csv/particle_emitters.csv"));
  if (node->hasFailed() || node->getTable() == nullptr) return 0;
  try {
    LogicDataTables::init();
    LogicDataTables::initDataTable(node.get(), LogicDataType::kParticleEmitter);
    LogicDataTables::createReferences();
    const LogicDataTable* table = LogicDataTables::getTable(LogicDataType::kParticleEmitter);
    WorldServices services;
    WorldRandom random(7);
    FxClipSource clips = [](const String&, const String&) {
      return clipFile().createMovieClip("dot");
    };
    services.createIsoEngine();
    {
      GameObject parent(services, nullptr, false, false);
      for (int32_t i = 0; table != nullptr && i < table->getItemCount() && i < 4; ++i) {
        const auto* row = static_cast<const LogicParticleEmitterData*>(table->getItemAt(i));
        ParticleEmitter once(row, false, nullptr, random, clips);
        ParticleEmitter looping(row, true, &parent, random, clips);
        looping.setWorldSpace(true, services.getIsoLayer(3));
        looping.setOrigin(10.0f, 12.0f, 0.5f);
        for (int frame = 0; frame < 20; ++frame) {
          once.update(dt);
          looping.update(dt);
        }
        if (once.getParticles().size() > static_cast<size_t>(ParticleEmitter::kMaxParticles) ||
            looping.getParticles().size() > static_cast<size_t>(ParticleEmitter::kMaxParticles)) {
          __builtin_trap();
        }
        looping.objectRemoved(&parent);
        looping.update(dt);
        (void)once.isActive();
      }
    }
  } catch (const fuzz::FatalError&) {
  }
  LogicDataTables::destruct();
  return 0;
}
