// The game's buttons and containers: the click sound after the listener, the toggle and tab
// button, the container's buttons and their reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/gui/vantic_button.h"
#include "client/gui/vantic_gui_container.h"
#include "client/gui/vantic_selectable_button.h"
#include "common/ostrel/flash/movie_clip.h"
#include "tests/client/gui/gui_test_support.h"
#include "tests/client/world/fx_test_support.h"

namespace ostrel {
namespace {

// The expected record of one click sound, as played() formats it: the sound's name, then pitch and
// volume to two decimals.
constexpr const char* kClick = "sfx/button_click.wav 1.00 1.00";

// What played, as "<name> <pitch> <volume>".
std::vector<std::string> played(const test::RecordingSoundPlayer& sounds) {
  // Listener entries carry pitch and volume 0 and are shown by name alone, so a listener call and
  // a sound can be told apart in one list.
  std::vector<std::string> out;
  for (const auto& play : sounds.plays) {
    char values[64];
    std::snprintf(values, sizeof(values), " %.2f %.2f", static_cast<double>(play.pitch),
                  static_cast<double>(play.volume));
    out.push_back(play.name + (play.name == "listener" ? "" : values));
  }
  return out;
}

class VanticButtonsTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    VanticButton::setSoundPlayer(&sounds);
  }
  // Clearing the static player here keeps it from pointing at this fixture's recorder after the
  // fixture is destroyed.
  void TearDown() override {
    VanticButton::setSoundPlayer(nullptr);
    GuiTest::TearDown();
  }
  test::RecordingSoundPlayer sounds;
};

// Logs its clicks into the sound log, so the order of listener and sound shows.
class Listener : public IButtonListener {
 public:
  // Writes into the recorder's own list, so listener calls and sounds share one ordered log.
  explicit Listener(std::vector<test::RecordingSoundPlayer::Play>& log) : m_log(log) {}
  const String& getName() override { return m_name; }
  void buttonClicked(CustomButton* /*button*/) override {
    m_log.push_back({"listener", 0.0f, 0.0f});
  }

 private:
  std::vector<test::RecordingSoundPlayer::Play>& m_log;
  String m_name{"Test"};
};

TEST_F(VanticButtonsTest, TheClickSoundFollowsTheListenerAndNeedsNone) {
  VanticButton button;
  button.notifyClicked();
  EXPECT_EQ(played(sounds), std::vector<std::string>({kClick}));

  Listener listener(sounds.plays);
  button.setListener(&listener);
  button.notifyClicked();
  EXPECT_EQ(played(sounds), std::vector<std::string>({kClick, "listener", kClick}));

  // Without a player and without a SoundManager the click is silent.
  VanticButton::setSoundPlayer(nullptr);
  // The listener still logs its call, which is the fourth entry; the click itself adds nothing.
  button.notifyClicked();
  EXPECT_EQ(sounds.plays.size(), 4u);
}

TEST_F(VanticButtonsTest, ASelectedTabStaysSelectedAndCallsNoListener) {
  SelectableButtonList list;
  VanticSelectableButton first(&list), second(&list);
  list.add(&first);
  list.add(&second);
  Listener listener(sounds.plays);
  first.setListener(&listener);
  second.setListener(&listener);
  // The first click selects the second tab; the repeat click keeps it selected. Each of these
  // clicks plays a sound and neither reaches the listener, so the log holds exactly two clicks.
  second.notifyClicked();
  EXPECT_TRUE(second.isSelected());
  EXPECT_FALSE(first.isSelected());
  second.notifyClicked();
  EXPECT_TRUE(second.isSelected());
  EXPECT_EQ(played(sounds), std::vector<std::string>({kClick, kClick}));

  // Alone, a selectable button toggles.
  VanticSelectableButton toggle;
  // Two toggles add two more clicks to the two from the list, which makes four entries in all.
  toggle.notifyClicked();
  EXPECT_TRUE(toggle.isSelected());
  toggle.notifyClicked();
  EXPECT_FALSE(toggle.isSelected());
  EXPECT_EQ(sounds.plays.size(), 4u);
}

TEST_F(VanticButtonsTest, TheContainerMakesGameButtonsAndResetsThemButTheDisabled) {
  test::ScBuilder sc;
  const int16_t face = sc.clip({{sc.shape(0, 0, 40, 20), std::nullopt}});
  // One face clip is placed three times under different instance names, so each name gets its own
  // button.
  sc.exportAs("panel", sc.clip({{face, "a"}, {face, "b"}, {face, "c"}}));
  load({{"sc/ui.sc", sc.bytes()}});

  VanticGUIContainer empty;
  EXPECT_EQ(empty.getMovieClip(), nullptr);

  VanticGUIContainer panel(String("sc/ui.sc"), String("panel"));
  panel.setName(String("Panel"));
  ASSERT_NE(panel.getMovieClip(), nullptr);
  CustomButton* a = panel.addButton(String("a"));
  CustomButton* b = panel.addButton(String("b"));
  CustomButton* c = panel.addButton(String("c"));
  ASSERT_NE(dynamic_cast<VanticButton*>(a), nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  a->setState(CustomButton::kDown);
  b->setEnabled(false);
  c->setState(CustomButton::kClicked);
  // The reset returns the down and clicked buttons to idle, but the disabled one stays disabled.
  panel.resetButtonStates();
  EXPECT_EQ(a->getState(), CustomButton::kIdle);
  EXPECT_EQ(b->getState(), CustomButton::kDisabled);
  EXPECT_EQ(c->getState(), CustomButton::kIdle);

  // The container hears its buttons' clicks, and the sound follows.
  a->notifyClicked();
  // The log holds one click and no listener entry, because the container, not a Listener, receives
  // the click.
  EXPECT_EQ(played(sounds), std::vector<std::string>({kClick}));

  // An unknown instance name gives no button and one warning that uses the name set by setName.
  EXPECT_EQ(panel.addButton(String("nope")), nullptr);
  const auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Unable to find instanceName nope to create a button in Panel");
}

}  // namespace
}  // namespace ostrel
