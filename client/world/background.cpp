/*
 * Draws the village ground from two texture strips and, over it, a coloured zone of blocked tiles.
 * redraw builds the zone in two offscreen targets: a mask with one tile sprite per blocked tile,
 * then that mask sharpened by the outline shader into the zone target. render draws the ground,
 * then from the second frame of an unchanged view copies it from a viewport-sized cache, and
 * blends the zone texture over it with the tint from setColor and the alpha it is given. The three
 * shader programs are shared statics: createShaders must run with a current GL context before
 * redraw or render draws anything, and destroyShaders while that context still lives.
 */
#include "client/world/background.h"

#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/matrix4.h"
#include "common/ostrel/flash/shader.h"
#include "common/ostrel/flash/texture.h"
#include "common/ostrel/flash/vertex_buffer.h"
#include "logic/tilemap/logic_tile_map.h"

namespace ostrel {

namespace {

// Shared by all three programs; texOffset moves the texture coordinates, so the tile quad can pick
// a sprite row.
const char* const kVertexSource =
    "attribute vec4 a_pos;\n"
    "attribute vec2 a_uv0;\n"
    "uniform mat4 myPMVMatrix;\n"
    "uniform vec2 texOffset;\n"
    "varying vec2 v_uv;\n"
    "void main() {\n"
    "  gl_Position = myPMVMatrix * a_pos;\n"
    "  v_uv = a_uv0 + texOffset;\n"
    "}\n";

const char* const kPlainSource =
    "precision mediump float;\n"
    "uniform sampler2D s_texture;\n"
    "uniform vec4 constColor;\n"
    "varying vec2 v_uv;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(s_texture, v_uv) * constColor;\n"
    "}\n";

// The cached ground drawn one texel per pixel: a plain copy of the texel, nothing multiplied.
const char* const kCopySource =
    "precision mediump float;\n"
    "uniform sampler2D s_texture;\n"
    "varying vec2 v_uv;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(s_texture, v_uv);\n"
    "}\n";

// A 3 x 3 sharpening filter over texels two apart on the 2048 x 1024 mask: corners -0.1, edge
// centres -0.2, centre 1.45 (sum 0.25). Inside a uniform area the alpha is 0.625 of the mask,
// just inside an edge higher, just outside zero or below.
const char* const kOutlineSource =
    "precision mediump float;\n"
    "uniform sampler2D s_texture;\n"
    "uniform vec4 constColor;\n"
    "varying vec2 v_uv;\n"
    "float at(float dx, float dy) {\n"
    "  return texture2D(s_texture, v_uv + vec2(dx * 2.0 / 2048.0, dy * 2.0 / 1024.0)).r;\n"
    "}\n"
    "void main() {\n"
    "  float f = 1.45 * at(0.0, 0.0)\n"
    "      - 0.2 * (at(-1.0, 0.0) + at(1.0, 0.0) + at(0.0, -1.0) + at(0.0, 1.0))\n"
    "      - 0.1 * (at(-1.0, -1.0) + at(1.0, -1.0) + at(-1.0, 1.0) + at(1.0, 1.0));\n"
    "  gl_FragColor = vec4(1.0, 1.0, 1.0, 2.5 * f) * constColor;\n"
    "}\n";

// Bound in this order, so a_pos is attribute 0 and a_uv0 attribute 1, matching the indices in
// kLayout.
const char* const kAttributes[] = {"a_pos", "a_uv0"};

// A location stays -1 until createShaders looks it up.
struct Program {
  Shader shader;
  int32_t texOffset = -1;
  int32_t constColor = -1;
};

// Shared by every background (see createShaders); the GL context is the one of the main thread.
// Plain pointers: released by destroyShaders while the context lives, never at process exit.
Program* g_plain = nullptr;
Program* g_outline = nullptr;
Program* g_copy = nullptr;

// Five floats per vertex: the position's three at byte 0 and the texture coordinates' two at byte
// 12, as in the vertex arrays below.
const VertexAttribute kLayout[] = {{0, 3, kVertexFloat, 0}, {12, 2, kVertexFloat, 1}};
// Two triangles over four corners given in the order bottom-left, bottom-right, top-left,
// top-right.
const uint16_t kQuadIndices[] = {0, 1, 2, 1, 3, 2};

std::unique_ptr<VertexBuffer> makeQuad(const float (&vertices)[20]) {
  auto quad = std::make_unique<VertexBuffer>(vertices, 4, kLayout, 2);
  quad->uploadIndices(kQuadIndices, 6);
  quad->setPrimitive(kPrimitiveTriangles);
  return quad;
}

Matrix4 projection() {
  float p[16];
  makeProjection(p);
  Matrix4 m;
  for (int i = 0; i < 16; ++i) m.m[i] = p[i];
  return m;
}

void multiplyTranslation(Matrix4& m, float x, float y, float z) {
  Matrix4 t;
  Matrix4::makeTranslation(t, x, y, z);
  Matrix4::multiply(m, t);
}

void multiplyScale(Matrix4& m, float x, float y, float z) {
  Matrix4 s;
  const float v[3] = {x, y, z};
  Matrix4::makeScale(s, v);
  Matrix4::multiply(m, s);
}

// Binds the program and sets all its uniforms at once; the texture always goes to unit 0.
void use(const Program& program, const Matrix4& matrix, float u, float v, const float color[4],
         uint32_t texture) {
  const GlApi& g = gl();
  program.shader.use();
  program.shader.setMatrix("myPMVMatrix", matrix.data());
  g.Uniform2f(program.texOffset, u, v);
  g.Uniform4f(program.constColor, color[0], color[1], color[2], color[3]);
  program.shader.setTexture(texture, "s_texture", 0);
}

// 0 stands for no texture, which GL treats as no texture bound.
uint32_t nameOf(const Texture* texture) { return texture != nullptr ? texture->getName() : 0; }

}  // namespace

// Each program is built only when its pointer is null, so a second background reuses the existing
// ones.
void Background::createShaders() {
  auto make = [](const char* fragment) {
    auto* program = new Program();
    program->shader.init(kVertexSource, fragment, kAttributes, 2);
    program->texOffset = program->shader.getUniformLocation("texOffset");
    program->constColor = program->shader.getUniformLocation("constColor");
    return program;
  };
  if (g_plain == nullptr) g_plain = make(kPlainSource);
  if (g_outline == nullptr) g_outline = make(kOutlineSource);
  if (g_copy == nullptr) g_copy = make(kCopySource);
}

// Nulls the pointers, so a later createShaders builds the programs again.
void Background::destroyShaders() {
  delete g_plain;
  delete g_outline;
  delete g_copy;
  g_plain = nullptr;
  g_outline = nullptr;
  g_copy = nullptr;
}

Background::Background() {
  m_strips[0] = {0, 2048, 2048, 0, 0};
  m_strips[1] = {0, 512, 2048, 2048, 0};
  createShaders();
  // The ground quad is 2048 square, with v flipped: texture row 0 lands at y 2048. The tile quad
  // is 64 wide around x 0 and 51 tall, and covers the texture rows 0 to 51/512.
  const float ground[20] = {0, 0, 0, 0, 1, 2048, 0, 0, 1, 1, 0, 2048, 0, 0, 0, 2048, 2048, 0, 1, 0};
  const float tile[20] = {-32, 0,  0, 0, 0,           32, 0,  0, 1, 0,
                          -32, 51, 0, 0, 51.0f / 512, 32, 51, 0, 1, 51.0f / 512};
  m_groundQuad = makeQuad(ground);
  m_tileQuad = makeQuad(tile);

  const GlApi& g = gl();
  GLint bound = 0;
  // Creating the targets binds their framebuffers, so the caller's framebuffer binding is saved
  // and put back.
  g.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  // The 16-bit format the targets are meant to have, or 32 bits on a driver that cannot render
  // into it.
  bool complete = false;
  // Both targets must be complete in the same format; after one failure both are deleted before
  // the 8-bit format is tried.
  for (uint32_t type : {static_cast<uint32_t>(GL_UNSIGNED_SHORT_4_4_4_4),
                        static_cast<uint32_t>(GL_UNSIGNED_BYTE)}) {
    complete = createTarget(type, &m_zoneTexture, &m_zoneFramebuffer) &&
               createTarget(type, &m_maskTexture, &m_maskFramebuffer);
    if (complete) {
      m_targetType = type;
      break;
    }
    deleteTargets();
  }
  g.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  if (!complete) Debugger::error("Cant create render target");
  Debugger::print("render target created");
}

Background::~Background() {
  deleteGroundCache();
  deleteTargets();
  m_groundQuad.reset();
  m_tileQuad.reset();
}

// Zeroing the names makes a second call do nothing, and lets the constructor retry after a failed
// format.
void Background::deleteTargets() {
  const GlApi& g = gl();
  if (m_zoneTexture != 0) g.DeleteTextures(1, &m_zoneTexture);
  if (m_zoneFramebuffer != 0) g.DeleteFramebuffers(1, &m_zoneFramebuffer);
  if (m_maskTexture != 0) g.DeleteTextures(1, &m_maskTexture);
  if (m_maskFramebuffer != 0) g.DeleteFramebuffers(1, &m_maskFramebuffer);
  m_zoneTexture = m_zoneFramebuffer = m_maskTexture = m_maskFramebuffer = 0;
}

// Leaves the new framebuffer bound. On an incomplete framebuffer it returns false with the texture
// and framebuffer already created; the caller deletes them.
bool Background::createTarget(uint32_t type, uint32_t* texture, uint32_t* framebuffer) {
  const GlApi& g = gl();
  g.GenTextures(1, texture);
  g.BindTexture(GL_TEXTURE_2D, *texture);
  g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTargetWidth, kTargetHeight, 0, GL_RGBA, type, nullptr);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  g.GenFramebuffers(1, framebuffer);
  g.BindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
  g.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
  if (g.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  // A complete target starts filled with opaque green, until redraw clears it.
  g.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  g.Clear(GL_COLOR_BUFFER_BIT);
  return true;
}

void Background::setColor(float red, float green, float blue) {
  m_color[0] = red;
  m_color[1] = green;
  m_color[2] = blue;
}

// Dropping the cache makes the next still frame redraw it with the new strip textures; a null
// strip texture becomes 0.
void Background::refresh(const LogicTileMap& tileMap) {
  m_groundCached = false;
  m_strips[0].texture = nameOf(m_leftTexture);
  m_strips[1].texture = nameOf(m_rightTexture);
  redraw(tileMap);
}

void Background::refresh(int32_t width, int32_t height, const TroopPlacement& troopsAllowed) {
  m_groundCached = false;
  m_strips[0].texture = nameOf(m_leftTexture);
  m_strips[1].texture = nameOf(m_rightTexture);
  redraw(width, height, troopsAllowed);
}

void Background::redraw(const LogicTileMap& tileMap) {
  // A tile counts as allowed for troops when no building is around it.
  redraw(tileMap.getWidth(), tileMap.getHeight(),
         [&tileMap](int32_t x, int32_t y) { return tileMap.isFreeOfBuildingsAround(x, y); });
}

// Draws nothing until the plain and outline programs exist. The caller's framebuffer binding and
// viewport are saved and restored around both passes.
void Background::redraw(int32_t width, int32_t height, const TroopPlacement& troopsAllowed) {
  if (g_plain == nullptr || g_outline == nullptr) return;
  const GlApi& g = gl();
  int32_t viewport[4];
  getViewport(viewport);
  GLint bound = 0;
  g.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};

