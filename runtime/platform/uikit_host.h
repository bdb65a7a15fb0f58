// The UIKit host: answers, on behalf of the emulated UIKit classes, every question about the
// device, the screen and the application's state, and carries out the few UIKit effects that
// reach the real machine: showing and hiding the keyboard and showing a modal alert. It also
// fixes the game size and game scale once.
//
// Strings are returned as views of constant text. Every u32 argument or result named url object,
// guest object, window, view, layer, controller, context or delegate is the guest address of an
// emulated or guest object. The implementation on Linux is emu2::LinuxUIKitHost
// (runtime/platform/linux/uikit_host_linux.h).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace emu2 {

class Emulator;

class UIKitHost {
 public:
  virtual ~UIKitHost() = default;

  virtual std::string_view SystemVersion() = 0;
  virtual std::string_view SystemName() = 0;
  virtual std::string_view Model() = 0;
  virtual std::string_view DeviceName() = 0;
  virtual std::string_view Machine() = 0;  // the hardware model, e.g. "iPhone5,1"
  virtual uint32_t UserInterfaceIdiom() = 0;  // 0 phone, 1 pad
  virtual float ScreenScale() = 0;
  virtual float GameWidth() = 0;
  virtual float GameHeight() = 0;
  virtual int32_t MaxFramesPerSecond() = 0;
  virtual float WindowScale() = 0;
  virtual void OnSetDelegate(Emulator& emulator, uint32_t delegate) = 0;
  virtual uint32_t ApplicationState() = 0;
  virtual uint32_t StatusBarOrientation() = 0;
  virtual void SetStatusBarHidden(bool hidden) = 0;
  virtual void SetStatusBarStyle(uint32_t style) = 0;
  virtual void SetStatusBarOrientation(uint32_t orientation, bool animated) = 0;
  virtual void SetIdleTimerDisabled(bool disabled) = 0;
  virtual void SetNetworkActivityIndicatorVisible(bool visible) = 0;
  virtual void BeginIgnoringInteractionEvents() = 0;
  virtual void EndIgnoringInteractionEvents() = 0;
  virtual bool OpenURL(Emulator& emulator, uint32_t url) = 0;
  virtual bool CanOpenURL(Emulator& emulator, uint32_t url) = 0;
  virtual void RegisterForRemoteNotifications(Emulator& emulator) = 0;
  virtual uint32_t BeginBackgroundTask(Emulator& emulator) = 0;
  virtual void EndBackgroundTask(Emulator& emulator, uint32_t task_id) = 0;
  virtual uint32_t KeyWindow() = 0;
  virtual void OnMakeKeyAndVisible(Emulator& emulator, uint32_t window) = 0;
  virtual void OnSetRootViewController(Emulator& emulator, uint32_t window,
                                       uint32_t controller) = 0;
  virtual void OnGLLayerCreated(Emulator& emulator, uint32_t view, uint32_t layer) = 0;
  virtual void OnGLContextCreated(Emulator& emulator, uint32_t context, uint32_t api) = 0;
  virtual bool SetCurrentGLContext(Emulator& emulator, uint32_t context) = 0;
  // Shows or hides the keyboard; returns at once (the work runs on the host main thread).
  virtual void SetKeyboardVisible(bool visible) = 0;
  // Shows a modal alert and waits for the tapped button: the cancel button is 0 when there is
  // one, the other buttons follow in order; 0 when nothing could be shown.
  virtual int32_t ShowModalAlert(std::string_view title, std::string_view message,
                                 std::string_view cancel_title,
                                 std::span<const std::string_view> other_titles) = 0;
};

}  // namespace emu2
