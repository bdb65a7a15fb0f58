/*
 * Runs a fallback game through the engine's game interface. The constructor builds the game's
 * engine context, takes over the screen metrics an earlier context recorded, and adds the display
 * services. init loads the UI file synchronously, then puts a button and a scroll area holding two
 * popup clips on the stage, with an input field on the first popup's title. A click is counted,
 * changes the clear colour and types the count into that field. update ticks the scroll area and
 * the field, and draw renders the stage at the size the caller set with setSurfaceSize.
 */
#include "src/ios/engine/default_game.h"

#include <spdlog/spdlog.h>

#include <string>

#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/flash/display_services.h"
#include "common/ostrel/flash/font_manager.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/input_field.h"
#include "common/ostrel/gui/scroll_area.h"
#include "common/ostrel/resource_manager.h"
#include "src/platform/platform.h"

namespace guest_engine {

namespace {

constexpr const char* kUiFile = "sc/ui.sc";

// A listener that does nothing when loading ends: init drains the load queue itself, so nothing
// waits on this callback.
class Loader : public ostrel::ResourceListener {
 public:
  void onResourcesLoaded() override {}
};

}  // namespace

DefaultGame::DefaultGame(float scale) : m_scale(scale), m_name("Default") {
  // The view recorded its screen before the game made its context: the metrics carry over.
  if (ostrel::EngineContext* before = m_context.previous()) {
    m_context.takeService(*before, ostrel::EngineService::kScreenMetrics);
  }
  ostrel::addDisplayServices(m_context);
  m_context.createServices();
}

DefaultGame::~DefaultGame() {
  m_input.reset();
  // The stage's children are removed before the button, the scroll area and the panels are
  // destroyed, so the stage no longer lists them when they go.
  if (ostrel::Stage* stage = ostrel::Stage::getInstance()) stage->getRoot()->removeAllChildren();
  m_scroll.reset();
  m_button.reset();
  m_panel.reset();
  m_panel2.reset();
}

void DefaultGame::init() {
  ostrel::Stage* stage = ostrel::Stage::getInstance();
  stage->setScale(m_scale);
  stage->setClearColor(kIdleColour);
  const std::string root = ostrel::platform().contentRoot();
  ostrel::ResourceManager::init(new ostrel::DisplayLoaderFactory(), root.c_str());
  m_resources = std::make_unique<Loader>();
  ostrel::FontManager::addFontsToLoad(*m_resources);
  m_resources->addFile(kUiFile);
  m_resources->startLoading();
  while (ostrel::ResourceManager::getQueuedCount() > 0) ostrel::ResourceManager::loadNextResource();

  m_button = std::make_unique<ostrel::CustomButton>();
  m_button->setName("default_button");
  if (ostrel::MovieClip* face = ostrel::ResourceManager::getMovieClip(kUiFile, "button_animation"))
    m_button->setMovieClip(face, false);
  m_button->setXY(kButtonX, kButtonY);
  m_button->setListener(this);
  stage->addChild(m_button.get());

  m_scroll = std::make_unique<ostrel::ScrollArea>(kScrollWidth, kScrollHeight);
  m_scroll->setXY(kScrollX, kScrollY);
  m_scroll->clipContent = true;
  m_scroll->setZoomEnabled(false);
  m_scroll->setScrollHorizontal(false);
  m_panel.reset(ostrel::ResourceManager::getMovieClip(kUiFile, "popup"));
  m_panel2.reset(ostrel::ResourceManager::getMovieClip(kUiFile, "popup"));
  if (m_panel != nullptr && m_panel2 != nullptr) {
    // The second popup sits 130 units below the first inside the scroll area, which scrolls only
    // vertically.
    m_panel2->setY(130);
    m_scroll->addContent(m_panel.get());
    m_scroll->addContent(m_panel2.get());
    if (ostrel::TextField* title = m_panel->getTextFieldByName("title")) {
      m_input = std::make_unique<ostrel::InputField>(title);
      m_input->setText("Village");
    }
  } else {
    spdlog::error("[guest] DefaultGame: no \"popup\" clip in {}/{}", root, kUiFile);
  }
  stage->addChild(m_scroll.get());
  spdlog::info("[guest] DefaultGame: content from {}", root);
}

void DefaultGame::buttonClicked(ostrel::CustomButton* /*button*/) {
  ++m_clicks;
  ostrel::Stage::getInstance()->setClearColor(kClickedColour);
  // The click is typed into the field as the keyboard would report it.
  if (m_input != nullptr) m_input->textChanged(m_input->getText() + " " + m_clicks);
  spdlog::info("[guest] DefaultGame: button clicked ({})", m_clicks);
}

void DefaultGame::update(float dt) {
  if (m_scroll != nullptr) m_scroll->update(dt);
  if (m_input != nullptr) m_input->update(dt);
}

void DefaultGame::draw() {
  ostrel::Stage* stage = ostrel::Stage::getInstance();
  // Nothing is drawn until a positive surface size has been set, so a frame before setSurfaceSize
  // only updates.
  if (stage == nullptr || m_width <= 0 || m_height <= 0) return;
  stage->beginFrame(0, 0, m_width, m_height);
  stage->render(getFrameTime(), true);
  stage->endFrame();
}

}  // namespace guest_engine
