// ModeBase: the interface of the game's modes (start-up, loading, game). The mode manager keeps
// one mode in force and calls it in a fixed order: the load progress is asked once; below 1.0
// a loading mode drives loadStep once per frame until the progress is exactly 1.0; then enter,
// registration with the touch manager, update and render once per frame; at a change the mode
// leaves the touch manager (touchCancelled for each of its eight slots), exit, deletion.
//
// The base carries the generic loading: a mode names its files in addResourcesToLoad, and
// loadStep loads queued files within the per-frame budget while getLoadProgress reports the
// share done (unclamped: files queued by others after the total was taken can make it
// negative).
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/touch.h"

namespace ostrel {

class LoadServices;
class ResourceListener;

class ModeBase : public IInputListener {
 public:
  // `load` is not owned and outlives the mode; null: LoadServices::defaults().
  explicit ModeBase(LoadServices* load = nullptr);
  ~ModeBase() override;
  ModeBase(const ModeBase&) = delete;
  ModeBase& operator=(const ModeBase&) = delete;

  bool touchBegan(const Touch& /*touch*/) override { return false; }
  bool touchMoved(const Touch& /*touch*/) override { return false; }
  bool touchEnded(const Touch& /*touch*/) override { return false; }
  void touchCancelled(int32_t /*touchId*/) override {}

  virtual void enter() {}
  virtual void exit() {}
  virtual void update(float /*dt*/) {}
  virtual void render() {}
  // One timed step of the base loading; nothing once the progress is exactly 1.0.
  virtual void loadStep();
  // 0.0 before the first step, 1.0 when done, else 1 - pending / total.
  virtual float getLoadProgress();
  // Adds the mode's files to `listener` (ResourceListener::addFile); must not start it.
  virtual void addResourcesToLoad(ResourceListener& /*listener*/) {}

  int32_t getLoadTotal() const { return m_loadTotal; }

 protected:
  LoadServices& loadServices() const { return *m_load; }

 private:
  LoadServices* m_load;
  int32_t m_loadTotal = 0;
  std::unique_ptr<ResourceListener> m_loadListener;
};

}  // namespace ostrel
