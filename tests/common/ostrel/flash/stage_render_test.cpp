// The Stage's batching and GL state on the recording GL table: buckets, draw calls, state
// changes, clipping and culling.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/texture.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/common/ostrel/flash/display_test_support.h"

namespace ostrel {
namespace {

using test::ClipSprite;
using test::GlCall;
using test::QuadLeaf;
using test::StageTest;

class StageRenderTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    // Half-transparent white (premultiplied): the textures are blended as drawn.
    const uint8_t pixel[4] = {128, 128, 128, 128};
    for (Texture& t : textures) t.create(1, 1, 4, pixel, 1, 1);
  }
  void TearDown() override {
    stage->getRoot()->removeAllChildren();
    StageTest::TearDown();
  }

  QuadLeaf* quad(float x, float y, float w, float h, int texture) {
    leaves.push_back(std::make_unique<QuadLeaf>(w, h, &textures[texture]));
    leaves.back()->setXY(x, y);
    stage->addChild(leaves.back().get());
    return leaves.back().get();
  }

  // The recorded calls after the frame set-up (from the first Clear or bucket on).
  std::vector<GlCall> drawCalls() const { return gl.callsNamed("DrawElements"); }
  // Index counts of the draw calls in order.
  std::vector<int64_t> drawSizes() const {
    std::vector<int64_t> sizes;
    for (const GlCall& c : drawCalls()) sizes.push_back(c.args[1]);
    return sizes;
  }
  // Textures bound for drawing, in order (the creation binds are cleared away).
  std::vector<int64_t> boundTextures() const {
    std::vector<int64_t> names;
    for (const GlCall& c : gl.callsNamed("BindTexture")) names.push_back(c.args[1]);
    return names;
  }
  int64_t name(int texture) const { return textures[texture].getName(); }

  Texture textures[4];
  std::vector<std::unique_ptr<QuadLeaf>> leaves;
};

TEST_F(StageRenderTest, QuadsOfOneKeyShareABucketAsFarAsPaintingOrderAllows) {
  quad(0, 0, 10, 10, 1);    // A
  quad(100, 0, 10, 10, 2);  // B, apart from C
  quad(200, 0, 10, 10, 1);  // C
  gl.clear();
  frame();
  EXPECT_EQ(drawSizes(), (std::vector<int64_t>{12, 6}));
  EXPECT_EQ(boundTextures(), (std::vector<int64_t>{name(1), name(2)}));

  // B now overlaps C: C may not move below B.
  leaves[1]->setXY(205, 5);
  gl.clear();
  frame();
  EXPECT_EQ(drawSizes(), (std::vector<int64_t>{6, 6, 6}));
  EXPECT_EQ(boundTextures(), (std::vector<int64_t>{name(1), name(2), name(1)}));

  // A fourth quad of texture 1 that overlaps nothing joins the newest bucket of its key.
  quad(400, 400, 10, 10, 1);
  gl.clear();
  frame();
  EXPECT_EQ(drawSizes(), (std::vector<int64_t>{6, 6, 12}));
}

TEST_F(StageRenderTest, TheQuadAfterTheBucketLimitOpensANewBucket) {
  for (int i = 0; i < Stage::kMaxQuadsPerBucket + 1; ++i) {
    quad(static_cast<float>(i % 100), static_cast<float>(i / 100), 1, 1, 0);
  }
  gl.clear();
  frame();
  EXPECT_EQ(drawSizes(), (std::vector<int64_t>{Stage::kMaxQuadsPerBucket * 6, 6}));
  // Both draw from the same static index buffer, uploaded once.
  for (const GlCall& c : drawCalls()) EXPECT_EQ(c.args[2], GL_UNSIGNED_SHORT);
}

TEST_F(StageRenderTest, AddingPastAFullBucketIsAnError) {
  test::ScopedLogDirectory logs;
  test::ScopedFatalThrow fatal;
  stage->beginFrame(0, 0, 100, 100);
  bool drawn = false;
  RenderBucket* bucket = stage->getBucket(0, 0, 1, 1, &textures[0], 0, &drawn);
  ASSERT_NE(bucket, nullptr);
  for (int i = 0; i < Stage::kMaxQuadsPerBucket; ++i) stage->beginQuad(bucket);
  EXPECT_TRUE(bucket->closed);
  testing::internal::CaptureStdout();
  EXPECT_THROW(stage->beginQuad(bucket), test::FatalError);
  testing::internal::GetCapturedStdout();
  // The next request opens a new bucket.
  EXPECT_NE(stage->getBucket(0, 0, 1, 1, &textures[0], 0, &drawn), bucket);
  stage->render(0, false);
  stage->endFrame();
}

