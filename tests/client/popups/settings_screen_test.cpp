// The settings window over the built "sc/ui.sc" and the project's data set: the toggles follow
// the stored switches and store a change in the next frame (and only a change), a new window
// over the same store shows what was stored, the social-network button's frame, text and press
// for each login and binding state, the feedback mail link with its subject percent-encoded, and
// the about and close buttons.
#include "client/popups/settings_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/gui/gui_helpers.h"
#include "client/gui/vantic_button.h"
#include "client/gui/vantic_selectable_button.h"
#include "client/social/facebook_manager.h"
#include "client/sound/game_settings.h"
#include "common/ostrel/device.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/logic_long.h"
#include "common/platform/host_platform.h"
#include "common/platform/key_value_store.h"
#include "common/platform/platform.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_tables.h"
#include "logic/message/social_messages.h"
#include "tests/client/popups/action_test_support.h"
#include "tests/client/world/project_content_support.h"
#include "tests/logic/data/project_data_set.h"
#include "tests/logic/message/message_test_support.h"
#include "tests/support/social_doubles.h"
#include "tests/support/ui_clip_source.h"

namespace ostrel {
namespace {

// A platform that records the URLs it is asked to open (answering `opens`) and the alerts.
class UrlPlatform : public HostPlatform {
 public:
  // Each URL is recorded before the answer is given, so a test can read the exact link even when
  // `opens` is false and the screen has to report that the link was not opened.
  bool openURL(const std::string& url) override {
    opened.push_back(url);
    return opens;
  }
  // The request is only stored and the answer callback is dropped, so no button of an alert is
  // ever pressed; the tests read the title, message and cancel text from `dialogs`.
  void showDialog(const DialogRequest& request, DialogAnswer /*answer*/) override {
    dialogs.push_back(request);
  }
  std::vector<std::string> opened;
  std::vector<DialogRequest> dialogs;
  bool opens = true;
};

// Reads the field named "Text" inside the button's text clip; a missing button, clip or field
// yields "(no text)", so an EXPECT_EQ fails with a readable value instead of dereferencing null.
std::string textOf(CustomButton* button) {
  TextField* field = button != nullptr && button->getTextClip() != nullptr
                         ? button->getTextClip()->getTextFieldByName("Text")
                         : nullptr;
  return field != nullptr ? field->getText().c_str() : "(no text)";
}

// The frame label the button's face shows ("active" or "inactive").
std::string frameOf(CustomButton* button) {
  MovieClip* face = button != nullptr ? button->getTextClip() : nullptr;
  if (face == nullptr) return "(no face)";
  // The current frame is compared with the indexes of the two labels; any other frame is reported
  // by number, for example "frame 3", so the failure message shows where the face stopped.
  if (face->getCurrentFrame() == face->getFrameIndex("active")) return "active";
  if (face->getCurrentFrame() == face->getFrameIndex("inactive")) return "inactive";
  return "frame " + std::to_string(face->getCurrentFrame());
}

// Each test gets the project data set, a clip source over "sc/ui.sc" and "sc/loading.sc" on a 960
// x 640 stage, the recording platform, a popup host and an empty in-memory store for the switches.
class SettingsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::kHaveProjectContent) GTEST_SKIP() << "no project content";
    ASSERT_TRUE(data.load());
    clips = test::UiClipSource::overBuiltContent({"sc/ui.sc", "sc/loading.sc"});
    ASSERT_TRUE(clips->ok());
    clips->setStageSize(960, 640);
    // The avatar's id (high 0, low 12345) is what the feedback link prints as "id:0-12345".
    avatar.setAvatarId(new LogicLong(0, 12345));
    view.avatar = &avatar;
  }

  // A window shown through the recording environment's popup host.
  SettingsScreen* open(GameSettings& settings, FacebookManager* facebook = nullptr) {
    // The build number 7 becomes the last part of the version in the feedback subject
    // ("v:1.70.7"); `facebook` stays null unless a test passes a manager.
    SettingsScreen::Services services;
    services.settings = &settings;
    services.facebook = facebook;
    services.buildNumber = 7;
    auto* screen = new SettingsScreen(services);
    // EXPECT rather than ASSERT, so the screen pointer is returned to the test even when showing
    // fails.
    EXPECT_TRUE(env.host.showPopup(screen, true, true));
    return screen;
  }

  test::ProjectDataSet data;
  std::unique_ptr<test::UiClipSource> clips;
  UrlPlatform device;
  // Declared after `device`, so it is constructed after the platform it installs and destroyed
  // before it.
  ScopedPlatform installed{&device};
  test::RecordingActionEnv env;
  test::FakeGameView view;
  LogicClientAvatar avatar;
  // One store serves the whole test, so a second GameSettings built over it reads what the first
  // one wrote.
  MemoryKeyValueStore store;
};

