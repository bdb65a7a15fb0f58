/*
 * Easing curves for tweens. Each curve type offers easeIn, easeOut and easeInOut, which take the
 * elapsed time t, the start value b, the total change c and the duration d, and run from b at t =
 * 0 to b + c at t = d. Each type is reached through one shared instance. A duration that is not
 * positive answers b + c at once, and t itself is never clamped, so times outside 0 to d extend
 * the curve. Trigonometric and exponential terms are worked in double and rounded back to float.
 */
#include "common/ostrel/flash/easing.h"

#include <cmath>
#include <numbers>

namespace ostrel::tween {

namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

// A function-local static, so each curve class has one instance, built on the first instance()
// call.
#define OSTREL_EASING_INSTANCE(Name) \
  Name& Name::instance() {           \
    static Name curve;               \
    return curve;                    \
  }
OSTREL_EASING_INSTANCE(Linear)
OSTREL_EASING_INSTANCE(Sine)
OSTREL_EASING_INSTANCE(Quint)
OSTREL_EASING_INSTANCE(Quart)
OSTREL_EASING_INSTANCE(Quad)
OSTREL_EASING_INSTANCE(Expo)
OSTREL_EASING_INSTANCE(Elastic)
OSTREL_EASING_INSTANCE(Cubic)
OSTREL_EASING_INSTANCE(Circ)
OSTREL_EASING_INSTANCE(Bounce)
OSTREL_EASING_INSTANCE(Back)
#undef OSTREL_EASING_INSTANCE

// A transition without duration is already over.
#define OSTREL_EASING_NO_DURATION \
  if (!(d > 0.0f)) return b + c;

// --- Linear --------------------------------------------------------------------------------

float Linear::easeIn(float t, float b, float c, float d) {
  // The negated test also catches zero, negative and NaN durations, so d = 0 answers b + c instead
  // of dividing by zero.
  OSTREL_EASING_NO_DURATION
  return c * (t / d) + b;
}
// All three forms are one straight line: t = 1, b = 10, c = 20, d = 4 gives 15.
float Linear::easeOut(float t, float b, float c, float d) { return easeIn(t, b, c, d); }
float Linear::easeInOut(float t, float b, float c, float d) { return easeIn(t, b, c, d); }

// --- Sine ----------------------------------------------------------------------------------

float Sine::easeIn(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float arg = static_cast<float>(static_cast<double>(t / d) * (kPi / 2.0));
  // Starts flat: at t = d / 2 it has covered 1 - cos 45 degrees, about 0.29 of c.
  return static_cast<float>(-static_cast<double>(c) * std::cos(static_cast<double>(arg)) + c + b);
}
float Sine::easeOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float arg = static_cast<float>(static_cast<double>(t / d) * (kPi / 2.0));
  return static_cast<float>(static_cast<double>(c) * std::sin(static_cast<double>(arg)) + b);
}
float Sine::easeInOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const double arg = kPi * static_cast<double>(t) / static_cast<double>(d);
  return static_cast<float>(-static_cast<double>(c) / 2.0 * (std::cos(arg) - 1.0) + b);
}

// --- Powers --------------------------------------------------------------------------------

float Quad::easeIn(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float v = t / d;
  return c * v * v + b;
}
float Quad::easeOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float v = t / d;
  return -c * v * (v - 2.0f) + b;
}
float Quad::easeInOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float u = t / (d / 2.0f);
  if (u < 1.0f) return c / 2.0f * u * u + b;
  return -c / 2.0f * ((u - 1.0f) * (u - 3.0f) - 1.0f) + b;
}

float Cubic::easeIn(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float v = t / d;
  return c * v * v * v + b;
}
float Cubic::easeOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float v = t / d - 1.0f;
  return c * (v * v * v + 1.0f) + b;
}
float Cubic::easeInOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  float u = t / (d / 2.0f);
  if (u < 1.0f) return c / 2.0f * u * u * u + b;
  u -= 2.0f;
  return c / 2.0f * (u * u * u + 2.0f) + b;
}

