// LogicEventTracker: the logic's reports to the analytics log, kept beside the logic so that
// the simulation does not depend on them. Nothing is written unless the analytics log has a
// session (a server or a replay tool never has one), and nothing is read back.
#pragma once

namespace ostrel {

class LogicAvatar;

class LogicEventTracker {
 public:
  LogicEventTracker() = delete;

  // Refreshes the player's properties that every later analytics record carries (score, town
  // hall level, diamonds and free diamonds, gold, elixir, experience level, alliance id) from
  // the player's avatar. Called on every full tick; nothing for a null or computer avatar.
  static void setPlayerProperties(const LogicAvatar* avatar);
};

}  // namespace ostrel
