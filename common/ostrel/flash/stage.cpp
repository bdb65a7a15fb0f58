/*
 * Runs the 2D renderer and the touch dispatch of the display list. Each frame beginFrame sets GL
 * state, the projection and a quad index buffer that never changes; render walks the root, and
 * every quad drawn reaches getBucket, which gathers quads by texture and render flags into buckets
 * while keeping painting order: a quad joins an earlier bucket only if no quad queued in a newer
 * open bucket overlaps it, which is checked through a coarse grid of recorded boxes. renderBuckets
 * then groups the vertices by bucket, uploads them once and issues one indexed draw per bucket.
 * The same render walk serves hit tests and bounds measurement, during which getBucket answers
 * without queueing. Touches go through a pool of TouchContainers whose first
 * m_activeTouchContainers entries are in use.
 */
#include "common/ostrel/flash/stage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/ostrel/arith32.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/matrix4.h"
#include "common/ostrel/flash/texture.h"
#include "common/ostrel/flash/touch_container.h"
#include "common/ostrel/flash/vertex_buffer.h"
#include "common/ostrel/string.h"

namespace ostrel {

namespace {

// The current engine context's Stage.
ContextSlot<Stage, EngineService::kStage> g_instance;

// Starting size of the vertex and record arrays; both grow when a frame needs more.
constexpr int32_t kIndexedQuads = 16384;
// Indices uploaded to the index buffer: enough for kMaxQuadsPerBucket quads.
constexpr int32_t kUploadedIndices = 65536;

// Bound by Shader::init to locations 0..3 in this order; setVertexOffset points 0 at the position,
// 1 at the multiply colour, 2 at the add colour and 3 at the texture coordinates.
const char* const kAttributeNames[] = {"a_position", "a_color", "a_color_2", "a_texCoord"};

#define OSTREL_STAGE_VERTEX_HEAD       \
  "precision highp float;\n"           \
  "attribute vec4 a_position;\n"       \
  "attribute highp vec2 a_texCoord;\n" \
  "attribute lowp vec4 a_color;\n"     \
  "attribute lowp vec4 a_color_2;\n"   \
  "uniform mat4 myPMVMatrix;\n"        \
  "varying highp vec2 v_texCoord;\n"

// Premultiplies the multiply colour: its rgb times its alpha, alpha kept; the add colour passes
// through unchanged.
const char* const kColorTransformVertex = OSTREL_STAGE_VERTEX_HEAD
    "varying lowp vec4 v_color;\n"
    "varying lowp vec4 v_color_2;\n"
    "void main() {\n"
    "  gl_Position = myPMVMatrix * a_position;\n"
    "  v_texCoord = a_texCoord;\n"
    "  v_color = vec4(a_color.rgb, 1.0) * a_color.a;\n"
    "  v_color_2 = a_color_2;\n"
    "}\n";

const char* const kPlainVertex = OSTREL_STAGE_VERTEX_HEAD
    "void main() {\n"
    "  gl_Position = myPMVMatrix * a_position;\n"
    "  v_texCoord = a_texCoord;\n"
    "}\n";

const char* const kColorMultiplyVertex = OSTREL_STAGE_VERTEX_HEAD
    "varying lowp vec4 v_color;\n"
    "void main() {\n"
    "  gl_Position = myPMVMatrix * a_position;\n"
    "  v_texCoord = a_texCoord;\n"
    "  v_color = vec4(a_color.rgb, 1.0) * a_color.a;\n"
    "}\n";

const char* const kAlphaMultiplyVertex = OSTREL_STAGE_VERTEX_HEAD
    "varying lowp float v_color;\n"
    "void main() {\n"
    "  gl_Position = myPMVMatrix * a_position;\n"
    "  v_texCoord = a_texCoord;\n"
    "  v_color = a_color.a;\n"
    "}\n";

#undef OSTREL_STAGE_VERTEX_HEAD

#define OSTREL_STAGE_FRAGMENT_HEAD \
  "precision lowp float;\n"        \
  "uniform lowp sampler2D s_texture;\n"

// The added colour is scaled by the texel's alpha, so fully transparent texels stay transparent
// whatever is added.
const char* const kColorTransformFragment = OSTREL_STAGE_FRAGMENT_HEAD
    "varying highp vec2 v_texCoord;\n"
    "varying lowp vec4 v_color;\n"
    "varying lowp vec4 v_color_2;\n"
    "void main() {\n"
    "  vec4 tx = texture2D(s_texture, v_texCoord);\n"
    "  gl_FragColor = tx * v_color + v_color_2 * tx.a;\n"
    "}\n";

const char* const kPlainFragment = OSTREL_STAGE_FRAGMENT_HEAD
    "varying highp vec2 v_texCoord;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(s_texture, v_texCoord);\n"
    "}\n";

const char* const kColorMultiplyFragment = OSTREL_STAGE_FRAGMENT_HEAD
    "varying highp vec2 v_texCoord;\n"
    "varying lowp vec4 v_color;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(s_texture, v_texCoord) * v_color;\n"
    "}\n";

const char* const kAlphaMultiplyFragment = OSTREL_STAGE_FRAGMENT_HEAD
    "varying highp vec2 v_texCoord;\n"
    "varying lowp float v_color;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(s_texture, v_texCoord) * v_color;\n"
    "}\n";

// Turns the texel into a weighted grey before applying the same colour transform as the
// colour-transform program.
const char* const kGreyscaleFragment = OSTREL_STAGE_FRAGMENT_HEAD
    "varying highp vec2 v_texCoord;\n"
    "varying lowp vec4 v_color;\n"
    "varying lowp vec4 v_color_2;\n"
    "void main() {\n"
    "  vec4 tx = texture2D(s_texture, v_texCoord);\n"
    "  float c = (tx.x * 0.30 + tx.y * 0.59 + tx.z * 0.11);\n"
    "  tx = vec4(c,c,c,tx.w);\n"
    "  gl_FragColor = tx * v_color + v_color_2 * tx.a;\n"
    "}\n";

const char* const kTwoChannelVertex = kColorTransformVertex;

// The texel's red channel weights the first colour and its green channel the second; its blue and
// alpha are not read.
const char* const kTwoChannelFragment = OSTREL_STAGE_FRAGMENT_HEAD
    "varying mediump vec2 v_texCoord;\n"
    "varying lowp vec4 v_color;\n"
    "varying lowp vec4 v_color_2;\n"
    "void main() {\n"
    "  vec4 tx = texture2D(s_texture, v_texCoord);\n"
    "  gl_FragColor = tx.r * v_color + tx.g * v_color_2;\n"
    "}\n";

#undef OSTREL_STAGE_FRAGMENT_HEAD

// With a buffer bound, the pointer argument of VertexAttribPointer is taken as a byte offset into
// that buffer.
const void* bufferOffset(uintptr_t offset) { return reinterpret_cast<const void*>(offset); }

}  // namespace

// A StageSprite counts as on stage whenever a Stage exists.
bool StageSprite::isOnStage() const { return Stage::getInstance() != nullptr; }

// --- Lifetime ------------------------------------------------------------------------------

void Stage::createInstance() {
  // A second call keeps the existing Stage.
  if (g_instance == nullptr) g_instance = new Stage();
}

Stage* Stage::getInstance() { return g_instance; }

void Stage::destroyInstance() {
  if (g_instance == nullptr) return;
  Stage* stage = g_instance;
  delete stage;
  g_instance = nullptr;
}

Stage::Stage() {
  // One hundred buckets built in advance; each stores its own position, which the box records and
  // the overlap test compare.
  m_buckets.reserve(100);
  for (int32_t i = 0; i < 100; ++i) {
    m_buckets.push_back(std::make_unique<RenderBucket>());
    m_buckets.back()->index = i;
  }
  m_vertexCapacity = kIndexedQuads;
  m_vertices = std::make_unique<StageVertex[]>(static_cast<size_t>(m_vertexCapacity));
  m_recordCapacity = kIndexedQuads;
  m_records = std::make_unique<VertexRecord[]>(static_cast<size_t>(m_recordCapacity));
  m_rects.resize(2000);
  m_cellEntries.resize(8000);
  m_bigRects.reserve(256);
  m_hitPath.reserve(32);
  // -1 marks an empty cell list.
  std::fill(std::begin(m_cellHeads), std::end(m_cellHeads), -1);

  const int count = static_cast<int>(std::size(kAttributeNames));
  // All programs share the same four attribute names, so a single vertex layout serves every
  // program; the greyscale program reuses the colour-transform vertex shader.
  m_colorTransformProgram.init(kColorTransformVertex, kColorTransformFragment, kAttributeNames,
                               count);
  m_colorMultiplyProgram.init(kColorMultiplyVertex, kColorMultiplyFragment, kAttributeNames, count);
  m_plainProgram.init(kPlainVertex, kPlainFragment, kAttributeNames, count);
  m_greyscaleProgram.init(kColorTransformVertex, kGreyscaleFragment, kAttributeNames, count);
  m_twoChannelProgram.init(kTwoChannelVertex, kTwoChannelFragment, kAttributeNames, count);
  m_alphaMultiplyProgram.init(kAlphaMultiplyVertex, kAlphaMultiplyFragment, kAttributeNames, count);

  const GlApi& g = gl();
  g.GenBuffers(1, &m_vertexBuffer);
  g.GenBuffers(1, &m_indexBuffer);

  m_root = std::make_unique<StageSprite>(10);
  // The root is interactive, so hitTest descends from it.
  m_root->setInteractive(true);
}

Stage::~Stage() {
  m_records.reset();
  m_vertices.reset();
  const GlApi& g = gl();
  if (m_vertexBuffer != 0) g.DeleteBuffers(1, &m_vertexBuffer);
  if (m_indexBuffer != 0) g.DeleteBuffers(1, &m_indexBuffer);
  m_vertexBuffer = m_indexBuffer = 0;
  while (!m_touchContainers.empty()) m_touchContainers.pop_back();
  m_activeTouchContainers = 0;
  m_root.reset();
  while (!m_buckets.empty()) m_buckets.pop_back();
}

// --- Frame ---------------------------------------------------------------------------------

void Stage::beginFrame(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Screen rectangle in pixels; the clip, the grid and getWidth and getHeight all derive from it.
  m_screenX0 = x;
  m_screenY0 = y;
  m_screenX1 = x + width;
  m_screenY1 = y + height;
  // Cleared first so the full-screen clip set next makes no GL calls; the scissor test itself is
  // disabled further down.
  m_scissorOn = false;
  setClipRectPixels(m_screenX0, m_screenY0, m_screenX1, m_screenY1);
  // The frame is divided into kGridSize cells per axis: a pixel x falls in cell (x - x0) *
  // kGridSize / width; a zero size maps every box to cell 0.
  m_cellScaleX = width > 0 ? static_cast<float>(kGridSize) / static_cast<float>(width) : 0.0f;
  m_cellScaleY = height > 0 ? static_cast<float>(kGridSize) / static_cast<float>(height) : 0.0f;

  // Cached binding, program and blend mode are forgotten, so the first bucket drawn sets all three
  // again; -1 matches no mode.
  m_currentTexture = nullptr;
  m_currentProgram = nullptr;
  m_currentBlendMode = -1;
  ostrel::setClearColor(m_clearColor);

  const GlApi& g = gl();
  g.Disable(GL_DEPTH_TEST);
  g.Disable(GL_CULL_FACE);
  g.Disable(GL_DITHER);
  g.Disable(GL_POLYGON_OFFSET_FILL);
  g.Disable(GL_STENCIL_TEST);
  g.Disable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  g.Disable(GL_SAMPLE_COVERAGE);
  g.DepthMask(GL_FALSE);
  g.Disable(GL_SCISSOR_TEST);
  // A width and height of -1 match no real box, so the first partial clip always sets the scissor.
  m_scissorBox[2] = m_scissorBox[3] = -1;
  // m_blendOn follows GL_BLEND so setBlendMode toggles it only on a change.
  m_blendOn = true;
  g.Enable(GL_BLEND);
  g.BlendEquation(GL_FUNC_ADD);

  g.BindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
  g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
  for (GLuint i = 0; i < 4; ++i) g.EnableVertexAttribArray(i);
  // Attributes point at the start of the vertex buffer until a bucket selects its run.
  setVertexOffset(0);

  ostrel::setViewport(x, y, width, height);
  // The programs keep their uniforms: they are set again only when the viewport, and with it
  // the projection, changes.
  const int32_t viewport[4] = {x, y, width, height};
  if (!std::equal(viewport, viewport + 4, m_projectionViewport)) {
    std::copy(viewport, viewport + 4, m_projectionViewport);
    float projection[16];
    makeProjection(projection);
    Shader* const programs[] = {&m_colorTransformProgram, &m_colorMultiplyProgram,
                                &m_plainProgram,          &m_greyscaleProgram,
                                &m_twoChannelProgram,     &m_alphaMultiplyProgram};
    for (Shader* program : programs) {
      // A program has to be current for its uniforms to be set; m_currentProgram records which one
      // is, for applyRenderMode.
      if (program != m_currentProgram) {
        program->use();
        m_currentProgram = program;
      }
      program->setMatrix("myPMVMatrix", projection);
      // Every program samples unit 0, the unit made active just below.
      g.Uniform1i(program->getUniformLocation("s_texture"), 0);
    }
  }
  g.ActiveTexture(GL_TEXTURE0);

  // The quad index table never changes: it is uploaded once for the life of the Stage.
  if (!m_indicesUploaded) {
    std::vector<uint16_t> indices(static_cast<size_t>(kUploadedIndices));
    // Quad q uses vertices 4q..4q+3 as triangles (4q, 4q+1, 4q+2) and (4q+2, 4q+3, 4q): quad 2
    // gives 8, 9, 10, 10, 11, 8. 65536 indices hold 10922 whole quads, the last vertex being
    // 43687; the 4 indices left over stay 0.
    for (int32_t i = 0; i + 6 <= kUploadedIndices; i += 6) {
      const auto v = static_cast<uint16_t>(i / 6 * 4);
      const uint16_t quad[6] = {v,
                                static_cast<uint16_t>(v + 1),
                                static_cast<uint16_t>(v + 2),
                                static_cast<uint16_t>(v + 2),
                                static_cast<uint16_t>(v + 3),
                                v};
      std::memcpy(&indices[static_cast<size_t>(i)], quad, sizeof(quad));
    }
    // Two bytes per 16-bit index.
    g.BufferData(GL_ELEMENT_ARRAY_BUFFER, kUploadedIndices * 2, indices.data(), GL_STATIC_DRAW);
    m_indicesUploaded = true;
  }
}

void Stage::render(float dt, bool clearFirst) {
  if (clearFirst) {
    // beginFrame turned depth writes off, and a clear obeys the depth write mask: the depth half
    // of a packed depth-stencil buffer would be kept, so a software driver clears it pixel by
    // pixel. With depth writes on for the clear, every buffer named is cleared whole; nothing
    // the Stage draws tests or writes depth, so the frame looks the same.
    const GlApi& g = gl();
    g.DepthMask(GL_TRUE);
    g.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    g.DepthMask(GL_FALSE);
  }
  m_currentTexture = nullptr;
  resetBatches();
  // The stamp steps by 0x100 with its low byte cleared: 0x300 becomes 0x400. Shapes and sprites
  // stamp with their flags minus the low byte and compare the result with it.
  m_frameStamp = (m_frameStamp + 0x100u) & ~0xFFu;
  // The game hides everything by hiding the root.
  if (m_root->isVisible()) {
    Matrix2x3 rootMatrix;
    // The matrix only scales by m_scale, from stage units to pixels; the root's own matrix is not
    // folded in here.
    rootMatrix.a = rootMatrix.d = m_scale;
    m_root->render(rootMatrix, m_root->getColorTransform(), m_frameStamp, dt);
  }
  // Quads still queued are drawn after the walk; those queued before a clip change were already
  // flushed by setClipRectPixels.
  renderBuckets();
}

void Stage::endFrame() {
  const GlApi& g = gl();
  for (GLuint i = 0; i < 4; ++i) g.DisableVertexAttribArray(i);
}

void Stage::resetBatches() {
  m_recordCount = 0;
  m_rectCount = 0;
  m_bucketCount = 0;
  m_currentBucket = nullptr;
  // The cell heads are refilled only when something was recorded since the last reset.
  if (m_cellEntryCount != 0 || !m_bigRects.empty()) {
    std::fill(std::begin(m_cellHeads), std::end(m_cellHeads), -1);
    m_cellEntryCount = 0;
    m_bigRects.clear();
  }
}

// --- Quads ---------------------------------------------------------------------------------

uint16_t Stage::texCoordToUnit16(float coordinate) {
  return static_cast<uint16_t>(FloatToUint32Saturated(coordinate * 65535.0f) & 0xFFFFu);
}

bool Stage::isPointInBoxAndClip(float minX, float minY, float maxX, float maxY) const {
  // During a hit test the point must lie inside the box, edges included; the clip test that
  // follows uses half-open edges in stage units.
  if (m_hitTesting && !(minX <= m_hitX && m_hitX <= maxX && minY <= m_hitY && m_hitY <= maxY)) {
    return false;
  }
  return m_clipLeft <= m_hitX && m_hitX < m_clipRight && m_clipTop <= m_hitY &&
         m_hitY < m_clipBottom;
}

RenderBucket* Stage::getBucket(float minX, float minY, float maxX, float maxY, Texture* texture,
                               uint32_t flags, bool* drawn) {
  // An explicit measurement is the innermost request, so it is served first.
  if (m_boundsRect != nullptr) {
    // The measured rectangle grows to include the box; nothing is queued and the quad reports not
    // drawn.
    Rect& r = *m_boundsRect;
    r.left = std::min(r.left, minX);
    r.top = std::min(r.top, minY);
    r.right = std::max(r.right, maxX);
    r.bottom = std::max(r.bottom, maxY);
    *drawn = false;
    return nullptr;
  }
  if (m_hitTesting) {
    *drawn = isPointInBoxAndClip(minX, minY, maxX, maxY);
    return nullptr;
  }
  // Boxes wholly outside the pixel clip, or only touching its edge, are dropped: a box whose maxX
  // equals m_clipX0 is out.
  if (static_cast<float>(m_clipX0) >= maxX || static_cast<float>(m_clipY0) >= maxY ||
      static_cast<float>(m_clipX1) <= minX || static_cast<float>(m_clipY1) <= minY) {
    *drawn = false;
    return nullptr;
  }
  *drawn = true;

  // The newest open bucket of the same key takes the quad unless an open bucket newer than it
  // holds a quad that overlaps this one (the quad would then be drawn below it).
  RenderBucket* chosen = nullptr;
  // Newest first, so the most recent open bucket with the same texture and flags is found.
  for (int32_t i = m_bucketCount - 1; i >= 0; --i) {
    RenderBucket* b = m_buckets[static_cast<size_t>(i)].get();
    if (b->closed) continue;
    if (b->texture == texture && b->renderMode == flags) {
      chosen = b;
      break;
    }
  }
  // When the match is the newest bucket there is nothing newer that could overlap the quad.
  if (chosen != nullptr && chosen->index != m_bucketCount - 1 &&
      overlapsNewerThan(chosen->index, minX, minY, maxX, maxY)) {
    chosen = nullptr;
  }
  // A new bucket is drawn after every existing one, so the quad lands on top as painted.
  if (chosen == nullptr) chosen = newBucket(texture, flags);
  recordRect(chosen, minX, minY, maxX, maxY);
  return chosen;
}

RenderBucket* Stage::newBucket(Texture* texture, uint32_t flags) {
  if (m_bucketCount == static_cast<int32_t>(m_buckets.size())) {
    // The pool doubles, 100 to 200 to 400, each new bucket getting its position as index; buckets
    // are owned through unique_ptr, so the bucket pointers held in vertex records stay valid.
    const size_t grown = m_buckets.size() * 2;
    while (m_buckets.size() < grown) {
      m_buckets.push_back(std::make_unique<RenderBucket>());
      m_buckets.back()->index = static_cast<int32_t>(m_buckets.size() - 1);
    }
  }
  RenderBucket* b = m_buckets[static_cast<size_t>(m_bucketCount)].get();
  b->texture = texture;
  b->renderMode = flags;
  b->closed = false;
  b->quadCount = 0;
  b->rectCount = 0;
  // Boxes recorded from here on belong to this bucket or newer ones; overlapsNewerThan uses the
  // next bucket's firstRect as its cut-off.
  b->firstRect = m_rectCount;
  b->vertexCount = 0;
  ++m_bucketCount;
  // Opening a bucket can leave an older one with the same key that getBucket will no longer pick.
  closeSupersededBuckets();
  return b;
}

void Stage::closeBucket(RenderBucket* bucket) {
  if (bucket->closed) Debugger::error("Bucket was already closed");
  bucket->closed = true;
}

// Each round looks only at the oldest open bucket: once a newer bucket has its texture and flags,
// getBucket, which takes the newest match, never picks it again, so it is closed; the loop stops
// at the first oldest open bucket without such a twin.
void Stage::closeSupersededBuckets() {
  for (;;) {
    RenderBucket* oldest = nullptr;
    for (int32_t i = 0; i < m_bucketCount; ++i) {
      RenderBucket* b = m_buckets[static_cast<size_t>(i)].get();
      if (!b->closed) {
        oldest = b;
        break;
      }
    }
    if (oldest == nullptr) return;
    bool superseded = false;
    for (int32_t i = oldest->index + 1; i < m_bucketCount; ++i) {
      const RenderBucket* b = m_buckets[static_cast<size_t>(i)].get();
      if (b->texture == oldest->texture && b->renderMode == oldest->renderMode) {
        superseded = true;
        break;
      }
    }
    if (!superseded) return;
    closeBucket(oldest);
  }
}

void Stage::cellRange(float minX, float minY, float maxX, float maxY, int32_t* cx0, int32_t* cy0,
                      int32_t* cx1, int32_t* cy1) const {
  // Cells before 1 and NaN go to 0; coordinates at or past the last cell go to kGridSize - 1, so a
  // box off the screen still lands on an edge cell.
  auto cell = [](float v, float origin, float scale) {
    const float f = (v - origin) * scale;
    if (!(f >= 1.0f)) return 0;  // NaN too
    if (f >= static_cast<float>(kGridSize - 1)) return kGridSize - 1;
    return static_cast<int32_t>(f);
  };
  *cx0 = cell(minX, static_cast<float>(m_screenX0), m_cellScaleX);
  *cx1 = cell(maxX, static_cast<float>(m_screenX0), m_cellScaleX);
  *cy0 = cell(minY, static_cast<float>(m_screenY0), m_cellScaleY);
  *cy1 = cell(maxY, static_cast<float>(m_screenY0), m_cellScaleY);
}

void Stage::recordRect(RenderBucket* bucket, float minX, float minY, float maxX, float maxY) {
  // The box array doubles when full.
  if (m_rectCount == static_cast<int32_t>(m_rects.size())) m_rects.resize(m_rects.size() * 2);
  const int32_t rect = m_rectCount++;
  m_rects[static_cast<size_t>(rect)] = RectNode{minX, minY, maxX, maxY, bucket->index};
  int32_t cx0, cy0, cx1, cy1;
  cellRange(minX, minY, maxX, maxY, &cx0, &cy0, &cx1, &cy1);
  // A box spanning more than kMaxCellsPerRect cells goes to the single m_bigRects list instead of
  // into every cell; overlapsNewerThan scans that list separately.
  if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxCellsPerRect) {
    m_bigRects.push_back(rect);
  } else {
    for (int32_t cy = cy0; cy <= cy1; ++cy) {
      for (int32_t cx = cx0; cx <= cx1; ++cx) {
        if (m_cellEntryCount == static_cast<int32_t>(m_cellEntries.size())) {
          m_cellEntries.resize(m_cellEntries.size() * 2);
        }
        int32_t& head = m_cellHeads[cy * kGridSize + cx];
        // Prepended, so every cell list runs newest box first, which the early break in
        // overlapsNewerThan relies on.
        m_cellEntries[static_cast<size_t>(m_cellEntryCount)] = CellEntry{rect, head};
        head = m_cellEntryCount++;
      }
    }
  }
  // A bucket whose box count reaches kMaxRectsPerBucket is closed and takes no more quads.
  if (++bucket->rectCount == kMaxRectsPerBucket) closeBucket(bucket);
}