float Quart::easeIn(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float v = t / d;
  return c * v * v * v * v + b;
}
float Quart::easeOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float v = t / d - 1.0f;
  return -c * (v * v * v * v - 1.0f) + b;
}
float Quart::easeInOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  float u = t / (d / 2.0f);
  if (u < 1.0f) return c / 2.0f * u * u * u * u + b;
  u -= 2.0f;
  return -c / 2.0f * (u * u * u * u - 2.0f) + b;
}

float Quint::easeIn(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float v = t / d;
  return c * v * v * v * v * v + b;
}
float Quint::easeOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float v = t / d - 1.0f;
  return c * (v * v * v * v * v + 1.0f) + b;
}
float Quint::easeInOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  float u = t / (d / 2.0f);
  if (u < 1.0f) return c / 2.0f * u * u * u * u * u + b;
  u -= 2.0f;
  return c / 2.0f * (u * u * u * u * u + 2.0f) + b;
}

// --- Expo ----------------------------------------------------------------------------------

float Expo::easeIn(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  if (t == 0.0f) return b;
  const float x = 10.0f * (t / d - 1.0f);
  return static_cast<float>(static_cast<double>(c) * std::exp2(static_cast<double>(x)) + b);
}
float Expo::easeOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  if (t == d) return b + c;
  const float x = -10.0f * t / d;
  return static_cast<float>(static_cast<double>(c) * (1.0 - std::exp2(static_cast<double>(x))) + b);
}
float Expo::easeInOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  if (t == 0.0f) return b;
  if (t == d) return b + c;
  const float u = t / (d / 2.0f);
  const double half = static_cast<double>(c) / 2.0;
  if (u < 1.0f) {
    return static_cast<float>(half * std::exp2(static_cast<double>(10.0f * (u - 1.0f))) + b);
  }
  return static_cast<float>(half * (2.0 - std::exp2(static_cast<double>(-10.0f * (u - 1.0f)))) + b);
}

// --- Elastic -------------------------------------------------------------------------------

float Elastic::easeIn(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  if (t == 0.0f) return b;
  const float v = t / d;
  if (v == 1.0f) return b + c;
  // The period is 0.3 of the duration, about 3.3 swings whatever d is, and s shifts the sine by a
  // quarter period: at v = 1 the argument is -pi / 2, so the formula itself gives b + c.
  const float p = d * 0.3f;
  const float s = p / 4.0f;
  const float w = v - 1.0f;
  const auto amplitude =
      static_cast<float>(static_cast<double>(c) * std::exp2(static_cast<double>(10.0f * w)));
  const double arg = static_cast<double>(w * d - s) * (2.0 * kPi) / static_cast<double>(p);
  return static_cast<float>(-(static_cast<double>(amplitude) * std::sin(arg)) + b);
}
float Elastic::easeOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  if (t == 0.0f) return b;
  const float v = t / d;
  if (v == 1.0f) return b + c;
  const float p = d * 0.3f;
  const float s = p / 4.0f;
  // The same shift makes the sine -1 at v = 0, giving -c + c + b = b.
  const double arg = static_cast<double>(v * d - s) * (2.0 * kPi) / static_cast<double>(p);
  return static_cast<float>(
      static_cast<double>(c) * std::exp2(static_cast<double>(-10.0f * v)) * std::sin(arg) + c + b);
}
float Elastic::easeInOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  if (t == 0.0f) return b;
  const float u = t / (d / 2.0f);
  if (u == 2.0f) return b + c;
  // A longer period, 0.45 d, for the two-sided form; the sine is -1 at u = 1, where both halves
  // give b + c / 2.
  const float p = d * 0.45f;
  const float s = p / 4.0f;
  const float w = u - 1.0f;
  const double arg = static_cast<double>(w * d - s) * (2.0 * kPi) / static_cast<double>(p);
  if (u < 1.0f) {
    const auto amplitude =
        static_cast<float>(static_cast<double>(c) * std::exp2(static_cast<double>(10.0f * w)));
    return static_cast<float>(-0.5 * static_cast<double>(amplitude) * std::sin(arg) + b);
  }
  const auto amplitude =
      static_cast<float>(static_cast<double>(c) * std::exp2(static_cast<double>(-10.0f * w)));
  return static_cast<float>(0.5 * static_cast<double>(amplitude) * std::sin(arg) + c + b);
}

