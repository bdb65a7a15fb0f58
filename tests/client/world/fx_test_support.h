// Test helpers for the client world's effects: a recording sound player, world services with a
// camera and a loading switch, a generated "sc/fx.sc" whose exports the clip source serves
// ("empty" is a clip without frames), a file of one clip under any name, and a fake logic
// object to follow.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/sound/sound_player.h"
#include "client/world/camera.h"
#include "client/world/particle_emitter.h"
#include "client/world/world_random.h"
#include "client/world/world_services.h"
#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/movie_clip.h"
#include "logic/gameobject/logic_game_object.h"
#include "tools/contentkit/sc_writer.h"

namespace ostrel::test {

class RecordingSoundPlayer : public SoundPlayer {
 public:
  struct Play {
    std::string name;
    float pitch;
    float volume;
  };
  void playSound(const String& name, float pitch, float volume) override {
    plays.push_back({name.c_str(), pitch, volume});
  }
  std::vector<Play> plays;
};

class FxServices : public WorldServices {
 public:
  Camera* getCamera() override { return camera; }
  bool isLoadingVillage() override { return loading; }
  bool isLogicPaused() override { return paused; }
  float getHudAlpha() override { return hudAlpha; }
  Sprite* getHudLayer(int32_t index) override { return index == 1 ? hudLayer : nullptr; }

  Camera* camera = nullptr;
  bool loading = false;
  bool paused = false;
  float hudAlpha = 1.0f;
  Sprite* hudLayer = nullptr;
};

// Loads into swf, as the file fileName, a generated ".sc" file of one clip of `frames` empty
// frames exported as "clip".
inline bool loadOneClipFile(HalvaneSWF& swf, const char* fileName, size_t frames) {
  contentkit::ScFile file;
  contentkit::ScMovieClip clip;
  clip.id = 1;
  clip.frames.resize(frames);
  file.movieClips.push_back(clip);
  file.exports.push_back({"clip", 1});
  const std::vector<uint8_t> content = contentkit::scContent(file);
  return swf.loadContent(fileName, content.data(), content.size());
}

// Clips of a generated ".sc" file: every export has `frames` frames, and one more, "shell",
// holds the first export as its child named "trail".
class FxClips {
 public:
  explicit FxClips(const std::vector<std::string>& exports, size_t frames = 6) {
    contentkit::ScFile file;
    int16_t id = 1;
    for (const std::string& name : exports) {
      contentkit::ScMovieClip clip;
      clip.id = id;
      clip.frames.resize(frames);
      file.movieClips.push_back(clip);
      file.exports.push_back({name, id});
      ++id;
    }
    contentkit::ScMovieClip shell;
    shell.id = id;
    shell.children.push_back({1, std::string("trail")});
    shell.frames.resize(frames);
    for (auto& frame : shell.frames) frame.placements.push_back({0, -1, -1});
    file.movieClips.push_back(shell);
    file.exports.push_back({"shell", id});
    const std::vector<uint8_t> content = contentkit::scContent(file);
    m_swf = std::make_unique<HalvaneSWF>();
    EXPECT_TRUE(m_swf->loadContent("sc/fx.sc", content.data(), content.size()));
  }
  FxClipSource source() {
    return [this](const String& file, const String& name) -> MovieClip* {
      requests.push_back(std::string(file.c_str()) + ":" + name.c_str());
      if (name == String("empty")) return new MovieClip();  // no frames
      return m_swf->createMovieClip(name.c_str());
    };
  }
  std::vector<std::string> requests;

 private:
  std::unique_ptr<HalvaneSWF> m_swf;
};

// A 64 x 512 sheet whose region from row 364 (v = 0.7109375) holds an opaque white diamond of
// 64 x 51 pixels, the background's blocked-tile sprite; everything else is transparent.
inline std::vector<uint8_t> tileSheet() {
  std::vector<uint8_t> px(64 * 512 * 4, 0);
  for (int32_t row = 0; row < 51; ++row) {
    for (int32_t col = 0; col < 64; ++col) {
      const float du = std::fabs(static_cast<float>(col) + 0.5f - 32.0f) / 32.0f;
      const float dv = std::fabs(static_cast<float>(row) + 0.5f - 25.5f) / 25.5f;
      if (du + dv > 1.0f) continue;
      uint8_t* p = &px[static_cast<size_t>(((364 + row) * 64 + col) * 4)];
      p[0] = p[1] = p[2] = p[3] = 255;
    }
  }
  return px;
}

// A one-tile logic object at a logic position, with no data and no level.
class FakeLogicObject : public LogicGameObject {
 public:
  FakeLogicObject(int32_t x, int32_t y, int32_t direction = 0)
      : LogicGameObject(nullptr, nullptr), m_direction(direction) {
    setInitialPosition(x, y);
  }
  int32_t getDirection() const override { return m_direction; }

 private:
  int32_t m_direction;
};

}  // namespace ostrel::test