bool Stage::overlapsNewerThan(int32_t bucketIndex, float minX, float minY, float maxX,
                              float maxY) const {
  // Boxes recorded before the next newer bucket existed belong to this bucket or older ones:
  // the lists are newest first, so each walk stops at the first of those.
  const int32_t threshold = m_buckets[static_cast<size_t>(bucketIndex) + 1]->firstRect;
  auto blocks = [&](int32_t rect) {
    const RectNode& r = m_rects[static_cast<size_t>(rect)];
    // Only boxes of newer buckets that are still open count.
    if (r.bucket <= bucketIndex) return false;
    if (m_buckets[static_cast<size_t>(r.bucket)]->closed) return false;
    // Strict comparisons: boxes that only share an edge do not block.
    return r.right > minX && r.bottom > minY && r.left < maxX && r.top < maxY;
  };
  // m_bigRects is in recording order, so walking it backwards stops at the first box older than
  // the cut-off.
  for (auto it = m_bigRects.rbegin(); it != m_bigRects.rend() && *it >= threshold; ++it) {
    if (blocks(*it)) return true;
  }
  int32_t cx0, cy0, cx1, cy1;
  cellRange(minX, minY, maxX, maxY, &cx0, &cy0, &cx1, &cy1);
  for (int32_t cy = cy0; cy <= cy1; ++cy) {
    for (int32_t cx = cx0; cx <= cx1; ++cx) {
      for (int32_t e = m_cellHeads[cy * kGridSize + cx]; e != -1;
           e = m_cellEntries[static_cast<size_t>(e)].next) {
        const int32_t rect = m_cellEntries[static_cast<size_t>(e)].rect;
        // Lists run newest first, so the rest of this cell's list is older still.
        if (rect < threshold) break;
        if (blocks(rect)) return true;
      }
    }
  }
  return false;
}

