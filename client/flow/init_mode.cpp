/*
 * Drives start-up through loadStep, which a caller such as LoadingMode repeats each frame, and
 * update. The first loadStep loads the fingerprint whole, then builds one listener of start-up
 * files, data-table CSVs and fonts, and records the queue size as the total; each call then spends
 * one runLoadStep. When progress reaches 1, finishStartupLoading parses the tables, sets the
 * locale and starts billing. update polls the connection for login and otherwise steps a running
 * content update.
 */
#include "client/flow/init_mode.h"

#include <algorithm>

#include "client/billing/billing_manager.h"
#include "client/flow/content_update.h"
#include "client/flow/load_services.h"
#include "client/flow/mode_manager.h"
#include "client/gui/gui_helpers.h"
#include "common/ostrel/csv_node.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/font_manager.h"
#include "common/ostrel/resource_manager.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resources.h"
#include "logic/data/logic_small_data.h"

namespace ostrel {

namespace {
constexpr int32_t kLoggedIn = 6;
}  // namespace

void InitMode::ResourceListDelete::operator()(
    LogicArrayList<LogicDataTableResource*>* list) const {
  LogicResources::destroyResourceList(list);
}

InitMode::InitMode(ModeManager& manager)
    : ModeBase(manager.getContext().load),
      m_manager(manager),
      m_resourceList(LogicResources::createResourceList()) {
  if (m_instance.replacedAnother()) {
    Debugger::warning("InitMode: a second start-up mode replaces the first");
  }
}

// Resetting first makes getInstance stop answering this object before the other members are
// destroyed.
InitMode::~InitMode() { m_instance.reset(); }

InitMode* InitMode::getInstance() { return EngineContext::instance<InitMode>(); }

float InitMode::getLoadProgress() {
  // Before the first loadStep there is no listener and progress is 0, not the 1.0 that
  // loadProgress gives a total of 0, so the early exit in loadStep cannot fire too soon.
  if (m_startupLoadListener == nullptr) return 0.0f;
  return loadProgress(loadServices(), m_startupLoadTotal);
}

void InitMode::loadStep() {
  // Once complete nothing is queued or loaded again, so finishStartupLoading runs only from the
  // step that reached 1.
  if (getLoadProgress() == 1.0f) return;
  LoadServices& load = loadServices();
  if (!m_fingerprintLoaded) {
    // The fingerprint first and whole: the login carries its master hash.
    ResourceListener fingerprint;
    fingerprint.addFile(ResourceManager::kFingerprintFile);
    load.startLoading(fingerprint);
    while (load.getPendingCount() > 0) load.loadNext();
    m_fingerprintLoaded = true;
    Debugger::doLog("[flow] start-up: content fingerprint loaded\n");
  }
  if (m_startupLoadListener == nullptr) {
    m_startupLoadListener = std::make_unique<ResourceListener>();
    for (const char* file : kStartupFiles) m_startupLoadListener->addFile(file);
    for (int32_t i = 0; i < m_resourceList->size(); ++i) {
      m_startupLoadListener->addFile(m_resourceList->get(i)->getFileName());
    }
    FontManager::addFontsToLoad(*m_startupLoadListener);
    load.startLoading(*m_startupLoadListener);
    // Taken straight after queueing: with a total of 40 and 10 still pending, progress is 0.75.
    m_startupLoadTotal = load.getPendingCount();
    Debugger::doLog("[flow] start-up: %d files to load\n", m_startupLoadTotal);
  }
  runLoadStep(load);
  if (getLoadProgress() == 1.0f) finishStartupLoading();
}

void InitMode::finishStartupLoading() {
  for (int32_t i = 0; i < m_resourceList->size(); ++i) {
    // Each resource's file is expected to have loaded as a CSV node; index i ties the node to the
    // same entry of the list.
    auto* node = static_cast<CSVNode*>(
        ResourceManager::getResourceData(m_resourceList->get(i)->getFileName()));
    LogicResources::load(m_resourceList.get(), i, node);
  }
  Debugger::doLog("[flow] start-up: data tables loaded\n");
  GUIHelpers::setLocale(LogicDataTables::getLocaleByName("EN", nullptr));
  Debugger::doLog("[flow] start-up: locale EN\n");
  // The in-app store, once: the products are the billing table's rows.
  if (BillingManager* billing = BillingManager::getInstance()) {
    if (!billing->isInitialized()) billing->init();
  }
}

void InitMode::update(float /*dt*/) {
  // The state callback may be empty and is checked before each call; the check repeats every frame
  // until login.
  if (m_manager.getContext().connectionState &&
      m_manager.getContext().connectionState() == kLoggedIn) {
    enterGame();
    return;
  }
  // Only a downloading update is stepped; a finished one is left alone.
  if (m_contentUpdateState == kContentUpdateDownloading) updateContentUpdate();
}

void InitMode::enterGame() {
  // Once per start-up mode: the request is the same every frame, and the mode manager keeps
  // it until the change is made.
  if (m_gameRequested) return;
  m_gameRequested = true;
  Debugger::doLog("[flow] start-up: logged in, entering the game\n");
  StateToLoad state;
  state.logicState = 1;
  // The waiting time stored so far travels with the request.
  m_manager.requestGameMode(std::move(state), m_waitingToGoHomeTime);
}

void InitMode::setWaitingToGoHomeTime(float seconds) {
  // 0.3 seconds is stored as 1.0; 5 stays 5.
  m_waitingToGoHomeTime = std::max(1.0f, seconds);
}

}  // namespace ostrel
