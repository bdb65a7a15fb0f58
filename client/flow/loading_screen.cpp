#include "client/flow/loading_screen.h"

#include <algorithm>

#include "client/flow/init_mode.h"
#include "client/flow/mode_manager.h"
#include "client/flow/sound_manager.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/resource_manager.h"

namespace ostrel {

namespace {
// The clip's design size in points.
constexpr float kDesignWidth = 480.0f;
constexpr float kDesignHeight = 320.0f;
}  // namespace

LoadingScreen::LoadingScreen(ModeManager& manager) : m_manager(manager) {}

LoadingScreen::~LoadingScreen() { releaseClips(); }

void LoadingScreen::releaseClips() {
  if (m_clip != nullptr) m_clip->removeFromParent();
  m_clip.reset();
}

bool LoadingScreen::isReadyForModeChange() const {
  if (!m_manager.isStartupLoadingDone() || m_manager.getModeId() == ModeManager::kModeInit)
    return true;
  return m_cover >= 1.0f;
}

void LoadingScreen::update(float dt) {
  if (!m_manager.isStartupLoadingDone()) return;
  const int32_t mode = m_manager.getModeId();
  if (mode == ModeManager::kModeLoading || mode == ModeManager::kModeInit ||
      m_manager.getPendingModeId() != ModeManager::kModeNone) {
    show(dt);
    return;
  }
  m_cover = std::max(0.0f, m_cover - kFadePerSecond * dt);
  if (m_clip != nullptr) m_clip->setAlpha(m_cover);
  if (m_cover <= 0.0f) releaseClips();
}

void LoadingScreen::show(float dt) {
  if (m_clip == nullptr && ResourceManager::isResourceLoaded(kFile)) {
    m_clip.reset(ResourceManager::getMovieClip(kFile, kExport));
    if (m_clip != nullptr) {
      m_clip->gotoAndStop("done");
      if (Sprite* layer = m_manager.getContext().loadingLayer) layer->addChild(m_clip.get());
      if (!m_jinglePlayed) {
        m_jinglePlayed = true;
        if (SoundManager* sound = SoundManager::getInstance()) {
          sound->playSound(String(SoundManager::kLoadingJingle), 1.0f, 1.0f);
        }
      }
    }
  }
  m_cover = std::min(1.0f, m_cover + kFadePerSecond * dt);
  if (m_clip == nullptr) return;
  layout();
  m_clip->setAlpha(m_cover);
  ModeBase* current = m_manager.getCurrentMode();
  const float progress = current != nullptr ? current->getLoadProgress() : 0.0f;
  auto* init = dynamic_cast<InitMode*>(current);
  const bool updating = init != nullptr && init->isContentUpdating();
  const float shown = std::clamp(updating ? init->getContentUpdateProgress() : progress, 0.0f, 1.0f);
  if (DisplayObject* bar = m_clip->getChildByName("bar")) bar->setScaleX(shown);
  if (TextField* status = m_clip->getTextFieldByName("status")) {
    String text;
    if (updating) {
      text = String::format("Updating content %d%%", static_cast<int>(shown * 100.0f));
    } else if (m_manager.getModeId() == ModeManager::kModeInit) {
      text = "Connecting to the game server";
    } else {
      text = String::format("Loading %d%%", static_cast<int>(shown * 100.0f));
    }
    if (!(status->getText() == text)) status->setText(text);
  }
}

void LoadingScreen::layout() {
  const Stage* stage = Stage::getInstance();
  if (stage == nullptr) return;
  const float width = static_cast<float>(stage->getWidth());
  const float height = static_cast<float>(stage->getHeight());
  const float scale = std::min(width / kDesignWidth, height / kDesignHeight);
  if (scale <= 0.0f) return;
  m_clip->setScale(scale);
  m_clip->setXY((width - kDesignWidth * scale) * 0.5f, (height - kDesignHeight * scale) * 0.5f);
}

}  // namespace ostrel
