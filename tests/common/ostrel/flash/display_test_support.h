// Display-list test helpers: a leaf that draws one textured quad, a sprite that records the
// touch callbacks it gets, touch records for fingers, and a fixture that makes the Stage on the
// recording GL table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/ostrel/flash/display_object.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/stage.h"
#include "tests/support/recording_gl.h"

namespace ostrel::test {

// A leaf that draws one quad of width x height at its origin with the whole texture.
class QuadLeaf : public DisplayObject {
 public:
  QuadLeaf(float width, float height, Texture* texture = nullptr)
      : m_width(width), m_height(height), m_texture(texture) {}

  bool render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
              uint32_t renderFlags, float dt) override {
    DisplayObject::render(parentMatrix, parentColor, renderFlags, dt);
    const uint32_t flags = renderFlags | m_renderFlags | m_worldColorTransform.flags;
    const bool drawn = submit(flags);
    if (drawn) m_renderStamp = flags & ~RenderFlags::kLowByte;
    return drawn;
  }
  bool hitTest(const Matrix2x3& parentMatrix) override {
    DisplayObject::hitTest(parentMatrix);
    return submit(0);
  }

 private:
  bool submit(uint32_t flags) {
    const float xy[8] = {0, 0, m_width, 0, m_width, m_height, 0, m_height};
    const uint16_t uv[8] = {0, 0, 65535, 0, 65535, 65535, 0, 65535};
    return Stage::getInstance()->drawQuad(m_worldMatrix, m_worldColorTransform, xy, uv, m_texture,
                                          flags);
  }

  float m_width;
  float m_height;
  Texture* m_texture;
};

// A sprite that renders its children inside a clip rectangle (stage units), as scroll areas
// do: save the pixel clip, clip, render, restore.
class ClipSprite : public Sprite {
 public:
  ClipSprite(int32_t x0, int32_t y0, int32_t x1, int32_t y1) : m_rect{x0, y0, x1, y1} {}
  bool render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
              uint32_t renderFlags, float dt) override {
    Stage* stage = Stage::getInstance();
    const int32_t saved[4] = {stage->getClipX0(), stage->getClipY0(), stage->getClipX1(),
                              stage->getClipY1()};
    stage->setClipRect(m_rect[0], m_rect[1], m_rect[2], m_rect[3]);
    const bool drawn = Sprite::render(parentMatrix, parentColor, renderFlags, dt);
    stage->setClipRectPixels(saved[0], saved[1], saved[2], saved[3]);
    return drawn;
  }
  bool hitTest(const Matrix2x3& parentMatrix) override {
    Stage* stage = Stage::getInstance();
    const int32_t saved[4] = {stage->getClipX0(), stage->getClipY0(), stage->getClipX1(),
                              stage->getClipY1()};
    stage->setClipRect(m_rect[0], m_rect[1], m_rect[2], m_rect[3]);
    const bool hit = Sprite::hitTest(parentMatrix);
    stage->setClipRectPixels(saved[0], saved[1], saved[2], saved[3]);
    return hit;
  }

 private:
  int32_t m_rect[4];
};

// A sprite that logs "<name>.<event>" for every touch callback into a shared log and answers
// as configured.
class ProbeSprite : public Sprite {
 public:
  ProbeSprite(std::string name, std::vector<std::string>* log)
      : m_name(std::move(name)), m_log(log) {}

  bool captures = false;
  bool handlesMove = false;
  bool handlesEnd = false;
  bool intercepts = false;
  // Runs inside touchBegan (after logging), e.g. to change the tree during a walk.
  std::function<void()> onBegan;
  std::vector<Touch> touches;  // every record received

  bool touchBegan(const Touch& touch) override {
    note("began");
    touches.push_back(touch);
    Sprite::touchBegan(touch);
    if (onBegan) onBegan();
    return captures;
  }
  bool touchMoved(const Touch& touch) override {
    note("moved");
    touches.push_back(touch);
    return handlesMove;
  }
  bool touchEnded(const Touch& touch) override {
    note("ended");
    touches.push_back(touch);
    Sprite::touchEnded(touch);
    return handlesEnd;
  }
  void releaseTouch(int32_t touchId) override {
    note("release");
    Sprite::releaseTouch(touchId);
  }
  void touchOver(int32_t touchId) override {
    note("over");
    Sprite::touchOver(touchId);
  }
  void touchOut(int32_t touchId) override {
    note("out");
    Sprite::touchOut(touchId);
  }
  bool interceptsTouches() const override { return intercepts; }

 private:
  void note(const char* event) { m_log->push_back(m_name + "." + event); }

  std::string m_name;
  std::vector<std::string>* m_log;
};

// A touch that has just begun at (x, y): its start and previous positions are (x, y) too.
inline Touch touchAt(int32_t id, float x, float y) {
  Touch t;
  t.id = id;
  t.state = Touch::kBegan;
  t.x = t.prevX = t.startX = x;
  t.y = t.prevY = t.startY = y;
  return t;
}

// Moves a touch to (x, y); the position it had becomes the previous one.
inline void moveTouchTo(Touch& t, float x, float y) {
  t.prevX = t.x;
  t.prevY = t.y;
  t.x = x;
  t.y = y;
}

// The Stage on the recording GL table, destroyed after each test.
class StageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Stage::createInstance();
    stage = Stage::getInstance();
  }
  void TearDown() override { Stage::destroyInstance(); }

  // One whole frame over a screen of the given size.
  void frame(int32_t width = 1000, int32_t height = 1000) {
    stage->beginFrame(0, 0, width, height);
    stage->render(1.0f / 60.0f, false);
    stage->endFrame();
  }

  RecordingGl gl;
  Stage* stage = nullptr;
};

}  // namespace ostrel::test
