/*
 * Builds the settings window and keeps it in step with the game on every frame. The constructor
 * puts the two toggles over their faces in the window clip and registers the other three buttons
 * with the container. It then calls refresh, which update calls again each frame to push each
 * toggle's state into GameSettings and redraw the texts. The services given at construction
 * replace the game's singletons and build number wherever they are set. Clicks are dispatched by
 * comparing the clicked pointer with the stored buttons.
 */
#include "client/popups/settings_screen.h"

#include <string>

#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/ui_actions.h"
#include "client/gui/vantic_button.h"
#include "client/gui/vantic_selectable_button.h"
#include "client/popups/about_screen.h"
#include "client/popups/action_env.h"
#include "client/social/facebook_manager.h"
#include "client/sound/game_settings.h"
#include "common/ostrel/device.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/logic_long.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_globals.h"
#include "logic/message/social_messages.h"

namespace ostrel {

namespace {

const char* toggleText(bool on) { return on ? "TID_SETTINGS_ON" : "TID_SETTINGS_OFF"; }

}  // namespace

String SettingsScreen::percentEncode(const String& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  const char* bytes = text.c_str();
  for (int32_t i = 0; i < text.getByteLength(); ++i) {
    // The cast to unsigned keeps bytes above 0x7F in range for the shift below, so a UTF-8 byte
    // 0xC3 becomes "%C3" rather than indexing with a negative value.
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The loop runs over bytes, not characters, so a multi-byte character is encoded one byte at a
    // time.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == ':' || c == '@';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high nibble comes first: a blank (0x20) gives 2 then 0, i.e. "%20".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return String(out.c_str());
}

String SettingsScreen::feedbackUrl(const String& email, const String& title, int32_t build,
                                   int32_t avatarHigh, int32_t avatarLow) {
  // With title "Feedback", build 42 and id 3-17 the subject is "Feedback v:1.70.42 id:3-17", which
  // is encoded to "Feedback%20v:1.70.42%20id:3-17" because ':' and '.' stay as they are.
  const String subject = title + " " + String::format("v:%d.%d.%d", 1, 70, build) + " " +
                         String::format("id:%d-%d", avatarHigh, avatarLow);
  // The address is encoded as well; '@' and '.' pass through, so an ordinary address is unchanged.
  return String("mailto:") + percentEncode(email) + "?subject=" + percentEncode(subject);
}

// Default services are all null with build number -1, so the game's singletons are used and, with
// no gameBuildNumber, the build reads 0.
SettingsScreen::SettingsScreen() : SettingsScreen(Services()) {}

SettingsScreen::SettingsScreen(const Services& services)
    : TextBoxBase(String(kFile), String(kExport), false), m_services(services) {
  setName(String("settings_screen"));
  initCloseButton();
  GameSettings* switches = settings();
  // Without GameSettings both toggles start selected, i.e. on.
  m_musicButton = makeToggle("button_music", switches == nullptr || switches->isMusicOn());
  m_sfxButton = makeToggle("button_sfx", switches == nullptr || switches->isSfxOn());
  // A face that is not a VanticButton leaves the pointer null; refresh checks this one, and
  // buttonClicked never matches a null pointer because it returns early on null.
  m_facebookButton = dynamic_cast<VanticButton*>(addButton(String("button_fb_connect")));
  m_feedbackButton = dynamic_cast<VanticButton*>(addButton(String("button_feedback")));
  m_aboutButton = dynamic_cast<VanticButton*>(addButton(String("button_about")));
  // The texts are right from the first frame drawn.
  refresh();
}

SettingsScreen::~SettingsScreen() {
  // The toggles leave the window clip as they go (a display object detaches itself).
  m_musicButton.reset();
  m_sfxButton.reset();
  // These three are only forgotten here, not deleted: the container's button list owns them.
  m_facebookButton = nullptr;
  m_feedbackButton = nullptr;
  m_aboutButton = nullptr;
}

std::unique_ptr<VanticSelectableButton> SettingsScreen::makeToggle(const char* name,
                                                                   bool selected) {
  auto button = std::make_unique<VanticSelectableButton>();
  MovieClip* clip = getMovieClip();
  MovieClip* face = clip != nullptr ? GUIHelpers::findMovieClip(clip, name, "SettingsScreen")
                                    : nullptr;
  if (face != nullptr) {
    // The toggle takes the face's place (and position) in the window clip.
    clip->replaceChild(face, button.get());
    // The face's own offset is cleared so that it is not applied on top of the position the button
    // took over.
    face->getMatrix() = Matrix2x3();
    button->setMovieClip(face, true);
  } else if (clip != nullptr) {
    // Without a face the toggle is still created and returned, so refresh can use both toggles
    // without null checks; with no window clip it is left without a parent.
    clip->addChild(button.get());
  }
  button->setSelected(selected);
  button->showSelection();
  return button;
}

GameSettings* SettingsScreen::settings() const {
  return m_services.settings != nullptr ? m_services.settings : GameSettings::getInstance();
}

FacebookManager* SettingsScreen::facebook() const {
  return m_services.facebook != nullptr ? m_services.facebook : FacebookManager::getInstance();
}

bool SettingsScreen::isFacebookConnected() const {
  FacebookManager* manager = facebook();
  // Logged in but not bound counts as disconnected, so a press starts the login again instead of
  // unbinding.
  return manager != nullptr && manager->isLoggedIn() && manager->isBound();
}

int32_t SettingsScreen::buildNumber() const {
  // Any set number of 0 or more wins, including 0; only a negative value defers to the game's
  // callback.
  if (m_services.buildNumber >= 0) return m_services.buildNumber;
  return m_services.gameBuildNumber ? m_services.gameBuildNumber() : 0;
}

void SettingsScreen::update(float dt) {
  TextBoxBase::update(dt);
  refresh();
}

void SettingsScreen::refresh() {
  GameView& view = GameView::current();
  if (m_facebookButton != nullptr) {
    const bool connected = isFacebookConnected();
    if (MovieClip* face = m_facebookButton->getTextClip()) {
      face->gotoAndStop(connected ? "active" : "inactive");
    }
    m_facebookButton->setText(view.getText(connected
                                               ? "TID_SETTINGS_BUTTON_FACEBOOK_CONNECTED"
                                               : "TID_SETTINGS_BUTTON_FACEBOOK_DISCONNECTED"));
  }
  if (GameSettings* switches = settings()) {
    // The toggles are the source of truth: the setter is called only when the states differ, not
    // on every frame.
    if (m_sfxButton->isSelected() != switches->isSfxOn()) {
      switches->setSfxOn(m_sfxButton->isSelected());
    }
    if (m_musicButton->isSelected() != switches->isMusicOn()) {
      switches->setMusicOn(m_musicButton->isSelected());
    }
  }
  // The texts are set after the sync, so they always match the toggle states just written.
  m_sfxButton->setText(view.getText(toggleText(m_sfxButton->isSelected())));
  m_musicButton->setText(view.getText(toggleText(m_musicButton->isSelected())));
}

void SettingsScreen::buttonClicked(CustomButton* button) {
  if (button == nullptr) return;
  ActionEnv& env = ActionEnv::get();
  if (button == getCloseButton()) {
    close();
  } else if (button == m_facebookButton) {
    if (isFacebookConnected()) {
      // Only a fully connected account is unbound; the button's text updates once
      // isFacebookConnected changes on a later frame.
      env.messages().sendMessage(new UnbindFacebookAccountMessage());
    } else if (FacebookManager* manager = facebook()) {
      manager->login();
    }
  } else if (button == m_feedbackButton) {
    openFeedbackMail();
  } else if (button == m_aboutButton) {
    env.showPopup(new AboutScreen(buildNumber()));
  }
}

void SettingsScreen::openFeedbackMail() {
  GameView& view = GameView::current();
  const LogicGlobals* globals = LogicDataTables::getGlobals();
  // Without the globals table the address is empty and the link reads "mailto:?subject=...".
  const String email = globals != nullptr ? globals->getFeedbackEmail() : String();
  const LogicClientAvatar* player = view.getPlayerClientAvatar();
  // Without a player avatar or id, the subject carries "id:0-0".
  const LogicLong* id = player != nullptr ? player->getAvatarId() : nullptr;
  Device::openURL(feedbackUrl(email, view.getText("TID_FEEDBACK_EMAIL_TITLE"), buildNumber(),
                              id != nullptr ? id->getHigherInt() : 0,
                              id != nullptr ? id->getLowerInt() : 0));
}

}  // namespace ostrel