TEST_F(StageRenderTest, QuadIndicesAreUploadedOnceVerticesOncePerFlush) {
  quad(0, 0, 10, 10, 0);
  quad(100, 0, 10, 10, 1);
  frame();
  frame();
  int elementUploads = 0;
  int vertexUploads = 0;
  for (const GlCall& c : gl.callsNamed("BufferData")) {
    if (c.args[0] == GL_ELEMENT_ARRAY_BUFFER) {
      ++elementUploads;
      EXPECT_EQ(c.args[1], 65536 * 2);
      EXPECT_EQ(c.args[3], GL_STATIC_DRAW);
    } else {
      ++vertexUploads;
      EXPECT_EQ(c.args[1], 2 * 4 * 20);  // both buckets' vertices
      EXPECT_EQ(c.args[3], GL_STREAM_DRAW);
    }
  }
  EXPECT_EQ(elementUploads, 1);
  EXPECT_EQ(vertexUploads, 2);
  // The second bucket draws from its own run of the buffer.
  std::vector<int64_t> positionOffsets;
  for (const GlCall& c : gl.callsNamed("VertexAttribPointer")) {
    if (c.args[0] == 0) positionOffsets.push_back(c.args[5]);
  }
  // Per frame: the set-up at offset 0, then each bucket at its run.
  EXPECT_EQ(positionOffsets, (std::vector<int64_t>{0, 0, 80, 0, 0, 80}));
  EXPECT_EQ(gl.count("DrawElements"), 4u);
}

