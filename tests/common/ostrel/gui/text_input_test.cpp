#include "common/ostrel/gui/text_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/platform/host_platform.h"
#include "common/platform/platform.h"

namespace ostrel {
namespace {

// An editor that records what the widget asks of it and lets the test type.
struct EditorLog {
  std::vector<std::string> calls;
  TextInputListener* listener = nullptr;
};

class RecordingEditor : public PlainTextInputEditor {
 public:
  explicit RecordingEditor(EditorLog& log) : m_log(log) {}
  void setVisible(bool visible) override {
    m_log.calls.push_back(visible ? "show" : "hide");
  }
  void setListener(TextInputListener* listener) override { m_log.listener = listener; }

 private:
  EditorLog& m_log;
};

class EditorPlatform : public HostPlatform {
 public:
  EditorLog log;
  std::unique_ptr<TextInputEditor> createTextInput() override {
    return std::make_unique<RecordingEditor>(log);
  }
};

class RecordingInput : public TextInput {
 public:
  std::vector<std::string> changes;
  void textChanged(const String& text) override { changes.push_back(text.c_str()); }
};

// The widget's editor is the installed platform's; edits and the keyboard closing come back to
// the widget, and a widget that goes hides its keyboard and stops listening.
TEST(TextInputTest, TheEditorComesFromThePlatformAndReportsToTheWidget) {
  EditorPlatform editors;
  ScopedPlatform installed(&editors);
  auto input = std::make_unique<RecordingInput>();
  ASSERT_NE(editors.log.listener, nullptr);
  input->setText("Village");
  EXPECT_EQ(input->getKeyboard()->getText(), "Village");

  input->setKeyboardVisible(true);
  input->setKeyboardVisible(true);  // already shown: not asked again
  editors.log.listener->onTextChanged("Village 2");
  EXPECT_EQ(input->changes, (std::vector<std::string>{"Village 2"}));
  editors.log.listener->onKeyboardHidden();
  EXPECT_FALSE(input->isKeyboardVisible());

  input->setKeyboardVisible(true);
  input.reset();
  EXPECT_EQ(editors.log.calls, (std::vector<std::string>{"show", "show", "hide"}));
  EXPECT_EQ(editors.log.listener, nullptr);
}

}  // namespace
}  // namespace ostrel
