// The guest classes of the device services: KeyInput typed into through the frame loop's key
// path (limits, pastes cut to the limit, whole-character backspace, the return key) with the
// engine's text input over it, and alerts answered through AlertViewDelegate.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ostrel/gui/text_input.h"
#include "common/platform/host_platform.h"
#include "guest/dialog/alert_view_delegate.h"
#include "guest/engine/engine_views.h"
#include "guest/engine/game_thread.h"
#include "guest/text_input/key_input.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/root/emulation_setup.h"
#include "runtime/core/runtime/pending_calls.h"
#include "runtime/root/frame_loop.h"
#include "tests/support/fake_gl_backend.h"
#include "tests/support/fake_uikit_host.h"
#include "tests/support/synthetic_guest.h"

namespace guest::text_input {
namespace {

using u32 = uint32_t;

const guestkit::BuiltImage* g_image = nullptr;
const guestkit::BuiltImage& TestImage() { return *g_image; }

// A guest of KeyInput and AlertViewDelegate over a fake UIKit host and GL backend, with a frame
// loop that delivers the backend's queued keys to the first responder.
class ServicesGuest {
 public:
  ServicesGuest() {
    guest_.emplace(&host, &backend);
    emu2::RunEmulationSetup(guest_->emulator());
    guestkit::ImageBuilder b;
    AddKeyInput(b, &TestImage);
    guest::dialog::AddAlertViewDelegate(b, &TestImage);
    guest_->Boot(b.Build());
    g_image = &guest_->image();
    loop_.emplace(guest_->emulator(), backend, guest_->cpu(), nullptr, &host,
                  emu2::FramePacing{false, nullptr, nullptr});
  }
  ~ServicesGuest() {
    loop_.reset();
    guest_.reset();
    g_image = nullptr;
  }

  guestkit::CpuState* cpu() { return &guest_->cpu(); }
  u32 FirstResponder() { return emu2::UIKitStateOf(guest_->emulator()).first_responder; }
  // One frame: the queued keys become queued calls, which run as a frame's drain runs them.
  void Frame() {
    loop_->RunFrame();
    armv7re::DrainPendingCalls({&guest_->emulator(), &guest_->cpu(), nullptr});
  }

  test_support::FakeUIKitHost host;
  test_support::FakeGLBackend backend;

 private:
  std::optional<test_support::Guest> guest_;
  std::optional<emu2::FrameLoop> loop_;
};

// The engine's platform with the guest's keyboard view.
class KeyInputPlatform : public ostrel::HostPlatform {
 public:
  explicit KeyInputPlatform(guestkit::CpuState* cpu) : m_cpu(cpu) {}
  std::unique_ptr<ostrel::TextInputEditor> createTextInput() override {
    return NewKeyInputEditor(m_cpu);
  }

 private:
  guestkit::CpuState* m_cpu;
};

// A text input that records what it hears, in order.
class RecordingInput : public ostrel::TextInput {
 public:
  std::vector<std::string> heard;
  void textChanged(const ostrel::String& text) override { heard.push_back(text.c_str()); }
  void keyboardHidden() override {
    TextInput::keyboardHidden();
    heard.push_back("<hidden>");
  }
  void returnPressed() override { heard.push_back("<return>"); }
};

class KeyInputTest : public testing::Test {
 protected:
  KeyInputTest() : platform_(g_.cpu()), installed_(&platform_) {}

  // A field showing the keyboard with the text and the limit given.
  std::unique_ptr<RecordingInput> Field(const char* text, int32_t maxLength) {
    auto field = std::make_unique<RecordingInput>();
    field->setText(text);
    field->setMaxLength(maxLength);
    field->setKeyboardVisible(true);
    return field;
  }
  void Type(const char* text) {
    g_.backend.Text(text);
    g_.Frame();
  }

