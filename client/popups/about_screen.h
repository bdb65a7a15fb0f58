// AboutScreen: the credits (popup type 17), opened by the settings screen's about button: the
// "about_screen" window of "sc/loading.sc" whose text field "Text" holds "TID_ABOUT" with
// "<version>" replaced by 1.70.<build number>; the text starts just below the screen's bottom
// edge and scrolls up at 80 points a second. A tap anywhere on it, or the text leaving the
// top of the screen, closes it; while it closes the text stands still. It opens and closes by
// fading only (its scale stays the window's base scale). Its own music plays while it is open
// and the home music comes back when it goes.
#pragma once

#include <cstdint>
#include <functional>

#include "client/gui/text_box_base.h"

namespace ostrel {

class TextField;

class AboutScreen : public TextBoxBase {
 public:
  static constexpr float kScrollSpeed = 80.0f;
  static constexpr const char* kFile = "sc/loading.sc";
  static constexpr const char* kExport = "about_screen";

  using TextLookup = std::function<String(const char*)>;
  // `buildNumber`: the one of the login confirmation (0 before a login); `getText` looks up
  // "TID_ABOUT" (null: GUIHelpers).
  explicit AboutScreen(int32_t buildNumber, TextLookup getText = nullptr);
  ~AboutScreen() override;

  bool touchEnded(const Touch& touch) override;
  void update(float dt) override;
  int32_t getPopupType() const override { return kTypeAboutScreen; }

  // "1.70.<build number>".
  static String versionText(int32_t buildNumber);

  TextField* getCreditsText() const { return m_creditsText; }
  float getScrollY() const { return m_scrollY; }
  float getEndY() const { return m_endY; }

 private:
  TextField* m_creditsText = nullptr;  // the window clip's
  float m_scrollY = 0.0f;
  float m_endY = 0.0f;
};

}  // namespace ostrel