void Stage::beginQuad(RenderBucket* bucket) {
  m_currentBucket = bucket;
  // A full bucket has no indices left for another quad: adding to it is a caller's error. It
  // may already be closed for its boxes when its last quad arrives.
  if (bucket->quadCount >= kMaxQuadsPerBucket) Debugger::error("Bucket was already closed");
  // A bucket reaching kMaxQuadsPerBucket is closed: every bucket draws with indices from the start
  // of the shared index buffer, which covers only so many quads.
  if (++bucket->quadCount == kMaxQuadsPerBucket && !bucket->closed) closeBucket(bucket);
  if (m_recordCount + 4 > m_recordCapacity) {
    // Grows to 4 + 2n records: 16384 becomes 32772, always room for the quad's four vertices.
    const int32_t capacity = 4 + 2 * m_recordCapacity;
    auto grown = std::make_unique<VertexRecord[]>(static_cast<size_t>(capacity));
    std::copy(m_records.get(), m_records.get() + m_recordCount, grown.get());
    m_records = std::move(grown);
    m_recordCapacity = capacity;
  }
}

void Stage::addVertex(float x, float y, uint16_t u, uint16_t v, uint8_t alpha, uint8_t red,
                      uint8_t green, uint8_t blue, uint8_t addRed, uint8_t addGreen,
                      uint8_t addBlue, uint8_t addFourth) {
  // A vertex is dropped without a current bucket or room; beginQuad makes room for four before a
  // quad's vertices arrive.
  if (m_currentBucket == nullptr || m_recordCount >= m_recordCapacity) return;
  VertexRecord& r = m_records[static_cast<size_t>(m_recordCount)];
  // Field order matches the offsets set in setVertexOffset: position, multiply colour, add colour,
  // texture coordinates.
  r.vertex = StageVertex{x, y, red, green, blue, alpha, addRed, addGreen, addBlue, addFourth, u, v};
  r.bucket = m_currentBucket;
  // A running count; renderBuckets recomputes it while filling the array.
  ++m_currentBucket->vertexCount;
  ++m_recordCount;
}

