// LogicObstacle: a tree, rock or tombstone of "csv/obstacles.csv" on the level. It keeps its
// clearing timer and its fade-out after clearing; starting, cancelling and finishing a
// clearing come with the economy.
#pragma once

#include <cstdint>
#include <optional>

#include "logic/gameobject/logic_game_object.h"
#include "logic/level/logic_timer.h"

namespace ostrel {

class LogicObstacleData;

class LogicObstacle : public LogicGameObject {
 public:
  // The fade-out ends the obstacle's life at this value.
  static constexpr int32_t kFadeTimeEnd = 2000;

  LogicObstacle(const LogicData* data, LogicLevel* level);

  // Finishes a clearing whose time is up; once finished, grows the fade-out (64 per tick up
  // to 2000).
  void tick() override;
  // The base members, then "clear_t" (seconds left, rounded up) while clearing runs.
  void save(LogicJSONObject* json) const override;
  // The base members; a number "clear_t" restarts the clearing and takes a worker.
  void load(LogicJSONObject* json) override;
  void loadingFinished() override;
  void fastForwardTime(int32_t seconds) override;
  int32_t getWidthInTiles() const override;
  int32_t getHeightInTiles() const override;
  int32_t getType() const override { return kTypeObstacle; }
  bool isPassable() const override;
  bool blocksBuilding() const override;
  bool shouldBeRemoved() const override { return m_fadeTime >= kFadeTimeEnd; }
  void destruct() override;

  const LogicObstacleData* getObstacleData() const;
  bool isClearingOnGoing() const { return m_clearTimer.has_value(); }
  bool isFadingOut() const { return m_fadeTime > 0; }
  int32_t getFadeTime() const { return m_fadeTime; }
  bool canBeCleared() const { return !m_clearTimer && m_fadeTime == 0; }
  int32_t getRemainingClearingTime() const;
  int32_t getRemainingClearingTimeMS() const;
  int32_t getClearingTime() const;
  // Starts clearing: the clear effect, then a worker and a timer, or finished at once when
  // the clearing time is 0. Nothing while clearing or fading.
  void startClearing();
  // Stops clearing and gives the worker back (the command refunds the cost).
  void cancelClearing();
  // In the home state of a client home owner: the worker back, experience sqrt(clearing
  // time), the loot (diamonds from the manager's table, or resources as far as they fit),
  // then the fade-out starts. Elsewhere nothing happens (the tick retries).
  void clearingFinished();
  // Finishes the clearing for the diamonds its remaining time costs; false without a timer
  // or without the diamonds.
  bool speedUpClearing();

 private:
  void deleteTimer();

  std::optional<LogicTimer> m_clearTimer;  // while clearing
  int32_t m_fadeTime = 0;
};

// LogicDeco: a decoration of "csv/decos.csv": a footprint on the map with no behaviour.
class LogicDeco : public LogicGameObject {
 public:
  LogicDeco(const LogicData* data, LogicLevel* level) : LogicGameObject(data, level) {}

  int32_t getWidthInTiles() const override;
  int32_t getHeightInTiles() const override;
  int32_t getType() const override { return kTypeDeco; }
  bool isPassable() const override { return false; }
  bool blocksBuilding() const override { return true; }
};

}  // namespace ostrel
