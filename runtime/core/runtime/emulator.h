// The Emulator: the guest memory reservation and, inside it, the guest heap and the thunk area;
// the host backends; the Objective-C runtime; and the state of the emulation services, the
// emulated frameworks' state tree included. Message handlers are handed their Emulator; the
// imports, which translated code hands only a CpuState, reach the booted one (BootedEmulator).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/core/abi/objc/objc_runtime.h"
#include "runtime/core/memory/guest_heap.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/memory/memory_map.h"
#include "runtime/core/runtime/guest_thread.h"
#include "runtime/core/runtime/imported_constants.h"
#include "runtime/core/runtime/network/guest_sockets.h"
#include "runtime/core/runtime/pending_calls.h"

namespace emu2 {

class UIKitHost;
class GLBackend;
class GlPassthrough;
class AudioHost;
struct FrameworkState;

// Built once by MakeEmulatorConfig and taken over by the Emulator.
struct EmulatorConfig {
  std::filesystem::path sandbox_root;   // the application's writable sandbox; may be empty
  std::filesystem::path resource_root;  // the content shipped with the application; may be empty
  UIKitHost* uikit_host = nullptr;      // backends, not owned; they outlive the Emulator
  GLBackend* gl_backend = nullptr;
  AudioHost* audio_host = nullptr;
};

// Linux: the sandbox root is $VARKO_SANDBOX when set, else $XDG_DATA_HOME/varkorealm/sandbox,
// else ~/.local/share/varkorealm/sandbox; the resource root is the project's "content" folder
// two levels above the executable, or empty when there is none. The backends are the ones
// handed to SetHostBackends (none when it was never called).
EmulatorConfig MakeEmulatorConfig();

// The host backends that MakeEmulatorConfig puts into the configuration. The runtime cannot
// build them itself (they live in the platform library, which depends on the runtime), so the
// shell hands them over before the process Emulator is built. Calls after that change only
// later configurations. Null pointers are allowed.
void SetHostBackends(UIKitHost* uikit_host, GLBackend* gl_backend, AudioHost* audio_host);

// Guest addresses handed out 8 bytes apart in the thunk area for imports whose address the
// guest takes, with the key each was made for. The area holds addresses only, never bytes.
class ThunkArea {
 public:
  explicit ThunkArea(uint8_t* memory_base);
  ThunkArea(const ThunkArea&) = delete;
  ThunkArea& operator=(const ThunkArea&) = delete;

  // The thunk address of `key`: the one it already has, else the next free one. 0 (and an
  // error line) when the area is full.
  uint32_t Allocate(uint32_t key);
  // The address made for `key`, or 0.
  uint32_t AddressOf(uint32_t key) const;
  // The key of a thunk address; false when the address is not a thunk.
  bool KeyOf(uint32_t address, uint32_t* key) const;

  uint8_t* memory_base() const { return mem_; }
  uint32_t start() const { return start_; }
  uint32_t end() const { return end_; }
  uint32_t next() const;

 private:
  uint8_t* mem_;
  const uint32_t start_ = kThunkAreaStart;
  const uint32_t end_ = kThunkAreaEnd;
  mutable std::mutex mutex_;
  uint32_t next_ = kThunkAreaStart;
  std::unordered_map<uint32_t, uint32_t> address_by_key_;
  std::unordered_map<uint32_t, uint32_t> key_by_address_;
};

// A value that a layer above the core keeps per Emulator (the frameworks' state tree, the GL
// passthrough): the core only holds it. The layer that defines T makes it on first use with
// GetOrMake, from any thread; it is destroyed with the Emulator.
template <typename T>
class LayerSlot {
 public:
  using Destroy = void (*)(T*);

  LayerSlot() = default;
  LayerSlot(const LayerSlot&) = delete;
  LayerSlot& operator=(const LayerSlot&) = delete;
  ~LayerSlot() {
    if (T* value = value_.load(std::memory_order_acquire)) destroy_(value);
  }

  // The value, made by make() (which answers a new T) the first time; concurrent first callers
  // wait for the one that makes it.
  template <typename Make>
  T& GetOrMake(Make&& make, Destroy destroy) {
    if (T* value = value_.load(std::memory_order_acquire)) [[likely]]
      return *value;
    std::lock_guard lock(mutex_);
    if (T* value = value_.load(std::memory_order_relaxed)) return *value;
    T* made = make();
    destroy_ = destroy;
    value_.store(made, std::memory_order_release);
    return *made;
  }

  // The value, or null while it has not been made.
  T* get() const { return value_.load(std::memory_order_acquire); }

 private:
  std::atomic<T*> value_{nullptr};
  Destroy destroy_ = nullptr;
  std::mutex mutex_;
};

class Emulator {
 public:
  // The application's Emulator, built on the first call with MakeEmulatorConfig, after which the
  // one-time emulation set-up runs; concurrent first callers wait until both are done. It is
  // never destroyed (detached guest threads may still use it while the process exits). Defined
  // by the composition root (runtime/root/), which composes the set-up; nothing below the root
  // calls it: handlers are handed their Emulator, imports use BootedEmulator().
  static Emulator& Instance();