TEST_F(StageRenderTest, ProgramTextureAndBlendAreSetOnlyWhenTheyChange) {
  quad(0, 0, 10, 10, 0);
  quad(100, 0, 10, 10, 1);                        // same flags, other texture
  quad(200, 0, 10, 10, 1)->addRenderFlags(0x80);  // blending off
  quad(300, 0, 10, 10, 2);                        // back to blend bits 0
  quad(400, 0, 10, 10, 3)->addRenderFlags(0x20);  // additive
  stage->beginFrame(0, 0, 1000, 1000);
  gl.clear();
  stage->render(0, false);

  // One program for all (flags 0: the plain one) is made current once.
  EXPECT_EQ(gl.count("UseProgram"), 1u);
  EXPECT_TRUE(gl.programSourceHas(static_cast<uint32_t>(gl.callsNamed("UseProgram")[0].args[0]),
                                  "gl_FragColor = texture2D(s_texture, v_texCoord);"));
  // Texture 1 serves two buckets in a row: bound once.
  EXPECT_EQ(boundTextures(), (std::vector<int64_t>{name(0), name(1), name(2), name(3)}));
  // Blend: the function for bits 0 once, off for 0x80, on again without a new function, then
  // the additive function.
  std::vector<std::string> blend;
  for (const GlCall& c : gl.calls) {
    if (c.name == "BlendFunc") blend.push_back("func " + std::to_string(c.args[0]));
    if ((c.name == "Enable" || c.name == "Disable") && c.args[0] == GL_BLEND)
      blend.push_back(c.name);
  }
  EXPECT_EQ(blend, (std::vector<std::string>{"func " + std::to_string(GL_ONE), "Disable", "Enable",
                                             "func " + std::to_string(GL_ONE)}));
  const auto funcs = gl.callsNamed("BlendFunc");
  EXPECT_EQ(funcs[0].args[1], GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(funcs[1].args[1], GL_ONE);
  stage->endFrame();
}

// A quad of an opaque texture covers what lies under it, so the Stage draws it without
// blending as long as nothing else asks for blending: its colour transform keeps full alpha and
// its blend bits are the normal blend.
TEST_F(StageRenderTest, OpaqueTexturesAreDrawnWithoutBlendingWhileTheyStayOpaque) {
  Texture opaque;
  const uint8_t white[4] = {255, 255, 255, 255};
  opaque.create(1, 1, 4, white, 1, 1);
  ASSERT_TRUE(opaque.isOpaque());
  const struct {
    const char* what;
    bool opaqueTexture;
    uint8_t alpha;
    uint32_t flags;
    bool blended;
  } cases[] = {
      {"opaque", true, 255, 0, false},
      {"opaque, faded", true, 200, 0, true},
      {"opaque, tinted", true, 255, RenderFlags::kColorMultiply, false},
      {"opaque, additive", true, 255, 0x20, true},
      {"opaque, greyscale", true, 255, RenderFlags::kGreyscale, true},
      {"translucent", false, 255, 0, true},
  };
  for (const auto& c : cases) {
    stage->getRoot()->removeAllChildren();
    leaves.clear();
    leaves.push_back(std::make_unique<QuadLeaf>(10.0f, 10.0f, c.opaqueTexture ? &opaque : &textures[0]));
    QuadLeaf* leaf = leaves.back().get();
    stage->addChild(leaf);
    leaf->getColorTransform().mulAlpha = c.alpha;
    leaf->addRenderFlags(c.flags);
    stage->beginFrame(0, 0, 100, 100);
    gl.clear();
    stage->render(0, false);
    stage->endFrame();
    bool blending = true;  // beginFrame turns it on
    std::vector<bool> draws;
    for (const GlCall& call : gl.calls) {
      if (call.name == "Enable" && call.args[0] == GL_BLEND) blending = true;
      if (call.name == "Disable" && call.args[0] == GL_BLEND) blending = false;
      if (call.name == "DrawElements") draws.push_back(blending);
    }
    EXPECT_EQ(draws, std::vector<bool>{c.blended}) << c.what;
  }
}

// A translucent texture with a large opaque middle: the quad's part over it is drawn without
// blending as a quad of its own, the rest around it as four blended quads in one bucket, when
// that part is large enough on the screen and the quad keeps its full alpha and normal blend.
TEST_F(StageRenderTest, TheLargeOpaqueMiddleOfATranslucentTextureIsDrawnWithoutBlending) {
  // 64 x 64 texels: a ring of two translucent texels, opaque inside.
  std::vector<uint8_t> rgba(64 * 64 * 4);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool ring = x < 2 || y < 2 || x >= 62 || y >= 62;
      uint8_t* t = &rgba[static_cast<size_t>(y * 64 + x) * 4];
      t[0] = t[1] = t[2] = ring ? 60 : 200;
      t[3] = ring ? 120 : 255;
    }
  }
  Texture panel;
  panel.create(64, 64, 4, rgba.data(), 1, 1);
  ASSERT_FALSE(panel.isOpaque());
  ASSERT_EQ(panel.opaqueRect().area(), 58 * 58);
  // Draws in order: index count and whether blending was on.
  using Draws = std::vector<std::pair<int64_t, bool>>;
  const struct {
    const char* what;
    float size;
    uint8_t alpha;
    uint32_t flags;
    Draws draws;
  } cases[] = {
      {"whole", 64, 255, 0, {{24, true}, {6, false}}},
      {"scaled up", 128, 255, 0, {{24, true}, {6, false}}},
      {"tinted", 64, 255, RenderFlags::kColorMultiply, {{24, true}, {6, false}}},
      {"too small on the screen", 40, 255, 0, {{6, true}}},
      {"faded", 64, 200, 0, {{6, true}}},
      {"additive", 64, 255, 0x20, {{6, true}}},
  };
  for (const auto& c : cases) {
    stage->getRoot()->removeAllChildren();
    leaves.clear();
    leaves.push_back(std::make_unique<QuadLeaf>(c.size, c.size, &panel));
    QuadLeaf* leaf = leaves.back().get();
    leaf->setXY(10, 10);
    stage->addChild(leaf);
    leaf->getColorTransform().mulAlpha = c.alpha;
    leaf->addRenderFlags(c.flags);
    stage->beginFrame(0, 0, 200, 200);
    gl.clear();
    stage->render(0, false);
    stage->endFrame();
    bool blending = true;  // beginFrame turns it on
    Draws draws;
    for (const GlCall& call : gl.calls) {
      if (call.name == "Enable" && call.args[0] == GL_BLEND) blending = true;
      if (call.name == "Disable" && call.args[0] == GL_BLEND) blending = false;
      if (call.name == "DrawElements") draws.emplace_back(call.args[1], blending);
    }
    EXPECT_EQ(draws, c.draws) << c.what;
    // Hit tests and bounds see the whole quad.
    Rect bounds;
    leaf->getBounds(&bounds);
    EXPECT_FLOAT_EQ(bounds.right - bounds.left, c.size) << c.what;
  }
}

