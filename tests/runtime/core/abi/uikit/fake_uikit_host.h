// A UIKit host for tests: fixed answers (an "iPhone" with a 480 x 320 game at scale 2 unless
// told otherwise) and a record of every effect the handlers ask of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/runtime/core/abi/uikit_host_test_support.h"

namespace uikit_test {

class FakeUIKitHost final : public abi_test::TestUIKitHost {
 public:
  // Identifier that BeginBackgroundTask hands back; a test may overwrite it before the send to
  // check that the value reaches the guest unchanged.
  uint32_t background_task = 7;

  // Every override only passes its name and arguments to Note, so a test checks which host effects
  // a handler asked for, in order, by reading that record.
  void OnSetDelegate(emu2::Emulator&, uint32_t delegate) override {
    Note("OnSetDelegate", delegate);
  }
  void SetStatusBarHidden(bool hidden) override { Note("SetStatusBarHidden", hidden); }
  void SetStatusBarStyle(uint32_t style) override { Note("SetStatusBarStyle", style); }
  void SetStatusBarOrientation(uint32_t orientation, bool animated) override {
    Note("SetStatusBarOrientation", orientation, animated);
  }
  void SetIdleTimerDisabled(bool disabled) override { Note("SetIdleTimerDisabled", disabled); }
  void SetNetworkActivityIndicatorVisible(bool visible) override {
    Note("SetNetworkActivityIndicatorVisible", visible);
  }
  void BeginIgnoringInteractionEvents() override { Note("BeginIgnoringInteractionEvents"); }
  void EndIgnoringInteractionEvents() override { Note("EndIgnoringInteractionEvents"); }
  // Recorded, then refused: with false, every URL looks unopenable to the handler, and CanOpenURL
  // below answers the same way.
  bool OpenURL(emu2::Emulator&, uint32_t url) override {
    Note("OpenURL", url);
    return false;
  }
  bool CanOpenURL(emu2::Emulator&, uint32_t url) override {
    Note("CanOpenURL", url);
    return false;
  }
  void RegisterForRemoteNotifications(emu2::Emulator&) override {
    Note("RegisterForRemoteNotifications");
  }
  // The request is noted before the answer is returned, so a test sees the call even when it
  // checks only the returned identifier.
  uint32_t BeginBackgroundTask(emu2::Emulator&) override {
    Note("BeginBackgroundTask");
    return background_task;
  }
  void EndBackgroundTask(emu2::Emulator&, uint32_t task) override {
    Note("EndBackgroundTask", task);
  }
  void OnMakeKeyAndVisible(emu2::Emulator&, uint32_t window) override {
    Note("OnMakeKeyAndVisible", window);
  }
  void OnSetRootViewController(emu2::Emulator&, uint32_t window, uint32_t controller) override {
    Note("OnSetRootViewController", window, controller);
  }
};

}  // namespace uikit_test
