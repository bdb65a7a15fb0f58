// The quads that draw a picture with little wasted fragment work: instead of one rectangle over
// the whole picture, a stack of horizontal bands, each a trapezoid that follows the picture's
// visible outline, and inside a band the part where the picture is fully opaque as a quad of its
// own, which can be drawn from an opaque texture without blending, between translucent side
// pieces. Every corner lies on a whole pixel of the picture, so the texture coordinates of the
// pieces are the picture's own texels.
//
// Cut so that the frame looks the same: every pixel that a bilinear sample anywhere inside the
// picture's rectangle would read as not fully transparent lies inside the cover (the visible
// texels grown by one texel, within the picture), and every sample drawn from an opaque piece
// reads only fully opaque texels (the opaque texels shrunk by one texel). Neighbouring pieces
// share their edges exactly, so no pixel is drawn twice or left out.
#pragma once

#include <cstdint>
#include <vector>

namespace contentkit {

// One quad in picture pixels (x to the right, y down, 0 at the picture's top-left corner): its
// corners in drawing order (left, top), (right, top), (right, bottom), (left, bottom).
struct CoverQuad {
  int32_t top = 0;
  int32_t bottom = 0;
  int32_t leftTop = 0;
  int32_t rightTop = 0;
  int32_t leftBottom = 0;
  int32_t rightBottom = 0;
  bool opaque = false;  // every texel it samples has full alpha
};

struct PictureCover {
  std::vector<CoverQuad> quads;
  // The rectangle [opaqueLeft, opaqueRight) x [opaqueTop, opaqueBottom) of texels the opaque
  // quads sample (empty when there is none): what an opaque texture page must hold of the
  // picture. Its texels outside the opaque quads' reach may be translucent in the picture.
  int32_t opaqueLeft = 0;
  int32_t opaqueTop = 0;
  int32_t opaqueRight = 0;
  int32_t opaqueBottom = 0;
  bool hasOpaque() const { return opaqueRight > opaqueLeft && opaqueBottom > opaqueTop; }
};

// The cover of a picture of width x height RGBA texels (alpha in every fourth byte, rows top to
// bottom). A picture without a visible texel gets one quad over its whole rectangle (it still
// has its bounds), not opaque.
PictureCover coverPicture(int32_t width, int32_t height, const std::vector<uint8_t>& rgba);

// Twice the area of a quad (shoelace), for measuring how much a cover draws.
int64_t doubledArea(const CoverQuad& quad);

}  // namespace contentkit