// A clearing frame clears all three buffers with depth writes on (a clear obeys the depth write
// mask, and a masked depth clear is a per-pixel path on a software driver), then turns them off
// again before anything is drawn; a frame that does not clear leaves the mask alone.
TEST_F(StageRenderTest, TheClearWritesDepthAndTheDrawingDoesNot) {
  quad(0, 0, 10, 10, 0);
  // The mask and clear calls of one frame, in order, with the draws among them.
  auto maskAndClear = [this](bool clearFirst) {
    stage->beginFrame(0, 0, 1000, 1000);
    gl.clear();
    stage->render(0, clearFirst);
    stage->endFrame();
    std::vector<std::string> seen;
    for (const GlCall& c : gl.calls) {
      if (c.name == "DepthMask") seen.push_back(c.args[0] ? "depth on" : "depth off");
      if (c.name == "Clear") seen.push_back("clear " + std::to_string(c.args[0]));
      if (c.name == "DrawElements") seen.push_back("draw");
    }
    return seen;
  };
  const std::string all =
      std::to_string(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  EXPECT_EQ(maskAndClear(true),
            (std::vector<std::string>{"depth on", "clear " + all, "depth off", "draw"}));
  EXPECT_EQ(maskAndClear(false), (std::vector<std::string>{"draw"}));
  // The frame's set-up turns depth writes off.
  gl.clear();
  stage->beginFrame(0, 0, 1000, 1000);
  ASSERT_EQ(gl.count("DepthMask"), 1u);
  EXPECT_EQ(gl.callsNamed("DepthMask")[0].args[0], GL_FALSE);
  stage->render(0, false);
  stage->endFrame();
}

TEST_F(StageRenderTest, RenderFlagsSelectTheProgram) {
  // Text that only the chosen program's shaders hold, and text they must not hold.
  struct Case {
    uint32_t flags;
    const char* has;
    const char* hasNot;
  };
  const char* const plain = "gl_FragColor = texture2D(s_texture, v_texCoord);";
  const char* const multiply = "varying lowp vec4 v_color;\nvoid main";
  const char* const transform = "gl_FragColor = tx * v_color + v_color_2 * tx.a;";
  const Case cases[] = {
      {0, plain, "v_color"},
      {2, "varying lowp float v_color;", "v_color_2"},
      {3, multiply, "v_color_2"},
      {1, multiply, "v_color_2"},
      {4, transform, "0.59"},
      {7, transform, "0.59"},
      {8, "float c = (tx.x * 0.30 + tx.y * 0.59 + tx.z * 0.11);", "tx.r * v_color"},
      {0x18, "gl_FragColor = tx.r * v_color + tx.g * v_color_2;", "0.59"},
  };
  QuadLeaf* q = quad(0, 0, 10, 10, 0);
  for (const Case& c : cases) {
    q->clearRenderFlags(0xFF);
    q->addRenderFlags(c.flags);
    gl.clear();
    frame();
    // The program in use when drawing: the last one made current.
    const auto uses = gl.callsNamed("UseProgram");
    ASSERT_FALSE(uses.empty());
    const auto program = static_cast<uint32_t>(uses.back().args[0]);
    EXPECT_TRUE(gl.programSourceHas(program, c.has)) << "flags " << c.flags;
    EXPECT_FALSE(gl.programSourceHas(program, c.hasNot)) << "flags " << c.flags;
  }
}

TEST_F(StageRenderTest, QuadsOutsideTheClipAreCulled) {
  auto clip = std::make_unique<ClipSprite>(100, 100, 200, 200);
  auto edge = std::make_unique<QuadLeaf>(50, 50, &textures[0]);
  auto inside = std::make_unique<QuadLeaf>(50, 50, &textures[1]);
  edge->setXY(50, 120);     // ends exactly on the clip's left edge
  inside->setXY(150, 150);  // partly inside
  clip->addChild(edge.get());
  clip->addChild(inside.get());
  stage->addChild(clip.get());
  gl.clear();
  frame();
  EXPECT_EQ(edge->getRenderStamp(), 0xFFFFFFFFu);  // reported not drawn
  EXPECT_EQ(inside->getRenderStamp(), stage->getFrameStamp());
  EXPECT_EQ(drawSizes(), (std::vector<int64_t>{6}));
  EXPECT_EQ(boundTextures(), (std::vector<int64_t>{name(1)}));
  stage->getRoot()->removeAllChildren();
}

TEST_F(StageRenderTest, NestedClipsMoveTheScissorBoxWheneverTheRectangleChanges) {
  // Screen 1000 x 800; outer clip (100, 100)-(500, 500), inner (200, 150)-(300, 250), then
  // a second inner clip equal to the outer one (no change) and an empty one.
  auto outer = std::make_unique<ClipSprite>(100, 100, 500, 500);
  auto inner = std::make_unique<ClipSprite>(200, 150, 300, 250);
  auto same = std::make_unique<ClipSprite>(0, 0, 1000, 1000);
  auto empty = std::make_unique<ClipSprite>(300, 300, 300, 400);
  auto a = std::make_unique<QuadLeaf>(1000, 1000, &textures[0]);
  auto b = std::make_unique<QuadLeaf>(1000, 1000, &textures[0]);
  auto c = std::make_unique<QuadLeaf>(1000, 1000, &textures[0]);
  auto d = std::make_unique<QuadLeaf>(1000, 1000, &textures[0]);
  inner->addChild(a.get());
  same->addChild(b.get());
  empty->addChild(c.get());
  outer->addChild(inner.get());
  outer->addChild(same.get());
  outer->addChild(empty.get());
  outer->addChild(d.get());
  stage->addChild(outer.get());
  gl.clear();
  frame(1000, 800);

  std::vector<std::vector<int64_t>> boxes;
  std::vector<std::string> events;
  for (const GlCall& call : gl.calls) {
    if (call.name == "Scissor") {
      boxes.push_back(call.args);
      events.push_back("scissor");
    } else if (call.name == "DrawElements") {
      events.push_back("draw");
    } else if ((call.name == "Enable" || call.name == "Disable") &&
               call.args[0] == GL_SCISSOR_TEST) {
      events.push_back(call.name);
    }
  }
  // Boxes count y from the bottom of the 800-pixel screen.
  const std::vector<std::vector<int64_t>> want = {
      {100, 300, 400, 400},  // outer
      {200, 550, 100, 100},  // inner
      {100, 300, 400, 400},  // back to outer (the clip equal to it changes nothing)
      {300, 400, 0, 100},    // empty: a box of no width
      {100, 300, 400, 400},  // back to outer
  };
  EXPECT_EQ(boxes, want);
  // Each change first draws what was queued under the previous box (a, b, c, d in turn).
  EXPECT_EQ(events,
            (std::vector<std::string>{"Disable", "Enable", "scissor", "scissor", "draw", "scissor",
                                      "draw", "scissor", "draw", "scissor", "draw", "Disable"}));
  stage->getRoot()->removeAllChildren();
}

TEST_F(StageRenderTest, ClipChangesDuringHitTestsAndMeasurementsLeaveGlAlone) {
  auto clip = std::make_unique<ClipSprite>(100, 100, 200, 200);
  auto leaf = std::make_unique<QuadLeaf>(50, 50, &textures[0]);
  leaf->setXY(120, 120);
  clip->addChild(leaf.get());
  clip->setInteractive(true);
  stage->addChild(clip.get());
  frame();
  gl.clear();
  Rect r;
  clip->getBounds(&r);
  EXPECT_FLOAT_EQ(r.left, 120);
  const auto& path = stage->hitTestAt(130, 130);
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[1], clip.get());
  EXPECT_TRUE(stage->hitTestAt(99, 99).empty());
  EXPECT_EQ(gl.count("Scissor"), 0u);
  EXPECT_EQ(gl.count("Enable"), 0u);
  EXPECT_EQ(gl.count("Disable"), 0u);
  EXPECT_EQ(gl.count("DrawElements"), 0u);
  stage->getRoot()->removeAllChildren();
}

