/*
 * Keeps one CpuState pointer per thread; each scope saves the previous pointer and restores it on
 * destruction, so scopes nest.
 */
#include "guest/engine/game_thread.h"

namespace guest::engine {

namespace {
thread_local guestkit::CpuState* t_gameThreadCpu = nullptr;
}  // namespace

guestkit::CpuState* GameThreadCpu() { return t_gameThreadCpu; }

GameThreadScope::GameThreadScope(guestkit::CpuState* cpu) : m_previous(t_gameThreadCpu) {
  t_gameThreadCpu = cpu;
}

// Restoring rather than clearing keeps the outer scope's CpuState visible after an inner scope
// ends.
GameThreadScope::~GameThreadScope() { t_gameThreadCpu = m_previous; }

}  // namespace guest::engine
