/*
 * Implements EventTracker's static analytics calls over Track, using file-local state shared by
 * the whole process. A play-time clock is started by startSession at the saved total, advanced by
 * update and read by updateGlobalParams. A product lookup sits behind a mutex, and trackPurchase
 * copies it before calling it. Event names are dotted strings that makeEventName builds from the
 * shared Words. sendEvent and the economy and purchase events print each name to the hud before
 * writing it.
 */
#include "common/ostrel/event_tracker.h"

#include <mutex>
#include <utility>

#include "common/ostrel/debugger.h"
#include "common/ostrel/track.h"

namespace ostrel {

namespace {

// Play time: the seconds played before this session and the seconds of this session.
struct PlayTime {
  bool timerStarted = false;
  float elapsedSeconds = 0.0f;
  float baseSeconds = 0.0f;
};
// One clock for the process; unlike the product lookup, it is read and written without a lock.
PlayTime g_playTime;

std::mutex g_lookupMutex;
EventTracker::ProductLookup& lookupSlot() {
  // Allocated once and never deleted, so calls made while statics are being torn down still find
  // it.
  static EventTracker::ProductLookup* lookup = new EventTracker::ProductLookup;
  return *lookup;
}

void sendNamed(const String& name) {
  Debugger::hudPrint(String::format("Sending event: %s", name.c_str()));
  Track::event(name);
}

}  // namespace

const EventTracker::Words& EventTracker::words() {
  // Never deleted, like the lookup slot, so the words outlive static destruction.
  static const Words* w = new Words;
  return *w;
}

EventTracker::ProductLookup EventTracker::setProductLookup(ProductLookup lookup) {
  std::lock_guard<std::mutex> lock(g_lookupMutex);
  // Swaps under the lock and hands back the previous lookup, so a caller can restore it later.
  return std::exchange(lookupSlot(), std::move(lookup));
}

String EventTracker::makeEventName(const String& a, const String& b, const String& c,
                                   const String& d) {
  return String::format("%s.%s.%s.%s", a.c_str(), b.c_str(), c.c_str(), d.c_str());
}

String EventTracker::makeEventName(const String& a, const String& b, const String& c) {
  return String::format("%s.%s.%s", a.c_str(), b.c_str(), c.c_str());
}

void EventTracker::sendEvent(const String& a, const String& b, const String& c, const String& d) {
  sendNamed(makeEventName(a, b, c, d));
}

void EventTracker::sendEvent(const String& a, const String& b, const String& c) {
  sendNamed(makeEventName(a, b, c));
}

void EventTracker::startSession(const String& accountId, const String& facebookId,
                                const String& gamecenterId, int32_t daysSinceStart,
                                int32_t totalSeconds, int32_t sessionCount) {
  const Words& w = words();
  Track::setGlobalParam(w.accountId, accountId);
  Track::setGlobalParam(w.sessionCount, String::valueOf(sessionCount));
  Track::setGlobalParam(w.daysSinceStart, String::valueOf(daysSinceStart));
  // Integer division floors: 150 seconds records "2".
  Track::setGlobalParam(w.totalMinutesPlayed, String::valueOf(totalSeconds / 60));
  if (!facebookId.isEmpty()) Track::setGlobalParam(w.facebookId, facebookId);
  if (!gamecenterId.isEmpty()) Track::setGlobalParam(w.gamecenterId, gamecenterId);
  Track::startSession();
  g_playTime.timerStarted = true;
  // Time passed to update before this call is dropped; the clock restarts from the saved total.
  g_playTime.elapsedSeconds = 0.0f;
  g_playTime.baseSeconds = static_cast<float>(totalSeconds);
}

// Adds time even while the clock is stopped; startSession discards it.
void EventTracker::update(float dt) { g_playTime.elapsedSeconds += dt; }

void EventTracker::updateGlobalParams(const EventTrackerAvatar& avatar) {
  const Words& w = words();
  Track::setGlobalParam(w.score, String::valueOf(avatar.score));
  Track::setGlobalParam(w.townhallLevel, String::valueOf(avatar.townHallLevel));
  Track::setGlobalParam(w.pcBalance, String::valueOf(avatar.premiumBalance));
  Track::setGlobalParam(w.freePcBalance, String::valueOf(avatar.freePremiumBalance));
  Track::setGlobalParam(w.gold, String::valueOf(avatar.gold));
  Track::setGlobalParam(w.elixir, String::valueOf(avatar.elixir));
  Track::setGlobalParam(w.expLevel, String::valueOf(avatar.expLevel));
  if (g_playTime.timerStarted) {
    // Overwrites the whole-minute value from startSession with a fractional one: a base of 600
    // plus 90 elapsed gives 11.5, written by "%f" as "11.500000".
    double minutes = (g_playTime.baseSeconds + g_playTime.elapsedSeconds) / 60.0;
    Track::setGlobalParam(w.totalMinutesPlayed, String::format("%f", minutes));
  }
  // Outside an alliance the parameter is set to an empty string, so an earlier alliance id does
  // not linger; ids 3 and 7 give "3:7".
  Track::setGlobalParam(w.allianceId,
                        avatar.inAlliance
                            ? String::format("%i:%i", avatar.allianceIdHigh, avatar.allianceIdLow)
                            : String());
}

void EventTracker::onFacebookConnect(const String& id) {
  Track::setGlobalParam(words().facebookId, id);
  Track::event(words().fbConnect);
}

void EventTracker::onGameCenterConnect(const String& id) {
  Track::setGlobalParam(words().gamecenterId, id);
  Track::event(words().gameCenterConnect);
}

void EventTracker::trackLevelUp(int32_t level) {
  const Words& w = words();
  Track::setGlobalParam(w.expLevel, String::valueOf(level));
  // Writes "Level.Level reached".
  Track::event(String::format("%s.%s", w.level.c_str(), w.levelReached.c_str()));
}

void EventTracker::trackSpendPC(const String& a, const String& b, int32_t pc, int32_t freePc) {
  const Words& w = words();
  String name = makeEventName(w.economy, w.spendPc, a, b);
  Debugger::hudPrint(String::format("Sending event: %s", name.c_str()));
  Track::event(name, w.pcChange, String::valueOf(pc), w.freePcChange, String::valueOf(freePc));
}

void EventTracker::trackGainFreePC(const String& a, const String& b, int32_t freePc) {
  const Words& w = words();
  String name = makeEventName(w.economy, w.gainFreePc, a, b);
  Debugger::hudPrint(String::format("Sending event: %s", name.c_str()));
  Track::event(name, w.freePcChange, String::valueOf(freePc));
}

void EventTracker::trackPurchase(const String& context, const String& productId) {
  // Copied under the lock and called outside it, so the lookup may itself call setProductLookup
  // without deadlocking on the non-recursive mutex.
  ProductLookup lookup;
  {
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    lookup = lookupSlot();
  }
  int32_t revenue = 0;
  int32_t pcChange = 0;
  // An uninstalled lookup and an unknown product are handled alike: the event is still sent, with
  // zero amounts.
  if (!lookup || !lookup(productId, &revenue, &pcChange)) {
    Debugger::warning(
        String::format("EventTracker::could not find data with productId:%s", productId.c_str()));
    // The lookup may have written through the pointers before answering false.
    revenue = 0;
    pcChange = 0;
  }
  const Words& w = words();
  String name = makeEventName(w.economy, context, "iOS", "Buy diamonds");
  Debugger::hudPrint(String::format("Sending event: %s", name.c_str()));
  Track::event(name, "Revenue", String::valueOf(revenue), w.pcChange, String::valueOf(pcChange));
  // Flushed at once, but only while the log has a session.
  if (Track::hasSession()) Track::flush();
}

void EventTracker::trackMatchmakingSuccess(int32_t enemyTownHallLevel, int32_t enemyScore) {
  const Words& w = words();
  Track::event(w.matchmakingSuccess, w.enemyThLvl, String::valueOf(enemyTownHallLevel),
               w.enemyScore, String::valueOf(enemyScore));
}

void EventTracker::flush() {
  if (Track::hasSession()) Track::flush();
}

// timerStarted goes back to false, so updateGlobalParams stops writing play time until the next
// startSession.
void EventTracker::reset() { g_playTime = PlayTime(); }

}  // namespace ostrel
