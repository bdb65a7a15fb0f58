// The engine's media views over a recording platform: the mail composer's release only of a
// shown composer, the music library that does nothing where the platform has none, the movie
// player whose end is heard once (a player that ends inside its own play included) and whose
// tap view stops the current movie, and the advertising delegate's answers.
#include "common/ostrel/device/media_views.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/host_platform.h"

namespace ostrel {
namespace {

class RecordingMediaViews : public MediaViews {
 public:
  // A movie player whose end the test reports (or that ends inside play, when set).
  class Player : public MoviePlayback {
   public:
    Player(RecordingMediaViews& views, std::string url) : m_views(views), m_url(std::move(url)) {}
    ~Player() override { m_views.calls.push_back("player gone " + m_url); }
    void play(float width, float height, std::function<void()> finished) override {
      m_views.calls.push_back("play " + m_url + " " + std::to_string(int(width)) + "x" +
                              std::to_string(int(height)));
      m_views.finish = finished;
      if (m_views.endInPlay) finished();
    }
    void stop() override { m_views.calls.push_back("stop " + m_url); }

   private:
    RecordingMediaViews& m_views;
    std::string m_url;
  };

  bool mail = true;
  bool library = false;
  bool endInPlay = false;
  std::function<void()> finish;
  std::vector<std::string> calls;

  bool canSendMail() override { return mail; }
  void releaseMailComposer() override { calls.push_back("release composer"); }
  bool initMusicLibrary() override {
    calls.push_back("init library");
    return library;
  }
  void shutdownMusicLibrary() override { calls.push_back("shutdown library"); }
  void stopMusic() override { calls.push_back("stop music"); }
  std::unique_ptr<MoviePlayback> createMoviePlayer(const std::string& url) override {
    calls.push_back("create " + url);
    return std::make_unique<Player>(*this, url);
  }
  void startVideoAds(VideoAdsDelegate& delegate) override {
    calls.push_back("ads " + delegate.appId() + " zones " +
                    std::to_string(delegate.zoneNumberAssociation().size()));
  }
};

struct CountingListener : IMovieListener {
  int ended = 0;
  void movieFinished() override { ++ended; }
};

class MediaViewsTest : public ::testing::Test {
 protected:
  MediaViewsTest() { device.setMediaViews(&views); }
  ~MediaViewsTest() override {
    MoviePlayer::stopCurrent();
    MailComposer::setComposerShown(false);
  }
  RecordingMediaViews views;
  HostPlatform device{HostRoots{"", "/tmp", "/tmp"}};
  ScopedPlatform scoped{&device};
};

TEST_F(MediaViewsTest, TheComposerIsReleasedOnlyWhenShownAndMailCanBeSent) {
  MailComposer::releaseComposer();  // none shown
  EXPECT_TRUE(views.calls.empty());
  MailComposer::setComposerShown(true);
  views.mail = false;
  MailComposer::releaseComposer();  // no mail account: nothing
  EXPECT_TRUE(views.calls.empty());
  EXPECT_TRUE(MailComposer::isComposerShown());
  views.mail = true;
  MailComposer::releaseComposer();
  MailComposer::releaseComposer();  // once only
  EXPECT_EQ(views.calls, (std::vector<std::string>{"release composer"}));
  EXPECT_FALSE(MailComposer::isComposerShown());
}

TEST_F(MediaViewsTest, WithoutAMusicLibraryShutdownAndStopDoNothing) {
  EXPECT_FALSE(MusicLibrary::init());
  MusicLibrary::stopMusic();
  MusicLibrary::shutdown();
  EXPECT_EQ(views.calls, (std::vector<std::string>{"init library"}));
  views.library = true;
  views.calls.clear();
  EXPECT_TRUE(MusicLibrary::init());
  MusicLibrary::stopMusic();
  MusicLibrary::shutdown();
  EXPECT_EQ(views.calls,
            (std::vector<std::string>{"init library", "stop music", "shutdown library"}));
}

TEST_F(MediaViewsTest, AMovieEndsOnceWhetherPlayedOutTappedOrUnplayable) {
  CountingListener listener;
  MoviePlayer::play("a.m4v", &listener, 480, 320);
  ASSERT_NE(MoviePlayer::getCurrent(), nullptr);
  // The view and its tap layer take the host's sides exchanged.
  EXPECT_EQ(views.calls, (std::vector<std::string>{"create a.m4v", "play a.m4v 320x480"}));
  ASSERT_NE(MoviePlayer::getCurrent()->getTapView(), nullptr);
  EXPECT_EQ(MoviePlayer::getCurrent()->getTapView()->getWidth(), 320.0f);
  views.finish();  // played out
  EXPECT_EQ(listener.ended, 1);
  EXPECT_FALSE(MoviePlayer::getCurrent()->hasPlayer());
  MoviePlayer::getCurrent()->stopMovie();  // again: nothing
  EXPECT_EQ(listener.ended, 1);

  // A tap on the layer stops the current movie, which goes.
  views.calls.clear();
  MoviePlayer::play("b.m4v", &listener, 480, 320);
  TapView tap(1, 1);
  tap.touchesEnded();
  EXPECT_EQ(listener.ended, 2);
  EXPECT_EQ(MoviePlayer::getCurrent(), nullptr);
  tap.touchesEnded();  // no current movie: the touch only goes on
  EXPECT_EQ(listener.ended, 2);
  EXPECT_EQ(views.calls, (std::vector<std::string>{"create b.m4v", "play b.m4v 320x480",
                                                   "stop b.m4v", "player gone b.m4v"}));

  // A player that cannot play reports the end inside its play: heard once, after the player
  // returned, and the player goes only then.
  views.calls.clear();
  views.endInPlay = true;
  MoviePlayer::play("c.m4v", &listener, 480, 320);
  EXPECT_EQ(listener.ended, 3);
  EXPECT_EQ(views.calls, (std::vector<std::string>{"create c.m4v", "play c.m4v 320x480",
                                                   "stop c.m4v", "player gone c.m4v"}));
  MoviePlayer::play("d.m4v", nullptr, 480, 320);  // no listener: nothing to tell
}

TEST_F(MediaViewsTest, TheAdvertisingDelegateAnswersTheAppIdAndNoZones) {
  VideoAds::start("app0123456789abcdef012345");
  EXPECT_EQ(views.calls, (std::vector<std::string>{"ads app0123456789abcdef012345 zones 0"}));
  ASSERT_NE(VideoAds::getDelegate(), nullptr);
  EXPECT_EQ(VideoAds::getDelegate()->appId(), "app0123456789abcdef012345");
  EXPECT_TRUE(VideoAds::getDelegate()->zoneNumberAssociation().empty());
}

}  // namespace
}  // namespace ostrel
