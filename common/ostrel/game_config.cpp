/*
 * Backs every GameConfig with one process-wide state: the device answers under a mutex and the
 * captured frame rate in an atomic. Constructors and reset copy the answers out and store the
 * rate, so a setDevice reaches getFrameRate only at the next construction or reset.
 * createForDevice picks the subclass from the two model strings.
 */
#include "common/ostrel/game_config.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace ostrel {

namespace {

struct SharedState {
  std::mutex mutex;
  GameConfigDevice device;
  std::atomic<float> frameRate{60.0f};
};

SharedState& shared() {
  // Never deleted, so configurations destroyed late (their destructors call reset) can still reach
  // it.
  static SharedState* s = new SharedState;
  return *s;
}

GameConfigDevice currentDevice() {
  SharedState& s = shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Returned as a copy so the std::function members run outside the lock.
  return s.device;
}

void captureFrameRate() {
  GameConfigDevice device = currentDevice();
  int32_t fps = device.maximumFramesPerSecond ? device.maximumFramesPerSecond() : 0;
  // No answer, or a rate below 1, gives 60; e.g. 0 gives 60.0 and 120 gives 120.0.
  shared().frameRate.store(fps < 1 ? 60.0f : static_cast<float>(fps));
}

float screenScaled() {
  GameConfigDevice device = currentDevice();
  float height = device.screenHeightPoints ? device.screenHeightPoints() : 768.0f;
  // E.g. a height of 1024 points gives 20 * 1024 / 768 = 26.67; with no answer installed it is
  // exactly 20.
  return 20.0f * height / 768.0f;
}

}  // namespace

void GameConfig::setDevice(GameConfigDevice device) {
  SharedState& s = shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.device = std::move(device);
}

GameConfig* GameConfig::createForDevice(const String& hardwareModel, const String& modelName) {
  if (hardwareModel.equals("iPad1,1")) return new GameConfigIpad1stGenLandscape();
  if (modelName.contains("iPad")) return new GameConfigIpadLandscape();
  return new GameConfigIphoneLandscape();
}

GameConfig::GameConfig() { reset(); }

void GameConfig::reset() {
  m_extendedRequested = false;
  m_flag2 = false;
  m_flag3 = false;
  m_resourceDir = "";
  m_screenResourceDir = "";
  m_documentsDir = "";
  captureFrameRate();
}

void GameConfig::setResourceDir(const String& dir) {
  m_resourceDir = dir;
  m_screenResourceDir = dir + kScreenResourceFolder;
}

float GameConfig::getScreenScaledDistance() const { return screenScaled(); }
float GameConfig::getScreenScaledDistance2() const { return screenScaled(); }
float GameConfig::getFrameRate() const { return shared().frameRate.load(); }

bool GameConfig::isExtendedCapabilityEnabled() const {
  return m_extendedRequested && hasExtendedCapability();
}

float GameConfigIpadLandscape::getFrameRate() const { return GameConfig::getFrameRate(); }

}  // namespace ostrel
