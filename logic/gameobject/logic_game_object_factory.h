// LogicGameObjectFactory: the game object of the right kind for a data row. The caller owns
// the new object until it hands it to the object manager.
#pragma once

namespace ostrel {

class LogicData;
class LogicGameObject;
class LogicLevel;

class LogicGameObjectFactory {
 public:
  LogicGameObjectFactory() = delete;
  // Buildings, obstacles and decorations so far; null, without a message, for a row of any
  // other table (or for a null row).
  static LogicGameObject* createGameObject(const LogicData* data, LogicLevel* level);
};

}  // namespace ostrel
