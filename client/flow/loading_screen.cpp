/*
 * Drives the cover sequence from update: while the game is loading it plays the intro once, then
 * shows the loading screen and feeds its bar; once loading ends it drops both clips, enters the
 * clouds state for good and opens the cover. The clouds clip is synced to the cover at the end of
 * each update that uses the screen. isReadyForModeChange reads the same timers, which the mode
 * manager polls after calling update.
 */
#include "client/flow/loading_screen.h"

#include <algorithm>

#include "client/flow/init_mode.h"
#include "client/flow/mode_manager.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/progress_bar.h"
#include "client/sound/sound_manager.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/resource_manager.h"

namespace ostrel {

namespace {

// The design size of the intro and the loading screen, in points.
constexpr float kDesignWidth = 480.0f;
constexpr float kDesignHeight = 320.0f;

// Detaches the clip from its layer before deleting it; a null clip is only reset.
void dropClip(std::unique_ptr<MovieClip>& clip) {
  if (clip != nullptr) clip->removeFromParent();
  clip.reset();
}

MovieClip* makeClip(const char* exportName) {
  // Null until the asset file is loaded, so callers' null checks let the states and timers run
  // without clips.
  if (!ResourceManager::isResourceLoaded(LoadingScreen::kFile)) return nullptr;
  return GUIHelpers::getMovieClip(String(LoadingScreen::kFile), String(exportName));
}

}  // namespace

LoadingScreen::LoadingScreen(ModeManager& manager) : m_manager(manager) {}

LoadingScreen::~LoadingScreen() {
  releaseClips();
  m_state = kStateIntro;
  m_screenTime = 0.0f;
  m_cloudCover = 0.0f;
  m_previousCloudCover = 0.0f;
}

void LoadingScreen::releaseClips() {
  m_progressBar.reset();
  dropClip(m_screenClip);
  dropClip(m_introClip);
  dropClip(m_cloudsClip);
  // This text field lives inside the screen clip, so it is cleared together with it.
  m_loadingText = nullptr;
}

bool LoadingScreen::usesLoadingScreen() const { return m_manager.isStartupLoadingDone(); }

float LoadingScreen::getCover() const {
  return m_state == kStateClouds ? m_cloudCover : 1.0f;
}

bool LoadingScreen::isReadyForModeChange() const {
  if (!usesLoadingScreen()) return true;
  if (m_manager.getModeId() == ModeManager::kModeInit) return true;
  // Both values must be 1: closing at 2 per second with 0.1 s steps, cover goes 0.8 to 1.0 while
  // previous is still 0.8 (gate shut); the next update copies 1.0 into previous and the gate
  // opens.
  if (m_state == kStateClouds) return m_cloudCover >= 1.0f && m_previousCloudCover >= 1.0f;
  return m_screenTime >= kMinScreenSeconds;
}

void LoadingScreen::update(float dt) {
  // Recorded before the early return so the previous value stays current even when the screen is
  // unused.
  m_previousCloudCover = m_cloudCover;
  if (!usesLoadingScreen()) return;
  // A long frame (say dt 0.5 after a stall) advances only 0.1, so no timer jumps.
  const float step = std::min(dt, kMaxStep);
  const int32_t mode = m_manager.getModeId();
  const bool loading = mode == ModeManager::kModeLoading || mode == ModeManager::kModeInit ||
                       m_manager.getPendingModeId() != ModeManager::kModeNone;
  if (loading) {
    // When the intro ends, showIntro has already moved to the screen state and this same update
    // falls through to showScreen.
    if (m_state == kStateIntro && showIntro()) {
      updateClouds();
      return;
    }
    if (m_state == kStateScreen) {
      showScreen(step);
    } else if (m_state == kStateClouds) {
      // From 0 this takes five 0.1 s steps, half a second.
      m_cloudCover = std::min(1.0f, m_cloudCover + kCloseSpeed * step);
    }
  } else {
    // Loading is over: the intro and screen go and the clouds state is never left again.
    dropClip(m_screenClip);
    dropClip(m_introClip);
    m_progressBar.reset();
    m_loadingText = nullptr;
    m_state = kStateClouds;
    m_cloudCover = std::max(0.0f, m_cloudCover - kOpenSpeed * step);
  }
  updateClouds();
}

bool LoadingScreen::showIntro() {
  if (m_introClip == nullptr) {
    m_introClip.reset(makeClip(kIntroExport));
    if (m_introClip != nullptr) {
      // Plays once up to the last frame; isPlaying going false below ends the intro.
      m_introClip->gotoAndPlayUntil(0, m_introClip->getTotalFrames() - 1);
      fitToStage(*m_introClip);
      addToLayer(*m_introClip);
      playSound(SoundManager::kStudioJingle);
    }
  }
  // A clip that could not be made ends the intro at once.
  if (m_introClip != nullptr && m_introClip->isPlaying()) return true;
  dropClip(m_introClip);
  m_state = kStateScreen;
  return false;
}

void LoadingScreen::showScreen(float step) {
  if (m_screenClip == nullptr) {
    m_screenClip.reset(makeClip(kScreenExport));
    if (m_screenClip != nullptr) {
      MovieClip* bar = m_screenClip->getMovieClipByName("loading_bar");
      if (bar != nullptr) {
        m_progressBar = std::make_unique<ProgressBar>(bar, 0.0f, false);
        m_loadingText = bar->getTextFieldByName("text");
      }
      if (m_loadingText != nullptr) m_loadingText->setText(GUIHelpers::getText("TID_LOADING"));
      fitToStage(*m_screenClip);
      addToLayer(*m_screenClip);
      playSound(SoundManager::kLoadingJingle);
      // Reset only when the clip is newly built, including a rebuild after releaseClips.
      m_screenTime = 0.0f;
    }
  }
  // Counts even without a clip, so the one-second gate still opens.
  m_screenTime += step;
  ModeBase* current = m_manager.getCurrentMode();
  if (current == nullptr) return;
  if (m_manager.getModeId() == ModeManager::kModeLoading) {
    if (m_progressBar != nullptr) {
      // The bar never runs ahead of the elapsed time: progress 0.9 at 0.4 s shows 0.4.
      m_progressBar->setProgress(std::min(m_screenTime, current->getLoadProgress()));
    }
  } else if (m_manager.getModeId() == ModeManager::kModeInit) {
    // The bar and text change only while content is updating; otherwise they keep their last
    // values.
    auto* init = dynamic_cast<InitMode*>(current);
    if (init != nullptr && init->isContentUpdating()) {
      if (m_progressBar != nullptr) m_progressBar->setProgress(init->getContentUpdateProgress());
      if (m_loadingText != nullptr) {
        m_loadingText->setText(GUIHelpers::getText("TID_UPDATING_CONTENT"));
      }
    }
  }
}

void LoadingScreen::updateClouds() {
  if (m_cloudCover <= 0.0f) {
    dropClip(m_cloudsClip);
    return;
  }
  if (m_cloudsClip == nullptr) {
    m_cloudsClip.reset(makeClip(kCloudsExport));
    // No clip: the cover is still tracked, only no frame is shown.
    if (m_cloudsClip == nullptr) return;
    addToLayer(*m_cloudsClip);
    if (const Stage* stage = Stage::getInstance()) {
      m_cloudsClip->setXY(static_cast<float>(stage->getWidth()) * 0.5f,
                          static_cast<float>(stage->getHeight()) * 0.5f);
    }
  }
  const int32_t last = m_cloudsClip->getTotalFrames() - 1;
  // Frame is cover times the last index, truncated: 20 frames and cover 0.5 give 9.5, so frame 9;
  // cover 1 gives 19.
  m_cloudsClip->gotoAndStop(static_cast<int32_t>(m_cloudCover * static_cast<float>(last)));
}

void LoadingScreen::fitToStage(MovieClip& clip) const {
  const Stage* stage = Stage::getInstance();
  if (stage == nullptr) return;
  const float width = static_cast<float>(stage->getWidth());
  const float height = static_cast<float>(stage->getHeight());
  // The larger ratio fills the stage and crops the overflow: a 960 x 480 stage gives max(2, 1.5) =
  // 2, a 960 x 640 clip, offset y (480 - 640) / 2 = -80.
  const float scale = std::max(width / kDesignWidth, height / kDesignHeight);
  // A zero-size stage leaves the clip unscaled.
  if (scale <= 0.0f) return;
  clip.setScale(scale);
  clip.setXY((width - kDesignWidth * scale) * 0.5f, (height - kDesignHeight * scale) * 0.5f);
}

void LoadingScreen::addToLayer(MovieClip& clip) const {
  // Without a loading layer the clip is kept but not shown.
  if (Sprite* layer = m_manager.getContext().loadingLayer) layer->addChild(&clip);
}

void LoadingScreen::playSound(const char* name) const {
  if (SoundManager* sound = SoundManager::getInstance()) sound->playSound(String(name), 1.0f, 1.0f);
}

}  // namespace ostrel
