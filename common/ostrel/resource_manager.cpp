#include "common/ostrel/resource_manager.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "common/ostrel/data_loader.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/file_system.h"

namespace ostrel {

namespace {

struct ResourceEntry {
  ResourceDataLoader* loader = nullptr;
  // Listeners waiting for the file, not owned; each at most once (a listener started twice,
  // or naming the file twice, is registered once, so its destructor leaves no stale pointer).
  std::vector<ResourceListener*> listeners;
};

void deleteEntry(ResourceEntry* entry);

}  // namespace

// The manager's state, one per engine context (made at its first use). The process default
// context is never destroyed, so listeners that outlive main still find its state; a state
// destroyed with its context unloads everything, as destroy does, and tells the listeners
// registered in it that it is gone.
struct ResourceManagerState {
  ResourceManagerState() = default;
  ResourceManagerState(const ResourceManagerState&) = delete;
  ResourceManagerState& operator=(const ResourceManagerState&) = delete;
  ~ResourceManagerState() {
    for (ResourceListener* listener : registered) listener->m_registry = nullptr;
    for (auto& [name, entry] : resources) deleteEntry(entry);
    delete loadQueue;
    delete factory;
  }

  // Started listeners registered here, each once (not owned).
  std::vector<ResourceListener*> registered;

