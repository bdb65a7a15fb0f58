// The view family, the alert view, the image and colour classes: what their files share and
// what tests look at. Registration goes through handler_groups.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/uikit/uikit_state.h"

namespace emu2 {

// The 21 classes of the view family, in registration order; the first 11 also answer the
// inert selectors.
inline constexpr std::string_view kViewFamilyClasses[] = {
    "UIView",         "UIWindow",        "UIImageView",      "UILabel",
    "UIButton",       "UIControl",       "UIScrollView",     "UITextField",
    "UITextView",     "UITableView",     "UICollectionView", "UIActivityIndicatorView",
    "UIProgressView", "UISlider",        "UISwitch",         "UIAlertView",
    "UIToolbar",      "UINavigationBar", "UITabBar",         "UIWebView",
    "UIPickerView",
};
inline constexpr size_t kViewClassesWithInertSelectors = 11;

// Every row that RegisterViewFamilyHandlers registers, in its order: per class the common view
// selectors and (for the first 11) the inert ones, then UIAlertView's own three, then UIView's
// first-responder pair, which replaces the inert pair for UIView only. UIWindow's two
// controller messages are registered by the window's own file.
std::vector<HostMethodRow> ViewFamilyRows();

// UIAlertView's own rows (ui_alert_view.cpp).
std::span<const HostMethodRow> AlertViewRows();

// What `initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:` stored for an
// alert object (a copy), if anything.
std::optional<AlertRecord> FindAlertRecord(Emulator& emulator, uint32_t alert);

// The colour object that every UIColor constructor answers; 0 until the first call.
uint32_t PlaceholderColour(Emulator& emulator);

}  // namespace emu2