bool Stage::drawQuad(const Matrix2x3& world, const ColorTransform& color, const float xy[8],
                     const uint16_t uv[8], Texture* texture, uint32_t flags) {
  float px[4];
  float py[4];
  for (int i = 0; i < 4; ++i) {
    px[i] = world.transformX(xy[2 * i], xy[2 * i + 1]);
    py[i] = world.transformY(xy[2 * i], xy[2 * i + 1]);
  }
  // A quad of an opaque texture that keeps its full alpha and the normal blend covers what is
  // under it: drawn without blending it looks the same and costs the rasteriser no read of the
  // frame (its own buckets, so painting order is kept as for any other key).
  const bool keepsOpaque =
      texture != nullptr && color.mulAlpha == 255 &&
      (flags & (RenderFlags::kBlendMask | RenderFlags::kGreyscale | RenderFlags::kTwoChannel)) == 0;
  // An opaque texture under these conditions is drawn in its own no-blend buckets.
  if (keepsOpaque && texture->isOpaque()) flags |= kNoBlend;
  // A partly transparent texture with a known opaque rectangle may be split so its opaque middle
  // goes unblended; measurements and hit tests always take the quad whole.
  if (keepsOpaque && !texture->isOpaque() && !texture->opaqueRect().empty() &&
      m_boundsRect == nullptr && !m_hitTesting) {
    bool drawn = false;
    if (drawSplitAroundOpaque(px, py, uv, color, texture, flags, &drawn)) return drawn;
  }
  return addQuad(px, py, uv, color, texture, flags);
}

