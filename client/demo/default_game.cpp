#include "client/demo/default_game.h"

#include <algorithm>
#include <string>

#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/flash/display_services.h"
#include "common/ostrel/flash/font_manager.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/screen_metrics.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/input_field.h"
#include "common/ostrel/gui/scroll_area.h"
#include "common/ostrel/resource_manager.h"
#include "common/platform/platform.h"

namespace ostrel {

namespace {

constexpr const char* kDemoUiFile = "sc/ui.sc";

class Loader : public ResourceListener {
 public:
  void onResourcesLoaded() override {}
};

std::unique_ptr<Game> makeDefaultGame() { return std::make_unique<DefaultGame>(); }

}  // namespace

void registerDefaultGame() { setGameFactory(&makeDefaultGame); }

DefaultGame::DefaultGame() : m_name("Default") {
  // The view recorded its screen before the game made its context: the metrics carry over.
  if (EngineContext* before = m_context.previous()) {
    m_context.takeService(*before, EngineService::kScreenMetrics);
  }
}

DefaultGame::~DefaultGame() {
  m_input.reset();
  if (Stage* stage = Stage::getInstance()) stage->getRoot()->removeAllChildren();
  m_scroll.reset();
  m_button.reset();
  m_panel.reset();
  m_panel2.reset();
  // The metrics go back to the context that lent them, so the view (and a later game) keep
  // what the view recorded.
  if (EngineContext* before = m_context.previous()) {
    before->takeService(m_context, EngineService::kScreenMetrics);
  }
}

bool DefaultGame::init(GameConfig* /*config*/) {
  // The display services need the GL context, which exists from the first tick on (the game is
  // made at launch, before the GL view).
  addDisplayServices(m_context);
  m_context.createServices();
  Stage* stage = Stage::getInstance();
  // Stage units are points: the pixels per point the view renders at.
  const float scale = ScreenMetrics::getScreenInfo().scale;
  stage->setScale(scale > 0 ? scale : 1.0f);
  stage->setClearColor(kIdleColour);
  const std::string root = platform().contentRoot();
  ResourceManager::init(new DisplayLoaderFactory(), root.c_str());
  m_resources = std::make_unique<Loader>();
  FontManager::addFontsToLoad(*m_resources);
  m_resources->addFile(kDemoUiFile);
  m_resources->startLoading();
  while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();

  m_button = std::make_unique<CustomButton>();
  m_button->setName("default_button");
  if (MovieClip* face = ResourceManager::getMovieClip(kDemoUiFile, "button_animation"))
    m_button->setMovieClip(face, false);
  m_button->setXY(kButtonX, kButtonY);
  m_button->setListener(this);
  stage->addChild(m_button.get());

  m_scroll = std::make_unique<ScrollArea>(kScrollWidth, kScrollHeight);
  m_scroll->setXY(kScrollX, kScrollY);
  m_scroll->clipContent = true;
  m_scroll->setZoomEnabled(false);
  m_scroll->setScrollHorizontal(false);
  m_panel.reset(ResourceManager::getMovieClip(kDemoUiFile, "popup"));
  m_panel2.reset(ResourceManager::getMovieClip(kDemoUiFile, "popup"));
  if (m_panel != nullptr && m_panel2 != nullptr) {
    m_panel2->setY(130);
    m_scroll->addContent(m_panel.get());
    m_scroll->addContent(m_panel2.get());
    if (TextField* title = m_panel->getTextFieldByName("title")) {
      m_input = std::make_unique<InputField>(title);
      m_input->setText("Village");
      m_input->setMaxLength(kInputMaxLength);
      // The field takes the keyboard from the start: typed text goes into it.
      m_input->setKeyboardVisible(true);
    }
  } else {
    Debugger::warning(
        String::format("DefaultGame: no \"popup\" clip in %s/%s", root.c_str(), kDemoUiFile));
  }
  stage->addChild(m_scroll.get());
  Debugger::doLog("DefaultGame: content from %s\n", root.c_str());
  return true;
}

void DefaultGame::buttonClicked(CustomButton* /*button*/) {
  ++m_clicks;
  Stage::getInstance()->setClearColor(kClickedColour);
  // The click is typed into the field as the keyboard would report it.
  // The keyboard comes back (after the return key closed it).
  if (m_input != nullptr) {
    m_input->textChanged(m_input->getText() + " " + m_clicks);
    m_input->setKeyboardVisible(true);
  }
  Debugger::doLog("DefaultGame: button clicked (%d)\n", m_clicks);
}

void DefaultGame::update(float /*sinceStart*/, float sincePrevious) {
  // A stall (a breakpoint, a busy host) must not throw the widgets forward by seconds.
  const float dt = std::clamp(sincePrevious, 0.0f, 0.25f);
  if (m_scroll != nullptr) m_scroll->update(dt);
  if (m_input != nullptr) m_input->update(dt);
}

void DefaultGame::draw(float /*alpha*/) {
  Stage* stage = Stage::getInstance();
  // The view's surface in pixels, as the view recorded it when it made the surface.
  const int32_t width = ScreenMetrics::getWidth();
  const int32_t height = ScreenMetrics::getHeight();
  if (stage == nullptr || width <= 0 || height <= 0) return;
  stage->beginFrame(0, 0, width, height);
  stage->render(getFrameTime(), true);
  stage->endFrame();
}

}  // namespace ostrel
