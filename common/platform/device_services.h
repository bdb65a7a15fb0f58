// The platform's device services beside the text input: native dialogs, local and remote
// notifications and the media views. Each is one small interface; Platform answers an inert
// one of each unless its platform serves it (see platform.h).
#pragma once

#include <cstdint>
#include <functional>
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
  virtual void cancelAllLocal() = 0;
  virtual void setBadgeNumber(int32_t number) = 0;
  // Asks for remote notifications of the given kinds; the answer (a token or an error) comes
  // back, when the platform gives one, through the application's remote-notification hooks.
  virtual void registerForRemote(int32_t platformFlags) = 0;
};

// A platform without a notification centre: nothing is scheduled and no registration answer
// ever comes.
class NullNotificationCenter : public NotificationCenter {
 public:
  uint64_t scheduleLocal(const LocalNotificationRequest& /*request*/) override { return 0; }
  void cancelLocal(uint64_t /*notification*/) override {}
  void cancelAllLocal() override {}
  void setBadgeNumber(int32_t /*number*/) override {}
  void registerForRemote(int32_t /*platformFlags*/) override {}
};

// ---- Media views ----------------------------------------------------------------------------

// The mail composer, the music library with its picker, the movie player and the video
// advertising service.
class MediaViews {
 public:
  virtual ~MediaViews() = default;
  virtual bool canSendMail() = 0;
  // Releases the mail composer when one is shown.
  virtual void releaseMailComposer() = 0;
  // Sets up the music library and its picker; false when the platform has none.
  virtual bool initMusicLibrary() = 0;
  virtual void shutdownMusicLibrary() = 0;
  virtual void stopMusic() = 0;
  // Plays the movie at the URL full screen; `finished` runs (on the game's thread) when it ends
  // or is tapped away. False when nothing plays (then `finished` never runs).
  virtual bool playMovie(const std::string& url, std::function<void()> finished) = 0;
  virtual void stopCurrentMovie() = 0;
  // Starts the video advertising service with the game's application id.
  virtual void startVideoAds(const std::string& appId) = 0;
};

// A platform without mail, music library, movie player or advertising: nothing is shown or
// played.
class NullMediaViews : public MediaViews {
 public:
  bool canSendMail() override { return false; }
  void releaseMailComposer() override {}
  bool initMusicLibrary() override { return false; }
  void shutdownMusicLibrary() override {}
  void stopMusic() override {}
  bool playMovie(const std::string& /*url*/, std::function<void()> /*finished*/) override {
    return false;
  }
  void stopCurrentMovie() override {}
  void startVideoAds(const std::string& /*appId*/) override {}
};

}  // namespace ostrel
