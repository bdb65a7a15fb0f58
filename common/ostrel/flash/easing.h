// Easing curves: map the elapsed time t of a transition of duration d to a value between the
// start b and b + c, each curve in an in, an out and an in-out form (the classic easing
// equations with their default parameters). t is not clamped; Elastic, Back and Bounce
// overshoot. A duration of 0 (or less) gives the end value b + c: the transition is over.
#pragma once

namespace ostrel::tween {

class Easing {
 public:
  virtual float easeIn(float t, float b, float c, float d) = 0;
  virtual float easeOut(float t, float b, float c, float d) = 0;
  virtual float easeInOut(float t, float b, float c, float d) = 0;

 protected:
  ~Easing() = default;
};

#define OSTREL_EASING_CLASS(Name)                                 \
  class Name : public Easing {                                    \
   public:                                                        \
    float easeIn(float t, float b, float c, float d) override;    \
    float easeOut(float t, float b, float c, float d) override;   \
    float easeInOut(float t, float b, float c, float d) override; \
    /* The program's one shared instance of the curve. */         \
    static Name& instance();                                      \
  };

OSTREL_EASING_CLASS(Linear)
OSTREL_EASING_CLASS(Sine)
OSTREL_EASING_CLASS(Quint)
OSTREL_EASING_CLASS(Quart)
OSTREL_EASING_CLASS(Quad)
OSTREL_EASING_CLASS(Expo)
OSTREL_EASING_CLASS(Elastic)
OSTREL_EASING_CLASS(Cubic)
OSTREL_EASING_CLASS(Circ)
OSTREL_EASING_CLASS(Bounce)
OSTREL_EASING_CLASS(Back)

#undef OSTREL_EASING_CLASS

}  // namespace ostrel::tween