  // Reserves guest memory and builds the members in order; creates the sandbox root. Tests
  // make Emulators of their own this way (with no set-up unless they run it).
  explicit Emulator(EmulatorConfig config);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  const std::filesystem::path& sandbox_root() const { return sandbox_root_; }
  const std::filesystem::path& resource_root() const { return resource_root_; }
  UIKitHost* uikit_host() const { return uikit_host_; }
  GLBackend* gl_backend() const { return gl_backend_; }
  AudioHost* audio_host() const { return audio_host_; }

  // Host address = mem() + u32 guest address, for every u32.
  uint8_t* mem() const { return mem_; }
  GuestHeap& heap() { return heap_; }
  ThunkArea& thunks() { return thunks_; }
  // The guest's classes, the emulated classes and their host method handlers.
  ObjcRuntime& objc_runtime() { return objc_runtime_; }
  const ObjcRuntime& objc_runtime() const { return objc_runtime_; }

  GuestThreadService& guest_threads() { return guest_threads_; }
  // Guest calls waiting for the emulator thread's next drain (pending_calls.h).
  PendingCallQueue& pending_calls() { return pending_calls_; }
  // The objects the boot made for the guest's imported constants, by address and marker.
  ImportedConstantIds& imported_constants() { return imported_constants_; }
  // The guest's socket descriptors and the host sockets behind them (network/guest_sockets.h).
  GuestSocketTable& sockets() { return sockets_; }

  // The emulated frameworks' state tree (runtime/core/abi/framework_state.h: StateOf).
  LayerSlot<FrameworkState>& framework_state_slot() { return framework_state_; }
  // The OpenGL ES passthrough state the GL imports work on (runtime/core/abi/gles: made on
  // first use with the GL backend above), and the one a test or benchmark installed instead.
  LayerSlot<GlPassthrough>& gl_passthrough_slot() { return gl_passthrough_; }
  std::atomic<GlPassthrough*>& installed_gl_passthrough() { return installed_gl_passthrough_; }

  // How many times the one-time emulation set-up has run on this Emulator (1 after the
  // application's first Instance(); 0 for an Emulator that no set-up ran on).
  int setup_runs() const { return setup_runs_.load(std::memory_order_relaxed); }
  void CountSetupRun() { setup_runs_.fetch_add(1, std::memory_order_relaxed); }

 private:
  friend uint32_t InternSelector(Emulator& emulator, const char* name, uint64_t length);

  // Members in order of construction; destruction runs in reverse, unmapping the reservation
  // last. A failure after the reservation unwinds the members built so far.
  std::filesystem::path sandbox_root_;
  std::filesystem::path resource_root_;
  UIKitHost* uikit_host_;
  GLBackend* gl_backend_;
  AudioHost* audio_host_;
  GuestMemoryReservation reservation_;
  uint8_t* mem_;
  GuestHeap heap_;
  ThunkArea thunks_;
  ObjcRuntime objc_runtime_{*this, mem_, heap_};
  GuestThreadService guest_threads_{this};
  PendingCallQueue pending_calls_;
  ImportedConstantIds imported_constants_;
  GuestSocketTable sockets_;
  LayerSlot<FrameworkState> framework_state_;
  LayerSlot<GlPassthrough> gl_passthrough_;
  std::atomic<GlPassthrough*> installed_gl_passthrough_{nullptr};
  std::atomic<int> setup_runs_{0};
  // The selector table (own mutex: handlers on several threads may intern). Looked up by
  // string_view, so interning a name already there allocates nothing.
  struct SelectorNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::mutex selector_mutex_;
  std::unordered_map<std::string, uint32_t, SelectorNameHash, std::equal_to<>> selectors_;
};

// The guest address of a NUL-terminated copy of name[0..length) in the guest heap; equal names
// always give the same address. 0 when the heap cannot serve it (a later request tries again).
uint32_t InternSelector(Emulator& emulator, const char* name, uint64_t length);

// The Emulator the guest runs on, as the imports reach it. Translated code calls an import with
// nothing but the thread's CpuState, so the boot names the Emulator it boots here and every
// import that needs more than guest memory (the message sends, the heap routines, the guest
// string routines, the GL imports) uses it. Null before any boot; tests that call imports
// directly name their own Emulator. Message handlers never use it: they are handed theirs.
inline Emulator* BootedEmulator();
void SetBootedEmulator(Emulator* emulator);
// BootedEmulator() for an import: logs at level critical and aborts when no Emulator is booted
// (an import ran before the boot, which no guest can do).
inline Emulator& ImportEmulator();

// ---- implementation ----

namespace emulator_detail {
extern std::atomic<Emulator*> booted;  // read on every message send: kept inline
[[noreturn, gnu::cold]] void NoBootedEmulator();
}  // namespace emulator_detail

inline Emulator* BootedEmulator() {
  return emulator_detail::booted.load(std::memory_order_acquire);
}

inline Emulator& ImportEmulator() {
  if (Emulator* emulator = BootedEmulator()) [[likely]]
    return *emulator;
  emulator_detail::NoBootedEmulator();
}

}  // namespace emu2
