// The view family: its registration, the layer and touch-target view, the first-responder pair
// and the inert answers, reached by message sends on a synthetic guest.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "runtime/core/abi/uikit/uikit_handlers.h"
#include "tests/runtime/core/abi/uikit/ui_view_test_support.h"

namespace view_test {
namespace {

// Every row is instance-side. UIView gets two more rows than its 81 peers because the responder
// pair is registered twice, and that second pair sits at the very end of the table.
TEST(ViewFamilyRows, EveryClassGetsItsCountAndUIViewItsResponderPairLast) {
  const std::vector<emu2::HostMethodRow> rows = emu2::ViewFamilyRows();
  std::map<std::string, int> per_class;
  std::map<std::pair<std::string, std::string>, int> per_selector;
  // Each row is tallied twice: per class, and per class and selector pair, which the duplicate
  // check below uses.
  for (const emu2::HostMethodRow& row : rows) {
    EXPECT_EQ(row.side, emu2::MethodSide::kInstance);
    ++per_class[std::string(row.class_name)];
    ++per_selector[{std::string(row.class_name), std::string(row.selector)}];
  }
  // UIWindow's root-controller pair (registered by the window's own file) makes its 82.
  const std::map<std::string, int> expected = {
      {"UIView", 83},         {"UIWindow", 81},         {"UIImageView", 81},
      {"UILabel", 81},        {"UIButton", 81},         {"UIControl", 81},
      {"UIScrollView", 81},   {"UITextField", 81},      {"UITextView", 81},
      {"UITableView", 81},    {"UICollectionView", 81}, {"UIActivityIndicatorView", 14},
      {"UIProgressView", 14}, {"UISlider", 14},         {"UISwitch", 14},
      {"UIAlertView", 17},    {"UIToolbar", 14},        {"UINavigationBar", 14},
      {"UITabBar", 14},       {"UIWebView", 14},        {"UIPickerView", 14},
  };
  EXPECT_EQ(per_class, expected);
  // 1036 = 83 for UIView + 10 × 81 + 9 × 14 + 17 for UIAlertView.
  EXPECT_EQ(rows.size(), 1036u);

  // The only selectors registered twice are UIView's responder pair, and its second rows come
  // last, so they win.
  for (const auto& [key, n] : per_selector) {
    const bool responder = key.first == "UIView" && (key.second == "becomeFirstResponder" ||
                                                     key.second == "resignFirstResponder");
    EXPECT_EQ(n, responder ? 2 : 1) << key.first << " " << key.second;
  }
  // Guards the index rows.size() - 2 below.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2].selector, "becomeFirstResponder");
  EXPECT_EQ(rows.back().selector, "resignFirstResponder");
  EXPECT_EQ(rows.back().class_name, "UIView");
}

using ViewFamily = ViewFixture;

// handler() allocates a fresh instance of the emulated class and asks the runtime which host
// handler a send would reach, with nullptr meaning none. The window's controller handlers are
// registered first so UIWindow's extra messages exist. One shared inert handler serves every inert
// row.
TEST_F(ViewFamily, SetHiddenIsInertAndOnlyUIViewHasTheResponderHandlers) {
  emu2::RegisterUIWindowControllerHandlers(g_.runtime());
  auto handler = [&](const char* cls, const char* selector) {
    return g_.runtime().FindHostHandler(New(Emulated(cls)), selector);
  };
  const emu2::HostMethodHandler inert = handler("UIView", "tag");
  ASSERT_NE(inert, nullptr);
  EXPECT_TRUE(emu2::IsInertHandler(inert)) << "inert rows name the Inert handler";
  // setHidden: reaches that same inert handler on every class of the family.
  for (std::string_view cls : emu2::kViewFamilyClasses)
    EXPECT_EQ(handler(std::string(cls).c_str(), "setHidden:"), inert) << cls;

  EXPECT_NE(handler("UIView", "becomeFirstResponder"), inert);
  EXPECT_NE(handler("UIView", "resignFirstResponder"), inert);
  EXPECT_NE(handler("UIView", "becomeFirstResponder"), handler("UIView", "resignFirstResponder"));
  // UILabel and UITextField resolve the responder pair to the inert handler, not to UIView's two
  // real ones.
  EXPECT_EQ(handler("UILabel", "becomeFirstResponder"), inert);
  EXPECT_EQ(handler("UITextField", "resignFirstResponder"), inert);

  // The inert selectors stop at the first 11 classes; NSObject has none of them either.
  EXPECT_EQ(handler("UICollectionView", "reloadData"), inert);
  // UISlider has only 14 rows and text is not among them, so the lookup finds nothing.
  EXPECT_EQ(handler("UISlider", "text"), nullptr);
  EXPECT_EQ(handler("UIAlertView", "setTag:"), nullptr);
  // UIWindow keeps its controller messages beside the family's.
  EXPECT_NE(handler("UIWindow", "makeKeyAndVisible"), nullptr);
  // UIWindow still answers family selectors such as setFrame: with the inert handler.
  EXPECT_EQ(handler("UIWindow", "setFrame:"), inert);
}

// Inert handlers answer 0 whatever r2 and r3 hold (7 and 9 here). They leave no effects: no touch
// target is set and no keyboard request is made, even for becomeFirstResponder on a label.
TEST_F(ViewFamily, InertSelectorsAnswerZero) {
  const u32 label = New(Emulated("UILabel"));
  const u32 view = New(Emulated("UIView"));
  const std::pair<u32, const char*> cases[] = {
      {label, "text"},
      {label, "font"},
      {label, "isEnabled"},
      {label, "tag"},
      {view, "setFrame:"},
      {view, "sizeToFit"},
      {view, "viewWithTag:"},
      {view, "setHidden:"},
      {view, "addSubview:"},
      {view, "setNeedsDisplay"},
      {label, "becomeFirstResponder"},
  };
  for (const auto& [receiver, selector] : cases)
    EXPECT_EQ(Send(receiver, selector, 7, 9), 0u) << selector;
  EXPECT_EQ(uikit().touch_target_view, 0u);
  EXPECT_TRUE(host_.keyboard.empty());
}

TEST_F(ViewFamily, InitWithFrameMakesTheLayerAndAnswersSelf) {
  const u32 view = New(Emulated("UIImageView"));
  // The frame's origin goes in r2 and r3 and its size on the stack. The handler answers self and
  // makes the view's layer, which the layer message then returns.
  EXPECT_EQ(SendWithStack(view, "initWithFrame:", 0, 0, {0, 0}), view);
  const u32 layer = emu2::LayerForView(g_.emulator(), view);
  ASSERT_NE(layer, 0u);
  EXPECT_EQ(Send(view, "layer"), layer);
  EXPECT_EQ(ClassNameOf(layer), "CALayer");
}

// The first GL view (a class name containing EAGL) whose layer is asked for becomes the touch
// target. A plain view gets a CALayer, while GL views get a CAEAGLLayer.
TEST_F(ViewFamily, FirstEAGLViewAskedForItsLayerBecomesTheTouchTarget) {
  const u32 gl_view = New(GuestClass("EAGLView"));
  const u32 other_gl_view = New(GuestClass("GameEAGLSurface"));
  const u32 plain = New(Emulated("UIView"));

  // A plain view's layer changes nothing and is not reported.
  const u32 plain_layer = Send(plain, "layer");
  EXPECT_EQ(ClassNameOf(plain_layer), "CALayer");
  EXPECT_EQ(uikit().touch_target_view, 0u);
  EXPECT_TRUE(host_.gl_layers.empty());

  const u32 layer = Send(gl_view, "layer");
  ASSERT_NE(layer, 0u);
  EXPECT_EQ(ClassNameOf(layer), "CAEAGLLayer");
  // A second send answers the same layer, not a new one.
  EXPECT_EQ(Send(gl_view, "layer"), layer);
  EXPECT_EQ(uikit().touch_target_view, gl_view);

  const u32 other_layer = Send(other_gl_view, "layer");
  EXPECT_EQ(ClassNameOf(other_layer), "CAEAGLLayer");
  EXPECT_EQ(uikit().touch_target_view, gl_view) << "set once";

  // The repeat send of gl_view appears again, so the host is told on every layer send of a GL
  // view, not only when the layer is made.
  const std::vector<std::pair<u32, u32>> told = {
      {gl_view, layer}, {gl_view, layer}, {other_gl_view, other_layer}};
  EXPECT_EQ(host_.gl_layers, told);
}

// TextEntryView is a UIView with insertText:, PlainView is a UIView without it, and TextLabel is a
// UILabel with it. UIView's pair answers YES. It sets the responder and shows the keyboard only
// for a receiver with insertText:, and it clears the responder and hides the keyboard only when
// the current responder resigns.
TEST_F(ViewFamily, OnlyAGuestTextViewBecomesTheTextResponder) {
  emu2::UIKitState& state = uikit();
  const u32 text_view = New(GuestClass("TextEntryView"));
  const u32 plain = New(GuestClass("PlainView"));
  const u32 label = New(GuestClass("TextLabel"));

  // Without a guest insertText: YES, and nothing changes.
  EXPECT_EQ(Send(plain, "becomeFirstResponder"), 1u);
  EXPECT_EQ(state.first_responder, 0u);
  // A label is not a UIView here: its pair is inert even with insertText:.
  EXPECT_EQ(Send(label, "becomeFirstResponder"), 0u);
  EXPECT_EQ(state.first_responder, 0u);
  EXPECT_TRUE(host_.keyboard.empty());

  EXPECT_EQ(Send(text_view, "becomeFirstResponder"), 1u);
  EXPECT_EQ(state.first_responder, text_view);
  EXPECT_EQ(host_.keyboard, std::vector<bool>{true});

  // Someone else resigning hides nothing.
  EXPECT_EQ(Send(plain, "resignFirstResponder"), 1u);
  EXPECT_EQ(state.first_responder, text_view);
  EXPECT_EQ(host_.keyboard, std::vector<bool>{true});

  EXPECT_EQ(Send(text_view, "resignFirstResponder"), 1u);
  EXPECT_EQ(state.first_responder, 0u);
  // The keyboard record holds one show, then one hide.
  EXPECT_EQ(host_.keyboard, (std::vector<bool>{true, false}));
  // A second resign finds it no longer the responder.
  EXPECT_EQ(Send(text_view, "resignFirstResponder"), 1u);
  // No third keyboard request was made.
  EXPECT_EQ(host_.keyboard.size(), 2u);
}

}  // namespace
}  // namespace view_test
