// SettingsScreen: the settings window (popup type 10) that the HUD's settings button opens: the
// "settings" window of "sc/ui.sc" with two toggles, music ("button_music") and sound effects
// ("button_sfx"), a social-network connect button ("button_fb_connect"), a help and feedback
// button ("button_feedback") that opens a mail to the game's support address, and an about
// button ("button_about") that opens the about screen.
//
// The toggles are read every frame: a toggle whose state differs from GameSettings sets the
// switch (which stores it at once), and the sound manager applies it in its next update. Their
// texts read "TID_SETTINGS_ON" or "TID_SETTINGS_OFF" in the same frame. The connect button shows
// its "active" frame and "TID_SETTINGS_BUTTON_FACEBOOK_CONNECTED" while the player is logged in
// to the social network with the account bound to it (a press then unbinds the account), else
// "inactive" and "TID_SETTINGS_BUTTON_FACEBOOK_DISCONNECTED" (a press starts the login).
//
// The feedback mail's subject (the localised title, the version "v:1.70.<build>" and the
// account "id:<high>-<low>", separated by blanks) is percent-encoded, so a title holding '&',
// '#', '?' or non-ASCII text cannot break the link or add mail headers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "client/gui/text_box_base.h"
#include "common/ostrel/string.h"

namespace ostrel {

class FacebookManager;
class GameSettings;
class VanticSelectableButton;

class SettingsScreen : public TextBoxBase {
 public:
  static constexpr const char* kFile = "sc/ui.sc";
  static constexpr const char* kExport = "settings";

  // What the screen reads and changes, each not owned; a null member is the game's instance
  // (GameSettings, FacebookManager; none: the switches count as on and the connect button as
  // disconnected) and, for the build number, the game's, asked of `gameBuildNumber` when the
  // number is needed (the game flow's window factory answers the game object's; none: 0).
  struct Services {
    GameSettings* settings = nullptr;
    FacebookManager* facebook = nullptr;
    int32_t buildNumber = -1;  // -1: the game's
    std::function<int32_t()> gameBuildNumber;
  };

  SettingsScreen();
  explicit SettingsScreen(const Services& services);
  ~SettingsScreen() override;

  void update(float dt) override;
  void buttonClicked(CustomButton* button) override;
  int32_t getPopupType() const override { return kTypeSettingsScreen; }

  VanticSelectableButton* getMusicButton() const { return m_musicButton.get(); }
  VanticSelectableButton* getSfxButton() const { return m_sfxButton.get(); }
  VanticButton* getFacebookButton() const { return m_facebookButton; }
  VanticButton* getFeedbackButton() const { return m_feedbackButton; }
  VanticButton* getAboutButton() const { return m_aboutButton; }

  // The feedback link: "mailto:" + the address + "?subject=" + the encoded subject, which is
  // the title, "v:1.70.<build>" and "id:<high>-<low>" joined by blanks.
  static String feedbackUrl(const String& email, const String& title, int32_t build,
                            int32_t avatarHigh, int32_t avatarLow);
  // Every byte but the unreserved ones (letters, digits, "-._~") and ':' and '@' (which a mail
  // link's address and header values may hold as they are) written as "%XX".
  static String percentEncode(const String& text);

 private:
  GameSettings* settings() const;
  FacebookManager* facebook() const;
  bool isFacebookConnected() const;
  int32_t buildNumber() const;
  // The connect button's frame and text, the switches from the toggles, the toggles' texts.
  void refresh();
  void openFeedbackMail();
  // The toggle on the window clip's child of that name (without one: a toggle of no face).
  std::unique_ptr<VanticSelectableButton> makeToggle(const char* name, bool selected);

  Services m_services;
  std::unique_ptr<VanticSelectableButton> m_sfxButton;
  std::unique_ptr<VanticSelectableButton> m_musicButton;
  VanticButton* m_facebookButton = nullptr;  // owned by the container's button list
  VanticButton* m_feedbackButton = nullptr;  // the same
  VanticButton* m_aboutButton = nullptr;     // the same
};

}  // namespace ostrel
