// DesktopMediaViews: the media views as this desktop answers them. There is no mail account (no
// composer can send), no music library of the device, no movie player (a movie ends as soon as
// it is played, so no listener waits for it) and no video advertising service (its start is one
// log line). Each of these says so once in the log.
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
