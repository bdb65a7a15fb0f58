// EngineContext: the owner of the engine's process-wide services. One context is made by the
// game's main object (and one by each test that wants its own); while it lives it is the
// current context, and the services' getInstance() accessors answer its services.
//
// The services sit in a type-erased list of slots, one per EngineService, in a fixed order. The
// base layer knows the slots but not the types of the layers above it (display, logic): each
// layer puts its own services in (ContextSlot below, or install). createServices makes, in
// slot order, every service whose layer registered a maker (addMaker); services that need
// arguments (Track::init, LogicStringTable::createInstance, ResourceManager::init) are made by
// those calls into the current context. Whatever made them, the context destroys what is left
// in the reverse slot order when it is destroyed:
//   data tables, string table   (their rows point into CSV nodes the resource manager owns)
//   resource manager            (its font loaders take their fonts off the font manager)
//   font manager, Stage, screen metrics
//   Track                       (last: the others may still log)
//
// Contexts nest: a new context becomes current and its destruction makes the previous one
// current again. They are meant to be destroyed in the reverse order of their making; one
// destroyed early warns, is current while its own services are destroyed, and is then skipped.
// Without any, a process default context (never destroyed) is current, so code that calls the
// services' static creators without making a context keeps working. Slots are read and
// written with atomic operations (Track is used from any thread); everything else runs on the
// game's main thread.
//
// The layers above the base keep their process services (the client's connection, managers and
// sound system) in the same context, one per type and found by type (instance<T>): their owner
// lends each for its own life (lend), or the context owns one (adopt) and destroys it, before
// the slots' services, in the reverse order of adoption. Those are read and written on the
// game's main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

namespace ostrel {

// The slots, in creation order.
enum class EngineService : int32_t {
  kTrack = 0,
  kScreenMetrics,
  kStage,
  kFontManager,
  kResourceManager,
  kStringTable,
  kDataTables,
  kCount
};

class EngineContext {
 public:
  using Destroyer = void (*)(void* service);
  using Maker = void (*)(EngineContext& context);

  // Becomes the current context.
  EngineContext();
  // Destroys every service left, in the reverse slot order, and makes the previous context
  // current again.
  ~EngineContext();
  EngineContext(const EngineContext&) = delete;
  EngineContext& operator=(const EngineContext&) = delete;

  // The current context: the innermost live one, else the process default.
  static EngineContext& current();
  // The service in a slot of the current context, or null. Safe on any thread: the context it
  // reads is not freed before the read ends (the service itself is its owner's business).
  static void* currentService(EngineService slot);
  // Whether this is the current context.
  bool isCurrent() const { return &current() == this; }
  // Whether `context` is alive: the current context or one it nests in (the process default
  // included).
  static bool isLive(const EngineContext* context);

  // The service in a slot, or null. Owned by the context: valid until the slot is destroyed,
  // released or replaced, at the latest until the context is destroyed.
  void* get(EngineService slot) const;
  // Puts a service in a slot with the function that destroys it; a service already there is
  // destroyed first.
  void set(EngineService slot, void* service, Destroyer destroyer);
  // Takes the service out of its slot without destroying it; answers it (or null).
  void* release(EngineService slot);
  // Destroys the service in a slot now (nothing when it is empty).
  void destroy(EngineService slot);
  // Moves the service of a slot from another context into this one (destroying what this one
  // had there); nothing when the other has none. For values set before this context was made,
  // such as the screen metrics the view records at its first layout.
  void takeService(EngineContext& from, EngineService slot);
  // The context that was current when this one was made (null for the process default).
  EngineContext* previous() const { return m_previous; }

  // Registers how a layer makes a slot's service without arguments.
  void addMaker(EngineService slot, Maker make);
  // Makes, in slot order, every service that has a maker and is not there yet. The context
  // must be the current one (makers use the services' own creators).
  void createServices();

  template <class T>
  T* get(EngineService slot) const {
    return static_cast<T*>(get(slot));
  }
  // Puts a service made with `new` in a slot; the context deletes it.
  template <class T>
  void install(EngineService slot, T* service) {
    set(slot, service, [](void* p) { delete static_cast<T*>(p); });
  }

  // The service of type T of the current context (lent or adopted), or null.
  template <class T>
  static T* instance() {
    return static_cast<T*>(current().findInstance(&typeid(T)));
  }
  // This context's service of type T, or null.
  template <class T>
  T* getInstance() const {
    return static_cast<T*>(findInstance(&typeid(T)));
  }
  // Lends a service that its owner keeps and deletes; whatever of type T the context had is
  // destroyed first (when adopted) or forgotten (when lent). Null takes the type's service
  // back: an adopted one is destroyed, a lent one forgotten.
  template <class T>
  void lend(T* service) {
    setInstance(&typeid(T), service, nullptr);
  }
  // Takes a service made with `new`: the context deletes it when it is replaced, taken back
  // (destroyInstance) or when the context goes.
  template <class T>
  void adopt(T* service) {
    setInstance(&typeid(T), service, [](void* p) { delete static_cast<T*>(p); });
  }
  // Ends the type's service: an adopted one is deleted (reachable through instance<T>() while
  // its destructor runs), a lent one is only forgotten. Nothing when there is none.
  template <class T>
  void destroyInstance() {
    setInstance(&typeid(T), nullptr, nullptr);
  }
  // Forgets `service` as its type's service, never destroying it (nothing when the type's
  // service is another): for a service's destructor and its lender.
  template <class T>
  void forget(const T* service) {
    forgetInstance(&typeid(T), service);
  }
  // Takes the type's service out: an adopted one is handed over, a lent one is only forgotten
  // (its owner keeps it: null is answered).
  template <class T>
  std::unique_ptr<T> takeInstance() {
    return std::unique_ptr<T>(static_cast<T*>(takeInstance(&typeid(T))));
  }