TEST_F(SettingsScreenTest, TogglesStoreTheSwitchInTheNextFrameAndANewWindowShowsIt) {
  GameSettings settings(store);
  SettingsScreen* screen = open(settings);
  // 10 is the popup type the settings window reports.
  EXPECT_EQ(screen->getPopupType(), 10);
  ASSERT_NE(screen->getMusicButton()->getTextClip(), nullptr) << "the toggle has its face";
  EXPECT_TRUE(screen->getMusicButton()->isSelected());
  EXPECT_TRUE(screen->getSfxButton()->isSelected());
  EXPECT_EQ(textOf(screen->getMusicButton()), "TID_SETTINGS_ON");
  EXPECT_EQ(frameOf(screen->getMusicButton()), "active");
  // An update without a click must leave the store empty: both switches start on without any
  // stored key.
  env.host.update(0.1f);
  EXPECT_FALSE(store.has("Music")) << "nothing is written until the player toggles";
  EXPECT_FALSE(store.has("Sfx"));

  // The click is only queued; the setting and the store change during the next host update.
  screen->getMusicButton()->notifyClicked();
  EXPECT_TRUE(settings.isMusicOn()) << "the click reaches the settings in the next update";
  env.host.update(1.0f / 60.0f);
  EXPECT_FALSE(settings.isMusicOn());
  // Music off is stored as "0"; turning it back on later stores "100".
  EXPECT_EQ(store.load("Music"), "0");
  EXPECT_FALSE(store.has("Sfx")) << "the other switch is not written";
  EXPECT_EQ(textOf(screen->getMusicButton()), "TID_SETTINGS_OFF") << "in the same frame";
  EXPECT_EQ(frameOf(screen->getMusicButton()), "inactive");
  EXPECT_EQ(textOf(screen->getSfxButton()), "TID_SETTINGS_ON");

  // Two clicks before one update cancel out, so the switch ends where it was and nothing is
  // written.
  screen->getSfxButton()->notifyClicked();
  screen->getSfxButton()->notifyClicked();
  env.host.update(1.0f / 60.0f);
  EXPECT_FALSE(store.has("Sfx")) << "toggled twice in a frame: no change to store";

  screen->getCloseButton()->notifyClicked();
  EXPECT_TRUE(screen->isClosing());
  // Thirty updates of 0.05 s (1.5 s in all) give the closing window time to finish and leave the
  // host.
  for (int i = 0; i < 30; ++i) env.host.update(0.05f);
  EXPECT_EQ(env.host.getOpenPopup(TextBoxBase::kTypeSettingsScreen), nullptr);

  // A later start reads the stored switch, and the window shows it.
  GameSettings restarted(store);
  // A new window over the restarted settings starts from the stored "0", so music shows off while
  // effects, never stored, show on.
  SettingsScreen* again = open(restarted);
  EXPECT_FALSE(again->getMusicButton()->isSelected());
  EXPECT_TRUE(again->getSfxButton()->isSelected());
  EXPECT_EQ(textOf(again->getMusicButton()), "TID_SETTINGS_OFF");
  again->getMusicButton()->notifyClicked();
  env.host.update(1.0f / 60.0f);
  EXPECT_EQ(store.load("Music"), "100");
}

