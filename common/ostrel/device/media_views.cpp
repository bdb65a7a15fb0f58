#include "common/ostrel/device/media_views.h"

#include <utility>

#include "common/platform/platform.h"

namespace ostrel {

namespace {

bool g_composerShown = false;
bool g_musicLibrary = false;  // the platform has a music library (set up by init)
std::unique_ptr<MoviePlayerController> g_currentMovie;
// Lives for the whole process once made: the service keeps asking it.
OstrelVideoAdDelegate* g_videoAdDelegate = nullptr;

}  // namespace

// ---- Mail composer ----

bool MailComposer::canSendMail() { return platform().mediaViews().canSendMail(); }

void MailComposer::releaseComposer() {
  if (!g_composerShown || !canSendMail()) return;
  platform().mediaViews().releaseMailComposer();
  g_composerShown = false;
}

bool MailComposer::isComposerShown() { return g_composerShown; }

void MailComposer::setComposerShown(bool shown) { g_composerShown = shown; }

// ---- Music library ----

bool MusicLibrary::init() {
  g_musicLibrary = platform().mediaViews().initMusicLibrary();
  return g_musicLibrary;
}

void MusicLibrary::shutdown() {
  if (g_musicLibrary) platform().mediaViews().shutdownMusicLibrary();
}

void MusicLibrary::stopMusic() {
  if (g_musicLibrary) platform().mediaViews().stopMusic();
}

// ---- Movie player ----

void TapView::touchesEnded() { MoviePlayer::stopCurrent(); }

MoviePlayerController::MoviePlayerController(const String& url, IMovieListener* listener)
    : m_listener(listener), m_player(platform().mediaViews().createMoviePlayer(url.c_str())) {}

MoviePlayerController::~MoviePlayerController() {
  // Nothing is reported from a player that is gone.
  if (m_player != nullptr) m_player->stop();
}

void MoviePlayerController::play(float hostWidth, float hostHeight) {
  if (m_player == nullptr) return;
  // The host's frame with its sides exchanged: the view stands in the landscape screen.
  m_tapView = std::make_unique<TapView>(hostHeight, hostWidth);
  m_inPlay = true;
  m_player->play(hostHeight, hostWidth, [this] { moviePlayBackDidFinish(); });
  m_inPlay = false;
  // A player that ended inside its own play is taken away only now that it has returned.
  if (m_endedInPlay) {
    m_endedInPlay = false;
    stopMovie();
  }
}

void MoviePlayerController::moviePlayBackDidFinish() {
  if (m_inPlay) {
    m_endedInPlay = true;
    return;
  }
  stopMovie();
}

void MoviePlayerController::stopMovie() {
  if (m_player == nullptr) return;
  m_player->stop();
  m_tapView.reset();
  m_player.reset();
  if (m_listener != nullptr) m_listener->movieFinished();
}

void MoviePlayer::play(const String& url, IMovieListener* listener, float hostWidth,
                       float hostHeight) {
  stopCurrent();
  g_currentMovie = std::make_unique<MoviePlayerController>(url, listener);
  g_currentMovie->play(hostWidth, hostHeight);
}

void MoviePlayer::stopCurrent() {
  if (g_currentMovie == nullptr) return;
  // Taken out first: a listener that plays another movie sets a new current one.
  std::unique_ptr<MoviePlayerController> movie = std::move(g_currentMovie);
  movie->stopMovie();
}

MoviePlayerController* MoviePlayer::getCurrent() { return g_currentMovie.get(); }

// ---- Video advertising ----

void VideoAds::start(const String& appId) {
  if (g_videoAdDelegate == nullptr) g_videoAdDelegate = new OstrelVideoAdDelegate();
  g_videoAdDelegate->setAppId(appId);
  platform().mediaViews().startVideoAds(*g_videoAdDelegate);
}

const OstrelVideoAdDelegate* VideoAds::getDelegate() { return g_videoAdDelegate; }

}  // namespace ostrel
