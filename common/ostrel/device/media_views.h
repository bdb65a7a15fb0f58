// The engine's media views over the platform's (Platform::mediaViews): the mail composer, the
// music library, the full-screen movie player and the video advertising service.
#pragma once

#include "common/ostrel/string.h"

namespace ostrel {

class MailComposer {
 public:
  MailComposer() = delete;
  static bool canSendMail();
  // Releases the composer when one is shown; nothing otherwise.
  static void releaseComposer();
};

class MusicLibrary {
 public:
  MusicLibrary() = delete;
  // Sets up the device's music library and its picker; false when the platform has none.
  static bool init();
  static void shutdown();
  static void stopMusic();
};

// What hears that a movie ended (played out or tapped away).
class IMovieListener {
 public:
  virtual ~IMovieListener() = default;
  virtual void movieFinished() = 0;
};

class MoviePlayer {
 public:
  MoviePlayer() = delete;
  // Plays the movie full screen; the listener (not owned, may be null) hears its end once.
  // False when nothing plays.
  static bool play(const String& url, IMovieListener* listener);
  static void stopCurrent();
};

class VideoAds {
 public:
  VideoAds() = delete;
  static void start(const String& appId);
};

}  // namespace ostrel
