// The content compiler's picture covers (tools/contentkit/shape_cover.h): the quads must draw
// every texel a bilinear sample of the picture can see, draw no pixel twice, sample only opaque
// texels from their opaque parts, stay inside the picture, and draw much less than the picture's
// rectangle where the picture is mostly empty.
#include "tools/contentkit/shape_cover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace contentkit {
namespace {

struct Picture {
  int32_t width;
  int32_t height;
  std::vector<uint8_t> rgba;
  uint8_t alpha(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 + 3];
  }
};

// A picture whose texel (x, y) has the alpha the function gives for its centre.
Picture paint(int32_t w, int32_t h, const std::function<uint8_t(float, float)>& alpha) {
  Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0)};
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t a = alpha(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      uint8_t* t = &p.rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      t[0] = t[1] = t[2] = static_cast<uint8_t>(a / 2);  // premultiplied grey
      t[3] = a;
    }
  }
  return p;
}

// Whether point (px, py) is inside the quad, half-open: left edge and top in, right and bottom
// out, so a point on an edge two quads share is in exactly one of them.
bool inside(const CoverQuad& q, double px, double py) {
  if (py < q.top || py >= q.bottom) return false;
  const double t = (py - q.top) / (q.bottom - q.top);
  const double left = q.leftTop + t * (q.leftBottom - q.leftTop);
  const double right = q.rightTop + t * (q.rightBottom - q.rightTop);
  return px >= left && px < right;
}

// An isometric block like the village's buildings: a hexagon, opaque inside, a half-covered
// ring of texels at its edge, in a rectangle with empty margins.
uint8_t block(float x, float y) {
  const float cx = 60, top = 10, bottom = 110, halfW = 50;
  const float dx = std::abs(x - cx);
  const float slope = 0.5f;  // the hexagon's slanted edges: 1 down per 2 across
  const float upper = top + dx * slope, lower = bottom - dx * slope;
  const float edge = std::min({halfW - dx, y - upper, lower - y});
  return edge > 1.0f ? 255 : edge > 0.0f ? 128 : 0;
}

TEST(ShapeCoverTest, CoversWhatIsSeenOnceAndSamplesOnlyOpaqueTexelsWithoutBlending) {
  const struct {
    const char* what;
    Picture picture;
    bool expectOpaque;
    double maxShare;  // of the rectangle the cover may draw
  } cases[] = {
      {"block", paint(128, 124, block), true, 0.80},
      {"shadow", paint(90, 40, [](float x, float y) -> uint8_t {
         const float e = (x - 45) * (x - 45) / (40.0f * 40.0f) + (y - 20) * (y - 20) / (16.0f * 16.0f);
         return e < 1 ? 90 : 0;
       }), false, 0.90},
      {"opaque to the edges", paint(30, 20, [](float, float) -> uint8_t { return 255; }), true, 1.0},
      {"two blobs and a gap", paint(80, 50, [](float x, float y) -> uint8_t {
         if (y > 20 && y < 24) return 0;
         if (x > 5 && x < 25 && y > 5 && y < 45) return 255;
         if (x > 50 && x < 75 && y > 30 && y < 48) return 200;
         return 0;
       }), true, 0.70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture& p = c.picture;
    const PictureCover cover = coverPicture(p.width, p.height, p.rgba);
    ASSERT_FALSE(cover.quads.empty());
    int64_t doubled = 0;
    bool anyOpaque = false;
    for (const CoverQuad& q : cover.quads) {
      // Inside the picture, top above bottom, left at or before right.
      EXPECT_GE(std::min(q.leftTop, q.leftBottom), 0);
      EXPECT_LE(std::max(q.rightTop, q.rightBottom), p.width);
      EXPECT_GE(q.top, 0);
      EXPECT_LE(q.bottom, p.height);
      EXPECT_LT(q.top, q.bottom);
      EXPECT_LE(q.leftTop, q.rightTop);
      EXPECT_LE(q.leftBottom, q.rightBottom);
      doubled += doubledArea(q);
      anyOpaque |= q.opaque;
    }
    EXPECT_EQ(anyOpaque, c.expectOpaque);
    EXPECT_EQ(cover.hasOpaque(), c.expectOpaque);
    EXPECT_LE(static_cast<double>(doubled) / 2, c.maxShare * p.width * p.height);
    // Sample points through every texel (its centre and near its corners).
    const double offsets[][2] = {{0.5, 0.5}, {0.02, 0.02}, {0.98, 0.02}, {0.02, 0.98}, {0.98, 0.98}};
    for (int32_t y = 0; y < p.height; ++y) {
      for (int32_t x = 0; x < p.width; ++x) {
        bool seen = false;  // a bilinear sample in this texel can read a visible texel
        for (int32_t dy = -1; dy <= 1; ++dy) {
          for (int32_t dx = -1; dx <= 1; ++dx) seen |= p.alpha(x + dx, y + dy) > 0;
        }
        for (const auto& o : offsets) {
          int32_t covering = 0;
          for (const CoverQuad& q : cover.quads) {
            if (!inside(q, x + o[0], y + o[1])) continue;
            ++covering;
            if (!q.opaque) continue;
            // An opaque quad's samples read this texel and its neighbours: all opaque, and
            // inside the rectangle that the opaque page holds.
            for (int32_t dy = -1; dy <= 1; ++dy) {
              for (int32_t dx = -1; dx <= 1; ++dx) {
                ASSERT_EQ(p.alpha(x + dx, y + dy), 255) << x << "," << y;
                EXPECT_TRUE(x + dx >= cover.opaqueLeft && x + dx < cover.opaqueRight &&
                            y + dy >= cover.opaqueTop && y + dy < cover.opaqueBottom);
              }
            }
          }
          ASSERT_LE(covering, 1) << "drawn twice at " << x << "," << y;
          if (seen) {
            ASSERT_EQ(covering, 1) << "left out at " << x << "," << y;
          }
        }
      }
    }
  }
}

// A picture with nothing visible keeps one quad over its rectangle (its bounds stay), and a
// picture too short for its size gets no quads.
TEST(ShapeCoverTest, AnEmptyPictureKeepsItsRectangleAndBadInputGetsNothing) {
  const Picture empty = paint(12, 7, [](float, float) -> uint8_t { return 0; });
  const PictureCover cover = coverPicture(empty.width, empty.height, empty.rgba);
  ASSERT_EQ(cover.quads.size(), 1u);
  const CoverQuad& q = cover.quads[0];
  EXPECT_EQ(std::vector<int32_t>({q.top, q.bottom, q.leftTop, q.rightTop, q.leftBottom, q.rightBottom}),
            std::vector<int32_t>({0, 7, 0, 12, 0, 12}));
  EXPECT_FALSE(q.opaque);
  EXPECT_FALSE(cover.hasOpaque());
  EXPECT_TRUE(coverPicture(12, 7, std::vector<uint8_t>(10, 255)).quads.empty());
  EXPECT_TRUE(coverPicture(0, 7, {}).quads.empty());
}

}  // namespace
}  // namespace contentkit
