// The process-wide emulator: the guest memory reservation and, inside it, the guest heap and
// the thunk area; the host backends; and the state of the emulation services. Every emulated
// import reaches it through Emulator::Instance().
#pragma once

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
#include "runtime/core/runtime/pending_calls.h"

namespace emu2 {

class UIKitHost;
class GLBackend;
class GlPassthrough;
class AudioHost;

// Built once by MakeEmulatorConfig and taken over by the Emulator.
struct EmulatorConfig {
  std::filesystem::path sandbox_root;   // the application's writable sandbox; may be empty
  std::filesystem::path resource_root;  // the content shipped with the application; may be empty
  UIKitHost* uikit_host = nullptr;      // process-wide backends, not owned
  GLBackend* gl_backend = nullptr;
  AudioHost* audio_host = nullptr;
  uint64_t setting64 = 5'000'000'000;  // held by the Emulator; nothing reads it
};

// Linux: the sandbox root is $VARKO_SANDBOX when set, else $XDG_DATA_HOME/varkorealm/sandbox,
// else ~/.local/share/varkorealm/sandbox; the resource root is the project's "content" folder
// two levels above the executable, or empty when there is none. The backends are the ones
// handed to SetHostBackends (none when it was never called).
EmulatorConfig MakeEmulatorConfig();

// The process-wide host backends that MakeEmulatorConfig puts into the configuration. The
// runtime cannot build them itself (they live in the platform library, which depends on the
// runtime), so the shell hands them over before the first Emulator::Instance(); tests hand
// over fakes of their own. Calls after the process Emulator has been built change only later
// configurations. Null pointers are allowed.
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

class Emulator {
 public:
  // The one Emulator of the process. The first call builds the configuration, constructs the
  // Emulator (destroyed at exit) and runs the one-time emulation set-up; concurrent first
  // callers wait until both are done. The set-up must never call Instance() itself.
  static Emulator& Instance();

  // Reserves guest memory and builds the members in order; creates the sandbox root. Public so
  // that tests can make a private Emulator (which gets no set-up).
  explicit Emulator(EmulatorConfig config);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  const std::filesystem::path& sandbox_root() const { return sandbox_root_; }
  const std::filesystem::path& resource_root() const { return resource_root_; }
  UIKitHost* uikit_host() const { return uikit_host_; }
  GLBackend* gl_backend() const { return gl_backend_; }
  AudioHost* audio_host() const { return audio_host_; }
  uint64_t setting64() const { return setting64_; }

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

  // The OpenGL ES passthrough state (names, bindings, host entries), made on first use by the
  // GL imports with the GL backend above (emulator thread only).
  GlPassthrough& gl_passthrough();

  // The GL value cached by the GL handlers; -1 until they set it.
  int32_t& gl_cached_value() { return gl_cached_value_; }

 private:
  friend uint32_t InternSelector(Emulator& emulator, const char* name, uint64_t length);

  // Members in order of construction; destruction runs in reverse, unmapping the reservation
  // last. A failure after the reservation unwinds the members built so far.
  // 1. taken over from the configuration
  std::filesystem::path sandbox_root_;
  std::filesystem::path resource_root_;
  UIKitHost* uikit_host_;
  GLBackend* gl_backend_;
  AudioHost* audio_host_;
  uint64_t setting64_;
  // 2. guest memory
  GuestMemoryReservation reservation_;
  uint8_t* mem_;
  // 3. guest heap
  GuestHeap heap_;
  // 4. thunk area
  ThunkArea thunks_;
  // 5. Objective-C runtime
  ObjcRuntime objc_runtime_{*this, mem_, heap_};
  // 6. file state and 7. guest socket table: not built yet; they go here, in this order (the
  //    file state will own the sandbox directory creation now done in the constructor body).
  // 8. guest-thread service
  GuestThreadService guest_threads_{this};
  // 9. GL passthrough state
  std::unique_ptr<GlPassthrough> gl_passthrough_;
  // 10. copies of the GL backend and audio host pointers
  // 11. pending-call queue
  PendingCallQueue pending_calls_;
  // 12. GL value cached by the GL handlers
  int32_t gl_cached_value_ = -1;
  // 13. selector table (own mutex: handlers on several threads may intern). Looked up by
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

}  // namespace emu2