bool Stage::addQuad(const float px[4], const float py[4], const uint16_t uv[8],
                    const ColorTransform& color, Texture* texture, uint32_t flags) {
  const Rect box = boundsOfCorners(px, py);
  bool drawn = false;
  RenderBucket* bucket =
      getBucket(box.left, box.top, box.right, box.bottom, texture, flags, &drawn);
  // A null bucket means measuring, hit testing or clipped out; drawn still carries the answer.
  if (bucket != nullptr) {
    beginQuad(bucket);
    for (int i = 0; i < 4; ++i) {
      addVertex(px[i], py[i], uv[2 * i], uv[2 * i + 1], color.mulAlpha, color.mulRed,
                color.mulGreen, color.mulBlue, color.addRed, color.addGreen, color.addBlue, 0);
    }
  }
  return drawn;
}

bool Stage::drawSplitAroundOpaque(const float px[4], const float py[4], const uint16_t uv[8],
                                  const ColorTransform& color, Texture* texture, uint32_t flags,
                                  bool* drawn) {
  // Only a rectangle on the screen whose texture rectangle runs along the same axes: corner 0
  // to 1 along x (u), 0 to 3 along y (v).
  if (px[0] != px[3] || px[1] != px[2] || py[0] != py[1] || py[2] != py[3]) return false;
  if (uv[0] != uv[6] || uv[2] != uv[4] || uv[1] != uv[3] || uv[5] != uv[7]) return false;
  // u0 and v0 come from corner 0, u1 from corner 1 and v1 from corner 2; corners 3 and 2 share
  // these values, as checked above.
  const int32_t u0 = uv[0], u1 = uv[2], v0 = uv[1], v1 = uv[5];
  if (u0 == u1 || v0 == v1) return false;
  // The opaque texels as 16-bit texture coordinates, inside: every sample between them reads
  // only opaque texels.
  const Texture::TexelRect& r = texture->opaqueRect();
  const int64_t w = texture->getWidth(), h = texture->getHeight();
  if (w <= 0 || h <= 0) return false;
  // up rounds an opaque edge inward from the left or top and down from the right or bottom: on a
  // 256-wide texture with edges 10 and 20, up gives 2560 (2559.96 rounded up) and down gives 5119
  // (5119.92 rounded down).
  auto up = [](int64_t texel, int64_t size) {
    return static_cast<int32_t>((texel * 65535 + size - 1) / size);
  };
  auto down = [](int64_t texel, int64_t size) { return static_cast<int32_t>(texel * 65535 / size); };
  // Also clamped to the quad's own texture range, so pieces never reach past the quad.
  const int32_t ouL = std::max(up(r.left, w), std::min(u0, u1));
  const int32_t ouR = std::min(down(r.right, w), std::max(u0, u1));
  const int32_t ovT = std::max(up(r.top, h), std::min(v0, v1));
  const int32_t ovB = std::min(down(r.bottom, h), std::max(v0, v1));
  // No opaque texels inside the quad's texture range: the quad is drawn whole.
  if (ouL >= ouR || ovT >= ovB) return false;
  // The quad's own mapping from texture coordinates to pixels, so that the pieces sample as
  // the whole quad would.
  auto xAt = [&](int32_t u) {
    return px[0] + (px[1] - px[0]) * static_cast<float>(u - u0) / static_cast<float>(u1 - u0);
  };
  auto yAt = [&](int32_t v) {
    return py[0] + (py[3] - py[0]) * static_cast<float>(v - v0) / static_cast<float>(v1 - v0);
  };
  // Below kMinUnblendedPixels square pixels of opaque area the quad is drawn whole.
  if (std::abs((xAt(ouR) - xAt(ouL)) * (yAt(ovB) - yAt(ovT))) < kMinUnblendedPixels) return false;
  // Along each axis from corner 0's side: the quad's edge, the opaque part's two edges, the
  // quad's other edge.
  const bool uRising = u1 > u0, vRising = v1 > v0;
  // Cut points ordered from corner 0 whichever way the texture runs: with u0 = 60000 and u1 = 0
  // they go 60000, ouR, ouL, 0.
  const int32_t us[4] = {u0, uRising ? ouL : ouR, uRising ? ouR : ouL, u1};
  const int32_t vs[4] = {v0, vRising ? ovT : ovB, vRising ? ovB : ovT, v1};
  float xs[4], ys[4];
  for (int i = 0; i < 4; ++i) {
    // The outer edges reuse the original corners exactly, so the pieces share the quad's outline
    // without rounding.
    xs[i] = i == 0 ? px[0] : i == 3 ? px[1] : xAt(us[i]);
    ys[i] = i == 0 ? py[0] : i == 3 ? py[3] : yAt(vs[i]);
  }
  // The band before the opaque part across the whole quad, the three pieces beside and over
  // it, the band after it: each pixel of the quad in exactly one piece, as the whole quad.
  auto piece = [&](int a, int b, int c, int d, bool opaque) {
    // A band of zero width or height, where the opaque edge lies on the quad's edge, is skipped.
    if (us[a] == us[b] || vs[c] == vs[d]) return;
    const float qx[4] = {xs[a], xs[b], xs[b], xs[a]};
    const float qy[4] = {ys[c], ys[c], ys[d], ys[d]};
    const uint16_t quv[8] = {static_cast<uint16_t>(us[a]), static_cast<uint16_t>(vs[c]),
                             static_cast<uint16_t>(us[b]), static_cast<uint16_t>(vs[c]),
                             static_cast<uint16_t>(us[b]), static_cast<uint16_t>(vs[d]),
                             static_cast<uint16_t>(us[a]), static_cast<uint16_t>(vs[d])};
    *drawn |= addQuad(qx, qy, quv, color, texture, opaque ? flags | kNoBlend : flags);
  };
  // Order: top band across the whole width, left middle, opaque centre without blending, right
  // middle, bottom band.
  piece(0, 3, 0, 1, false);
  piece(0, 1, 1, 2, false);
  piece(1, 2, 1, 2, true);
  piece(2, 3, 1, 2, false);
  piece(0, 3, 2, 3, false);
  // True means the quad was handled; whether any piece was drawn is in *drawn.
  return true;
}

