// DesktopMediaViews: the media views as this desktop answers them. There is no mail account (no
// composer can send), no music library of the device, no movie player (a movie ends as soon as
// it is played, so no listener waits for it) and no video advertising service. The log says so
// for the music library (one line when the game sets it up), for every movie played and for
// every start of the video advertising service; the mail composer's answers log nothing.
#pragma once

#include <memory>
#include <string>

#include "common/platform/device_services.h"

namespace ostrel {

class DesktopMediaViews : public MediaViews {
 public:
  bool canSendMail() override { return false; }
  void releaseMailComposer() override {}
  bool initMusicLibrary() override;
  void shutdownMusicLibrary() override {}
  void stopMusic() override {}
  std::unique_ptr<MoviePlayback> createMoviePlayer(const std::string& url) override;
  void startVideoAds(VideoAdsDelegate& delegate) override;
};

}  // namespace ostrel
