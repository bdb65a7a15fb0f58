// Rates of the requests that cost the server work out of proportion to their bytes (each reads
// many stored players or stores a row) or that reach other players (chat): a bucket of tokens
// per kind, filled at a steady pace up to its burst. Honest play never empties one; a client
// that floods a kind is refused the excess (the session answers the refusal the message allows,
// or nothing). The buckets belong to the account (AccountRates), so logging in again does not
// fill them; each session counts its own refusals for the log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace varko::server {

enum class RequestKind : int {
  kAvatarRanking,      // the players' ranking
  kAllianceLists,      // the joinable alliances and the alliances' ranking
  kTargetList,         // the target home list
  kAvatarStream,       // the avatar stream listed again
  kFacebookFriends,    // social-network friends who play (up to 1,000 ids looked up)
  kGamecenterFriends,  // Game Center friends who play (the same)
  kVisit,              // a visit (and the way home from it)
  kNpcAttack,          // an attack on a computer village (and its battle log row)
  kAllianceChat,       // a line in the alliance stream (the whole alliance record stored)
  kGlobalChat,         // a line to everyone online
  kMatchSearch,        // a search for a home to attack (from home, or the next from a battle)
  // Creating, joining, asking to join or leaving an alliance (each stores the whole alliance
  // record, tells every member online and gives the player a server command).
  kAllianceMembership,
  // A leader's or admin's change to the alliance or its members (a role, a kick, the settings,
  // an answer to a join request) or an invitation: each stores the alliance record or a row of
  // another player's, and some tell every member.
  kAllianceManagement,
};
inline constexpr int kRequestKinds = 13;

class RequestRates {
 public:
  struct Rate {
    const char* name;
    int32_t burst;       // requests that may come at once
    int64_t intervalUs;  // then one per interval
  };
  static const Rate& rateOf(RequestKind kind);

  // Takes a token of the kind: true when the request may run now, false over the rate (the
  // refusal counted).
  bool take(RequestKind kind, int64_t nowUs);
  // Counts a refusal of the kind that another bucket (the account's) decided.
  void noteRefused(RequestKind kind) { ++m_buckets[static_cast<size_t>(kind)].refused; }
  // Whether every bucket is full again at that time (it holds nothing worth keeping).
  bool isIdle(int64_t nowUs) const;
  // The time at which every bucket is full again.
  int64_t fullAtUs() const;
  // After a refusal: the refusals of the kind to report now, or 0 when one was reported less
  // than a minute ago (the count goes on to the next report).
  int64_t refusalsToReport(RequestKind kind, int64_t nowUs);

  static constexpr int64_t kReportIntervalUs = 60 * 1000000LL;

 private:
  struct Bucket {
    // The time at which the bucket would be full again (the generic cell rate's theoretical
    // arrival time): a request may run while it lies at most burst - 1 intervals ahead.
    int64_t fullAtUs = 0;
    bool started = false;
    int64_t refused = 0;
    int64_t reportedUs = 0;
    bool reported = false;
  };
  std::array<Bucket, kRequestKinds> m_buckets{};
};

// The buckets of every account that made a rated request lately, shared by the sessions of all
// workers (under its mutex). At most maxAccounts are kept: when a new account would pass that,
// the accounts whose buckets are all full again are forgotten (they hold nothing), and when
// none is, the one nearest to full.
class AccountRates {
 public:
  explicit AccountRates(size_t maxAccounts = 100000) : m_maxAccounts(maxAccounts) {}

  // Takes a token of the account's bucket of that kind: true when the request may run now.
  bool take(int64_t account, RequestKind kind, int64_t nowUs);
  size_t accounts();
  void clear();

 private:
  void makeRoom(int64_t nowUs);

  const size_t m_maxAccounts;
  std::mutex m_mutex;
  std::unordered_map<int64_t, RequestRates> m_rates;
};

}  // namespace varko::server
