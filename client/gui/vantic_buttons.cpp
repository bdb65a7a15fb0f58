#include "client/gui/gui_helpers.h"
#include "client/gui/vantic_button.h"
#include "client/gui/vantic_gui_container.h"
#include "client/gui/vantic_selectable_button.h"
#include "client/sound/sound_manager.h"
#include "common/ostrel/flash/movie_clip.h"

namespace ostrel {

namespace {
// The test's click player, or null for the SoundManager.
SoundPlayer* g_clickPlayer = nullptr;
}  // namespace

void VanticButton::setSoundPlayer(SoundPlayer* player) { g_clickPlayer = player; }

void VanticButton::playClickSound() {
  SoundPlayer* player = g_clickPlayer;
  if (player == nullptr) player = SoundManager::getInstance();
  if (player != nullptr) player->playSound(String(kClickSound), 1.0f, 1.0f);
}

void VanticButton::notifyClicked() {
  CustomButton::notifyClicked();
  // The listener may have closed the window that holds this button: nothing of `this` below.
  playClickSound();
}

void VanticSelectableButton::notifyClicked() {
  SelectableButton::notifyClicked();
  VanticButton::playClickSound();
}

VanticGUIContainer::VanticGUIContainer(const String& fileName, const String& exportName) {
  MovieClip* clip = GUIHelpers::getMovieClip(fileName, exportName);
  if (clip != nullptr) setMovieClip(clip);
}

CustomButton* VanticGUIContainer::createButton() { return new VanticButton(); }

void VanticGUIContainer::update(float /*dt*/) {}

void VanticGUIContainer::resetButtonStates() {
  for (CustomButton* button : m_buttons) button->setState(CustomButton::kIdle);
}

}  // namespace ostrel
