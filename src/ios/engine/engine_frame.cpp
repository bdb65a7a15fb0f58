#include "src/ios/engine/engine_frame.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "common/ostrel/flash/stage.h"
#include "common/ostrel/touch_manager.h"
#include "src/ios/engine/default_game.h"
#include "src/ios/engine/engine_views.h"

namespace guest_engine {

namespace {

struct Loop {
  std::unique_ptr<DefaultGame> game;
  std::unique_ptr<ostrel::TouchManager> touches;
  std::chrono::steady_clock::time_point last;
};

Loop& loop() {
  static Loop l;
  return l;
}

}  // namespace

void RunFrame(guestkit::CpuState* cpu, uint32_t view) {
  if (view == 0) return;
  Loop& l = loop();
  const auto now = std::chrono::steady_clock::now();
  if (l.game == nullptr) {
    const float scale = guestkit::Send<float>(
        cpu, guestkit::Send(cpu, guestkit::ClassImport("UIScreen"), "mainScreen"), "scale");
    l.game = std::make_unique<DefaultGame>(scale > 0 ? scale : 1.0f);
    l.game->init();
    l.touches = std::make_unique<ostrel::TouchManager>(&Touches());
    l.touches->addListener(ostrel::Stage::getInstance());
    l.last = now;
  }
  // A stall (a breakpoint, a busy host) must not throw the game forward by seconds.
  const float dt = std::clamp(std::chrono::duration<float>(now - l.last).count(), 0.0f, 0.25f);
  l.last = now;
  l.touches->update();
  l.game->update(dt);
  guestkit::Send<void>(cpu, view, "swapBuffers");
  l.game->setSurfaceSize(SurfaceWidth(cpu, view), SurfaceHeight(cpu, view));
  l.game->draw();
}

}  // namespace guest_engine
