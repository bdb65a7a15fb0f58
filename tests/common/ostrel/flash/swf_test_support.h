// Asset-file test helpers: a sample description that uses every record kind, raw content
// assembly for files the description cannot express, and the vertices the Stage uploaded in
// the last frame of the recording GL table.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/ostrel/flash/stage.h"
#include "tests/support/recording_gl.h"
#include "tools/contentkit/sc_writer.h"

namespace ostrel::test {

// Pixels of a texture of the given format whose bytes count up from seed.
inline std::vector<uint8_t> countingPixels(uint8_t format, int w, int h, uint8_t seed) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w * h * contentkit::scBytesPerPixel(format)));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(seed + i);
  return pixels;
}

inline contentkit::ScTexture texture(uint8_t format, int16_t w, int16_t h, uint8_t seed = 0) {
  return {format, w, h, countingPixels(format, w, h, seed)};
}

// An axis-aligned quad (pixels) showing the texels (u0, v0)-(u1, v1).
inline contentkit::ScBitmapCommand rectCommand(uint8_t textureIndex, int x, int y, int w, int h,
                                               int16_t u0, int16_t v0, int16_t u1, int16_t v1) {
  contentkit::ScBitmapCommand c;
  c.textureIndex = textureIndex;
  const int32_t xs[4] = {x, x + w, x + w, x};
  const int32_t ys[4] = {y, y, y + h, y + h};
  const int16_t us[4] = {u0, u1, u1, u0};
  const int16_t vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    c.xy[2 * i] = xs[i] * 20;
    c.xy[2 * i + 1] = ys[i] * 20;
    c.uv[2 * i] = us[i];
    c.uv[2 * i + 1] = vs[i];
  }
  return c;
}

// Textures in all six formats (and the unlisted code 1), two matrices, two colour transforms,
// shapes 1 and 2, text fields 3 and 4, clip 10 ("button": three frames "Idle", -, "Down" over
// children icon/shape 1, shape 2, label/text field 3) and clip 11 ("panel": clip 10 as
// "inner"), and an export of shape 1.
inline contentkit::ScFile sampleFile() {
  using namespace contentkit;
  ScFile f;
  f.textures = {texture(0, 4, 2, 1), texture(2, 2, 2, 2), texture(3, 2, 2, 3), texture(4, 2, 2, 4),
                texture(6, 2, 2, 5), texture(5, 2, 1, 6), texture(1, 1, 1, 7)};
  f.matrices = {ScMatrix{1024, 0, 0, 1024, 20, -30}, ScMatrix{2048, 0, 0, 512, 200, 400}};
  f.colorTransforms = {ScColorTransform{}, ScColorTransform{10, 20, 30, 128, 200, 100, 50}};
  ScShape s1;
  s1.id = 1;
  s1.commands = {rectCommand(0, 0, 0, 10, 10, 0, 0, 4, 2), rectCommand(1, 10, 0, 5, 5, 1, 1, 2, 2)};
  ScShape s2;
  s2.id = 2;
  s2.commands = {rectCommand(3, -5, -5, 10, 10, 0, 0, 2, 2)};
  f.shapes = {s1, s2};
  ScTextField t3;
  t3.id = 3;
  t3.fontName = "Body";
  t3.color = static_cast<int32_t>(0xFF112233u);
  t3.bold = true;
  t3.multiline = true;
  t3.align = 2;
  t3.fontSize = 20;
  t3.left = -10;
  t3.top = -5;
  t3.right = 90;
  t3.bottom = 25;
  t3.outline = true;
  t3.text = "Hello";
  ScTextField t4;
  t4.id = 4;
  t4.italic = true;
  t4.flag4 = true;
  f.textFields = {t3, t4};
  ScMovieClip c10;
  c10.id = 10;
  c10.frameRate = 10;
  c10.children = {{1, "icon"}, {2, std::nullopt}, {3, "label"}};
  c10.frames = {ScFrame{"Idle", {{0, 0, -1}, {2, -1, 1}}}, ScFrame{std::nullopt, {{1, 1, 0}}},
                ScFrame{"Down", {{0, -1, -1}, {1, -1, -1}, {2, 0, 1}}}};
  ScMovieClip c11;
  c11.id = 11;
  c11.frameRate = 24;
  c11.children = {{10, "inner"}, {4, "caption"}};
  c11.frames = {ScFrame{std::nullopt, {{0, -1, -1}}}};
  f.movieClips = {c10, c11};
  f.exports = {{"button", 10}, {"panel", 11}, {"picture", 1}};
  return f;
}

// Content made of a header (counts and exports from `counts`) and the given tags, with no end
// tag added.
inline std::vector<uint8_t> rawContent(
    const contentkit::ScFile& counts,
    const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& tags) {
  contentkit::ScBytes w;
  w.raw(contentkit::scHeader(counts));
  for (const auto& [type, body] : tags) w.tag(type, body);
  return w.bytes;
}

// The vertices the Stage uploaded in the last frame drawn on the recording table.
inline std::vector<StageVertex> lastFrameVertices(const RecordingGl& gl) {
  std::vector<StageVertex> out;
  for (const GlCall& c : gl.callsNamed("BufferData")) {
    if (c.args[0] != GL_ARRAY_BUFFER) continue;
    const auto* v = reinterpret_cast<const StageVertex*>(static_cast<uintptr_t>(c.args[2]));
    out.assign(v, v + c.args[1] / static_cast<int64_t>(sizeof(StageVertex)));
  }
  return out;
}

}  // namespace ostrel::test