  // Mask: the blocked tiles at half size.
  g.BindFramebuffer(GL_FRAMEBUFFER, m_maskFramebuffer);
  setViewport(0, 0, kTargetWidth, kTargetHeight);
  g.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  g.Enable(GL_BLEND);
  g.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const Matrix4 base = projection();
  for (int32_t x = 0; x < width; ++x) {
    for (int32_t y = 0; y < height; ++y) {
      // An empty troopsAllowed marks every tile as blocked.
      if (troopsAllowed && troopsAllowed(x, y)) continue;
      Matrix4 m = base;
      multiplyScale(m, 0.5f, 0.5f, 0.5f);
      // Example: tile (3, 1) is shifted to (3 - 1) * 28 + 1280 = 1336 and (3 + 1) * 21 - 10 = 74.
      multiplyTranslation(m, static_cast<float>((x - y) * 28 + 1280),
                          static_cast<float>((x + y) * 21 - 10), 0.0f);
      // kTileSpriteV picks the tile sprite's row in the tile texture.
      use(*g_plain, m, 0.0f, kTileSpriteV, white, nameOf(m_tileTexture));
      m_tileQuad->draw();
    }
  }

  // Outline: the sharpened mask over the whole zone target.
  g.BindFramebuffer(GL_FRAMEBUFFER, m_zoneFramebuffer);
  g.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The outline pass keeps the mask pass's viewport; it reads the whole mask texture with the
  // ground quad at half height and zero depth.
  Matrix4 m = base;
  multiplyScale(m, 1.0f, 0.5f, 0.0f);
  use(*g_outline, m, 0.0f, 0.0f, white, m_maskTexture);
  m_groundQuad->draw();
  g.Disable(GL_BLEND);