// Deletes a texture while the frame is being rendered.
class TextureKiller : public DisplayObject {
 public:
  explicit TextureKiller(std::unique_ptr<Texture>* victim) : m_victim(victim) {}
  bool render(const Matrix2x3& m, const ColorTransform& c, uint32_t f, float dt) override {
    DisplayObject::render(m, c, f, dt);
    m_victim->reset();
    return false;
  }

 private:
  std::unique_ptr<Texture>* m_victim;
};

TEST_F(StageRenderTest, TextureDestroyedWhileItsQuadsAreQueuedIsNotBound) {
  auto doomed = std::make_unique<Texture>();
  const uint8_t pixel[4] = {1, 2, 3, 4};
  doomed->create(1, 1, 4, pixel, 1, 1);
  const auto doomedName = static_cast<int64_t>(doomed->getName());
  quad(0, 0, 10, 10, 0);
  auto leaf = std::make_unique<QuadLeaf>(10, 10, doomed.get());
  leaf->setXY(100, 0);
  stage->addChild(leaf.get());
  TextureKiller killer(&doomed);
  stage->addChild(&killer);
  gl.clear();
  frame();
  EXPECT_EQ(doomed, nullptr);
  EXPECT_EQ(boundTextures(), (std::vector<int64_t>{name(0)}));
  EXPECT_EQ(drawSizes(), (std::vector<int64_t>{6, 6}));  // drawn with what is bound
  EXPECT_EQ(gl.liveTextures.count(static_cast<uint32_t>(doomedName)), 0u);
  stage->getRoot()->removeAllChildren();
}