// --- Circ ----------------------------------------------------------------------------------

float Circ::easeIn(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float v = t / d;
  // v = 0 gives b and v = 1 gives b + c; for t outside 0 to d, 1 - v * v is negative and std::sqrt
  // answers NaN.
  return static_cast<float>(
      -static_cast<double>(c) * (std::sqrt(static_cast<double>(1.0f - v * v)) - 1.0) + b);
}
float Circ::easeOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float w = t / d - 1.0f;
  return static_cast<float>(static_cast<double>(c) * std::sqrt(static_cast<double>(1.0f - w * w)) +
                            b);
}
float Circ::easeInOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float u = t / (d / 2.0f);
  const double half = static_cast<double>(c) / 2.0;
  if (u < 1.0f) {
    return static_cast<float>(-half * (std::sqrt(static_cast<double>(1.0f - u * u)) - 1.0) + b);
  }
  const float w = u - 2.0f;
  return static_cast<float>(half * (std::sqrt(static_cast<double>(1.0f - w * w)) + 1.0) + b);
}

// --- Bounce --------------------------------------------------------------------------------

float Bounce::easeIn(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  return c - easeOut(d - t, 0.0f, c, d) + b;
}
float Bounce::easeOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  float v = t / d;
  // Four parabolas split at 4/11, 8/11 and 10/11; 7.5625 is 121 / 16, so the first piece reaches
  // exactly c at 4/11, and each later one starts and ends at c, dipping between to 0.75, 0.9375
  // and 0.984375 of c.
  if (v < 0.36363637f) return c * (7.5625f * v * v) + b;
  if (v < 0.72727275f) {
    v -= 0.54545456f;
    return c * (7.5625f * v * v + 0.75f) + b;
  }
  if (static_cast<double>(v) < 10.0 / 11.0) {
    v -= 0.8181818f;
    return c * (7.5625f * v * v + 0.9375f) + b;
  }
  v -= 0.95454544f;
  return c * (7.5625f * v * v + 0.984375f) + b;
}
float Bounce::easeInOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  if (t < d / 2.0f) return easeIn(t * 2.0f, 0.0f, c, d) * 0.5f + b;
  return easeOut(t * 2.0f - d, 0.0f, c, d) * 0.5f + c * 0.5f + b;
}

// --- Back ----------------------------------------------------------------------------------

float Back::easeIn(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float v = t / d;
  // With overshoot 1.70158 the value first dips below b: v = 0.5 gives 0.25 * (1.35079 - 1.70158),
  // about -0.088 c.
  return c * v * v * (2.70158f * v - 1.70158f) + b;
}
float Back::easeOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  const float w = t / d - 1.0f;
  return c * (w * w * (2.70158f * w + 1.70158f) + 1.0f) + b;
}
float Back::easeInOut(float t, float b, float c, float d) {
  OSTREL_EASING_NO_DURATION
  float u = t / (d / 2.0f);
  // 2.5949094 is 1.70158 * 1.525, a larger overshoot for the two-sided form; both branches give c
  // / 2 at u = 1.
  if (u < 1.0f) return c / 2.0f * (u * u * (3.5949094f * u - 2.5949094f)) + b;
  u -= 2.0f;
  return c / 2.0f * (u * u * (3.5949094f * u + 2.5949094f) + 2.0f) + b;
}

#undef OSTREL_EASING_NO_DURATION

}  // namespace ostrel::tween
