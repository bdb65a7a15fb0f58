// The content update's part of the start-up mode: the hook that the login refusal for old
// content (error code 7) reaches, and the update's frame step. The update itself is
// ContentUpdate (content_update.h); the start-up mode gives it the game's restart and what to
// drop of the old content: the data tables, the fonts and the loading screen's clips.
#include <memory>

#include "client/flow/content_update.h"
#include "client/flow/init_mode.h"
#include "client/flow/loading_screen.h"
#include "client/flow/mode_manager.h"
#include "client/gui/gui_helpers.h"
#include "common/ostrel/flash/font_manager.h"
#include "logic/data/logic_data_tables.h"

namespace ostrel {

void InitMode::startContentUpdate(String* fingerprint, String* contentUrl) {
  std::unique_ptr<String> url(contentUrl);
  std::unique_ptr<String> text(fingerprint);
  if (m_contentUpdate == nullptr) {
    ContentUpdate::Services services;
    services.restart = m_manager.getContext().requestRestart;
    services.dropContent = [this] { dropContent(); };
    m_contentUpdate = std::make_unique<ContentUpdate>(std::move(services));
  }
  // The text is kept here too, for whoever reads the server's fingerprint while the update runs.
  if (text != nullptr) m_remoteResourceDescriptor = std::make_unique<String>(*text);
  m_contentUpdate->start(std::move(text), std::move(url));
  m_contentUpdateState = m_contentUpdate->getState();
}

void InitMode::dropContent() {
  GUIHelpers::setLocale(nullptr);
  LogicDataTables::destruct();
  LogicDataTables::init();
  FontManager::unloadFonts();
  FontManager::destroyInstance();
  FontManager::createInstance();
  if (LoadingScreen* screen = m_manager.getLoadingScreen()) screen->releaseClips();
}

void InitMode::updateContentUpdate() {
  if (m_contentUpdate == nullptr) return;
  m_contentUpdate->update();
  // After a failure the state stays downloading until the restart replaces this mode.
  if (m_contentUpdate->getState() == ContentUpdate::kFinished)
    m_contentUpdateState = kContentUpdateFinished;
}

float InitMode::getContentUpdateProgress() const {
  return m_contentUpdate != nullptr ? m_contentUpdate->getProgress() : 0.0f;
}

}  // namespace ostrel
