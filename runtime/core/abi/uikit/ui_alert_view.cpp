// UIAlertView (besides the view family's common messages): the one view the guest makes that
// reaches the screen. `show` puts up a real modal alert through the UIKit host, waits for the
// tapped button and reports it to the alert's delegate with queued guest calls, which run at the
// next drain of the pending-call queue, after the handler has returned.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/core/abi/framework_state.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/abi/uikit/ui_view.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/pending_calls.h"
#include "runtime/platform/uikit_host.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

u32 InitWithTitle(MethodCall& call, u32 self, u32 cmd, u32 title, u32 message, u32 delegate,
                  u32 cancel_title, u32 other_title, VarArgs more_other_titles);
u32 Show(MethodCall& call, u32 self, u32 cmd);
u32 DismissWithClickedButtonIndex(u32 self, u32 cmd, int32_t index, bool animated);

constexpr HostMethodRow kUIAlertViewMethods[] = {
    {"UIAlertView", MethodSide::kInstance,
     "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:",
     HostMethod<&InitWithTitle>},
    {"UIAlertView", MethodSide::kInstance, "show", HostMethod<&Show>},
    {"UIAlertView", MethodSide::kInstance,
     "dismissWithClickedButtonIndex:animated:", HostMethod<&DismissWithClickedButtonIndex>},
};

// The delegate messages `show` queues, in this order, when the delegate implements them in
// guest code.
constexpr std::string_view kDelegateSelectors[] = {"alertView:clickedButtonAtIndex:",
                                                   "alertView:didDismissWithButtonIndex:"};

// The most other-button titles read from the argument list: a list whose terminating nil is
// missing stops here rather than walking the guest stack.
constexpr uint64_t kMaxOtherTitles = 64;

// The text of a title argument: the bytes at the string's text pointer up to the first NUL;
// empty for a nil string or a nil text pointer.
std::string TitleText(const uint8_t* mem, u32 string_object) {
  return std::string(StringArgumentText(mem, string_object).value_or(std::string_view()));
}

// The other titles: the first, then the variadic rest up to a nil.
u32 InitWithTitle(MethodCall& call, u32 self, u32, u32 title, u32 message, u32 delegate,
                  u32 cancel_title, u32 other_title, VarArgs more_other_titles) {
  AlertRecord record;
  record.title = TitleText(call.mem(), title);
  record.message = TitleText(call.mem(), message);
  record.delegate = delegate;
  record.cancel_title = TitleText(call.mem(), cancel_title);
  for (uint64_t k = 0; k < kMaxOtherTitles; ++k) {
    const u32 other = k == 0 ? other_title : more_other_titles.Word(k - 1);
    if (other == 0) break;
    record.other_titles.push_back(TitleText(call.mem(), other));
  }
  UIAlertViewState& store = StateOf(call.emulator).alerts;
  std::lock_guard lock(store.mutex);
  store.records[self] = std::move(record);
  return self;
}

u32 Show(MethodCall& call, u32 self, u32) {
  std::optional<AlertRecord> record = FindAlertRecord(call.emulator, self);
  if (!record) return 0;

  // The buttons as the host numbers them: the cancel button first when there is one.
  const bool has_cancel = !record->cancel_title.empty();
  const int32_t buttons = static_cast<int32_t>(record->other_titles.size()) + (has_cancel ? 1 : 0);
  int32_t index = 0;
  if (UIKitHost* host = call.emulator.uikit_host()) {
    std::vector<std::string_view> others(record->other_titles.begin(), record->other_titles.end());
    // Blocks this thread until the user taps a button.
    index = host->ShowModalAlert(record->title, record->message, record->cancel_title, others);
    // An answer that names no button of this alert is taken as the first button.
    if (index < 0 || index >= buttons) index = 0;
  }

  if (record->delegate == 0) return 0;
  for (std::string_view selector : kDelegateSelectors) {
    const std::optional<u32> imp = call.runtime().FindGuestImp(record->delegate, selector);
    if (!imp) continue;
    const u32 args[4] = {record->delegate,
                         InternSelector(call.emulator, selector.data(), selector.size()), self,
                         static_cast<u32>(index)};
    PostGuestCall(call.emulator, *imp, args, 4, "UIAlertView-delegate");
  }
  return 0;
}

// The index and the animated flag are not used.
u32 DismissWithClickedButtonIndex(u32, u32, int32_t, bool) { return 0; }

}  // namespace

std::span<const HostMethodRow> AlertViewRows() { return kUIAlertViewMethods; }

std::optional<AlertRecord> FindAlertRecord(Emulator& emulator, uint32_t alert) {
  UIAlertViewState& store = StateOf(emulator).alerts;
  std::lock_guard lock(store.mutex);
  auto it = store.records.find(alert);
  if (it == store.records.end()) return std::nullopt;
  return it->second;
}

}  // namespace emu2
