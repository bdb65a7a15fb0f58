// The view family: UIView and the 20 view classes the guest creates beside it. No guest view is
// ever shown (the host view is the only thing on screen), so nearly every message is accepted
// and ignored. What matters:
//   - a view's layer, which keeps its bounds (the size initWithFrame: gave it);
//   - the first view of an "EAGL" class whose layer is asked for becomes the
//     view that receives touches, and the UIKit host hears of every such request;
//   - UIView's first-responder pair: a view with a guest insertText: becomes the text-input
//     responder and shows the host keyboard.
// The rows are the product of the lists below: the common selectors for all 21 classes, the
// inert selectors for the first 11, then UIAlertView's own (ui_alert_view.cpp), then UIView's
// first-responder pair, which replaces the inert pair for UIView alone.
#include "runtime/core/abi/uikit/ui_view.h"

#include <cstdint>
#include <string_view>

#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/abi/uikit/uikit_types.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/platform/uikit_host.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

u32 InitWithFrame(MethodCall& call, u32 self, u32 cmd, GuestRect frame);
u32 Layer(MethodCall& call, u32 self, u32 cmd);
GuestRect ViewBounds(MethodCall& call, u32 self, u32 cmd);
u32 BecomeFirstResponder(MethodCall& call, u32 self, u32 cmd);
u32 ResignFirstResponder(MethodCall& call, u32 self, u32 cmd);

// Every class of the family. setHidden: shares the inert handler.
constexpr MethodEntry kCommonViewMethods[] = {
    {"initWithFrame:", HostMethod<&InitWithFrame>},
    {"layer", HostMethod<&Layer>},
    {"bounds", HostMethod<&ViewBounds>},
    {"addSubview:", HostMethod<&Inert>},
    {"setBackgroundColor:", HostMethod<&Inert>},
    {"setAutoresizingMask:", HostMethod<&Inert>},
    {"setHidden:", HostMethod<&Inert>},
    {"setAlpha:", HostMethod<&Inert>},
    {"setUserInteractionEnabled:", HostMethod<&Inert>},
    {"setMultipleTouchEnabled:", HostMethod<&Inert>},
    {"setExclusiveTouch:", HostMethod<&Inert>},
    {"setContentScaleFactor:", HostMethod<&Inert>},
    {"setOpaque:", HostMethod<&Inert>},
    {"setNeedsDisplay", HostMethod<&Inert>},
};

// The first 11 classes, all to the inert handler: setters do nothing, getters answer nil, 0 or
// NO.
constexpr std::string_view kInertViewSelectors[] = {
    "setImage:",
    "image",
    "setText:",
    "text",
    "setFont:",
    "font",
    "setTextColor:",
    "textColor",
    "setHighlighted:",
    "isHighlighted",
    "setSelected:",
    "isSelected",
    "setEnabled:",
    "isEnabled",
    "setTitle:forState:",
    "titleForState:",
    "setTitleColor:forState:",
    "setBackgroundImage:forState:",
    "setContentMode:",
    "contentMode",
    "setClipsToBounds:",
    "clipsToBounds",
    "setTag:",
    "tag",
    "setFrame:",
    "setBounds:",
    "setCenter:",
    "setNumberOfLines:",
    "numberOfLines",
    "setTextAlignment:",
    "textAlignment",
    "setLineBreakMode:",
    "lineBreakMode",
    "setAdjustsFontSizeToFitWidth:",
    "setMinimumFontSize:",
    "setMinimumScaleFactor:",
    "setShadowColor:",
    "setShadowOffset:",
    "sizeToFit",
    "removeFromSuperview",
    "bringSubviewToFront:",
    "sendSubviewToBack:",
    "insertSubview:atIndex:",
    "insertSubview:belowSubview:",
    "insertSubview:aboveSubview:",
    "exchangeSubviewAtIndex:withSubviewAtIndex:",
    "viewWithTag:",
    "becomeFirstResponder",
    "resignFirstResponder",
    "isFirstResponder",
    "setShowsHorizontalScrollIndicator:",
    "setShowsVerticalScrollIndicator:",
    "setContentSize:",
    "setContentOffset:",
    "setContentOffset:animated:",
    "setScrollEnabled:",
    "setBounces:",
    "setPagingEnabled:",
    "setDelegate:",
    "setDataSource:",
    "reloadData",
    "setPlaceholder:",
    "setKeyboardType:",
    "setReturnKeyType:",
    "setSecureTextEntry:",
    "setAutocorrectionType:",
    "setAutocapitalizationType:",
};
static_assert(std::size(kCommonViewMethods) == 14 && std::size(kInertViewSelectors) == 67);

