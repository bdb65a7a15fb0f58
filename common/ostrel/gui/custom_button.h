#pragma once

#include <cstdint>

#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/string.h"

namespace ostrel {

class CustomButton;
class MovieClip;

// Receives the clicks of buttons. Screens, list items and containers implement it.
class IButtonListener {
 public:
  virtual const String& getName() = 0;
  virtual void buttonClicked(CustomButton* button) = 0;

 protected:
  ~IButtonListener() = default;
};

// A push button: a sprite that shows a face from an asset clip, plays the face's frame labels
// for its state, and sends a click to its listener when a touch is released over it.
class CustomButton : public Sprite {
 public:
  enum State : int32_t { kNone = -1, kIdle = 0, kDown = 1, kClicked = 2, kDisabled = -1000 };

  CustomButton();
  ~CustomButton() override;

  static void setDefaultTemplate(const String& file, const String& exportName);

  bool render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
              uint32_t renderFlags, float dt) override;
  bool touchBegan(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;
  void touchOver(int32_t touchId) override;
  void touchOut(int32_t touchId) override;

  virtual void notifyClicked();
  virtual void setText(const String& text);
  virtual void setState(int32_t state);
  virtual void playStateAnimation(MovieClip* clip, int32_t state);
  virtual const char* getFrameLabel(int32_t state);
  virtual const char* getEndFrameLabel(int32_t state);

  // Makes `face` the button's face (owned). With `useTemplate` and a template file set, the
  // face is wrapped in the template clip whose labels show the state. The current face again
  // is ignored.
  void setMovieClip(DisplayObject* face, bool useTemplate);
  void setEnabled(bool enabled);
  bool isEnabled() const { return m_state != kDisabled; }
  void setName(const String& name) { m_name = name; }
  const String& getName() const { return m_name; }
  void setListener(IButtonListener* listener) { m_listener = listener; }
  IButtonListener* getListener() const { return m_listener; }
  void setHoldRepeat(bool holdRepeat);
  int32_t getHoldRepeatCount() const { return m_holdRepeatCount; }
  void setTextNumber(int32_t value);
  // The hold repeat; an owner that turns it on calls it once per frame. A repeat fires once the
  // button has been held over for its delay (0.6 s first, then 0.1 s after each repeat) by the
  // platform's monotonic clock, at most one a frame: the frame's dt is not the measure, so a
  // frame that took long while a quick tap waited in the input queue is not a hold.
  void updateHoldRepeat(float dt);

  int32_t getState() const { return m_state; }
  int32_t getTouchId() const { return m_touchId; }
  DisplayObject* getFace() const { return m_face; }
  MovieClip* getStateClip() const { return m_stateClip; }
  MovieClip* getTextClip() const { return m_textClip; }

  bool trackClicks = true;
  bool loopStateAnimation = false;

 protected:
  void releaseFace();
  void wrapInTemplate(MovieClip* templateClip);
  void buildHitArea();
  void sendTrackingEvent();

  MovieClip* m_textClip = nullptr;
  MovieClip* m_stateClip = nullptr;
  int32_t m_state = kIdle;
  int32_t m_disabledRenderFlags = 8;
  String m_name;
  int32_t m_touchId = 0;
  IButtonListener* m_listener = nullptr;
  DisplayObject* m_face = nullptr;
  String m_templateFile;
  String m_templateExportName;
  bool m_holdRepeat = false;
  // When the current wait for a repeat began (the press, the finger coming back over the
  // button, the last repeat), in seconds of the platform's media clock; negative: no wait.
  double m_holdSince = -1.0;
  double m_holdFirstDelay = 0.6;
  double m_holdRepeatInterval = 0.1;
  int32_t m_holdRepeatCount = 0;
};

}  // namespace ostrel
