// HudPrint: the floating message lines of the HUD (on its layer 5). Each message is a fresh
// "hud_print" clip whose "text" field holds it, its bottom edge at the sprite's origin; a
// warning line is tinted red; a text wider than the field wraps onto as many lines as it needs,
// the field and its band ("bg") growing to hold them. At most seven lines show: before a line is
// added the oldest go while more than six remain, and the older lines move up by the new line's
// height plus 10 points. A line lives 6 s and fades out over its last second.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/string.h"

namespace ostrel {

class MovieClip;
class Rect;

class HudPrint : public Sprite {
 public:
  static constexpr int32_t kMaxLines = 7;
  static constexpr float kLifetime = 6.0f;
  static constexpr float kFadeStart = 5.0f;
  static constexpr float kLineGap = 10.0f;
  // Green and blue multipliers of a warning line (of 255).
  static constexpr uint8_t kWarningTint = 25;

  // Where the line clips come from (a new "hud_print" clip, owned by the caller; null: none,
  // and the message is only logged).
  using ClipSource = std::function<MovieClip*()>;

  explicit HudPrint(ClipSource clips);
  ~HudPrint() override;

  void addMessage(const String& text, bool warning);
  void update(float dt);

  struct Line {
    std::unique_ptr<MovieClip> clip;
    float age = 0.0f;
  };
  // Oldest first.
  const std::vector<Line>& getLines() const { return m_lines; }
  // The box on the stage that the shown lines cover together (false, and nothing written, when
  // none shows: no line, or every one faded out or hidden with a parent).
  bool getShownBounds(Rect* out) const;

 private:
  void removeOldest();

  ClipSource m_clips;
  std::vector<Line> m_lines;
};

}  // namespace ostrel
