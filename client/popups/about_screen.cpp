/*
 * Builds the scrolling credits popup from its window clip. The constructor fills the text field,
 * grows its box to the text and works out where scrolling starts and ends. update moves the text
 * up by kScrollSpeed each frame until it passes the end. The sound manager is told when the screen
 * opens and when it closes.
 */
#include "client/popups/about_screen.h"

#include "client/gui/gui_helpers.h"
#include "client/sound/sound_manager.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"

namespace ostrel {

// For example, build 5 gives "1.70.5".
String AboutScreen::versionText(int32_t buildNumber) {
  return String::format("%d.%d.%d", 1, 70, buildNumber);
}

AboutScreen::AboutScreen(int32_t buildNumber, TextLookup getText)
    : TextBoxBase(String(kFile), String(kExport), true) {
  MovieClip* clip = getMovieClip();
  m_creditsText = clip != nullptr ? clip->getTextFieldByName("Text") : nullptr;
  const String about = getText ? getText("TID_ABOUT") : GUIHelpers::getText("TID_ABOUT");
  const float stageHeight =
      Stage::getInstance() != nullptr ? static_cast<float>(Stage::getInstance()->getHeight()) : 0.0f;
  if (m_creditsText != nullptr) {
    m_creditsText->setText(about.replace(String("<version>"), versionText(buildNumber)));
    Rect bounds;
    m_creditsText->getBounds(&bounds);
    const float height = m_creditsText->getTextHeight();
    // The box grows to the whole text, so that every line is drawn.
    m_creditsText->setBox(bounds.left, bounds.top, bounds.right, bounds.top + height);
    // Puts the text's top at the stage's bottom edge, and the end is one text height plus one
    // stage height above that. With a stage height of 768, bounds.top 100 and a text height of
    // 2000, scrolling starts at 668 and ends below -2100, so 2768 points or about 34.6 seconds at
    // 80 points a second.
    m_scrollY = stageHeight - bounds.top;
    m_endY = m_scrollY - height - stageHeight;
    m_creditsText->setY(m_scrollY);
  }
  if (SoundManager* sound = SoundManager::getInstance()) sound->aboutScreenOpened();
}

AboutScreen::~AboutScreen() {
  if (SoundManager* sound = SoundManager::getInstance()) sound->aboutScreenClosed();
  m_creditsText = nullptr;
}

bool AboutScreen::touchEnded(const Touch& touch) {
  // Any tap closes the screen before the base class handles the touch.
  close();
  return TextBoxBase::touchEnded(touch);
}

void AboutScreen::update(float dt) {
  TextBoxBase::update(dt);
  // Resetting the scale each frame cancels any scale animation from the base class, so only the
  // fade shows.
  setScale(getBaseScale());
  // A closing screen keeps its text still, and without a text field there is nothing to scroll.
  if (isClosing() || m_creditsText == nullptr) return;
  m_scrollY -= dt * kScrollSpeed;
  m_creditsText->setY(m_scrollY);
  if (m_scrollY < m_endY) close();
}

}  // namespace ostrel
