#include "common/ostrel/flash/display_services.h"

#include "common/ostrel/engine_context.h"
#include "common/ostrel/flash/screen_metrics.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/font_manager.h"

namespace ostrel {

// Makers run with their context current, so the services' own creators fill its slots.
void addDisplayServices(EngineContext& context) {
  context.addMaker(EngineService::kScreenMetrics, [](EngineContext&) { ScreenMetrics::reset(); });
  context.addMaker(EngineService::kStage, [](EngineContext&) { Stage::createInstance(); });
  context.addMaker(EngineService::kFontManager,
                   [](EngineContext&) { FontManager::createInstance(); });
}

}  // namespace ostrel
