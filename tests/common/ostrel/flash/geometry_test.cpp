// Matrices, colour transforms and the 4x4 matrix routines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/ostrel/flash/color_transform.h"
#include "common/ostrel/flash/matrix2x3.h"
#include "common/ostrel/flash/matrix4.h"
#include "common/ostrel/flash/stage.h"

namespace ostrel {
namespace {

// Each of the six fields is checked on its own, to within a few float ULPs, so a failure names the
// field that differs.
void expectMatrix(const Matrix2x3& m, const Matrix2x3& want) {
  EXPECT_FLOAT_EQ(m.a, want.a);
  EXPECT_FLOAT_EQ(m.b, want.b);
  EXPECT_FLOAT_EQ(m.c, want.c);
  EXPECT_FLOAT_EQ(m.d, want.d);
  EXPECT_FLOAT_EQ(m.tx, want.tx);
  EXPECT_FLOAT_EQ(m.ty, want.ty);
}

TEST(Matrix2x3Test, MultiplyAppliesTheLeftMatrixFirst) {
  const Matrix2x3 identity;
  const Matrix2x3 n(2, 0.5f, -1, 3, 10, 20);
  Matrix2x3 out;
  // An identity on either side must give back n unchanged, which holds only if multiply composes
  // the fields and does not just copy one operand.
  identity.multiply(n, out);
  expectMatrix(out, n);
  n.multiply(identity, out);
  expectMatrix(out, n);

  // Scale by 2, then move by (5, 7): (1, 1) goes to (7, 9).
  const Matrix2x3 scale(2, 0, 0, 2, 0, 0);
  const Matrix2x3 move(1, 0, 0, 1, 5, 7);
  scale.multiply(move, out);
  EXPECT_FLOAT_EQ(out.transformX(1, 1), 7);
  EXPECT_FLOAT_EQ(out.transformY(1, 1), 9);
  move.multiply(scale, out);  // move first: (1, 1) -> (6, 8) -> (12, 16)
  EXPECT_FLOAT_EQ(out.transformX(1, 1), 12);
  EXPECT_FLOAT_EQ(out.transformY(1, 1), 16);
}

TEST(Matrix2x3Test, RotationScalesAlongTheParentAxesAndKeepsTheTranslation) {
  Matrix2x3 m(1, 0, 0, 1, 4, 5);
  // The angle is in degrees. b = 3·sin 90 and c = −2·sin 90, so the first scale goes with a and c
  // and the second with b and d.
  m.setRotationAndScale(90, 2, 3);
  EXPECT_NEAR(m.a, 0, 1e-6);
  EXPECT_FLOAT_EQ(m.b, 3);
  EXPECT_FLOAT_EQ(m.c, -2);
  EXPECT_NEAR(m.d, 0, 1e-6);
  EXPECT_NE(m.a, 0.0f);  // single-precision cos(90 degrees) is not exactly 0
  EXPECT_FLOAT_EQ(m.tx, 4);
  EXPECT_FLOAT_EQ(m.ty, 5);
}

TEST(ColorTransformTest, ConcatenateSaturatesAddsMultipliesBytesAndComputesFlags) {
  ColorTransform neutral;
  ColorTransform out;
  neutral.concatenate(ColorTransform(), out);
  // Default transforms concatenate to no flags, with the alpha multiplier at 255 and no additions.
  EXPECT_EQ(out.flags, 0u);
  EXPECT_EQ(out.mulAlpha, 255);
  EXPECT_EQ(out.addRed, 0);

  ColorTransform a;
  ColorTransform b;
  a.addRed = 200;
  b.addRed = 100;
  a.addBlue = 3;
  a.mulRed = 128;
  b.mulRed = 128;
  a.mulGreen = 128;
  a.mulAlpha = 128;
  a.concatenate(b, out);
  // 200 + 100 saturates at 255.
  EXPECT_EQ(out.addRed, 255);
  EXPECT_EQ(out.addBlue, 3);
  EXPECT_EQ(out.addGreen, 0);
  // The multipliers match the product over 255, rounded down: 128·128/255 ≈ 64.25 gives 64, and
  // 128·255/255 gives 128.
  EXPECT_EQ(out.mulRed, 64);
  EXPECT_EQ(out.mulGreen, 128);
  EXPECT_EQ(out.mulAlpha, 128);
  // Additions are non-zero, red and green multipliers are below 255, and alpha is 128, so all
  // three flags are set.
  EXPECT_EQ(out.flags, ColorTransform::kColorAdd | ColorTransform::kColorMultiply |
                           ColorTransform::kAlphaMultiply);

  // Only the alpha multiplier differs: flag 2 alone. out may be one of the inputs.
  ColorTransform c;
  c.mulAlpha = 100;
  c.concatenate(c, c);
  // 100·100/255 ≈ 39.2 gives 39. Reading and writing the same object still uses the old values.
  EXPECT_EQ(c.mulAlpha, 39);
  EXPECT_EQ(c.flags, ColorTransform::kAlphaMultiply);
}

TEST(ColorTransformTest, FloatSettersTruncateAndSaturate) {
  struct Case {
    float alpha;
    int mulAlpha;
  };
  // setAlpha scales by 255 and clamps to 0..255 (0.5 gives 127.5, truncated to 127), unlike
  // floatToByteBits below, which wraps.
  const Case alphaCases[] = {{1.5f, 255}, {-0.2f, 0}, {0.5f, 127}, {1.0f, 255}};
  for (const Case& c : alphaCases) {
    ColorTransform t;
    t.setAlpha(c.alpha);
    EXPECT_EQ(t.mulAlpha, c.mulAlpha) << c.alpha;
  }
  ColorTransform t;
  t.flags = 4;
  t.setMultiplyColor(1.0f, 0.5f, 0.0f);
  EXPECT_EQ(t.mulRed, 255);
  EXPECT_EQ(t.mulGreen, 127);
  EXPECT_EQ(t.mulBlue, 0);
  EXPECT_EQ(t.flags, 4u);  // setters leave the flags alone

  // Out-of-range and NaN values go through the saturating conversion (low 8 bits kept).
  EXPECT_EQ(floatToByteBits(306.0f), 50);
  EXPECT_EQ(floatToByteBits(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(floatToByteBits(1e20f), 0xFF);   // saturates at INT32_MAX
  EXPECT_EQ(floatToByteBits(-1e20f), 0x00);  // saturates at INT32_MIN
  EXPECT_EQ(floatToByteBits(-1.0f), 0xFF);
}

TEST(ColorTransformTest, TextureCoordinatesBecomeSixteenBitsThroughTheSaturatingConversion) {
  EXPECT_EQ(Stage::texCoordToUnit16(0.0f), 0);
  EXPECT_EQ(Stage::texCoordToUnit16(1.0f), 65535);
  // 0.5·65535 = 32767.5 truncates to 32767.
  EXPECT_EQ(Stage::texCoordToUnit16(0.5f), 32767);
  EXPECT_EQ(Stage::texCoordToUnit16(-0.5f), 0);
  EXPECT_EQ(Stage::texCoordToUnit16(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(Stage::texCoordToUnit16(1e30f), 65535);  // saturates, then the low 16 bits
}

TEST(Matrix4Test, MultiplyScaleTranslationAndOrtho) {
  Matrix4 translate;
  Matrix4::makeTranslation(translate, 10, 0, 0);
  Matrix4 scale;
  Matrix4::makeScale(scale, 2);
  // The translation sits in m[12], so x' = m[0]·x + m[12].
  auto applyX = [](const Matrix4& m, float x) { return m.m[0] * x + m.m[12]; };

  Matrix4 ts = translate;
  // multiply stores first·second into the first: x goes to 2x, then to 2x + 10, so 1 gives 12. In
  // the other order, 1 goes to 11, then to 22.
  Matrix4::multiply(ts, scale);  // scale first, then translate
  EXPECT_FLOAT_EQ(applyX(ts, 1), 12);
  Matrix4 st = scale;
  Matrix4::multiply(st, translate);
  EXPECT_FLOAT_EQ(applyX(st, 1), 22);

  Matrix4 square = ts;
  // Passing one matrix as both operands still composes it: 2(2x + 10) + 10 = 4x + 30.
  Matrix4::multiply(square, square);  // the same matrix on both sides
  EXPECT_FLOAT_EQ(square.m[0], 4);
  EXPECT_FLOAT_EQ(square.m[12], 30);

  const float v[3] = {1, 2, 3};
  Matrix4 s3;
  Matrix4::makeScale(s3, v);
  EXPECT_FLOAT_EQ(s3.m[5], 2);
  EXPECT_FLOAT_EQ(s3.m[10], 3);
  EXPECT_FLOAT_EQ(s3.m[15], 1);

  Matrix4 ortho;
  // Bottom 768 and top 0 put the origin at the top left with y growing down, so (0, 0) maps to
  // clip (−1, 1).
  Matrix4::makeOrtho(ortho, 0, 1024, 768, 0, -1, 1);
  auto clip = [&](float x, float y, float* cx, float* cy) {
    *cx = ortho.m[0] * x + ortho.m[4] * y + ortho.m[12];
    *cy = ortho.m[1] * x + ortho.m[5] * y + ortho.m[13];
  };
  float cx, cy;
  clip(0, 0, &cx, &cy);
  EXPECT_FLOAT_EQ(cx, -1);
  EXPECT_FLOAT_EQ(cy, 1);
  clip(1024, 768, &cx, &cy);
  EXPECT_FLOAT_EQ(cx, 1);
  EXPECT_FLOAT_EQ(cy, -1);
  EXPECT_FLOAT_EQ(Matrix4::squareRoot(2.25f), 1.5f);
}

}  // namespace
}  // namespace ostrel
