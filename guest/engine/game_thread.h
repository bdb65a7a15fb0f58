// The game's thread as the guest layer knows it: the CpuState of the guest call that is running
// engine code on this thread. The application controller opens a GameThreadScope around every
// call it makes into the engine (the launch, the tick, the life-cycle notices); the guest
// layer's services that the engine reaches through its platform (the text input's view, the
// alerts) send their messages from GameThreadCpu(), and open a scope of their own when a queued
// call of theirs reports back to the engine.
#pragma once

#include "runtime/guestkit/send.h"

namespace guest::engine {

// The CpuState of the innermost GameThreadScope on this thread; null outside one.
guestkit::CpuState* GameThreadCpu();

// Marks the calling thread as running engine code from a guest call on `cpu`, for the life of
// the object (nested scopes restore the outer one).
class GameThreadScope {
 public:
  explicit GameThreadScope(guestkit::CpuState* cpu);
  ~GameThreadScope();
  GameThreadScope(const GameThreadScope&) = delete;
  GameThreadScope& operator=(const GameThreadScope&) = delete;

 private:
  guestkit::CpuState* m_previous;
};

}  // namespace guest::engine
