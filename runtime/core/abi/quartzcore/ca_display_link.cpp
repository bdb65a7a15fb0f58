// CADisplayLink: the guest's per-frame callback. A link is a record {link, target, selector,
// guest method, paused} in the display-link list from its creation until `invalidate`; the
// frame loop, standing in for the run loop, fires every record that is not paused once per
// frame. Adding the link to a run loop or taking it off changes nothing (the link is active
// from the start and keeps firing), and links fire every frame whatever rate they ask for.
#include <algorithm>
#include <cstdint>

#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/quartzcore/quartzcore_state.h"
#include "runtime/core/abi/uikit/uikit_state.h"  // NewObjectOfAtLeast
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/log.h"
#include "runtime/core/runtime/pending_calls.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

u32 DisplayLinkWithTargetSelector(Emulator& emulator, u32 self, u32 cmd, u32 target, u32 selector);
u32 Invalidate(Emulator& emulator, u32 self, u32 cmd);
u32 SetPaused(Emulator& emulator, u32 self, u32 cmd, u32 paused);

constexpr const char* kLink = "CADisplayLink";
constexpr HostMethodRow kCADisplayLinkMethods[] = {
    {kLink, MethodSide::kClass,
     "displayLinkWithTarget:selector:", HostMethod<&DisplayLinkWithTargetSelector>},
    {kLink, MethodSide::kInstance, "addToRunLoop:forMode:", HostMethod<&Inert>},
    {kLink, MethodSide::kInstance, "removeFromRunLoop:forMode:", HostMethod<&Inert>},
    {kLink, MethodSide::kInstance, "invalidate", HostMethod<&Invalidate>},
    {kLink, MethodSide::kInstance, "setPaused:", HostMethod<&SetPaused>},
    {kLink, MethodSide::kInstance, "setFrameInterval:", HostMethod<&Inert>},
    {kLink, MethodSide::kInstance, "setPreferredFramesPerSecond:", HostMethod<&Inert>},
};

constexpr u32 kLinkObjectSize = 32;

// The target's guest method for the selector (whose guest address is that of its name), along
// the target's class chain; host handlers do not count, since only guest code is fired.
u32 GuestMethodFor(Emulator& emulator, u32 target, u32 selector) {
  if (target == 0 || selector == 0) return 0;
  return emulator.objc_runtime()
      .FindGuestImp(target, GuestCString(emulator.mem(), selector))
      .value_or(0);
}

u32 DisplayLinkWithTargetSelector(Emulator& emulator, u32 self, u32, u32 target, u32 selector) {
  const u32 link = NewObjectOfAtLeast(emulator, self, kLinkObjectSize);
  if (link == 0) {
    // Without an object the guest could never invalidate the link: make none.
    spdlog::error("[emu2] CADisplayLink: no guest memory for a display link");
    return 0;
  }
  const DisplayLinkRecord record{link, target, selector, GuestMethodFor(emulator, target, selector),
                                 false};
  QuartzCoreState& state = QuartzCoreStateOf(emulator);
  std::lock_guard lock(state.mutex);
  state.display_links.push_back(record);
  return link;
}

u32 Invalidate(Emulator& emulator, u32 self, u32) {
  QuartzCoreState& state = QuartzCoreStateOf(emulator);
  std::lock_guard lock(state.mutex);
  std::erase_if(state.display_links, [self](const DisplayLinkRecord& r) { return r.link == self; });
  return 0;
}

// Any non-zero word is YES.
u32 SetPaused(Emulator& emulator, u32 self, u32, u32 paused) {
  QuartzCoreState& state = QuartzCoreStateOf(emulator);
  std::lock_guard lock(state.mutex);
  for (DisplayLinkRecord& r : state.display_links)
    if (r.link == self) r.paused = paused != 0;
  return 0;
}

}  // namespace

std::vector<DisplayLinkRecord> DisplayLinks(Emulator& emulator) {
  QuartzCoreState& state = QuartzCoreStateOf(emulator);
  std::lock_guard lock(state.mutex);
  return state.display_links;
}

uint32_t PostDisplayLinkCalls(Emulator& emulator) {
  // Runs every frame, so it walks the list in place instead of copying it. Posting only queues
  // (the callbacks run later, in the drain, with this lock released), so a callback that
  // invalidates or pauses a link changes the next frame, not this one.
  QuartzCoreState& state = QuartzCoreStateOf(emulator);
  std::lock_guard lock(state.mutex);
  uint32_t posted = 0;
  for (const DisplayLinkRecord& r : state.display_links) {
    if (r.paused || r.imp == 0) continue;
    const u32 args[3] = {r.target, r.selector, r.link};
    PostGuestCall(emulator, r.imp, args, 3, "CADisplayLink");
    ++posted;
  }
  return posted;
}

void RegisterDisplayLinkHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kCADisplayLinkMethods);
}

}  // namespace emu2
