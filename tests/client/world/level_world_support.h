// A fixture for the client world's objects over a level of the project's data set: the data set
// in the tables, the iso engine, an empty level in a chosen state and the game object manager
// that mirrors it through the test's services. A test without the project's content is skipped.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "client/world/game_object_manager.h"
#include "client/world/iso_engine.h"
#include "logic/level/logic_level.h"
#include "tests/client/world/project_content_support.h"

namespace ostrel::test {

template <typename Services>
class LevelWorldTest : public ::testing::Test {
 protected:
  explicit LevelWorldTest(int32_t state) : m_state(state) {}

  void SetUp() final {
    if (!kHaveProjectContent) GTEST_SKIP() << "built without the project's content";
    ASSERT_TRUE(data.load());
    world.createIsoEngine();
    level = std::make_unique<LogicLevel>();
    level->setState(m_state);
    setUpServices();
    world.createGameObjectManager(level.get());
  }
  void TearDown() final {
    if (!kHaveProjectContent) return;
    level.reset();
    world.destroyIsoEngine();
  }
  // What the services need before the manager is made (the level is there).
  virtual void setUpServices() {}

  ProjectDataSet data;
  std::unique_ptr<LogicLevel> level;
  Services world;

 private:
  int32_t m_state;
};

}  // namespace ostrel::test