  g.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  setViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// The ground is drawn opaque with blending off; only the zone pass blends.
void Background::render(float x, float y, float scale, float alpha) {
  if (g_plain == nullptr) return;
  const GlApi& g = gl();
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  g.Disable(GL_BLEND);
  Matrix4 placed = projection();
  multiplyTranslation(placed, x, y, 0.0f);
  multiplyScale(placed, scale, scale, scale);
  auto drawStrips = [&] {
    for (const Strip& strip : m_strips) {
      Matrix4 m = placed;
      // Each strip is shifted by its x and flipped in y; its width over 2048 gives the x scale, so
      // strip 1, 512 wide, is scaled by 0.25.
      multiplyTranslation(m, static_cast<float>(strip.x - 1280), 2048.0f, 0.0f);
      multiplyScale(m, static_cast<float>(strip.width) / 2048.0f, -1.0f, 1.0f);
      use(*g_plain, m, 0.0f, 0.0f, white, strip.texture);
      m_groundQuad->draw();
    }
  };
  // A still view draws the ground it drew last time from the cache (one texel per pixel);
  // the first frame of a new view draws the strips, the second fills the cache.
  GroundView view{x, y, scale, {}, m_strips[0].texture, m_strips[1].texture};
  getViewport(view.viewport);
  // Position, scale, viewport and both strip textures must all match the last frame for the view
  // to count as still.
  const bool still = view == m_groundView;
  m_groundView = view;
  if (!still || !updateGroundCache(drawStrips)) {
    // A changed view makes the cache stale, so the next still frame draws it again.
    if (!still) m_groundCached = false;
    drawStrips();
  } else {
    Matrix4 m = projection();
    multiplyTranslation(m, static_cast<float>(view.viewport[0]), static_cast<float>(view.viewport[1]), 0.0f);
    // The 2048 quad scaled to the viewport covers it exactly; a 1024 x 768 viewport gives 0.5 and
    // 0.375.
    multiplyScale(m, static_cast<float>(view.viewport[2]) / 2048.0f,
                  static_cast<float>(view.viewport[3]) / 2048.0f, 1.0f);
    use(*g_copy, m, 0.0f, 0.0f, white, m_groundTexture);
    m_groundQuad->draw();
  }
  // Near-zero alpha skips the zone pass altogether.
  if (alpha > 0.001f) {
    g.Enable(GL_BLEND);
    g.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    Matrix4 m = placed;
    multiplyTranslation(m, -1280.0f, 0.0f, 0.0f);
    // The zone texture is stretched to twice its width and shifted left by 1280.
    multiplyScale(m, 2.0f, 1.0f, 1.0f);
    const float color[4] = {m_color[0], m_color[1], m_color[2], alpha};
    use(*g_plain, m, 0.0f, 0.0f, color, m_zoneTexture);
    m_groundQuad->draw();
    g.Disable(GL_BLEND);
  }
}

// True when the ground can be copied from the cache. A viewport of zero size or a cache the driver
// refused gives false, and the caller draws the strips instead.
bool Background::updateGroundCache(const std::function<void()>& drawStrips) {
  if (m_groundCached) return true;
  const GlApi& g = gl();
  const int32_t* vp = m_groundView.viewport;
  if (vp[2] <= 0 || vp[3] <= 0 || m_groundCacheRefused) return false;
  GLint bound = 0;
  g.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  // The texture is made again only when the viewport's size changes; nearest filtering keeps the
  // copy exact, texel for pixel.
  if (m_groundCacheWidth != vp[2] || m_groundCacheHeight != vp[3]) {
    deleteGroundCache();
    g.GenTextures(1, &m_groundTexture);
    g.BindTexture(GL_TEXTURE_2D, m_groundTexture);
    g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, vp[2], vp[3], 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g.GenFramebuffers(1, &m_groundFramebuffer);
    g.BindFramebuffer(GL_FRAMEBUFFER, m_groundFramebuffer);
    g.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_groundTexture, 0);
    const bool complete = g.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    g.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    if (!complete) {
      // Not tried again: the driver draws the strips every frame instead.
      deleteGroundCache();
      m_groundCacheRefused = true;
      return false;
    }
    m_groundCacheWidth = vp[2];
    m_groundCacheHeight = vp[3];
  }
  // The ground drawn into the cache as it is drawn on the screen: the same viewport, shifted
  // to the cache's origin.
  g.BindFramebuffer(GL_FRAMEBUFFER, m_groundFramebuffer);
  setViewport(0, 0, vp[2], vp[3]);
  drawStrips();
  g.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  setViewport(vp[0], vp[1], vp[2], vp[3]);
  m_groundCached = true;
  return true;
}

// Also zeroes the cached size, so the next fill makes a new texture. A refusal stays in force.
void Background::deleteGroundCache() {
  const GlApi& g = gl();
  if (m_groundTexture != 0) g.DeleteTextures(1, &m_groundTexture);
  if (m_groundFramebuffer != 0) g.DeleteFramebuffers(1, &m_groundFramebuffer);
  m_groundTexture = m_groundFramebuffer = 0;
  m_groundCacheWidth = m_groundCacheHeight = 0;
  m_groundCached = false;
}

}  // namespace ostrel
