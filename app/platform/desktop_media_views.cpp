/*
 * Answers the desktop's media requests by logging what it lacks: no music library, movies that end
 * at once, and no video advertising service.
 */
#include "app/platform/desktop_media_views.h"

#include <spdlog/spdlog.h>

namespace ostrel {

bool DesktopMediaViews::initMusicLibrary() {
  spdlog::info("[media] no music library on this desktop: the game's own music plays");
  // False tells the caller that no music library was set up.
  return false;
}

std::unique_ptr<MoviePlayback> DesktopMediaViews::createMoviePlayer(const std::string& url) {
  spdlog::info("[media] no movie player on this desktop: \"{}\" ends at once", url);
  return std::make_unique<UnplayableMovie>();
}

void DesktopMediaViews::startVideoAds(VideoAdsDelegate& delegate) {
  spdlog::info("[media] the video advertising service is not served (application id {})",
               delegate.appId());
}

}  // namespace ostrel
