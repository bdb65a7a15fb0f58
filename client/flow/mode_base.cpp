/*
 * Loads lazily: the first loadStep fills a listener with the mode's files, starts it and takes the
 * pending count as the total; later steps run the timed load until the progress reaches 1.0.
 */
#include "client/flow/mode_base.h"

#include "client/flow/load_services.h"
#include "common/ostrel/resource_manager.h"

namespace ostrel {

ModeBase::ModeBase(LoadServices* load)
    : m_load(load != nullptr ? load : &LoadServices::defaults()) {}

ModeBase::~ModeBase() = default;

float ModeBase::getLoadProgress() {
  // No listener means no step has run yet.
  if (m_loadListener == nullptr) return 0.0f;
  return loadProgress(*m_load, m_loadTotal);
}

void ModeBase::loadStep() {
  // Through the virtual slot, so a subclass's own progress applies.
  if (getLoadProgress() == 1.0f) return;
  if (m_loadListener == nullptr) {
    m_loadListener = std::make_unique<ResourceListener>();
    addResourcesToLoad(*m_loadListener);
    m_load->startLoading(*m_loadListener);
    // Taken after starting: 8 pending now and 2 later gives 1 - 2/8 = 0.75.
    m_loadTotal = m_load->getPendingCount();
  }
  runLoadStep(*m_load);
}

}  // namespace ostrel
