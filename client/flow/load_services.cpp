/*
 * The default LoadServices forwards to the ResourceManager and the platform media clock.
 * runLoadStep and loadProgress use only the virtual interface, so a test subclass drives them.
 */
#include "client/flow/load_services.h"

#include "common/ostrel/resource_manager.h"
#include "common/platform/platform.h"

namespace ostrel {

int64_t LoadServices::currentMillis() {
  // Seconds become milliseconds, truncated: 12.3456 s gives 12345.
  return static_cast<int64_t>(platform().mediaTimeSeconds() * 1000.0);
}

int32_t LoadServices::getPendingCount() { return ResourceManager::getQueuedCount(); }

void LoadServices::loadNext() { ResourceManager::loadNextResource(); }

void LoadServices::startLoading(ResourceListener& listener) { listener.startLoading(); }

bool LoadServices::fileExists(const char* name) { return ResourceManager::fileExists(name); }

LoadServices& LoadServices::defaults() {
  // One function-local instance, shared by every caller.
  static LoadServices services;
  return services;
}

void runLoadStep(LoadServices& load) {
  if (const int32_t files = load.getFilesPerStep(); files > 0) {
    for (int32_t i = 0; i < files && load.getPendingCount() > 0; ++i) load.loadNext();
    return;
  }
  const int64_t start = load.currentMillis();
  while (load.getPendingCount() > 0) {
    // Started at 100 ms and read at 176, the step stops before loading another file.
    if (static_cast<float>(load.currentMillis() - start) >= kLoadStepBudgetMs) return;
    load.loadNext();
  }
}

float loadProgress(LoadServices& load, int32_t total) {
  if (total == 0) return 1.0f;
  // Total 40 with 10 pending gives 1 - 10/40 = 0.75.
  return 1.0f - static_cast<float>(load.getPendingCount()) / static_cast<float>(total);
}

}  // namespace ostrel
