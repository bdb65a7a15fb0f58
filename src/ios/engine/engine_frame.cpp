/*
 * Keeps one process-wide frame loop in a lazily made static Loop that holds the default game, the
 * display-text resources, the touch source and manager, and the previous frame's time. RunFrame
 * makes the game and the touch manager on its first call and reuses them after that.
 * LoadDisplayText makes the display text once. ShutDownGame clears both, after which a later
 * RunFrame makes a new game.
 */
#include "src/ios/engine/engine_frame.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "common/ostrel/flash/display_text.h"
#include "common/ostrel/flash/screen_metrics.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/touch_manager.h"
#include "src/ios/engine/default_game.h"
#include "src/ios/engine/engine_views.h"

namespace guest_engine {

namespace {

struct Loop {
  std::unique_ptr<DefaultGame> game;
  std::unique_ptr<ostrel::DisplayText> displayText;
  ViewTouchSource source;
  std::unique_ptr<ostrel::TouchManager> touches;
  std::chrono::steady_clock::time_point last;
};

Loop& loop() {
  static Loop l;
  return l;
}

}  // namespace

void RunFrame(guestkit::CpuState* cpu, uint32_t view) {
  using guestkit::Send;
  if (view == 0) return;
  Loop& l = loop();
  const auto now = std::chrono::steady_clock::now();
  if (l.game == nullptr) {
    l.game = std::make_unique<DefaultGame>(SurfaceScale(cpu));
    l.game->init();
    l.touches = std::make_unique<ostrel::TouchManager>(&l.source);
    l.touches->addListener(ostrel::Stage::getInstance());
    l.last = now;
  }
  // A stall (a breakpoint, a busy host) must not throw the game forward by seconds.
  const float dt = std::clamp(std::chrono::duration<float>(now - l.last).count(), 0.0f, 0.25f);
  l.last = now;
  // The touch source is pointed at this call's CPU state and view before the manager polls it,
  // since the source reads the touches through them.
  l.source.attach(cpu, view);
  l.touches->update();
  l.game->update(dt);

  Send<void>(cpu, view, "swapBuffers");
  Send<void>(cpu, view, "setUseMSAA:", false);
  // Drawing goes where the next swapBuffers takes the frame from: the multisample framebuffer
  // only when it is in use and made, else the view's own.
  const bool msaa = Send<bool>(cpu, view, "useMSAA") && Send<bool>(cpu, view, "isMSAAprepared");
  const uint32_t target =
      msaa ? Send(cpu, view, "msaaFrameBuffer") : Send(cpu, view, "framebuffer");
  BindFramebuffer(cpu, target);
  l.game->setSurfaceSize(SurfaceWidth(cpu, view), SurfaceHeight(cpu, view));
  l.game->draw();
}

void LoadDisplayText(guestkit::CpuState* cpu) {
  Loop& l = loop();
  if (l.displayText != nullptr) return;
  const ostrel::ScreenMetrics::ScreenInfo& info = ostrel::ScreenMetrics::getScreenInfo();
  // Sizes at or below zero, and NaN, become 0 instead of being converted from a negative float.
  auto points = [](float v) { return v > 0 ? static_cast<uint32_t>(v) : 0u; };
  l.displayText = std::make_unique<ostrel::DisplayText>();
  if (l.displayText->init(points(info.pointWidth), points(info.pointHeight)))
    PrintImageString(cpu, kDisplayTextLoaded);
}

void ShutDownGame() {
  Loop& l = loop();
  l.game.reset();
  l.touches.reset();
  if (l.displayText != nullptr) l.displayText->release();
  l.displayText.reset();
}

}  // namespace guest_engine
