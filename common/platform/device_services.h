// The platform's device services beside the text input: native dialogs, local and remote
// notifications and the media views. Each is one small interface; Platform answers an inert
// one of each unless its platform serves it (see platform.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

// ---- Native dialogs -------------------------------------------------------------------------

// A modal alert: a title, a message, the cancel button's title and the further buttons' titles
// in order.
struct DialogRequest {
  std::string title;
  std::string message;
  std::string cancelTitle;
  std::vector<std::string> otherTitles;
};

// The pressed button: 0 the cancel button, 1 and on the further buttons in order, -1 a
// dismissal without a button. Called on the game's thread, at most once per dialog.
using DialogAnswer = std::function<void(int32_t buttonIndex)>;

// ---- Notifications --------------------------------------------------------------------------

// A local notification to schedule.
struct LocalNotificationRequest {
  std::string text;
  int32_t seconds = 0;    // from now
  std::string soundName;  // empty: the platform's default sound
  int32_t badgeNumber = 1;
  std::string action;     // the title of the action that opens the application
  // The kind of reminder it is (empty: none). The platform keeps it with the notification, so
  // cancelLocalKind withdraws the notifications of a kind that an earlier run scheduled.
  std::string kind;
};

// The platform's notification centre. Remote registration flags are the platform's own:
// badge 1, sound 2, alert 4.
class NotificationCenter {
 public:
  static constexpr int32_t kRemoteBadge = 1;
  static constexpr int32_t kRemoteSound = 2;
  static constexpr int32_t kRemoteAlert = 4;

  virtual ~NotificationCenter() = default;
  // Schedules a notification; the answer names it for cancelLocal (0: nothing was scheduled).
  virtual uint64_t scheduleLocal(const LocalNotificationRequest& request) = 0;
  virtual void cancelLocal(uint64_t notification) = 0;
  // Withdraws every scheduled notification of the kind (not empty), whichever run of the
  // application scheduled it; the others stay.
  virtual void cancelLocalKind(const std::string& kind) = 0;
  virtual void cancelAllLocal() = 0;
  virtual void setBadgeNumber(int32_t number) = 0;
  // Asks for remote notifications of the given kinds; the answer (a token or an error) comes
  // back, when the platform gives one, through the application's remote-notification hooks
  // (remote_notifications.h).
  virtual void registerForRemote(int32_t platformFlags) = 0;
};

// A platform without a notification centre: nothing is scheduled and no registration answer
// ever comes.
class NullNotificationCenter : public NotificationCenter {
 public:
  uint64_t scheduleLocal(const LocalNotificationRequest& /*request*/) override { return 0; }
  void cancelLocal(uint64_t /*notification*/) override {}
  void cancelLocalKind(const std::string& /*kind*/) override {}
  void cancelAllLocal() override {}
  void setBadgeNumber(int32_t /*number*/) override {}
  void registerForRemote(int32_t /*platformFlags*/) override {}
};

// ---- Media views ----------------------------------------------------------------------------

// A full-screen movie player made for one movie, automatic playback off.
class MoviePlayback {
 public:
  virtual ~MoviePlayback() = default;
  // Shows the movie in a view of width x height points over the game, its controls off, and
  // starts it; `finished` runs on the game's thread when it ends, played out or not playable
  // (a player that cannot play it reports the end at once, from inside play). Never after
  // stop or the player's destruction.
  virtual void play(float width, float height, std::function<void()> finished) = 0;
  // Stops the movie and takes its view away; nothing is reported.
  virtual void stop() = 0;
};

// A player that can play nothing: each movie ends as soon as it is played.
class UnplayableMovie : public MoviePlayback {
 public:
  void play(float /*width*/, float /*height*/, std::function<void()> finished) override {
    if (finished) finished();
  }
  void stop() override {}
};

// What the video advertising service asks its delegate.
class VideoAdsDelegate {
 public:
  virtual ~VideoAdsDelegate() = default;
  virtual std::string appId() const = 0;
  // The service's zones by number; empty: no zones.
  virtual std::map<std::string, std::string> zoneNumberAssociation() const = 0;
};

// The mail composer, the music library with its picker, the movie player and the video
// advertising service.
class MediaViews {
 public:
  virtual ~MediaViews() = default;
  // A mail account exists and the composer can send.
  virtual bool canSendMail() = 0;
  // Releases the mail composer and its host.
  virtual void releaseMailComposer() = 0;
  // Sets up the music library and its (hidden) picker; false when the platform has none.
  virtual bool initMusicLibrary() = 0;
  // Both only where the library exists.
  virtual void shutdownMusicLibrary() = 0;
  virtual void stopMusic() = 0;
  // A player for the movie at the URL; never null.
  virtual std::unique_ptr<MoviePlayback> createMoviePlayer(const std::string& url) = 0;
  // Starts the video advertising service with the delegate (not owned; it lives as long as
  // the process).
  virtual void startVideoAds(VideoAdsDelegate& delegate) = 0;
};

// A platform without mail, music library, movie player or advertising: nothing is shown, a
// movie ends as soon as it is played (DesktopMediaViews, app/platform/desktop_media_views.h,
// answers the same and says so in the log).
class NullMediaViews : public MediaViews {
 public:
  bool canSendMail() override { return false; }
  void releaseMailComposer() override {}
  bool initMusicLibrary() override { return false; }
  void shutdownMusicLibrary() override {}
  void stopMusic() override {}
  std::unique_ptr<MoviePlayback> createMoviePlayer(const std::string& /*url*/) override {
    return std::make_unique<UnplayableMovie>();
  }
  void startVideoAds(VideoAdsDelegate& /*delegate*/) override {}
};

}  // namespace ostrel
