#include "guest/engine/engine_frame.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "common/ostrel/flash/display_text.h"
#include "common/ostrel/flash/screen_metrics.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/touch_manager.h"
#include "runtime/guestkit/instance_state.h"

namespace guest_engine {

GameFrame::GameFrame() = default;

GameFrame::~GameFrame() { shutDown(); }

void GameFrame::run(guestkit::CpuState* cpu, uint32_t view) {
  using guestkit::Send;
  if (view == 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (!m_started) {
    m_started = true;
    m_game = ostrel::createGame();
    if (m_game == nullptr) {
      spdlog::error("[guest] no game is registered: the frames draw nothing");
      return;
    }
    // A game that reads the fingers itself feeds its modes and the Stage; otherwise the frame
    // hands them to the Stage.
    const bool gameTakesTouches = m_game->takeTouchSource(&m_source);
    m_game->init();
    if (!gameTakesTouches) {
      m_touches = std::make_unique<ostrel::TouchManager>(&m_source);
      m_touches->addListener(ostrel::Stage::getInstance());
    }
    m_last = now;
  }
  if (m_game == nullptr) return;
  // A stall (a breakpoint, a busy host) must not throw the game forward by seconds.
  const float dt = std::clamp(std::chrono::duration<float>(now - m_last).count(), 0.0f, 0.25f);
  m_last = now;
  m_source.attach(cpu, view);
  if (m_touches != nullptr) m_touches->update();
  m_game->update(dt);

  Send<void>(cpu, view, "swapBuffers");
  Send<void>(cpu, view, "setUseMSAA:", false);
  // Drawing goes where the next swapBuffers takes the frame from: the multisample framebuffer
  // only when it is in use and made, else the view's own.
  const bool msaa = Send<bool>(cpu, view, "useMSAA") && Send<bool>(cpu, view, "isMSAAprepared");
  const uint32_t target =
      msaa ? Send(cpu, view, "msaaFrameBuffer") : Send(cpu, view, "framebuffer");
  BindFramebuffer(cpu, target);
  m_game->draw();
}

void GameFrame::loadDisplayText(guestkit::CpuState* cpu) {
  if (m_displayText != nullptr) return;
  const ostrel::ScreenMetrics::ScreenInfo& info = ostrel::ScreenMetrics::getScreenInfo();
  auto points = [](float v) { return v > 0 ? static_cast<uint32_t>(v) : 0u; };
  m_displayText = std::make_unique<ostrel::DisplayText>();
  if (m_displayText->init(points(info.pointWidth), points(info.pointHeight)))
    PrintImageString(cpu, kDisplayTextLoaded);
}

void GameFrame::shutDown() {
  m_game.reset();
  m_touches.reset();
  if (m_displayText != nullptr) m_displayText->release();
  m_displayText.reset();
}

GameFrame& FrameOf(uint32_t controller) {
  return guestkit::InstanceState<GameFrame>(controller);
}

void ReleaseFrame(uint32_t controller) { guestkit::ReleaseInstanceState(controller); }

}  // namespace guest_engine
