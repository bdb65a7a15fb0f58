// The search for a home to attack (matchmaking.h).
#include "server/matchmaking.h"

#include <algorithm>
#include <climits>

#include "logic/avatar/logic_client_avatar.h"
#include "server/server_context.h"

namespace varko::server {

bool Matchmaker::search(GameStorage& storage, PlayerRegistry& registry, int64_t self,
                        const std::set<int64_t>& skipped, int64_t now, const Accept& accept,
                        MatchSearchCost* cost) {
  MatchSearchCost spent;
  const int64_t start = m_cursor.load(std::memory_order_relaxed);
  // The stretches go from the cursor to the table's end, then from its start up to the cursor.
  int64_t after = start;
  int64_t upTo = INT64_MAX;
  bool wrapped = false;
  bool taken = false;
  int32_t stretch = kFirstWindowRows;
  while (!taken && spent.indexRows < kRowsPerSearch) {
    const auto ask =
        static_cast<int32_t>(std::min<int64_t>(stretch, kRowsPerSearch - spent.indexRows));
    stretch = std::min(stretch * 4, kWindowRows);
    const GameStorage::MatchWindow window =
        storage.matchWindow(after, upTo, ask, now, kOpenPerWindow);
    ++spent.windows;
    spent.indexRows += window.rows;
    // Open homes beyond the first kOpenPerWindow of the stretch wait for the next one.
    const bool cut = window.open.size() >= static_cast<size_t>(kOpenPerWindow);
    int64_t looked = after;
    bool bounded = false;
    for (int64_t id : window.open) {
      // The registry knows in memory whose owner is online and which home a battle holds.
      if (id == self || skipped.count(id) != 0 || !registry.lockHome(id)) {
        looked = id;
        continue;
      }
      // Unlocked on the way out of this turn of the loop, however it leaves (a load that
      // throws ends the session, whose battle never held this home), unless a battle took it.
      HeldHome held(registry, id);
      if (spent.homesLoaded >= kLoadsPerSearch) {
        bounded = true;
        break;
      }
      looked = id;
      ++spent.homesLoaded;
      // The index is written with every stored home; the record and its avatar are what count.
      std::optional<PlayerRecord> home = storage.loadPlayer(id);
      if (home && !home->isProtectedAt(now)) {
        AvatarPtr owner(decodeAvatar(home->avatar));
        if (owner && !owner->isInNewbieProtection() && accept(id, *home, std::move(owner))) {
          held.keep();
          taken = true;
          break;
        }
      }
    }
    if (taken || bounded) {
      after = looked;
      break;
    }
    if (cut) {
      after = window.open.back();
      continue;
    }
    if (window.rows > 0) after = window.last;
    if (window.rows < ask) {
      // The stretch reached its bound: the table's end (the search wraps, once) or the cursor
      // it started from (every home past newbie protection was looked at).
      if (wrapped || start == 0) break;
      wrapped = true;
      after = 0;
      upTo = start;
    }
  }
  // Moved forward only, in the order of the round this search walked (from its start to the
  // table's end, then from the table's start): searches of other workers that ran meanwhile
  // may have moved it already, and whichever got furthest keeps its place, whatever order they
  // end in (the one behind would send the next searches back over homes just offered).
  const auto along = [start](int64_t id) {
    if (id > start) return id - start;
    return id == start ? 0 : id + (INT64_MAX - start);
  };
  int64_t seen = m_cursor.load(std::memory_order_relaxed);
  while (along(after) > along(seen) &&
         !m_cursor.compare_exchange_weak(seen, after, std::memory_order_relaxed)) {
  }
  if (cost != nullptr) *cost = spent;
  return taken;
}

}  // namespace varko::server
