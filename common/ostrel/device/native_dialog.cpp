/*
 * Turns the engine's alert arguments into the platform's dialog request and routes the pressed
 * button back to a listener. The app-rate prompt reuses that path with one process-wide listener,
 * which holds the rate listener and the game id between showing the alert and the answer.
 * AppRateDialog::show therefore stores both before the alert is shown, because the button handler
 * reads them only when the answer comes.
 */
#include "common/ostrel/device/native_dialog.h"

#include "common/ostrel/device.h"

#include <string>
#include <utility>

#include "common/ostrel/track.h"
#include "common/platform/platform.h"

namespace ostrel {

namespace {

// Tracking events need the session the application opens at start-up; without one the event
// is left out (Track::event requires a session).
void trackEvent(const char* type) {
  if (Track::hasSession()) Track::event(type);
}

}  // namespace

void NativeDialog::show(INativeDialogListener* listener, const String& title,
                        const String& message, const String& cancelTitle,
                        const String& otherTitle1, const String& otherTitle2) {
  DialogRequest request;
  request.title = title.c_str();
  request.message = message.c_str();
  request.cancelTitle = cancelTitle.c_str();
  // The further titles end at the first empty one.
  if (otherTitle1.getByteLength() > 0) {
    request.otherTitles.emplace_back(otherTitle1.c_str());
    if (otherTitle2.getByteLength() > 0) request.otherTitles.emplace_back(otherTitle2.c_str());
  }
  DialogAnswer answer;
  if (listener != nullptr)
    answer = [listener](int32_t index) { listener->nativeDialogButtonClicked(index); };
  platform().showDialog(request, std::move(answer));
}

AppRateDialogListener& AppRateDialogListener::instance() {
  static AppRateDialogListener listener;
  return listener;
}

void AppRateDialogListener::set(IAppRateListener* rateListener, const String& appId) {
  m_rateListener = rateListener;
  m_appId = appId;
}

void AppRateDialogListener::nativeDialogButtonClicked(int32_t buttonIndex) {
  switch (buttonIndex) {
    case 0:
      if (m_rateListener != nullptr) m_rateListener->appRateNever();
      trackEvent(kNeverEvent);
      break;
    case 1:
      if (m_rateListener != nullptr) m_rateListener->appRateReview();
      trackEvent(kReviewEvent);
      // The store id is appended as given: an id of "123" gives the prefix followed by "123", so
      // the address ends in "id=123".
      Device::openURL(String(kReviewUrlPrefix) + m_appId);
      break;
    case 2:
      if (m_rateListener != nullptr) m_rateListener->appRateLater();
      trackEvent(kLaterEvent);
      break;
    default:
      break;  // dismissed without a button
  }
}

void AppRateDialog::show(IAppRateListener* rateListener, const String& title,
                         const String& message, const String& laterTitle,
                         const String& reviewTitle, const String& neverTitle,
                         const String& appId) {
  AppRateDialogListener& listener = AppRateDialogListener::instance();
  listener.set(rateListener, appId);
  trackEvent(AppRateDialogListener::kShownEvent);
  // Never goes in as the cancel button and review, then later, as the further buttons. The
  // platform's indices 0, 1 and 2 thus match the cases of nativeDialogButtonClicked.
  NativeDialog::show(&listener, title, message, neverTitle, reviewTitle, laterTitle);
}

}  // namespace ostrel