TEST(StageShaderTest, FailedCompileOrLinkIsReportedWithItsLogAndLeavesNoProgram) {
  test::ScopedLogDirectory logs;
  test::RecordingGl gl;
  gl.infoLog = "0:3: syntax error";
  testing::internal::CaptureStdout();
  gl.compileStatus = GL_FALSE;
  Shader broken;
  EXPECT_FALSE(broken.init("v", "f", nullptr, 0));
  EXPECT_EQ(broken.getProgram(), 0u);
  EXPECT_EQ(broken.getVertexShader(), 0u);
  EXPECT_TRUE(gl.liveShaders.empty());
  EXPECT_EQ(gl.count("CreateProgram"), 0u);

  gl.compileStatus = GL_TRUE;
  gl.linkStatus = GL_FALSE;
  Shader unlinked;
  EXPECT_FALSE(unlinked.init("v", "f", nullptr, 0));
  EXPECT_EQ(unlinked.getProgram(), 0u);
  EXPECT_TRUE(gl.livePrograms.empty());
  EXPECT_TRUE(gl.liveShaders.empty());
  testing::internal::GetCapturedStdout();
  const std::string log = logs.readLog();
  EXPECT_NE(log.find("[warning] Shader: vertex shader does not compile: 0:3: syntax error"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[warning] Shader: program does not link: 0:3: syntax error"),
            std::string::npos);

  // A good program binds the default attribute names to their locations and is released
  // with its shaders.
  gl.linkStatus = GL_TRUE;
  {
    Shader good;
    EXPECT_TRUE(good.initDefault("v", "f"));
    const auto binds = gl.callsNamed("BindAttribLocation");
    ASSERT_EQ(binds.size(), 7u);
    EXPECT_EQ(binds[4].args[1], 4);  // "a_color" at location 4
    EXPECT_STREQ(Shader::kDefaultAttributeNames[4], "a_color");
    EXPECT_EQ(gl.livePrograms.size(), 1u);
  }
  EXPECT_TRUE(gl.livePrograms.empty());
  EXPECT_TRUE(gl.liveShaders.empty());
  gl.clear();
  Shader empty;
  empty.release();
  EXPECT_TRUE(gl.calls.empty());
}

TEST(StageLifetimeTest, DestroyingTheStageLeavesNoGlObjects) {
  test::RecordingGl gl;
  Stage::createInstance();
  Stage* first = Stage::getInstance();
  Stage::createInstance();  // only one
  EXPECT_EQ(Stage::getInstance(), first);
  Sprite layer;
  first->addChild(&layer);
  EXPECT_TRUE(layer.isOnStage());
  first->beginFrame(0, 0, 10, 10);
  first->render(0, true);
  first->endFrame();
  EXPECT_EQ(gl.livePrograms.size(), 6u);
  Stage::destroyInstance();
  EXPECT_EQ(Stage::getInstance(), nullptr);
  EXPECT_EQ(layer.getParent(), nullptr);  // the root is gone; the layer is not deleted
  EXPECT_FALSE(layer.isOnStage());
  EXPECT_TRUE(gl.liveBuffers.empty());
  EXPECT_TRUE(gl.livePrograms.empty());
  EXPECT_TRUE(gl.liveShaders.empty());
}

}  // namespace
}  // namespace ostrel

