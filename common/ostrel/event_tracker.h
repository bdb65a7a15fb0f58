// EventTracker: the game's analytics vocabulary on top of the usage-event log (Track).
//
// Static functions that build dotted event names from fixed words, keep the player's state in
// the log's global parameters (so it travels with every later record), and write purchase,
// economy, level and matchmaking events. sendEvent, the two economy events and the purchase
// event also print "Sending event: <name>" on the Debugger's hud log.
//
// Every function writes through Track, so Track::init must have run.
#pragma once

#include <cstdint>
#include <functional>

#include "common/ostrel/string.h"

namespace ostrel {

// The player's state that updateGlobalParams records, read from the player's avatar.
struct EventTrackerAvatar {
  int32_t score = 0;
  int32_t townHallLevel = 0;
  int32_t premiumBalance = 0;      // premium currency
  int32_t freePremiumBalance = 0;  // of it, the free premium currency
  int32_t gold = 0;
  int32_t elixir = 0;
  int32_t expLevel = 0;
  bool inAlliance = false;
  int32_t allianceIdHigh = 0;
  int32_t allianceIdLow = 0;
};

class EventTracker {
 public:
  // The fixed texts of the vocabulary, built once and shared by every caller.
  struct Words {
    // Global parameter keys.
    String facebookId{"facebookId"}, gamecenterId{"gamecenterId"}, accountId{"accountId"},
        expLevel{"expLevel"}, townhallLevel{"townhallLevel"}, elixir{"elixir"}, gold{"gold"},
        pcBalance{"PCBalance"}, freePcBalance{"FreePCBalance"}, allianceId{"allianceId"},
        score{"score"}, sessionCount{"Session Count"}, daysSinceStart{"days_since_start"},
        totalMinutesPlayed{"Total Minutes Played"};
    // Name parts.
    String level{"Level"}, tutorial{"Tutorial"}, game{"Game"}, economy{"Economy"}, social{"Social"},
        started{"started"}, cancelled{"cancelled"}, finished{"finished"}, chat{"chat"},
        membership{"membership"}, alliance{"Alliance"}, worldChat{"World Chat"}, nature{"nature"},
        spendPc{"Spend PC"}, gainFreePc{"Gain Free PC"}, battle{"Battle"},
        visitingPlayers{"Visiting players"}, fbConnect{"FB connect"},
        gameCenterConnect{"GameCenter connect"}, building{"Building"}, upgrade{"Upgrade"},
        levelReached{"Level reached"}, attackEnd{"attackEnd"},
        matchmakingSuccess{"Matchmaking Success"}, matchmakingNoTargets{"Matchmaking No Targets"};
    // Field keys.
    String globalId{"globalId"}, upgradeLvl{"upgradeLvl"}, enemyThLvl{"enemyThLvl"},
        elixirLoot{"elixirLoot"}, goldLoot{"goldLoot"}, scoreChange{"scoreChange"},
        enemyScore{"enemyScore"}, stars{"stars"}, favoriteTroop{"favoriteTroop"},
        pcChange{"PCChange"}, freePcChange{"FreePCChange"};
  };
  static const Words& words();

  // Finds a purchasable product by its id: true with its revenue and premium-currency amounts,
  // false when there is no such product.
  using ProductLookup =
      std::function<bool(const String& productId, int32_t* revenue, int32_t* pcChange)>;
  // Installs the product lookup (the purchasable-product table); returns the previous one.
  static ProductLookup setProductLookup(ProductLookup lookup);

  EventTracker() = delete;

  // "a.b.c.d" and "a.b.c".
  static String makeEventName(const String& a, const String& b, const String& c, const String& d);
  static String makeEventName(const String& a, const String& b, const String& c);

  // Writes the event named by the dotted parts, printing its name on the hud log.
  static void sendEvent(const String& a, const String& b, const String& c, const String& d);
  static void sendEvent(const String& a, const String& b, const String& c);

  // Records the account's global parameters ("facebookId" and "gamecenterId" only when not
  // empty; "Total Minutes Played" in whole minutes), starts the log's session and the
  // play-time clock at `totalSeconds`.
  static void startSession(const String& accountId, const String& facebookId,
                           const String& gamecenterId, int32_t daysSinceStart, int32_t totalSeconds,
                           int32_t sessionCount);
  // Advances the play-time clock; every frame.
  static void update(float dt);
  // Records the player's state, and the play time in fractional minutes once the clock runs.
  static void updateGlobalParams(const EventTrackerAvatar& avatar);

  static void onFacebookConnect(const String& id);
  static void onGameCenterConnect(const String& id);
  static void trackLevelUp(int32_t level);
  // "Economy.Spend PC.<a>.<b>" with the premium and free premium amounts spent.
  static void trackSpendPC(const String& a, const String& b, int32_t pc, int32_t freePc);
  // "Economy.Gain Free PC.<a>.<b>" with the free premium amount gained.
  static void trackGainFreePC(const String& a, const String& b, int32_t freePc);
  // "Economy.<context>.iOS.Buy diamonds" with the product's revenue and premium amount; the
  // log is flushed afterwards.
  static void trackPurchase(const String& context, const String& productId);
  static void trackMatchmakingSuccess(int32_t enemyTownHallLevel, int32_t enemyScore);
  // Track::flush while the log exists.
  static void flush();

  // Stops the play-time clock (as before the first startSession).
  static void reset();
};

}  // namespace ostrel
