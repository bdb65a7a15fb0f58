#include "tools/contentkit/shape_cover.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace contentkit {

namespace {

// Tallest band: a taller one saves few quads and costs its fitting time.
constexpr int32_t kMaxBand = 64;
// Extra pixels a band may draw (or, for its opaque part, leave to blending) beyond what its
// rows need: the larger of kSlackPixels and kSlackShare of the need.
constexpr int64_t kSlackPixels = 48;
constexpr double kSlackShare = 0.08;

// A span of texels [left, right] of one row; empty while right < left.
struct Span {
  int32_t left = 0;
  int32_t right = -1;
  bool empty() const { return right < left; }
  int64_t size() const { return empty() ? 0 : int64_t{right} - left + 1; }
};

// A straight edge of a band [top, bottom): x = a at the top, b at the bottom.
struct Edge {
  int32_t a = 0;
  int32_t b = 0;
  double at(int32_t top, int32_t bottom, int32_t y) const {
    return a + static_cast<double>(b - a) * (y - top) / (bottom - top);
  }
};

// The edge with whole-pixel ends that lies at or left of limit[r] (sign 1) or at or right of it
// (sign -1) along the top and the bottom of every row r of the band: the line through the first
// and the last row's limits, moved outward by its worst overshoot.
Edge fitEdge(const std::vector<int32_t>& limit, int32_t top, int32_t bottom, int32_t sign) {
  Edge e{limit[static_cast<size_t>(top)], limit[static_cast<size_t>(bottom - 1)]};
  double over = 0;
  for (int32_t r = top; r < bottom; ++r) {
    const double l = limit[static_cast<size_t>(r)];
    for (int32_t y : {r, r + 1}) over = std::max(over, sign * (e.at(top, bottom, y) - l));
  }
  if (over > 0) {
    const auto shift = static_cast<int32_t>(std::ceil(over - 1e-9));
    e.a -= sign * shift;
    e.b -= sign * shift;
  }
  return e;
}

// The edge kept within [lo, hi] without crossing the limits: clamped ends, or, where clamping
// would cross them, a vertical edge at the most outward limit.
Edge clampEdge(Edge e, const std::vector<int32_t>& limit, int32_t top, int32_t bottom,
               int32_t sign, int32_t lo, int32_t hi) {
  if (e.a >= lo && e.a <= hi && e.b >= lo && e.b <= hi) return e;
  Edge c{std::clamp(e.a, lo, hi), std::clamp(e.b, lo, hi)};
  for (int32_t r = top; r < bottom; ++r) {
    const double l = limit[static_cast<size_t>(r)];
    for (int32_t y : {r, r + 1}) {
      if (sign * (c.at(top, bottom, y) - l) > 1e-9) {
        int32_t most = limit[static_cast<size_t>(top)];
        for (int32_t k = top; k < bottom; ++k) {
          const int32_t v = limit[static_cast<size_t>(k)];
          most = sign > 0 ? std::min(most, v) : std::max(most, v);
        }
        return {most, most};
      }
    }
  }
  return c;
}

// Twice the area between two edges over the band.
int64_t doubledBetween(const Edge& left, const Edge& right, int32_t top, int32_t bottom) {
  return (int64_t{right.a} - left.a + int64_t{right.b} - left.b) * (int64_t{bottom} - top);
}

struct Rows {
  std::vector<Span> visible;  // per row: the visible texels grown by one
  std::vector<Span> opaque;   // per row: the longest run of opaque texels shrunk by one
  std::vector<int32_t> visLeft, visRight, opLeft, opRight;  // their edges (right ones exclusive)
};

Rows scanRows(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
  auto alpha = [&](int32_t x, int32_t y) -> uint8_t {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                    4 + 3];
  };
  Rows rows;
  const auto h = static_cast<size_t>(height);
  rows.visible.resize(h);
  rows.opaque.resize(h);
  rows.visLeft.assign(h, 0);
  rows.visRight.assign(h, 0);
  rows.opLeft.assign(h, 0);
  rows.opRight.assign(h, 0);
  // Per row, whether any texel of the row and its neighbours is visible at x (a column
  // maximum), and whether all are opaque (a column minimum).
  std::vector<uint8_t> colMax(static_cast<size_t>(width)), colMin(static_cast<size_t>(width));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t mx = 0, mn = 255;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        const uint8_t a = alpha(x, y + dy);
        mx = std::max(mx, a);
        mn = std::min(mn, a);
      }
      colMax[static_cast<size_t>(x)] = mx;
      colMin[static_cast<size_t>(x)] = mn;
    }
    Span vis;
    Span best, run;
    for (int32_t x = 0; x < width; ++x) {
      const auto at = [&](const std::vector<uint8_t>& col, int32_t i, uint8_t outside) {
        return i < 0 || i >= width ? outside : col[static_cast<size_t>(i)];
      };
      const bool visible =
          at(colMax, x - 1, 0) > 0 || at(colMax, x, 0) > 0 || at(colMax, x + 1, 0) > 0;
      const bool opaque = at(colMin, x - 1, 0) == 255 && at(colMin, x, 0) == 255 &&
                          at(colMin, x + 1, 0) == 255;
      if (visible) {
        if (vis.empty()) vis.left = x;
        vis.right = x;
      }
      if (opaque) {
        if (run.empty()) run.left = x;
        run.right = x;
        if (run.size() > best.size()) best = run;
      } else {
        run = Span{};
      }
    }
    const auto r = static_cast<size_t>(y);
    rows.visible[r] = vis;
    rows.opaque[r] = best;
    rows.visLeft[r] = vis.left;
    rows.visRight[r] = vis.right + 1;
    rows.opLeft[r] = best.left;
    rows.opRight[r] = best.right + 1;
  }
  return rows;
}

