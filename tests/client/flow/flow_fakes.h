// Fakes of the game flow's tests: a scripted resource queue on a fake millisecond clock, and
// modes and a loading screen that record what the mode manager asks of them.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/flow/load_services.h"
#include "client/flow/loading_screen.h"
#include "client/flow/mode_manager.h"
#include "common/ostrel/resource_manager.h"

namespace ostrel::test {

// A queue of file names on a fake clock: loading a file takes it off the end of the queue and
// advances the clock by the file's cost (default 10 ms).
class ScriptedLoad : public LoadServices {
 public:
  int64_t currentMillis() override {
    ++clockReads;
    // A stall scripted for this reading (the time spent elsewhere between two readings).
    if (auto it = stalls.find(clockReads); it != stalls.end()) now += it->second;
    return now;
  }
  int32_t getPendingCount() override { return static_cast<int32_t>(queue.size()); }
  void loadNext() override {
    if (queue.empty()) return;
    const std::string name = queue.back();
    queue.pop_back();
    loaded.push_back(name);
    known.insert(name);
    auto cost = costs.find(name);
    now += cost != costs.end() ? cost->second : 10;
  }
  void startLoading(ResourceListener& listener) override {
    const LogicArrayList<String>& files = listener.getFiles();
    for (int32_t i = 0; i < files.size(); ++i) {
      const std::string name = files.get(i).c_str();
      if (known.insert(name).second) queue.push_back(name);
    }
  }
  // Every file exists but those named in `missing`.
  bool fileExists(const char* name) override { return missing.count(name) == 0; }
  // Queues files as other code would.
  void queueFiles(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      known.insert(name);
      queue.push_back(name);
    }
  }

  int64_t now = 1000;
  int32_t clockReads = 0;
  std::map<int32_t, int64_t> stalls;           // clock reading number -> milliseconds
  std::map<std::string, int64_t> costs;        // file -> milliseconds
  std::vector<std::string> queue;              // the last one loads first
  std::vector<std::string> loaded;             // in load order
  std::set<std::string> known;                 // registered (queued or loaded)
  std::set<std::string> missing;               // files the content lacks
};

// A mode with a scripted progress that writes what it is asked into a shared log.
template <class Base>
class Recording : public Base {
 public:
  Recording(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}
  ~Recording() override { m_log.push_back(m_name + " deleted"); }

  bool touchBegan(const Touch& /*touch*/) override {
    m_log.push_back(m_name + " touch");
    return false;
  }
  void touchCancelled(int32_t /*id*/) override { ++cancels; }
  void enter() override { m_log.push_back(m_name + " enter"); }
  void exit() override { m_log.push_back(m_name + " exit"); }
  void update(float /*dt*/) override { m_log.push_back(m_name + " update"); }
  void render() override { m_log.push_back(m_name + " render"); }
  void loadStep() override {
    m_log.push_back(m_name + " loadStep");
    if (progressAfterStep >= 0.0f) progress = progressAfterStep;
  }
  float getLoadProgress() override { return progress; }
  float progress = 0.0f;
  float progressAfterStep = -1.0f;  // below 0: unchanged by a step
  int32_t cancels = 0;

 private:
  std::string m_name;
  std::vector<std::string>& m_log;
};
using RecordingMode = Recording<ModeBase>;
using RecordingGameMode = Recording<GameMode>;

// A loading screen whose readiness and intro the test sets.
class ScriptedScreen : public LoadingScreen {
 public:
  explicit ScriptedScreen(ModeManager& manager) : LoadingScreen(manager) {}
  void update(float /*dt*/) override {}
  bool isShowingIntro() const override { return intro; }
  bool isReadyForModeChange() const override { return ready; }
  float getCover() const override { return ready ? 1.0f : 0.0f; }

  bool intro = false;
  bool ready = true;
};

// Makes recording modes: the start-up mode "init", game modes "game1", "game2", ...
class RecordingFactory : public ModeFactory {
 public:
  explicit RecordingFactory(std::vector<std::string>& log) : m_log(log) {}
  std::unique_ptr<ModeBase> createInitMode(ModeManager& /*manager*/) override {
    auto mode = std::make_unique<RecordingMode>("init", m_log);
    mode->progress = initProgress;
    init = mode.get();
    return mode;
  }
  std::unique_ptr<GameMode> createGameMode(ModeManager& /*manager*/) override {
    auto mode = std::make_unique<RecordingGameMode>("game" + std::to_string(++m_games), m_log);
    mode->progress = gameProgress;
    mode->progressAfterStep = gameProgressAfterStep;
    game = mode.get();
    return mode;
  }
  std::unique_ptr<LoadingScreen> createLoadingScreen(ModeManager& manager) override {
    auto made = std::make_unique<ScriptedScreen>(manager);
    screen = made.get();
    return made;
  }

  float initProgress = 0.0f;
  float gameProgress = 1.0f;
  float gameProgressAfterStep = 1.0f;
  RecordingMode* init = nullptr;  // the latest of each, owned by the manager
  RecordingGameMode* game = nullptr;
  ScriptedScreen* screen = nullptr;

 private:
  std::vector<std::string>& m_log;
  int32_t m_games = 0;
};

}  // namespace ostrel::test
