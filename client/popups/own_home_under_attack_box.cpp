/*
 * Shows a countdown window. The constructor attaches the window clip when its asset file is loaded
 * and finds the "time" field in it. Each update reformats the waiting time that the stored
 * callback returns.
 */
#include "client/popups/own_home_under_attack_box.h"

#include <utility>

#include "client/gui/gui_helpers.h"
#include "client/gui/time_text.h"
#include "common/ostrel/arith32.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/resource_manager.h"

namespace ostrel {

OwnHomeUnderAttackBox::OwnHomeUnderAttackBox(WaitingTime waitingTime)
    : m_waitingTime(std::move(waitingTime)) {
  // Without its asset file (not loaded yet) the box is empty but still counts.
  if (ResourceManager::isResourceLoaded(kFile)) {
    if (MovieClip* clip = GUIHelpers::getMovieClip(String(kFile), String(kExport))) setMovieClip(clip);
  }
  if (MovieClip* clip = getMovieClip()) m_time = clip->getTextFieldByName("time");
}

OwnHomeUnderAttackBox::~OwnHomeUnderAttackBox() { m_time = nullptr; }

// Anything below one whole second is raised to 1, so a wait of 0.4 seconds or a negative wait
// still shows 1 second.
int32_t OwnHomeUnderAttackBox::shownSeconds(float waitingSeconds) {
  const int32_t seconds = FloatToInt32Saturated(waitingSeconds);
  return seconds < 1 ? 1 : seconds;
}

// dt is unused because the text follows the callback. The field is rewritten only when the
// formatted text changes.
void OwnHomeUnderAttackBox::update(float /*dt*/) {
  if (m_time == nullptr || !m_waitingTime) return;
  const String text =
      TimeText::formatDuration(shownSeconds(m_waitingTime()), true);
  if (m_time->getText() != text) m_time->setText(text);
}

}  // namespace ostrel