namespace ostrel {
namespace {

// The batching rules written out plainly: search the buckets from the newest, skip closed
// ones, take the first of the quad's key, stop at any other whose boxes overlap the quad.
struct ReferenceBatcher {
  struct Box {
    float l, t, r, b;
  };
  struct Bucket {
    int texture;
    std::vector<Box> boxes;
    bool closed = false;
    int quads = 0;
  };
  std::vector<Bucket> buckets;

  void add(int texture, Box box) {
    Bucket* chosen = nullptr;
    for (auto it = buckets.rbegin(); it != buckets.rend(); ++it) {
      if (it->closed) continue;
      if (it->texture == texture) {
        chosen = &*it;
        break;
      }
      bool overlaps = false;
      for (const Box& o : it->boxes) {
        overlaps |= o.r > box.l && o.b > box.t && o.l < box.r && o.t < box.b;
      }
      if (overlaps) break;
    }
    if (chosen == nullptr) {
      buckets.push_back(Bucket{texture, {}, false, 0});
      chosen = &buckets.back();
      // Close the oldest open buckets while a newer bucket has their key.
      for (;;) {
        auto oldest =
            std::find_if(buckets.begin(), buckets.end(), [](const Bucket& b) { return !b.closed; });
        if (oldest == buckets.end()) break;
        const bool twin = std::any_of(oldest + 1, buckets.end(), [&](const Bucket& b) {
          return b.texture == oldest->texture;
        });
        if (!twin) break;
        oldest->closed = true;
      }
    }
    chosen->boxes.push_back(box);
    ++chosen->quads;
  }
};

TEST_F(StageRenderTest, BatchingMatchesThePlainRulesOnRandomScenes) {
  std::mt19937 random(1234);
  for (int scene = 0; scene < 30; ++scene) {
    stage->getRoot()->removeAllChildren();
    leaves.clear();
    ReferenceBatcher reference;
    const int count = 50 + static_cast<int>(random() % 400);
    const float maxSize = scene % 3 == 0 ? 600.0f : 60.0f;  // some scenes have big boxes
    for (int i = 0; i < count; ++i) {
      const float x = static_cast<float>(random() % 1100) - 50.0f;
      const float y = static_cast<float>(random() % 1100) - 50.0f;
      const float w = 1.0f + static_cast<float>(random() % static_cast<unsigned>(maxSize));
      const float h = 1.0f + static_cast<float>(random() % static_cast<unsigned>(maxSize));
      const int texture = static_cast<int>(random() % 3);
      quad(x, y, w, h, texture);
      // Culled by the screen (1000 x 1000) when it only touches an edge or lies outside.
      if (x + w <= 0 || y + h <= 0 || x >= 1000 || y >= 1000) continue;
      reference.add(texture, {x, y, x + w, y + h});
    }
    gl.clear();
    frame();
    std::vector<std::pair<int64_t, int64_t>> want;
    for (const auto& b : reference.buckets) want.emplace_back(name(b.texture), b.quads * 6);
    std::vector<std::pair<int64_t, int64_t>> got;
    int64_t bound = 0;
    for (const GlCall& c : gl.calls) {
      if (c.name == "BindTexture") bound = c.args[1];
      if (c.name == "DrawElements") got.emplace_back(bound, c.args[1]);
    }
    ASSERT_EQ(got, want) << "scene " << scene;
  }
}

}  // namespace
}  // namespace ostrel