TEST_F(SettingsScreenTest, TheSocialNetworkButtonShowsTheBindingAndLogsInOrUnbinds) {
  // Four states of login and binding; only the one where the player is logged in as user 1001 and
  // the server reports 1001 as bound shows the connected face and unbinds on a press.
  struct Case {
    const char* name;
    bool loggedIn;
    // An empty string is passed to onServerLogin as "no bound account".
    const char* boundId;  // "" : not bound
    const char* frame;
    const char* text;
    bool unbinds;  // else the press starts a login
  };
  for (const Case& c :
       {Case{"logged out", false, "", "inactive", "TID_SETTINGS_BUTTON_FACEBOOK_DISCONNECTED",
             false},
        Case{"logged out, bound", false, "1001", "inactive",
             "TID_SETTINGS_BUTTON_FACEBOOK_DISCONNECTED", false},
        Case{"logged in, not bound", true, "", "inactive",
             "TID_SETTINGS_BUTTON_FACEBOOK_DISCONNECTED", false},
        Case{"logged in and bound", true, "1001", "active",
             "TID_SETTINGS_BUTTON_FACEBOOK_CONNECTED", true}}) {
    SCOPED_TRACE(c.name);
    test::CannedSocialNetwork network;
    MemoryKeyValueStore socialStore;
    std::vector<test::MessagePtr> managerSent;
    FacebookManager::Services services;
    services.network = &network;
    services.store = &socialStore;
    services.temporaryDirectory = "/tmp/pictures";
    // Messages the manager sends are owned by this vector and freed with it; they are separate
    // from the environment's message log that the press is checked against.
    services.send = [&managerSent](PelagonMessage* m) { managerSent.emplace_back(m); };
    FacebookManager facebook(services);
    facebook.onServerLogin(String(c.boundId));
    // The logged-in user is always 1001, so "logged in, not bound" differs from the bound case
    // only by the server's binding.
    if (c.loggedIn) {
      FacebookFriendInfo user;
      user.id = String("1001");
      user.firstName = String("Ann");
      facebook.onLoggedIn(user, String("token"));
    }
    ASSERT_EQ(facebook.isLoggedIn(), c.loggedIn);
    ASSERT_NE(network.session(), nullptr);
    // Counted before the press, so a login is seen as exactly one more authorization on the
    // session.
    const size_t authorizations = network.session()->authorizations.size();

    GameSettings settings(store);
    SettingsScreen* screen = open(settings, &facebook);
    // One frame lets the window read the manager's state onto the button before its face and text
    // are checked.
    env.host.update(1.0f / 60.0f);
    EXPECT_EQ(frameOf(screen->getFacebookButton()), c.frame);
    EXPECT_EQ(textOf(screen->getFacebookButton()), c.text);

    // Cleared so that only what the press sends is counted.
    env.messageLog.entries.clear();
    screen->getFacebookButton()->notifyClicked();
    // An unbind sends one UnbindFacebookAccountMessage and asks the network for no authorization;
    // a login does the reverse.
    if (c.unbinds) {
      ASSERT_EQ(env.messageLog.entries.size(), 1u);
      EXPECT_EQ(env.messageLog.entries[0].type, UnbindFacebookAccountMessage::kMessageType);
      EXPECT_EQ(network.session()->authorizations.size(), authorizations);
    } else {
      EXPECT_TRUE(env.messageLog.entries.empty());
      EXPECT_EQ(network.session()->authorizations.size(), authorizations + 1) << "a login";
    }
    // The window is closed and allowed to finish before the next case opens a new one on the same
    // host.
    env.host.closePopups();
    for (int i = 0; i < 30; ++i) env.host.update(0.05f);
  }
}