  // Ordered by the names' bytes (unsigned), the shorter name first when one is a prefix.
  std::map<std::string, ResourceEntry*> resources;
  LogicArrayList<String>* loadQueue = nullptr;
  DataLoaderFactory* factory = nullptr;
  String resourceDirectory;
  bool useUpdatedAssets = true;
};

namespace {

using State = ResourceManagerState;

ContextSlot<State, EngineService::kResourceManager> g_state;

State& state() {
  State* s = g_state;
  if (s == nullptr) {
    s = new State();
    g_state = s;
  }
  return *s;
}

ResourceEntry* findEntry(const char* name) {
  if (name == nullptr) return nullptr;
  auto& resources = state().resources;
  auto it = resources.find(name);
  return it != resources.end() ? it->second : nullptr;
}

void deleteEntry(ResourceEntry* entry) {
  delete entry->loader;
  delete entry;
}

}  // namespace

// --- ResourceListener ------------------------------------------------------------------------

// Takes the listener out of the state it registered in (its entries and its list).
static void unregisterListener(ResourceListener* listener, State& registry,
                               const LogicArrayList<String>& files) {
  for (int32_t i = 0; i < files.size(); ++i) {
    auto it = registry.resources.find(files.get(i).c_str());
    if (it == registry.resources.end()) continue;
    auto& waiting = it->second->listeners;
    waiting.erase(std::remove(waiting.begin(), waiting.end(), listener), waiting.end());
  }
  auto& registered = registry.registered;
  registered.erase(std::remove(registered.begin(), registered.end(), listener), registered.end());
}

ResourceListener::~ResourceListener() {
  if (m_registry != nullptr) unregisterListener(this, *m_registry, m_files);
  m_registry = nullptr;
  m_state = kStateIdle;
}

void ResourceListener::addFile(const String& name) {
  if (name.length() == 0) {
    Debugger::warning("ResourceListener.addFile: empty String");
    return;
  }
  addFile(name.c_str());
}

void ResourceListener::addFile(const char* name) {
  if (name == nullptr) return;
  m_files.add(String(name));
}

void ResourceListener::startLoading() {
  m_state = kStateLoading;
  State& s = state();
  if (m_registry != &s) {
    if (m_registry != nullptr) unregisterListener(this, *m_registry, m_files);
    m_registry = &s;
    s.registered.push_back(this);
  }
  if (s.loadQueue == nullptr) s.loadQueue = new LogicArrayList<String>();
  for (int32_t i = 0; i < m_files.size(); ++i) {
    const String& name = m_files.get(i);
    ResourceEntry*& entry = s.resources[name.c_str()];
    if (entry == nullptr) {
      entry = new ResourceEntry();
      s.loadQueue->add(name);
    }
    auto& waiting = entry->listeners;
    if (std::find(waiting.begin(), waiting.end(), this) == waiting.end()) waiting.push_back(this);
  }
  if (isLoaded()) {
    m_state = kStateLoaded;
    onResourcesLoaded();
  }
}

bool ResourceListener::isLoaded() const {
  for (int32_t i = 0; i < m_files.size(); ++i) {
    const ResourceEntry* entry = findEntry(m_files.get(i).c_str());
    if (entry == nullptr || entry->loader == nullptr) return false;
  }
  return true;
}

// --- ResourceManager -------------------------------------------------------------------------

void ResourceManager::init(DataLoaderFactory* factory, const char* resourceDirectory) {
  State& s = state();
  delete s.loadQueue;
  s.loadQueue = new LogicArrayList<String>();
  if (s.factory != factory) delete s.factory;
  s.factory = factory;
  if (resourceDirectory != nullptr) s.resourceDirectory = String(resourceDirectory);
  checkFingerprintVersions();
}

void ResourceManager::destroy() {
  State& s = state();
  for (auto& [name, entry] : s.resources) deleteEntry(entry);
  s.resources.clear();
  delete s.loadQueue;
  s.loadQueue = nullptr;
  delete s.factory;
  s.factory = nullptr;
}

void ResourceManager::setUseUpdatedAssets(bool use) { state().useUpdatedAssets = use; }

bool ResourceManager::getUseUpdatedAssets() { return state().useUpdatedAssets; }

int32_t ResourceManager::getQueuedCount() {
  const State& s = state();
  return s.loadQueue != nullptr ? s.loadQueue->size() : 0;
}

void ResourceManager::loadNextResource() {
  State& s = state();
  if (s.loadQueue == nullptr || s.loadQueue->size() == 0) return;
  const int32_t last = s.loadQueue->size() - 1;
  const String name = s.loadQueue->get(last);
  loadResource(name.c_str());
  // The load may have queued more names (a listener started from a callback): remove the one
  // that was taken, wherever it is now.
  if (s.loadQueue != nullptr && last < s.loadQueue->size() && s.loadQueue->get(last) == name) {
    s.loadQueue->remove(last);
  }
}

void ResourceManager::loadResource(const char* name) {
  State& s = state();
  if (findEntry(name) == nullptr) {
    Debugger::warning(String::format("Cant find resource: %s", name != nullptr ? name : "(null)"));
    return;
  }
  ResourceDataLoader* loader = s.factory != nullptr ? s.factory->createLoader(name) : nullptr;
  if (loader == nullptr) {
    Debugger::warning(String::format("NO loader for : %s", name));
    return;
  }

  String path;
  bool updated = false;
  if (s.useUpdatedAssets && FileSystem::isSafeRelativeName(name)) {
    const String root = FileSystem::getUpdatedRoot();
    if (!root.isEmpty()) {
      path = root + "/" + name;
      updated = FileSystem::fileExists(path);
    }
  }
  if (!updated) path = getResourcePath(name);
  loader->load(path.c_str(), name);

  // The entry is looked up again: loading may have changed the map.
  ResourceEntry* entry = findEntry(name);
  if (entry == nullptr) {
    delete loader;
    return;
  }
  if (entry->loader != loader) delete entry->loader;
  entry->loader = loader;

  // A callback may start, stop or destroy listeners, or unload this file: each listener is
  // checked against the entry as it is at its turn.
  const std::vector<ResourceListener*> waiting = entry->listeners;
  for (ResourceListener* listener : waiting) {
    entry = findEntry(name);
    if (entry == nullptr) break;
    if (std::find(entry->listeners.begin(), entry->listeners.end(), listener) ==
        entry->listeners.end()) {
      continue;
    }
    if (listener->m_state == ResourceListener::kStateLoading && listener->isLoaded()) {
      listener->m_state = ResourceListener::kStateLoaded;
      listener->onResourcesLoaded();
    }
  }
}

void ResourceManager::unloadResource(const char* name) {
  if (!isResourceLoaded(name)) return;
  auto& resources = state().resources;
  auto it = resources.find(name);
  ResourceEntry* entry = it->second;
  resources.erase(it);
  deleteEntry(entry);
}

bool ResourceManager::isResourceLoaded(const char* name) {
  const ResourceEntry* entry = findEntry(name);
  return entry != nullptr && entry->loader != nullptr;
}

ResourceDataLoader* ResourceManager::getResource(const char* name) {
  const ResourceEntry* entry = findEntry(name);
  if (entry == nullptr) {
    Debugger::warning(String::format("Cant find resource: %s", name != nullptr ? name : "(null)"));
    return nullptr;
  }
  return entry->loader;
}

void* ResourceManager::getResourceData(const char* name) {
  ResourceDataLoader* loader = getResource(name);
  return loader != nullptr ? loader->getData() : nullptr;
}

String ResourceManager::getResourcePath(const char* name) {
  String path;
  joinPath(path, state().resourceDirectory, String(name != nullptr ? name : ""));
  return path;
}

bool ResourceManager::fileExists(const char* name) {
  const String path = getResourcePath(name);
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

}  // namespace ostrel
