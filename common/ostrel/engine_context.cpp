#include "common/ostrel/engine_context.h"

#include <thread>

#include "common/ostrel/debugger.h"

namespace ostrel {

namespace {

// The innermost live context; null until the first is made or asked for.
std::atomic<EngineContext*> g_current{nullptr};
// Reads of a service through g_current in progress (currentService). A context that stops
// being current waits for them before it is freed: a reader on another thread may have loaded
// g_current just before it changed.
std::atomic<int32_t> g_readers{0};

void waitForReaders() {
  while (g_readers.load() != 0) std::this_thread::yield();
}

constexpr int32_t kSlotCount = static_cast<int32_t>(EngineService::kCount);

}  // namespace

EngineContext::EngineContext(DefaultTag) {}

EngineContext::EngineContext() : m_previous(&current()) { g_current.store(this); }

EngineContext::~EngineContext() {
  // The services' destroyers reach their slots through the current context: this one is
  // current while they run, even when a context made after it still lives.
  EngineContext* const wasCurrent = g_current.exchange(this);
  destroyInstances();
  for (int32_t i = kSlotCount - 1; i >= 0; --i) destroy(static_cast<EngineService>(i));
  if (wasCurrent == this || wasCurrent == nullptr) {
    g_current.store(m_previous);
    waitForReaders();
    return;
  }
  // Destroyed out of order: the later contexts stay current and skip this one.
  Debugger::warning("EngineContext destroyed while a context made after it lives");
  g_current.store(wasCurrent);
  waitForReaders();
  for (EngineContext* c = wasCurrent; c != nullptr; c = c->m_previous) {
    if (c->m_previous == this) {
      c->m_previous = m_previous;
      break;
    }
  }
}

EngineContext& EngineContext::current() {
  EngineContext* context = g_current.load();
  if (context != nullptr) return *context;
  // The process default, made once and never destroyed: services left in it at exit are not
  // torn down after the GL context or the platform they use.
  static EngineContext* const fallback = new EngineContext(DefaultTag{});
  EngineContext* expected = nullptr;
  g_current.compare_exchange_strong(expected, fallback);
  return *g_current.load();
}

bool EngineContext::isLive(const EngineContext* context) {
  if (context == nullptr) return false;
  for (const EngineContext* c = &current(); c != nullptr; c = c->m_previous) {
    if (c == context) return true;
  }
  return false;
}

void* EngineContext::currentService(EngineService slot) {
  g_readers.fetch_add(1);
  void* const service = current().get(slot);
  g_readers.fetch_sub(1);
  return service;
}

void* EngineContext::get(EngineService slot) const {
  return m_slots[static_cast<int32_t>(slot)].service.load();
}

void EngineContext::set(EngineService slot, void* service, Destroyer destroyer) {
  Slot& s = m_slots[static_cast<int32_t>(slot)];
  if (s.service.load() != nullptr && s.service.load() != service) destroy(slot);
  s.destroy.store(destroyer);
  s.service.store(service);
}

void* EngineContext::release(EngineService slot) {
  Slot& s = m_slots[static_cast<int32_t>(slot)];
  s.destroy.store(nullptr);
  return s.service.exchange(nullptr);
}

void EngineContext::destroy(EngineService slot) {
  Slot& s = m_slots[static_cast<int32_t>(slot)];
  void* service = s.service.load();
  if (service == nullptr) return;
  const Destroyer destroyer = s.destroy.load();
  // The service stays reachable while it is destroyed (destructors may ask for it); a
  // destroyer that releases the slot itself is fine.
  if (destroyer != nullptr) destroyer(service);
  if (s.service.load() == service) {
    s.service.store(nullptr);
    s.destroy.store(nullptr);
  }
}

void EngineContext::takeService(EngineContext& from, EngineService slot) {
  if (&from == this) return;
  Slot& source = from.m_slots[static_cast<int32_t>(slot)];
  const Destroyer destroyer = source.destroy.load();
  void* service = from.release(slot);
  if (service != nullptr) set(slot, service, destroyer);
}

void* EngineContext::findInstance(const std::type_info* key) const {
  for (const Instance& entry : m_instances) {
    if (*entry.key == *key) return entry.service;
  }
  return nullptr;
}

void* EngineContext::takeInstance(const std::type_info* key) {
  for (size_t i = 0; i < m_instances.size(); ++i) {
    if (*m_instances[i].key != *key) continue;
    const Instance entry = m_instances[i];
    m_instances.erase(m_instances.begin() + static_cast<ptrdiff_t>(i));
    return entry.destroy != nullptr ? entry.service : nullptr;
  }
  return nullptr;
}

void EngineContext::forgetInstance(const std::type_info* key, const void* service) {
  for (size_t i = 0; i < m_instances.size(); ++i) {
    if (*m_instances[i].key != *key) continue;
    if (m_instances[i].service == service) {
      m_instances.erase(m_instances.begin() + static_cast<ptrdiff_t>(i));
    }
    return;
  }
}

void EngineContext::setInstance(const std::type_info* key, void* service, Destroyer destroyer) {
  for (size_t i = 0; i < m_instances.size(); ++i) {
    if (*m_instances[i].key != *key) continue;
    const Instance old = m_instances[i];
    if (old.service == service) {
      m_instances[i].destroy = destroyer;
      return;
    }
    // The old service stays reachable while its destructor runs; its destructor may itself
    // change the list, so the entry is found again afterwards.
    if (old.destroy != nullptr) old.destroy(old.service);
    setInstanceAfter(key, old.service, service, destroyer);
    return;
  }
  if (service != nullptr) m_instances.push_back({key, service, destroyer});
}

void EngineContext::setInstanceAfter(const std::type_info* key, void* old, void* service,
                                     Destroyer destroyer) {
  for (size_t i = 0; i < m_instances.size(); ++i) {
    if (*m_instances[i].key != *key) continue;
    if (m_instances[i].service != old) return;  // replaced while it was destroyed
    // A replacement counts as adopted (or lent) now: it goes to the end.
    m_instances.erase(m_instances.begin() + static_cast<ptrdiff_t>(i));
    break;
  }
  if (service != nullptr) m_instances.push_back({key, service, destroyer});
}

void EngineContext::destroyInstances() {
  while (!m_instances.empty()) setInstance(m_instances.back().key, nullptr, nullptr);
}

void EngineContext::addMaker(EngineService slot, Maker make) {
  m_slots[static_cast<int32_t>(slot)].make = make;
}

void EngineContext::createServices() {
  if (!isCurrent()) {
    Debugger::warning("EngineContext::createServices: the context is not the current one");
    return;
  }
  for (int32_t i = 0; i < kSlotCount; ++i) {
    Slot& s = m_slots[i];
    if (s.make != nullptr && s.service.load() == nullptr) s.make(*this);
  }
}

}  // namespace ostrel
