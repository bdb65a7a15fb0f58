// What the view, image, colour, alert and touch tests share: a synthetic guest with the guest
// classes they need, on an Emulator whose UIKit host (the tests' fake) records the effects these
// handlers ask of it and answers alerts from a script, and a fixture that registers the
// handlers on it.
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
#include "tests/support/fake_uikit_host.h"
#include "tests/support/synthetic_guest.h"

namespace view_test {

using test_support::GuestMark;
using u32 = uint32_t;

using test_support::AlertShown;
using ScriptedUIKitHost = test_support::FakeUIKitHost;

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
    emu2::RegisterFoundationCoreHandlers(g_.runtime());
    emu2::RegisterViewFamilyHandlers(g_.runtime());
    emu2::RegisterUIImageHandlers(g_.runtime());
    emu2::RegisterUIColorHandlers(g_.runtime());
    emu2::RegisterTouchHandlers(g_.runtime());
    g_.Boot(MakeViewImage());
  }
  u32 Send(u32 receiver, const char* selector, u32 r2 = 0, u32 r3 = 0) {
    return armv7re::Lo(g_.Send(receiver, selector, r2, r3));
  }
  // A message with more than two argument words: the rest go on the guest stack.
  u32 SendWithStack(u32 receiver, const char* selector, u32 r2, u32 r3,
                    std::initializer_list<u32> stack) {
    g_.Words(test_support::kStackTop, stack);
    return Send(receiver, selector, r2, r3);
  }
  u32 Emulated(const char* name) { return g_.Emulated(name); }
  u32 GuestClass(const char* name) { return g_.Class(name); }
  // An instance of a class (emulated or guest), made by NSObject's alloc.
  u32 New(u32 cls) { return Send(cls, "alloc"); }
  u32 Word(u32 address) { return emu2::LoadU32(g_.mem(), address); }
  std::string ClassNameOf(u32 object) { return g_.runtime().ClassName(Word(object)).value_or("?"); }
  std::vector<emu2::PendingCall> TakePending() { return g_.TakePending(); }

  emu2::UIKitState& uikit() { return emu2::UIKitStateOf(g_.emulator()); }

  ScriptedUIKitHost host_;
  test_support::Guest g_{&host_};
};

}  // namespace view_test