// One band's quads: its visible outline and, when its rows all have opaque texels, their part.
struct Band {
  Edge visLeft, visRight, opLeft, opRight;
  bool opaque = false;
};

// The band [top, bottom) if it wastes little, else false.
bool fitBand(const Rows& rows, int32_t width, int32_t top, int32_t bottom, Band* band) {
  int64_t need = 0, opaqueNeed = 0;
  for (int32_t r = top; r < bottom; ++r) {
    need += rows.visible[static_cast<size_t>(r)].size();
    opaqueNeed += rows.opaque[static_cast<size_t>(r)].size();
  }
  Band b;
  b.visLeft = clampEdge(fitEdge(rows.visLeft, top, bottom, 1), rows.visLeft, top, bottom, 1, 0,
                        width);
  b.visRight = clampEdge(fitEdge(rows.visRight, top, bottom, -1), rows.visRight, top, bottom, -1,
                         0, width);
  const int64_t drawn = doubledBetween(b.visLeft, b.visRight, top, bottom);
  const auto slack = [](int64_t n) {
    return std::max<int64_t>(kSlackPixels, static_cast<int64_t>(kSlackShare * static_cast<double>(n)));
  };
  const bool single = bottom - top == 1;
  if (!single && drawn - 2 * need > 2 * slack(need)) return false;
  b.opaque = !rows.opaque[static_cast<size_t>(top)].empty();
  if (b.opaque) {
    b.opLeft = fitEdge(rows.opLeft, top, bottom, -1);
    b.opRight = fitEdge(rows.opRight, top, bottom, 1);
    const int64_t kept = doubledBetween(b.opLeft, b.opRight, top, bottom);
    const bool valid = b.opRight.a >= b.opLeft.a && b.opRight.b >= b.opLeft.b && kept > 0;
    if (!valid || 2 * opaqueNeed - kept > 2 * slack(opaqueNeed)) {
      if (!single) return false;
      b.opaque = false;
    }
  }
  *band = b;
  return true;
}

}  // namespace

int64_t doubledArea(const CoverQuad& q) {
  return (int64_t{q.rightTop} - q.leftTop + int64_t{q.rightBottom} - q.leftBottom) *
         (int64_t{q.bottom} - q.top);
}

PictureCover coverPicture(int32_t width, int32_t height, const std::vector<uint8_t>& rgba) {
  PictureCover cover;
  if (width <= 0 || height <= 0 ||
      rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
    return cover;
  }
  const Rows rows = scanRows(width, height, rgba);
  auto quad = [](int32_t top, int32_t bottom, const Edge& l, const Edge& r, bool opaque) {
    return CoverQuad{top, bottom, l.a, r.a, l.b, r.b, opaque};
  };
  int32_t y = 0;
  while (y < height) {
    if (rows.visible[static_cast<size_t>(y)].empty()) {
      ++y;
      continue;
    }
    const int32_t top = y;
    const bool opaqueRows = !rows.opaque[static_cast<size_t>(top)].empty();
    Band band;
    fitBand(rows, width, top, top + 1, &band);
    int32_t bottom = top + 1;
    for (int32_t end = top + 2; end <= std::min(height, top + kMaxBand); ++end) {
      const auto last = static_cast<size_t>(end - 1);
      if (rows.visible[last].empty() || rows.opaque[last].empty() == opaqueRows) break;
      Band wider;
      if (!fitBand(rows, width, top, end, &wider)) break;
      band = wider;
      bottom = end;
    }
    if (!band.opaque) {
      cover.quads.push_back(quad(top, bottom, band.visLeft, band.visRight, false));
    } else {
      const CoverQuad left = quad(top, bottom, band.visLeft, band.opLeft, false);
      const CoverQuad right = quad(top, bottom, band.opRight, band.visRight, false);
      if (doubledArea(left) > 0) cover.quads.push_back(left);
      cover.quads.push_back(quad(top, bottom, band.opLeft, band.opRight, true));
      if (doubledArea(right) > 0) cover.quads.push_back(right);
    }
    y = bottom;
  }
  if (cover.quads.empty()) {
    cover.quads.push_back(CoverQuad{0, height, 0, width, 0, width, false});
    return cover;
  }
  // The texels the opaque quads sample: one around them, within the picture.
  bool any = false;
  for (const CoverQuad& q : cover.quads) {
    if (!q.opaque) continue;
    const int32_t l = std::min(q.leftTop, q.leftBottom) - 1;
    const int32_t r = std::max(q.rightTop, q.rightBottom) + 1;
    if (!any) {
      cover.opaqueLeft = l;
      cover.opaqueRight = r;
      cover.opaqueTop = q.top - 1;
      cover.opaqueBottom = q.bottom + 1;
      any = true;
    }
    cover.opaqueLeft = std::min(cover.opaqueLeft, l);
    cover.opaqueRight = std::max(cover.opaqueRight, r);
    cover.opaqueTop = std::min(cover.opaqueTop, q.top - 1);
    cover.opaqueBottom = std::max(cover.opaqueBottom, q.bottom + 1);
  }
  if (any) {
    cover.opaqueLeft = std::max(cover.opaqueLeft, 0);
    cover.opaqueTop = std::max(cover.opaqueTop, 0);
    cover.opaqueRight = std::min(cover.opaqueRight, width);
    cover.opaqueBottom = std::min(cover.opaqueBottom, height);
  }
  return cover;
}

}  // namespace contentkit
