// What the view, image, colour, alert and touch tests share: a UIKit host that records the
// effects these handlers ask of it and answers alerts from a script, a synthetic guest with the
// guest classes they need, and a fixture that registers the handlers on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/uikit/ui_view.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/runtime/pending_calls.h"
#include "tests/runtime/core/abi/objc/objc_test_support.h"
#include "tests/runtime/core/abi/uikit_host_test_support.h"

namespace view_test {

using objc_test::GuestMark;
using u32 = uint32_t;

struct AlertShown {
  std::string title;
  std::string message;
  std::string cancel_title;
  std::vector<std::string> other_titles;
};

// Answers as a phone with a 480 x 320 game at scale 2; records layer notices, keyboard requests
// and alerts; answers each alert with the next scripted index (0 when the script is empty).
class ScriptedUIKitHost final : public abi_test::TestUIKitHost {
 public:
  std::vector<std::pair<u32, u32>> gl_layers;  // (view, layer) per OnGLLayerCreated
  std::vector<bool> keyboard;                  // per SetKeyboardVisible
  std::vector<AlertShown> alerts;
  std::deque<int32_t> alert_answers;

  void OnGLLayerCreated(emu2::Emulator&, uint32_t view, uint32_t layer) override {
    gl_layers.emplace_back(view, layer);
  }
  void SetKeyboardVisible(bool visible) override { keyboard.push_back(visible); }
  int32_t ShowModalAlert(std::string_view title, std::string_view message,
                         std::string_view cancel_title,
                         std::span<const std::string_view> other_titles) override {
    alerts.push_back({std::string(title), std::string(message), std::string(cancel_title),
                      std::vector<std::string>(other_titles.begin(), other_titles.end())});
    if (alert_answers.empty()) return 0;
    const int32_t answer = alert_answers.front();
    alert_answers.pop_front();
    return answer;
  }
};

// Guest classes: two GL views (class names with "EAGL" in them), views that do and do not take
// text, a label that takes text, and alert delegates.
inline guestkit::BuiltImage MakeViewImage() {
  using guestkit::ClassRef;
  guestkit::ImageBuilder b;
  b.AddClass("EAGLView", ClassRef::Import("UIView"));
  b.AddClass("GameEAGLSurface", ClassRef::Import("UIView"));
  b.AddClass("TextEntryView", ClassRef::Import("UIView"))
      .InstanceMethod("insertText:", &GuestMark<0x31>);
  b.AddClass("PlainView", ClassRef::Import("UIView"));
  b.AddClass("TextLabel", ClassRef::Import("UILabel"))
      .InstanceMethod("insertText:", &GuestMark<0x32>);
  b.AddClass("FullDelegate", ClassRef::Import("NSObject"))
      .InstanceMethod("alertView:clickedButtonAtIndex:", &GuestMark<0x41>)
      .InstanceMethod("alertView:didDismissWithButtonIndex:", &GuestMark<0x42>);
  b.AddClass("ClickOnlyDelegate", ClassRef::Import("NSObject"))
      .InstanceMethod("alertView:clickedButtonAtIndex:", &GuestMark<0x43>);
  return b.Build();
}

class ViewFixture : public testing::Test {
 protected:
  ViewFixture() {
    Reset();
    emu2::RegisterFoundationCoreHandlers(g_.runtime());
    emu2::PublishUIKitHost(&host_);
    emu2::RegisterViewFamilyHandlers(g_.runtime());
    emu2::RegisterUIImageHandlers(g_.runtime());
    emu2::RegisterUIColorHandlers(g_.runtime());
    emu2::RegisterTouchHandlers(g_.runtime());
    g_.Boot(MakeViewImage());
  }
  ~ViewFixture() override { Reset(); }

  static void Reset() {
    emu2::ResetObjectModelForTesting();
    emu2::ResetUIKitStateForTesting();
    emu2::ResetViewFamilyStateForTesting();
    emu2::ResetQuartzCoreStateForTesting();
  }

  u32 Send(u32 receiver, const char* selector, u32 r2 = 0, u32 r3 = 0) {
    return armv7re::Lo(g_.Send(receiver, selector, r2, r3));
  }
  // A message with more than two argument words: the rest go on the guest stack.
  u32 SendWithStack(u32 receiver, const char* selector, u32 r2, u32 r3,
                    std::initializer_list<u32> stack) {
    g_.Words(objc_test::kStackTop, stack);
    return Send(receiver, selector, r2, r3);
  }
  u32 Emulated(const char* name) { return g_.Emulated(name); }
  u32 GuestClass(const char* name) { return g_.Class(name); }
  // An instance of a class (emulated or guest), made by NSObject's alloc.
  u32 New(u32 cls) { return Send(cls, "alloc"); }
  u32 Word(u32 address) { return emu2::LoadU32(g_.mem(), address); }
  std::string ClassNameOf(u32 object) { return g_.runtime().ClassName(Word(object)).value_or("?"); }
  std::vector<emu2::PendingCall> TakePending() { return g_.TakePending(); }

  ScriptedUIKitHost host_;
  objc_test::Guest g_;
};

}  // namespace view_test
