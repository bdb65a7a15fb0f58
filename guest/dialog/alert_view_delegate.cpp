/*
 * Shows the engine's dialog requests as UIAlertView alerts and returns the pressed button's index
 * to the caller's answer callback. When an answer is given, ShowNativeDialog makes an
 * AlertViewDelegate guest instance whose host-side state holds that callback, and passes it as the
 * alert's delegate. A button press or a cancel then moves the callback out, drops the state and
 * calls the callback once. AddAlertViewDelegate must run first: it registers the class and sets
 * the image accessor that ShowNativeDialog checks.
 */
#include "guest/dialog/alert_view_delegate.h"

#include <spdlog/spdlog.h>

#include <string_view>
#include <utility>

#include "guest/engine/game_thread.h"
#include "guest/engine/engine_views.h"
#include "runtime/guestkit/guest_ptr.h"
#include "runtime/guestkit/instance_state.h"

namespace guest::dialog {

namespace {

using guestkit::CpuState;
using guestkit::GuestCall;
using guestkit::GuestFunction;
using guestkit::GuestPtr;
using guestkit::Send;
using u32 = uint32_t;

// Set by AddAlertViewDelegate; while it is null, ShowNativeDialog logs and shows nothing.
const guestkit::BuiltImage& (*g_image)() = nullptr;

// Host-side state kept for each delegate instance; it lives from ShowNativeDialog until the first
// answer.
struct DelegateState {
  ostrel::DialogAnswer answer;
};

// Hands the index to the answer once; the state goes first, so the answer may show the next
// alert.
void Answer(CpuState* cpu, u32 self, int32_t index) {
  const guest::engine::GameThreadScope game_thread(cpu);
  // The callback is moved out before the state is released, so it survives the release and may
  // reuse the delegate class for another alert.
  ostrel::DialogAnswer answer = std::move(guestkit::InstanceState<DelegateState>(self).answer);
  guestkit::ReleaseInstanceState(self);
  // An empty callback is skipped.
  if (answer) answer(index);
}

void ClickedButtonAtIndex(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*alert*/, int32_t index) {
  Answer(call.cpu, self, index);
}

void AlertViewCancel(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*alert*/) {
  // A cancel reaches the callback as index -1, distinct from every button index.
  Answer(call.cpu, self, -1);
}


}  // namespace

void AddAlertViewDelegate(guestkit::ImageBuilder& b, const guestkit::BuiltImage& (*image)()) {
  g_image = image;
  b.AddClass(kAlertViewDelegate, guestkit::ClassRef::Import("NSObject"))
      .InstanceMethod("alertView:clickedButtonAtIndex:", GuestFunction<&ClickedButtonAtIndex>)
      .InstanceMethod("alertViewCancel:", GuestFunction<&AlertViewCancel>);
}

void ShowNativeDialog(CpuState* cpu, const ostrel::DialogRequest& request,
                      ostrel::DialogAnswer answer) {
  // Without a cpu or an image there is nothing to send from; the request and its answer are
  // dropped.
  if (cpu == nullptr || g_image == nullptr) {
    spdlog::error("[guest] alert \"{}\": no game thread to show it from", request.title);
    return;
  }
  u32 delegate = 0;
  // With no answer the delegate stays 0, so the alert gets no delegate; if alloc answers 0, the
  // answer is not stored.
  if (answer) {
    delegate = Send(cpu, Send(cpu, g_image().ClassAddress(kAlertViewDelegate), "alloc"), "init");
    if (delegate != 0) guestkit::InstanceState<DelegateState>(delegate).answer = std::move(answer);
  }
  // The further titles up to the first missing one, then the terminating nil.
  u32 others[3] = {0, 0, 0};
  // At most two further titles are used, so the third slot stays 0 as the list's nil terminator;
  // with {"Retry", "", "Quit"} only "Retry" is passed.
  for (size_t i = 0; i < request.otherTitles.size() && i < 2; ++i) {
    if (request.otherTitles[i].empty()) break;
    others[i] = guest::engine::NewGuestString(cpu, request.otherTitles[i]);
  }
  const u32 alert = guestkit::SendVariadic(
      cpu, Send(cpu, guestkit::ClassNamed("UIAlertView"), "alloc"),
      "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:",
      guest::engine::NewGuestString(cpu, request.title), guest::engine::NewGuestString(cpu, request.message), delegate,
      guest::engine::NewGuestString(cpu, request.cancelTitle), others[0], others[1], others[2]);
  Send<void>(cpu, alert, "show");
  // Releases the reference that alloc returned; show has already handed the alert to the
  // frameworks.
  Send<void>(cpu, alert, "release");
}

}  // namespace guest::dialog
