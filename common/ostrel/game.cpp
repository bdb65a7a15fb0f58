/*
 * Holds the registered game factory and the interruption listener in two process-wide atomics;
 * each setter swaps in the new value and hands back the old one.
 */
#include "common/ostrel/game.h"

#include <atomic>

namespace ostrel {

namespace {

std::atomic<GameFactory> g_factory{nullptr};
std::atomic<InterruptionListener*> g_interruptions{nullptr};

}  // namespace

GameFactory setGameFactory(GameFactory factory) {
  return g_factory.exchange(factory, std::memory_order_acq_rel);
}

std::unique_ptr<Game> createGame() {
  const GameFactory factory = g_factory.load(std::memory_order_acquire);
  // Before any registration, or after setGameFactory(nullptr), this returns null rather than
  // calling through.
  return factory != nullptr ? factory() : nullptr;
}

InterruptionListener* setInterruptionListener(InterruptionListener* listener) {
  return g_interruptions.exchange(listener, std::memory_order_acq_rel);
}

InterruptionListener* interruptionListener() {
  return g_interruptions.load(std::memory_order_acquire);
}

}  // namespace ostrel