TEST_F(SettingsScreenTest, TheFeedbackButtonOpensAMailWhoseSubjectIsEncoded) {
  GameSettings settings(store);
  SettingsScreen* screen = open(settings);
  // The title text is set after the window opens, so the test shows it is read when the button is
  // pressed.
  view.texts["TID_FEEDBACK_EMAIL_TITLE"] = "Help & more?";
  screen->getFeedbackButton()->notifyClicked();
  ASSERT_EQ(device.opened.size(), 1u);
  // The subject is the title, then " v:1.70.7 id:0-12345", percent-encoded: space becomes %20, "&"
  // %26 and "?" %3F, while "@", ":" and "-" are written as they are.
  EXPECT_EQ(device.opened[0],
            "mailto:feedback@varkorealm.example?subject=Help%20%26%20more%3F%20v:1.70.7%20"
            "id:0-12345");
  // Sending feedback leaves the settings window open.
  EXPECT_FALSE(screen->isClosing());

  struct Case {
    const char* title;
    int32_t high;
    int32_t low;
    const char* url;
  };
  // The static builder is checked directly with other addresses, titles and ids.
  for (const Case& c : {
           // Plain titles give what an unencoded link gave.
           Case{"Feedback", 0, 12345, "mailto:a@b.example?subject=Feedback%20v:1.70.7%20id:0-12345"},
           // A title cannot end the subject, add a header or a fragment, or smuggle a line.
           Case{"a&cc=x@y.example#z", 0, 1,
                "mailto:a@b.example?subject=a%26cc%3Dx@y.example%23z%20v:1.70.7%20id:0-1"},
           Case{"50% off\r\nBcc: x", 2, -3,
                "mailto:a@b.example?subject=50%25%20off%0D%0ABcc:%20x%20v:1.70.7%20id:2--3"},
           // Each byte of a non-ASCII title.
           Case{"R\xC3\xA9sum\xC3\xA9", 0, 9,
                "mailto:a@b.example?subject=R%C3%A9sum%C3%A9%20v:1.70.7%20id:0-9"},
       }) {
    // Arguments are the address, the title, the build number 7 and the two halves of the id; the
    // id is printed as "high-low", so high 2 and low -3 give "2--3".
    EXPECT_EQ(std::string(SettingsScreen::feedbackUrl(String("a@b.example"), String(c.title), 7,
                                                      c.high, c.low)
                              .c_str()),
              c.url)
        << c.title;
  }
}

// Where the platform serves no social network, the connect button tells the player so, in the
// game's language; where the mail link cannot be opened, an alert names the link. The texts are
// the project's (quoted as the data set's CSV writes them).
TEST_F(SettingsScreenTest, AnUnservedNetworkAndALinkNotOpenedAreToldToThePlayer) {
  // The English locale and the text lookup make the alerts use the project's English texts; both
  // are reset at the end of the test.
  GUIHelpers::setLocale(LogicDataTables::getLocaleByName("EN", nullptr));
  Device::setTextLookup(static_cast<String (*)(const char*)>(&GUIHelpers::getText));
  NullSocialNetwork none;
  MemoryKeyValueStore socialStore;
  FacebookManager::Services services;
  services.network = &none;
  services.store = &socialStore;
  services.temporaryDirectory = "/tmp/pictures";
  // Whatever the manager sends is deleted at once, since this test checks no message.
  services.send = [](PelagonMessage* m) { delete m; };
  FacebookManager facebook(services);
  // An empty id: the player has no bound account, so a press tries to log in, which the null
  // network refuses.
  facebook.onServerLogin(String(""));
  GameSettings settings(store);
  SettingsScreen* screen = open(settings, &facebook);
  env.host.update(1.0f / 60.0f);
  screen->getFacebookButton()->notifyClicked();
  facebook.update(0.1f);  // the refusal: nothing else happens
  ASSERT_EQ(device.dialogs.size(), 1u);
  EXPECT_EQ(device.dialogs[0].title, "Not available");
  EXPECT_EQ(device.dialogs[0].message,
            "The social network cannot be reached from this computer, so your village stays "
            "unconnected.");
  EXPECT_EQ(device.dialogs[0].cancelTitle, "Okay");
  EXPECT_FALSE(facebook.isLoggedIn());

  // From here openURL answers false, so pressing feedback still tries the link once and then
  // raises a second alert quoting it.
  device.opens = false;
  screen->getFeedbackButton()->notifyClicked();
  ASSERT_EQ(device.opened.size(), 1u);
  ASSERT_EQ(device.dialogs.size(), 2u);
  EXPECT_EQ(device.dialogs[1].title, "Link not opened");
  EXPECT_EQ(device.dialogs[1].message,
            "The link could not be opened: no program on this computer opens it. The link is \"" +
                device.opened[0] + "\".");
  // Resetting the lookup and the locale keeps later tests from seeing the English texts.
  Device::setTextLookup(nullptr);
  GUIHelpers::setLocale(nullptr);
}

TEST_F(SettingsScreenTest, TheAboutButtonOpensTheAboutScreen) {
  GameSettings settings(store);
  SettingsScreen* screen = open(settings);
  screen->getAboutButton()->notifyClicked();
  EXPECT_NE(env.host.getOpenPopup(TextBoxBase::kTypeAboutScreen), nullptr);
  // The host's last log entry records that popup type 17 was shown.
  EXPECT_EQ(env.host.log.back(), "show 17 shown");
}

}  // namespace
}  // namespace ostrel
