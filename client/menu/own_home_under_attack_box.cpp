/*
 * Loads the combat popup clip only when its resource file is loaded, and adds it as this sprite's
 * child; each update writes the game mode's waiting time into the clip's "time" text. Without the
 * resource the box stays empty and update does nothing.
 */
#include "client/menu/own_home_under_attack_box.h"

#include "client/flow/game_mode.h"
#include "client/flow/time_text.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/resource_manager.h"

namespace ostrel {

OwnHomeUnderAttackBox::OwnHomeUnderAttackBox(const GameMode& gameMode) : m_gameMode(gameMode) {
  if (ResourceManager::isResourceLoaded(kFile)) {
    m_clip.reset(ResourceManager::getMovieClip(kFile, kExport));
  }
  if (m_clip != nullptr) {
    addChild(m_clip.get());
    m_time = m_clip->getTextFieldByName("time");
  }
}

OwnHomeUnderAttackBox::~OwnHomeUnderAttackBox() {
  // Detaches the clip before the unique_ptr member deletes it.
  if (m_clip != nullptr) removeChild(m_clip.get());
}

void OwnHomeUnderAttackBox::update(float /*dt*/) {
  if (m_time == nullptr) return;
  const String text =
      TimeText::formatDuration(static_cast<int32_t>(m_gameMode.getWaitingToGoHomeTime()), false);
  // Sets the text only when it differs from what is shown.
  if (m_time->getText() != text) m_time->setText(text);
}

}  // namespace ostrel
