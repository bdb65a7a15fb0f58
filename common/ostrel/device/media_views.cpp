#include "common/ostrel/device/media_views.h"

#include "common/platform/platform.h"

namespace ostrel {

bool MailComposer::canSendMail() { return platform().mediaViews().canSendMail(); }

void MailComposer::releaseComposer() { platform().mediaViews().releaseMailComposer(); }

bool MusicLibrary::init() { return platform().mediaViews().initMusicLibrary(); }

void MusicLibrary::shutdown() { platform().mediaViews().shutdownMusicLibrary(); }

void MusicLibrary::stopMusic() { platform().mediaViews().stopMusic(); }

bool MoviePlayer::play(const String& url, IMovieListener* listener) {
  return platform().mediaViews().playMovie(url.c_str(), [listener] {
    if (listener != nullptr) listener->movieFinished();
  });
}

void MoviePlayer::stopCurrent() { platform().mediaViews().stopCurrentMovie(); }

void VideoAds::start(const String& appId) { platform().mediaViews().startVideoAds(appId.c_str()); }

}  // namespace ostrel