// --- Drawing -------------------------------------------------------------------------------

Shader* Stage::selectProgram(uint32_t flags) {
  // Two-channel takes priority over greyscale; after them, no bit of the low three set selects the
  // plain program, then colour-add, colour-multiply and last the alpha-multiply program.
  if ((flags & RenderFlags::kTwoChannel) != 0) return &m_twoChannelProgram;
  if ((flags & RenderFlags::kGreyscale) != 0) return &m_greyscaleProgram;
  if ((flags & 7u) == 0) return &m_plainProgram;
  if ((flags & RenderFlags::kColorAdd) != 0) return &m_colorTransformProgram;
  if ((flags & RenderFlags::kColorMultiply) != 0) return &m_colorMultiplyProgram;
  return &m_alphaMultiplyProgram;
}

void Stage::setBlendMode(uint32_t mode) {
  const GlApi& g = gl();
  // Disabling leaves the blend function and m_currentBlendMode as they were, so turning blending
  // back on with the same mode needs only Enable.
  if (mode == kNoBlend) {
    if (m_blendOn) g.Disable(GL_BLEND);
    m_blendOn = false;
    return;
  }
  if (!m_blendOn) {
    g.Enable(GL_BLEND);
    m_blendOn = true;
  }
  if (static_cast<int32_t>(mode) == m_currentBlendMode) return;
  m_currentBlendMode = static_cast<int32_t>(mode);
  // The default source factor GL_ONE with GL_ONE_MINUS_SRC_ALPHA suits the premultiplied colours
  // the vertex shaders produce.
  switch (mode) {
    case 0x20u:
      g.BlendFunc(GL_ONE, GL_ONE);
      break;
    case 0x40u:
      g.BlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case 0x60u:
      g.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
      break;
    default:
      g.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
  }
}

void Stage::applyRenderMode(uint32_t flags) {
  // The program is chosen from the low five flag bits and the blend from the bits in kBlendMask.
  Shader* program = selectProgram(flags & 0x1Fu);
  if (program != m_currentProgram) {
    m_currentProgram = program;
    program->use();
  }
  setBlendMode(flags & RenderFlags::kBlendMask);
}