 private:
  struct Slot {
    std::atomic<void*> service{nullptr};
    std::atomic<Destroyer> destroy{nullptr};
    Maker make = nullptr;
  };
  // A service of a layer above the base, by its type.
  struct Instance {
    const std::type_info* key;
    void* service;
    Destroyer destroy;  // null: lent
  };
  struct DefaultTag {};
  explicit EngineContext(DefaultTag);

  void* findInstance(const std::type_info* key) const;
  void* takeInstance(const std::type_info* key);
  void forgetInstance(const std::type_info* key, const void* service);
  // Replaces the key's service (null: removes it), destroying an adopted predecessor.
  void setInstance(const std::type_info* key, void* service, Destroyer destroyer);
  // The rest of setInstance once the predecessor `old` is destroyed.
  void setInstanceAfter(const std::type_info* key, void* old, void* service, Destroyer destroyer);
  // Destroys the adopted services, the last adopted first.
  void destroyInstances();

  Slot m_slots[static_cast<int32_t>(EngineService::kCount)];
  std::vector<Instance> m_instances;
  EngineContext* m_previous = nullptr;
};

// A member of the object that owns a process service of a layer above the base and lends it to
// a context for its life: EngineContext::instance<T>() answers it from reset(context, service)
// until the member is reset or destroyed, when it is taken back first and then destroyed (so
// nothing reaches it while its destructor runs).
template <class T>
class LentService {
 public:
  LentService() = default;
  ~LentService() { reset(); }
  LentService(const LentService&) = delete;
  LentService& operator=(const LentService&) = delete;

  // Ends the service held before, then lends `service` (null: none) to `context`.
  T* reset(EngineContext& context, std::unique_ptr<T> service) {
    reset();
    m_context = &context;
    m_service = std::move(service);
    if (m_service != nullptr) context.lend<T>(m_service.get());
    return m_service.get();
  }
  // Takes the service back from its context (unless that context is gone) and destroys it.
  void reset() {
    if (m_service == nullptr) return;
    if (EngineContext::isLive(m_context)) m_context->forget(m_service.get());
    m_service.reset();
  }
  T* get() const { return m_service.get(); }
  T* operator->() const { return m_service.get(); }
  explicit operator bool() const { return m_service != nullptr; }

 private:
  EngineContext* m_context = nullptr;
  std::unique_ptr<T> m_service;
};

// Makes an object its type's instance in the current context (a member of the object, made by
// its constructor): EngineContext::instance<T>() answers the object until the member is reset
// or destroyed, unless another object of the type took its place meanwhile.
template <class T>
class ContextInstance {
 public:
  explicit ContextInstance(T* self)
      : m_context(&EngineContext::current()),
        m_self(self),
        m_replaced(m_context->getInstance<T>() != nullptr) {
    m_context->lend<T>(self);
  }
  ~ContextInstance() { reset(); }
  ContextInstance(const ContextInstance&) = delete;
  ContextInstance& operator=(const ContextInstance&) = delete;

  // The object stops being the instance (nothing when it no longer is).
  void reset() {
    if (m_self != nullptr && EngineContext::isLive(m_context)) m_context->forget(m_self);
    m_self = nullptr;
  }
  // Another object of the type was the instance when this one was made.
  bool replacedAnother() const { return m_replaced; }

 private:
  EngineContext* m_context;
  T* m_self;
  bool m_replaced;
};

// A process-wide service pointer that lives in the current context's slot: a drop-in for a
// `static T* instance`. Reading answers the current context's service; assigning a pointer
// installs it there (Destroy()(service) ends it when the context goes); assigning null takes it
// out without destroying it (its owner deletes it). The object itself holds no state.
template <class T, EngineService S, class Destroy = std::default_delete<T>>
class ContextSlot {
 public:
  // Track is the one service read from other threads: its reads count themselves so that a
  // context is not freed under them. The others are read on the main thread, which is also the
  // one that destroys contexts, so their reads (every render and hit test reaches the Stage)
  // skip the shared counter.
  T* get() const {
    if constexpr (S == EngineService::kTrack) {
      return static_cast<T*>(EngineContext::currentService(S));
    } else {
      return static_cast<T*>(EngineContext::current().get(S));
    }
  }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  ContextSlot& operator=(T* service) {
    EngineContext& context = EngineContext::current();
    if (service == nullptr) {
      context.release(S);
    } else if (service != get()) {
      context.set(S, service, [](void* p) { Destroy()(static_cast<T*>(p)); });
    }
    return *this;
  }
};

}  // namespace ostrel
