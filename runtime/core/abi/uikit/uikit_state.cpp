#include "runtime/core/abi/uikit/uikit_state.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

struct ControllerViews {
  std::mutex mutex;
  std::unordered_map<uint32_t, uint32_t> views;
};

// Never destroyed: a guest thread may still send UIKit messages while the process exits.
ControllerViews& Views() {
  static ControllerViews* const views = new ControllerViews;
  return *views;
}

constinit std::atomic<UIKitHost*> g_host{nullptr};

}  // namespace

UIKitState& CurrentUIKitState() {
  static UIKitState* const state = new UIKitState;
  return *state;
}

std::mutex& UIKitStateMutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}

void PublishUIKitHost(UIKitHost* host) { g_host.store(host, std::memory_order_release); }

UIKitHost* PublishedUIKitHost() { return g_host.load(std::memory_order_acquire); }

uint32_t ViewOfController(uint32_t controller) {
  ControllerViews& map = Views();
  std::lock_guard lock(map.mutex);
  auto it = map.views.find(controller);
  return it == map.views.end() ? 0 : it->second;
}

void SetViewOfController(uint32_t controller, uint32_t view) {
  ControllerViews& map = Views();
  std::lock_guard lock(map.mutex);
  map.views[controller] = view;
}

uint32_t NewObjectOfAtLeast(Emulator& emulator, uint32_t cls, uint32_t min_size) {
  uint32_t size = min_size;
  if (const ClassRecord* record = emulator.objc_runtime().FindClassRecord(cls))
    size = std::max(size, record->instance_size);
  size = std::max<uint32_t>(size, 4);
  const uint32_t object = emulator.heap().Allocate(size);
  if (object == 0) return 0;
  std::memset(emulator.mem() + object, 0, size);
  StoreU32(emulator.mem(), object, cls);
  return object;
}

void ResetUIKitStateForTesting() {
  {
    std::lock_guard lock(UIKitStateMutex());
    CurrentUIKitState() = UIKitState{};
  }
  {
    ControllerViews& map = Views();
    std::lock_guard lock(map.mutex);
    map.views.clear();
  }
  PublishUIKitHost(nullptr);
}

}  // namespace emu2