  ServicesGuest g_;
  KeyInputPlatform platform_;
  ostrel::ScopedPlatform installed_;
};

TEST_F(KeyInputTest, TypingStopsAtTheLimitAndAPasteIsCutToIt) {
  struct Case {
    const char* start;
    int32_t maxLength;
    const char* typed;
    const char* expected;  // null: nothing changes and nothing is reported
  } const cases[] = {
      {"fourteen chars", 15, "!", "fourteen chars!"},
      {"fifteen chars!!", 15, "x", nullptr},            // at the limit
      {"fourteen chars", 15, "abcde", "fourteen charsa"},  // a paste is cut to the room left
      {"ab", 4, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "ab\xC3\xA9\xE2\x82\xAC"},  // characters
      {"", -1, "no limit at all", "no limit at all"},
  };
  for (const Case& c : cases) {
    auto field = Field(c.start, c.maxLength);
    const u32 view = g_.FirstResponder();
    ASSERT_NE(view, 0u);
    // A paste arrives as one insertText: of the whole text.
    guestkit::Send<void>(g_.cpu(), view, "insertText:",
                         guest::engine::NewGuestString(g_.cpu(), c.typed));
    if (c.expected == nullptr) {
      EXPECT_TRUE(field->heard.empty()) << c.start;
      EXPECT_EQ(field->getKeyboard()->getText(), c.start);
    } else {
      EXPECT_EQ(field->heard, std::vector<std::string>{c.expected}) << c.start;
      EXPECT_EQ(field->getKeyboard()->getText(), c.expected);
    }
  }
}

TEST_F(KeyInputTest, BackspaceDeletesTheWholeLastCharacter) {
  struct Case {
    const char* text;
    const char* left;
  } const cases[] = {
      {"ab", "a"},
      {"h\xC3\xA9", "h"},                                  // two-byte character
      {"a\xF0\x9F\x98\x80", "a"},                          // four-byte character
      {"ae\xCC\x81", "a"},                                 // e and a combining accent
      {"x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "x"},          // thumbs up with a skin tone
      {"x\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", "x"},  // two people joined
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
       "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},  // two flags: the last one goes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(c.text).substr(0, LastCharacterStart(c.text)), c.left) << c.text;
  }

  // Through the frame loop's key path.
  auto field = Field("h\xC3\xA9", -1);
  g_.backend.Backspace();
  g_.Frame();
  EXPECT_EQ(field->heard, std::vector<std::string>{"h"});
  g_.backend.Backspace();
  g_.backend.Backspace();  // on an empty text: nothing
  g_.Frame();
  EXPECT_EQ(field->heard, (std::vector<std::string>{"h", ""}));
}

TEST_F(KeyInputTest, ReturnClosesTheKeyboardAndAskingAgainBringsItBack) {
  auto field = Field("Vil", 24);
  field->setKeyboardVisible(true);  // asked twice: shown once
  EXPECT_EQ(g_.host.keyboard, std::vector<bool>{true});
  Type("l");
  Type("\n");
  // The return hook runs before the keyboard goes; the newline is never text.
  EXPECT_EQ(field->heard, (std::vector<std::string>{"Vill", "<return>", "<hidden>"}));
  EXPECT_EQ(field->getKeyboard()->getText(), "Vill");
  EXPECT_FALSE(field->isKeyboardVisible());
  EXPECT_EQ(g_.FirstResponder(), 0u);
  EXPECT_EQ(g_.host.keyboard, (std::vector<bool>{true, false}));

  Type("x");  // no first responder: the key goes nowhere
  EXPECT_EQ(field->heard.size(), 3u);
  field->setKeyboardVisible(true);
  EXPECT_EQ(g_.host.keyboard, (std::vector<bool>{true, false, true}));
  Type("a");
  EXPECT_EQ(field->heard.back(), "Villa");

  // A field that goes hides its keyboard and hears nothing more.
  field.reset();
  EXPECT_EQ(g_.host.keyboard, (std::vector<bool>{true, false, true, false}));
}

TEST(AlertViewDelegateTest, TheHostsButtonReachesTheAnswerOnTheGameThread) {
  ServicesGuest g;
  struct Case {
    std::vector<std::string> others;
    int32_t tapped;
    std::vector<std::string> shownOthers;
  } const cases[] = {
      {{}, 0, {}},
      {{"Review", "Later"}, 2, {"Review", "Later"}},
      {{"", "Later"}, 0, {}},  // the list ends at its first empty title
  };
  for (const Case& c : cases) {
    g.host.alerts.clear();
    g.host.alert_answers.push_back(c.tapped);
    std::vector<int32_t> answers;
    ostrel::DialogRequest request{"Title", "Message", "Never", c.others};
    guest::dialog::ShowNativeDialog(g.cpu(), request,
                                   [&answers](int32_t index) { answers.push_back(index); });
    ASSERT_EQ(g.host.alerts.size(), 1u);
    EXPECT_EQ(g.host.alerts[0].title, "Title");
    EXPECT_EQ(g.host.alerts[0].cancel_title, "Never");
    EXPECT_EQ(g.host.alerts[0].other_titles, c.shownOthers);
    EXPECT_TRUE(answers.empty()) << "answered before the queued call ran";
    g.Frame();
    EXPECT_EQ(answers, std::vector<int32_t>{c.tapped});
  }
  // Without an answer there is no delegate: the alert shows and nothing is called.
  g.host.alerts.clear();
  guest::dialog::ShowNativeDialog(g.cpu(), ostrel::DialogRequest{"T", "M", "OK", {}}, {});
  g.Frame();
  EXPECT_EQ(g.host.alerts.size(), 1u);
}

}  // namespace
}  // namespace guest::text_input
