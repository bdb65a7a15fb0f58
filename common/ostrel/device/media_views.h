// The engine's media views over the platform's (Platform::mediaViews): the mail composer, the
// music library, the full-screen movie player with its tap-to-skip view, and the video
// advertising service with its delegate.
//
// The game itself calls only the music library's set-up and tear-down and the mail composer's
// release (the application controller) and the advertising start (GameMain::init); the rest is
// what runs when the platform reports on such a view. All on the game's thread.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "common/ostrel/string.h"
#include "common/platform/device_services.h"

namespace ostrel {

class MailComposer {
 public:
  MailComposer() = delete;
  // The platform has a mail account that can send.
  static bool canSendMail();
  // When a composer is shown and mail can be sent: releases the composer and its host and
  // notes that none is shown. Nothing otherwise.
  static void releaseComposer();
  // Whether a composer is shown (nothing in the game shows one).
  static bool isComposerShown();
  static void setComposerShown(bool shown);
};

class MusicLibrary {
 public:
  MusicLibrary() = delete;
  // Sets up the device's music library and its hidden picker; false (and nothing else) when
  // the platform has none.
  static bool init();
  // Both do nothing where the platform has no music library.
  static void shutdown();
  static void stopMusic();
};

// What hears that a movie ended (played out or tapped away): the first virtual operation.
class IMovieListener {
 public:
  virtual ~IMovieListener() = default;
  virtual void movieFinished() = 0;
};

class MoviePlayerController;

// The layer over the movie: a tap on it stops the current movie.
class TapView {
 public:
  TapView(float width, float height) : m_width(width), m_height(height) {}
  float getWidth() const { return m_width; }
  float getHeight() const { return m_height; }
  // The touch goes on as usual (nothing else here takes it), then MoviePlayer::stopCurrent.
  void touchesEnded();

 private:
  float m_width;
  float m_height;
};

// One movie: its listener (not owned), the platform's player (owned) and the tap view.
class MoviePlayerController {
 public:
  // Keeps the listener and makes the player for the URL (automatic playback off).
  MoviePlayerController(const String& url, IMovieListener* listener);
  ~MoviePlayerController();
  MoviePlayerController(const MoviePlayerController&) = delete;
  MoviePlayerController& operator=(const MoviePlayerController&) = delete;

  // Shows the player over the game's view (host, in points), its view the host's width and
  // height exchanged, with a tap view of the same frame on top, and starts it. A movie the
  // player cannot play ends at once: its end is handled as soon as the player has returned.
  void play(float hostWidth, float hostHeight);
  // The player's end notification: stopMovie.
  void moviePlayBackDidFinish();
  // Only while a player exists: stops it, takes the tap view and the player away, then tells
  // the listener. Safe to repeat: the listener hears the end once.
  void stopMovie();

  bool hasPlayer() const { return m_player != nullptr; }
  const TapView* getTapView() const { return m_tapView.get(); }

 private:
  IMovieListener* m_listener;
  std::unique_ptr<MoviePlayback> m_player;
  std::unique_ptr<TapView> m_tapView;
  bool m_inPlay = false;         // the player's play is running
  bool m_endedInPlay = false;    // and reported the end from inside it
};

class MoviePlayer {
 public:
  MoviePlayer() = delete;
  // Makes the current movie (replacing one before) and plays it over the game's view (host,
  // in points); the listener (not owned, may be null) hears its end once.
  static void play(const String& url, IMovieListener* listener, float hostWidth,
                   float hostHeight);
  // When a current movie is set: stopMovie on it, and it goes.
  static void stopCurrent();
  static MoviePlayerController* getCurrent();
};

// The delegate the video advertising service asks: the application id, and no zones.
class OstrelVideoAdDelegate : public VideoAdsDelegate {
 public:
  void setAppId(const String& appId) { m_appId = appId.c_str(); }
  std::string appId() const override { return m_appId; }
  std::map<std::string, std::string> zoneNumberAssociation() const override { return {}; }

 private:
  std::string m_appId;
};

class VideoAds {
 public:
  VideoAds() = delete;
  // Makes the process's delegate with the application id and starts the service with it.
  static void start(const String& appId);
  // The delegate of the last start; null before one.
  static const OstrelVideoAdDelegate* getDelegate();
};

}  // namespace ostrel
