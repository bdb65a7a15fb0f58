// The display layer's part of the engine context: the screen metrics, the Stage and the
// FontManager, registered as makers so that EngineContext::createServices makes them in the
// context's fixed order.
#pragma once

namespace ostrel {

class EngineContext;

void addDisplayServices(EngineContext& context);

}  // namespace ostrel