void Stage::renderBuckets() {
  if (m_bucketCount == 0) {
    resetBatches();
    return;
  }
  // Every bucket's vertices go to its own run of one array, in one pass over the records, and
  // the whole array is uploaded once; each bucket then draws from its run.
  int32_t total = 0;
  for (int32_t i = 0; i < m_bucketCount; ++i) {
    RenderBucket* b = m_buckets[static_cast<size_t>(i)].get();
    // Runs are laid end to end: buckets with 8, 4 and 12 vertices start at 0, 8 and 12, for a
    // total of 24.
    b->vertexStart = total;
    total += b->vertexCount;
  }
  if (m_vertexCapacity < total) {
    int32_t capacity = 4 + 2 * m_vertexCapacity;
    // Grows to 4 + 2n or, when that is still short, to 1.5 times the total: 16384 with 40000
    // needed gives 60000. The old contents are not kept; the array is refilled below.
    if (capacity < total) capacity = (3 * total) / 2;
    m_vertices = std::make_unique<StageVertex[]>(static_cast<size_t>(capacity));
    m_vertexCapacity = capacity;
  }
  for (int32_t i = 0; i < m_bucketCount; ++i) {
    RenderBucket* b = m_buckets[static_cast<size_t>(i)].get();
    b->vertexCount = 0;  // counts again while filling
  }
  for (int32_t r = 0; r < m_recordCount; ++r) {
    const VertexRecord& record = m_records[static_cast<size_t>(r)];
    RenderBucket* b = record.bucket;
    // Records are in call order, so within each bucket the vertices keep the order their quads
    // were drawn in.
    m_vertices[static_cast<size_t>(b->vertexStart + b->vertexCount++)] = record.vertex;
  }

  const GlApi& g = gl();
  g.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(total) * GLsizeiptr{sizeof(StageVertex)},
               m_vertices.get(), GL_STREAM_DRAW);
  for (int32_t i = 0; i < m_bucketCount; ++i) {
    RenderBucket* b = m_buckets[static_cast<size_t>(i)].get();
    // Each four vertices make a quad; an empty bucket issues no draw.
    const int32_t quads = b->vertexCount / 4;
    if (quads == 0) continue;
    if (b->texture != m_currentTexture) {
      m_currentTexture = b->texture;
      // A null texture, including one cleared by forgetTexture, binds nothing, so whatever was
      // bound before stays.
      if (b->texture != nullptr) b->texture->bind();
    }
    applyRenderMode(b->renderMode);
    setVertexOffset(b->vertexStart);
    // Indices start at 0 for every bucket; the attribute offsets select the bucket's run of
    // vertices.
    g.DrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, nullptr);
  }
  resetBatches();
}

void Stage::setVertexOffset(int32_t vertex) {
  const GlApi& g = gl();
  constexpr GLsizei kStride = sizeof(StageVertex);
  // Byte offset of the bucket's first vertex, sizeof(StageVertex) bytes per vertex.
  const uintptr_t base = static_cast<uintptr_t>(vertex) * sizeof(StageVertex);
  g.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kStride, bufferOffset(base));
  // Normalised: byte 255 reads as 1.0, and texture coordinate 65535 as 1.0, matching the 0..65535
  // coordinates of the commands.
  g.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride, bufferOffset(base + 8));
  g.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride, bufferOffset(base + 12));
  g.VertexAttribPointer(3, 2, GL_UNSIGNED_SHORT, GL_TRUE, kStride, bufferOffset(base + 16));
}

// --- Clip ----------------------------------------------------------------------------------

void Stage::setClipRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  auto toPixels = [this](int32_t v) {
    // Stage units times m_scale, saturated to the int32 range.
    return FloatToInt32Saturated(static_cast<float>(v) * m_scale);
  };
  // Intersected with the current clip, so a nested clip can only shrink it; widening again goes
  // through setClipRectPixels.
  setClipRectPixels(std::max(toPixels(x0), m_clipX0), std::max(toPixels(y0), m_clipY0),
                    std::min(toPixels(x1), m_clipX1), std::min(toPixels(y1), m_clipY1));
}

