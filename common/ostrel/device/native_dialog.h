// Native alerts and the app-rate prompt.
//
// NativeDialog shows a platform alert (title, message, a cancel button and up to two further
// buttons) and reports the pressed button to an INativeDialogListener. The app-rate prompt is a
// three-button alert on top of it: its answer goes to an IAppRateListener, is tracked, and the
// review answer opens the store's review page of the game.
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"

namespace ostrel {

class INativeDialogListener {
 public:
  virtual ~INativeDialogListener() = default;
  // 0 the cancel button, 1 and 2 the further buttons in the order given, -1 a dismissal
  // without a button. Called on the game's thread.
  virtual void nativeDialogButtonClicked(int32_t buttonIndex) = 0;
};

class NativeDialog {
 public:
  NativeDialog() = delete;
  // Shows the alert through the platform. The listener (none: nothing is reported) is not
  // owned and must outlive the alert. An empty further title is left out, and the second is
  // then left out too; the cancel title is passed even when empty.
  static void show(INativeDialogListener* listener, const String& title, const String& message,
                   const String& cancelTitle, const String& otherTitle1 = String(),
                   const String& otherTitle2 = String());
};

class IAppRateListener {
 public:
  virtual ~IAppRateListener() = default;
  virtual void appRateNever() = 0;
  virtual void appRateLater() = 0;
  virtual void appRateReview() = 0;
};

// The app-rate prompt's answer: the listener call, the tracking event and, for a review, the
// review page opened with the platform. One process-wide instance (instance()).
class AppRateDialogListener : public INativeDialogListener {
 public:
  // The review page's address without the game's store id, which is appended to it.
  static constexpr const char* kReviewUrlPrefix =
      "itms-apps://store.invalid/WebObjects/MZStore.woa/wa/"
      "viewContentsUserReviews?type=Purple+Software&id=";
  static constexpr const char* kShownEvent = "ostrel.apprate.shown";
  static constexpr const char* kLaterEvent = "ostrel.apprate.later";
  static constexpr const char* kNeverEvent = "ostrel.apprate.never";
  static constexpr const char* kReviewEvent = "ostrel.apprate.review";

  static AppRateDialogListener& instance();

  void set(IAppRateListener* rateListener, const String& appId);
  IAppRateListener* getRateListener() const { return m_rateListener; }
  const String& getAppId() const { return m_appId; }

  // 0 never, 1 review, 2 later; any other index (a dismissal) does nothing. Without a rate
  // listener the event and the review page still follow.
  void nativeDialogButtonClicked(int32_t buttonIndex) override;

 private:
  IAppRateListener* m_rateListener = nullptr;  // not owned
  String m_appId;
};

class AppRateDialog {
 public:
  AppRateDialog() = delete;
  // Tracks "ostrel.apprate.shown" (when a tracking session is open) and shows the alert with
  // the buttons never (cancel), review, later. Every call replaces the listener and the id.
  static void show(IAppRateListener* rateListener, const String& title, const String& message,
                   const String& laterTitle, const String& reviewTitle, const String& neverTitle,
                   const String& appId);
};

}  // namespace ostrel
