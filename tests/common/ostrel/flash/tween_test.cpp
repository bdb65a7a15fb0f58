// Easing curves and the value blender.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/ostrel/flash/blender.h"
#include "common/ostrel/flash/easing.h"

namespace ostrel {
namespace {

using namespace tween;

struct Curve {
  const char* name;
  Easing* easing;
};

const Curve kCurves[] = {
    {"Linear", &Linear::instance()},   {"Sine", &Sine::instance()},   {"Quint", &Quint::instance()},
    {"Quart", &Quart::instance()},     {"Quad", &Quad::instance()},   {"Expo", &Expo::instance()},
    {"Elastic", &Elastic::instance()}, {"Cubic", &Cubic::instance()}, {"Circ", &Circ::instance()},
    {"Bounce", &Bounce::instance()},   {"Back", &Back::instance()},
};

TEST(EasingTest, EveryCurveStartsAtBAndEndsAtBPlusC) {
  const float b = 3.0f;
  const float c = 7.0f;
  const float d = 2.0f;
  for (const Curve& curve : kCurves) {
    Easing& e = *curve.easing;
    for (int form = 0; form < 3; ++form) {
      auto ease = [&](float t) {
        return form == 0   ? e.easeIn(t, b, c, d)
               : form == 1 ? e.easeOut(t, b, c, d)
                           : e.easeInOut(t, b, c, d);
      };
      SCOPED_TRACE(std::string(curve.name) + " form " + std::to_string(form));
      EXPECT_NEAR(ease(0.0f), b, 1e-5);
      EXPECT_NEAR(ease(d), b + c, 1e-5);
      // No duration: the transition is over.
      EXPECT_EQ(form == 0   ? e.easeIn(1, b, c, 0)
                : form == 1 ? e.easeOut(1, b, c, 0)
                            : e.easeInOut(1, b, c, 0),
                b + c);
    }
  }
}

TEST(EasingTest, ShapesOfTheCurves) {
  // Circ in-out is continuous at the midpoint.
  EXPECT_NEAR(Circ::instance().easeInOut(0.5f, 0, 1, 1), 0.5f, 1e-6);
  EXPECT_NEAR(Circ::instance().easeInOut(std::nextafter(0.5f, 0.0f), 0, 1, 1), 0.5f, 1e-3);
  // Elastic out at the half: 2^-5 * sin(...) + 1 with the sine at 0.5.
  EXPECT_NEAR(Elastic::instance().easeOut(0.5f, 0, 1, 1), 1.015625f, 1e-5);
  // Back dips below the start and overshoots the end by about a tenth of c.
  EXPECT_NEAR(Back::instance().easeIn(0.42f, 0, 1, 1), -0.1f, 0.005);
  EXPECT_NEAR(Back::instance().easeOut(0.58f, 0, 1, 1), 1.1f, 0.005);
  // Bounce out at the half.
  EXPECT_NEAR(Bounce::instance().easeOut(0.5f, 0, 1, 1), 0.765625f, 1e-5);
  // Sine in-out and Quad in-out meet at the middle.
  EXPECT_NEAR(Sine::instance().easeInOut(1, 0, 10, 2), 5, 1e-5);
  EXPECT_NEAR(Quad::instance().easeInOut(1, 0, 10, 2), 5, 1e-5);
  EXPECT_NEAR(Expo::instance().easeIn(1, 0, 1024, 1), 1024, 1e-3);
}

TEST(BlenderTest, BlendsOverTheDurationAndReportsTheFinishingUpdate) {
  Blender fresh;
  EXPECT_TRUE(fresh.isRunning());
  EXPECT_EQ(fresh.getValue(), 0.0f);
  EXPECT_TRUE(fresh.update(0.1f));
  EXPECT_FALSE(fresh.isRunning());

  Blender same;
  same.start(5, 5, 2);
  EXPECT_EQ(same.getValue(), 5.0f);
  EXPECT_TRUE(same.update(0.1f));
  EXPECT_FALSE(same.isRunning());

  Blender blend;
  blend.start(0, 100, 1);
  const float want[] = {25, 50, 75};
  for (float w : want) {
    EXPECT_TRUE(blend.update(0.25f));
    EXPECT_FLOAT_EQ(blend.getValue(), w);
  }
  EXPECT_TRUE(blend.update(0.5f));  // finishes: time clamped to the duration
  EXPECT_FALSE(blend.isRunning());
  EXPECT_FALSE(blend.update(0.5f));
  EXPECT_FLOAT_EQ(blend.getValue(), 100);

  Blender down;
  down.start(10, 0, 2);
  down.update(1);
  EXPECT_EQ(down.getIntValue(), 5);
  Blender up;
  up.start(0, 1, 1);
  up.update(0.96f);
  EXPECT_EQ(up.getIntValue(), 0);  // truncated
}

}  // namespace
}  // namespace ostrel
