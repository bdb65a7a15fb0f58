// Matchmaking: which stored home a matched attack is offered. One cursor for the whole server
// walks the homes in id order, wrapping only at the table's real end, so successive searches
// (of any player, on any worker) offer every home that may be attacked in turn, each once per
// round of the table. A search reads a bounded stretch of an index (the homes past newbie
// protection, with their shield and guard ends: no home or avatar is read to skip a protected
// one), skips in memory the homes whose owner is online or that a battle holds (the registry),
// the player's own and the ones the caller names (allies, the home being scouted), and loads
// and decodes at most a few homes; with nothing found within its bounds it offers nothing (the
// caller's generated village), and the next search goes on from where it stopped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>

#include "server/game_storage.h"
#include "server/session_helpers.h"

namespace varko::server {

class PlayerRegistry;

// What one search read.
struct MatchSearchCost {
  int32_t windows = 0;      // stretches of the index read (one statement each)
  int64_t indexRows = 0;    // the index entries those stretches held
  int32_t homesLoaded = 0;  // homes read with their avatar, and the avatar decoded
};

class Matchmaker {
 public:
  // The bounds of one search: index entries read in stretches of kFirstWindowRows, then four
  // times as many each time up to kWindowRows (where open homes are many, the first finds one),
  // at most kRowsPerSearch of them, the first kOpenPerWindow open homes of a stretch looked at,
  // at most kLoadsPerSearch homes loaded and decoded.
  static constexpr int32_t kFirstWindowRows = 16;
  static constexpr int32_t kWindowRows = 256;
  static constexpr int32_t kRowsPerSearch = 1024;
  static constexpr int32_t kOpenPerWindow = 32;
  static constexpr int32_t kLoadsPerSearch = 4;

  // A home offered, locked for the battle (registry.lockHome), with its stored record and its
  // owner's avatar decoded (taken). True: taken, and it stays locked; false: the home is
  // unlocked and the search goes on (a village that does not load). An exception out of it
  // (or out of a load) unlocks the home too, and leaves the search and the cursor as they were.
  using Accept = std::function<bool(int64_t id, const PlayerRecord& home, AvatarPtr owner)>;

  // Searches from the server's cursor for a home that `self` may attack at `now`: neither
  // `self`'s own nor one of `skipped`, its owner past newbie protection and offline, no shield
  // or guard, not locked. True when `accept` took one. `cost`, when given, gets what was read.
  bool search(GameStorage& storage, PlayerRegistry& registry, int64_t self,
              const std::set<int64_t>& skipped, int64_t now, const Accept& accept,
              MatchSearchCost* cost = nullptr);

  // The id after which the next search starts.
  int64_t cursor() const { return m_cursor.load(std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> m_cursor{0};
};

}  // namespace varko::server
