#include "client/gui/gui_helpers.h"
#include "client/gui/vantic_button.h"
#include "client/gui/vantic_gui_container.h"
#include "client/gui/vantic_selectable_button.h"
#include "client/sound/sound_manager.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/flash/movie_clip.h"

namespace ostrel {

// A test's click player is lent to the engine context as its SoundPlayer.
void VanticButton::setSoundPlayer(SoundPlayer* player) {
  EngineContext::current().lend<SoundPlayer>(player);
}

void VanticButton::playClickSound() {
  SoundPlayer* player = EngineContext::instance<SoundPlayer>();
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