void Stage::setClipRectPixels(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  x0 = std::max(x0, m_screenX0);
  y0 = std::max(y0, m_screenY0);
  x1 = std::min(x1, m_screenX1);
  y1 = std::min(y1, m_screenY1);
  m_clipX0 = x0;
  m_clipY0 = y0;
  m_clipX1 = x1;
  m_clipY1 = y1;
  // The same clip in stage units, which hit tests compare against.
  m_clipLeft = static_cast<float>(x0) / m_scale;
  m_clipTop = static_cast<float>(y0) / m_scale;
  m_clipBottom = static_cast<float>(y1) / m_scale;
  m_clipRight = static_cast<float>(x1) / m_scale;
  // Hit tests and measurements only read the clip: GL is not theirs to change.
  if (m_hitTesting || m_boundsRect != nullptr) return;

  // The scissor is needed only when the clip differs from the full screen.
  const bool on = x0 != m_screenX0 || y0 != m_screenY0 || x1 != m_screenX1 || y1 != m_screenY1;
  const GlApi& g = gl();
  if (on) {
    // Every change of the partial rectangle moves the scissor box, nested clips included; an
    // empty clip gets an empty box.
    const int32_t box[4] = {x0, m_screenY1 - y1, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    // An unchanged box needs neither a flush nor a GL call.
    if (m_scissorOn && std::equal(box, box + 4, m_scissorBox)) return;
    // Queued quads belong to the old clip, so they are drawn before the scissor changes.
    renderBuckets();
    if (!m_scissorOn) g.Enable(GL_SCISSOR_TEST);
    g.Scissor(box[0], box[1], box[2], box[3]);
    std::copy(box, box + 4, m_scissorBox);
    m_scissorOn = true;
  } else if (m_scissorOn) {
    renderBuckets();
    g.Disable(GL_SCISSOR_TEST);
    m_scissorOn = false;
  }
}

void Stage::forgetTexture(const Texture* texture) {
  if (m_currentTexture == texture) m_currentTexture = nullptr;
  // Queued quads must not bind a destroyed texture either.
  for (int32_t i = 0; i < m_bucketCount; ++i) {
    RenderBucket* b = m_buckets[static_cast<size_t>(i)].get();
    if (b->texture == texture) b->texture = nullptr;
  }
}

// --- Root and size -------------------------------------------------------------------------

int32_t Stage::getWidth() const {
  // Width in stage units: pixels divided by m_scale.
  return FloatToInt32Saturated(static_cast<float>(m_screenX1 - m_screenX0) / m_scale);
}

int32_t Stage::getHeight() const {
  return FloatToInt32Saturated(static_cast<float>(m_screenY1 - m_screenY0) / m_scale);
}

// --- Touches -------------------------------------------------------------------------------

Touch Stage::toStageUnits(const Touch& touch) const {
  Touch t = touch;
  const float inverse = 1.0f / m_scale;
  // Positions from pixels to stage units: with m_scale 2 each is halved.
  t.x *= inverse;
  t.y *= inverse;
  t.prevX *= inverse;
  t.prevY *= inverse;
  t.startX *= inverse;
  t.startY *= inverse;
  return t;
}

TouchContainer* Stage::activeContainerFor(int32_t touchId, size_t* index) const {
  for (size_t i = 0; i < static_cast<size_t>(m_activeTouchContainers); ++i) {
    if (m_touchContainers[i]->getTouchId() == touchId) {
      *index = i;
      return m_touchContainers[i].get();
    }
  }
  return nullptr;
}

void Stage::deactivateTouchContainer(size_t index) {
  // The freed container moves past the active ones for reuse, and the active ones keep their
  // order.
  std::unique_ptr<TouchContainer> container = std::move(m_touchContainers[index]);
  m_touchContainers.erase(m_touchContainers.begin() + static_cast<ptrdiff_t>(index));
  m_touchContainers.push_back(std::move(container));
  --m_activeTouchContainers;
}

bool Stage::touchBegan(const Touch& touch) {
  const Touch t = toStageUnits(touch);
  // The pool grows only when every container is in use.
  if (m_activeTouchContainers == static_cast<int32_t>(m_touchContainers.size())) {
    m_touchContainers.push_back(std::make_unique<TouchContainer>());
  }
  // The container is active before it hears of the touch, so that a callback that removes
  // objects reaches it too.
  TouchContainer* container = m_touchContainers[static_cast<size_t>(m_activeTouchContainers)].get();
  container->setTouchId(t.id);
  ++m_activeTouchContainers;
  return container->touchBegan(t);
}

bool Stage::touchMoved(const Touch& touch) {
  size_t index = 0;
  TouchContainer* container = activeContainerFor(touch.id, &index);
  if (container == nullptr) return false;
  return container->touchMoved(toStageUnits(touch));
}

bool Stage::touchEnded(const Touch& touch) {
  size_t index = 0;
  TouchContainer* container = activeContainerFor(touch.id, &index);
  if (container == nullptr) return false;
  const bool handled = container->touchEnded(toStageUnits(touch));
  // The callbacks may have moved containers: find it again before returning it to the pool.
  if (activeContainerFor(touch.id, &index) == container) deactivateTouchContainer(index);
  return handled;
}

void Stage::touchCancelled(int32_t touchId) {
  size_t index = 0;
  TouchContainer* container = activeContainerFor(touchId, &index);
  if (container == nullptr) return;
  // A cancelled touch releases every object holding it; no end callback is sent through the
  // container.
  container->releaseAll();
  if (activeContainerFor(touchId, &index) == container) deactivateTouchContainer(index);
}

const std::vector<DisplayObject*>& Stage::hitTestAt(float x, float y) {
  m_hitTesting = true;
  m_hitX = x;
  m_hitY = y;
  // Each hit test starts from an empty path.
  m_hitPath.clear();
  if (m_root->isVisible()) m_root->hitTest(m_root->getMatrix());
  // The path stays valid until the next hitTestAt clears it.
  m_hitX = m_hitY = 0.0f;
  m_hitTesting = false;
  return m_hitPath;
}

void Stage::releaseTouchBelow(int32_t touchId, DisplayObject* obj) {
  for (int32_t i = 0; i < m_activeTouchContainers; ++i) {
    TouchContainer* container = m_touchContainers[static_cast<size_t>(i)].get();
    // Every active container with this id hears of it.
    if (container->getTouchId() == touchId) container->releaseBelow(obj);
  }
}

void Stage::childRemoved(Sprite* /*parent*/, DisplayObject* child) {
  for (int32_t i = 0; i < m_activeTouchContainers; ++i) {
    // Every active container is told, whatever touch it carries.
    m_touchContainers[static_cast<size_t>(i)]->removeObject(child);
  }
}

// --- Coordinates ---------------------------------------------------------------------------

void Stage::getBounds(DisplayObject* obj, DisplayObject* target, Rect* out) {
  // Kept on a stack so a nested getBounds, reached through the render below, hands measuring back
  // to the outer call when it returns.
  m_boundsStack.push_back(out);
  m_boundsRect = out;
  Matrix2x3 m = m_root->getMatrix();
  if (target != nullptr) {
    // The ancestors strictly between obj and target, outermost first, each applied before m.
    // They are walked from the top down without a list: collect the depth first.
    int32_t depth = 0;
    // Counts the ancestors between obj and target: with parent P, grandparent G and target T the
    // depth is 2, and the loop below applies G first, then P.
    for (DisplayObject* o = obj->m_parent; o != nullptr && o != target; o = o->m_parent) ++depth;
    for (int32_t level = depth; level >= 1; --level) {
      DisplayObject* o = obj;
      for (int32_t k = 0; k < level; ++k) o = o->m_parent;
      Matrix2x3 next;
      o->m_matrix.multiply(m, next);
      m = next;
    }
  }
  *out = Rect(100000.0f, 100000.0f, -100000.0f, -100000.0f);
  const Matrix2x3 saved = obj->m_matrix;
  // Without a target the object is measured at no translation; its matrix is restored right after.
  if (target == nullptr) obj->m_matrix.tx = obj->m_matrix.ty = 0.0f;
  // Flags and dt are zero; each quad reaches getBucket, which only grows *out while m_boundsRect
  // is set.
  obj->render(m, obj->m_colorTransform, 0, 0.0f);
  if (target == nullptr) obj->m_matrix = saved;
  // Nothing measured: a zero-size rectangle at the object's own translation.
  if (out->left == 100000.0f) *out = Rect(saved.tx, saved.ty, saved.tx, saved.ty);
  m_boundsStack.pop_back();
  m_boundsRect = m_boundsStack.empty() ? nullptr : m_boundsStack.back();
}

void Stage::localToGlobal(DisplayObject* obj, float x, float y, float* outX, float* outY) {
  obj->localToGlobal(x, y, outX, outY);
}

}  // namespace ostrel