// Registered last: UIView's responder pair in place of the inert one.
constexpr HostMethodRow kUIViewResponderMethods[] = {
    {"UIView", MethodSide::kInstance, "becomeFirstResponder", HostMethod<&BecomeFirstResponder>},
    {"UIView", MethodSide::kInstance, "resignFirstResponder", HostMethod<&ResignFirstResponder>},
};

// ---- Layers ----

// The view's bounds are its layer's: the frame's size at the origin.
u32 InitWithFrame(MethodCall& call, u32 self, u32, GuestRect frame) {
  const u32 layer = LayerForView(call.emulator, self);
  SetLayerBounds(call.emulator, layer, GuestRect{0, 0, frame.width, frame.height});
  return self;
}

GuestRect ViewBounds(MethodCall& call, u32 self, u32) {
  return LayerBounds(call.emulator, LayerForView(call.emulator, self));
}

bool IsEAGLLayer(MethodCall& call, u32 layer) {
  if (!GuestRangeFits(layer, 4)) return false;
  const std::optional<std::string> name = call.runtime().ClassName(LoadU32(call.mem(), layer));
  return name && *name == "CAEAGLLayer";
}

// The touch-target view is set once, by the first EAGL view asked for its layer; the UIKit
// host hears of every request for an EAGL layer.
u32 Layer(MethodCall& call, u32 self, u32) {
  const u32 layer = LayerForView(call.emulator, self);
  if (layer != 0 && IsEAGLLayer(call, layer)) {
    UIKitState& state = UIKitStateOf(call.emulator);
    if (state.touch_target_view == 0) state.touch_target_view = self;
    if (UIKitHost* host = call.emulator.uikit_host())
      host->OnGLLayerCreated(call.emulator, self, layer);
  }
  return layer;
}

// ---- First responder (UIView) ----

// Only a view that takes text in guest code becomes the text-input responder; any other view
// answers YES and nothing changes.
u32 BecomeFirstResponder(MethodCall& call, u32 self, u32) {
  if (call.runtime().FindGuestImp(self, "insertText:")) {
    UIKitStateOf(call.emulator).first_responder = self;
    if (UIKitHost* host = call.emulator.uikit_host()) host->SetKeyboardVisible(true);
  }
  return 1;
}

u32 ResignFirstResponder(MethodCall& call, u32 self, u32) {
  UIKitState& state = UIKitStateOf(call.emulator);
  if (self != 0 && state.first_responder == self) {
    state.first_responder = 0;
    if (UIKitHost* host = call.emulator.uikit_host()) host->SetKeyboardVisible(false);
  }
  return 1;
}

}  // namespace

std::vector<HostMethodRow> ViewFamilyRows() {
  std::vector<HostMethodRow> rows;
  size_t index = 0;
  for (std::string_view cls : kViewFamilyClasses) {
    for (const MethodEntry& m : kCommonViewMethods)
      rows.push_back(HostMethodRow(cls, MethodSide::kInstance, m));
    if (index++ < kViewClassesWithInertSelectors) {
      for (std::string_view selector : kInertViewSelectors)
        rows.push_back(HostMethodRow::InertRow(cls, MethodSide::kInstance, selector));
    }
  }
  for (const HostMethodRow& row : AlertViewRows()) rows.push_back(row);
  for (const HostMethodRow& row : kUIViewResponderMethods) rows.push_back(row);
  return rows;
}

void RegisterViewFamilyHandlers(ObjcRuntime& runtime) {
  const std::vector<HostMethodRow> rows = ViewFamilyRows();
  RegisterHostMethods(runtime, rows);
}

}  // namespace emu2
