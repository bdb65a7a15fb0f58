// GameConfig: the description of the device the game runs on, handed to the game's init.
//
// Three directories, the display's frame rate and a set of per-device constants, answered
// through virtual functions so that each device family is one subclass:
// GameConfigIphoneLandscape, GameConfigIpadLandscape and GameConfigIpad1stGenLandscape.
// The frame rate is shared by all configurations and captured whenever one is constructed or
// reset; the device layer's answers reach it through GameConfigDevice.
#pragma once

#include <cstdint>
#include <functional>

#include "common/ostrel/string.h"

namespace ostrel {

// What a configuration asks of the device layer. Empty members answer as the default screen:
// 60 frames per second, 768 points high.
struct GameConfigDevice {
  // The main screen's maximum frames per second (below 1: unknown).
  std::function<int32_t()> maximumFramesPerSecond;
  // The screen's extent along the current orientation's vertical axis, in points.
  std::function<float()> screenHeightPoints;
};

class GameConfig {
 public:
  // The folder under the resource directory that holds the screen-size resources.
  static constexpr const char* kScreenResourceFolder = "Screen1024x768/";

  virtual ~GameConfig() = default;
  GameConfig(const GameConfig&) = delete;
  GameConfig& operator=(const GameConfig&) = delete;

  // Installs the device answers used by every configuration from now on.
  static void setDevice(GameConfigDevice device);

  // The configuration of a device: GameConfigIpad1stGenLandscape when the hardware model is
  // "iPad1,1", GameConfigIpadLandscape when the model name contains "iPad",
  // GameConfigIphoneLandscape otherwise. The caller owns the result.
  static GameConfig* createForDevice(const String& hardwareModel, const String& modelName);

  // Clears the flags and the directories and captures the frame rate again.
  void reset();

  // The bundle's resource directory; also sets the screen resource directory to it followed
  // by "Screen1024x768/".
  void setResourceDir(const String& dir);
  void setScreenResourceDir(const String& dir) { m_screenResourceDir = dir; }
  // The writable directory; the game's event log writes there.
  void setDocumentsDir(const String& dir) { m_documentsDir = dir; }
  const String& getResourceDir() const { return m_resourceDir; }
  const String& getScreenResourceDir() const { return m_screenResourceDir; }
  const String& getDocumentsDir() const { return m_documentsDir; }

  // The first flag enables the extended capability where the device has it.
  void setExtendedCapabilityRequested(bool requested) { m_extendedRequested = requested; }
  bool isExtendedCapabilityRequested() const { return m_extendedRequested; }
  void setFlag2(bool value) { m_flag2 = value; }
  bool getFlag2() const { return m_flag2; }
  void setFlag3(bool value) { m_flag3 = value; }
  bool getFlag3() const { return m_flag3; }

  // Per-device constants (their readers are the game's screens).
  virtual float getDeviceScale() const = 0;
  virtual float getDeviceSize() const = 0;
  // 20 points at a screen 768 points high, in proportion to the screen height.
  virtual float getScreenScaledDistance() const;
  virtual float getScreenScaledDistance2() const;
  virtual float getDeviceFraction() const { return 1.0f; }
  virtual float getDeviceMultiplier() const { return 1.0f; }
  virtual float getDeviceMultiplier2() const { return 1.0f; }
  // The display's frame rate; the game's frame time is 1 / this.
  virtual float getFrameRate() const;
  virtual bool hasExtendedCapability() const { return false; }
  // The first flag is set and the device has the extended capability.
  virtual bool isExtendedCapabilityEnabled() const;

  float getFrameTime() const { return 1.0f / getFrameRate(); }

 protected:
  GameConfig();

 private:
  bool m_extendedRequested = false;
  bool m_flag2 = false;
  bool m_flag3 = false;
  String m_resourceDir;
  String m_screenResourceDir;
  String m_documentsDir;
};

class GameConfigIphoneLandscape : public GameConfig {
 public:
  GameConfigIphoneLandscape() = default;
  ~GameConfigIphoneLandscape() override { reset(); }
  float getDeviceScale() const override { return 0.8f; }
  float getDeviceSize() const override { return 21.0f; }
  float getDeviceFraction() const override { return 0.3f; }
  float getDeviceMultiplier2() const override { return 1.3f; }
};

class GameConfigIpadLandscape : public GameConfig {
 public:
  GameConfigIpadLandscape() = default;
  ~GameConfigIpadLandscape() override { reset(); }
  float getDeviceScale() const override { return 0.9f; }
  float getDeviceSize() const override { return 23.0f; }
  float getDeviceFraction() const override { return 0.2f; }
  float getFrameRate() const override;
  bool hasExtendedCapability() const override { return true; }
};

class GameConfigIpad1stGenLandscape : public GameConfig {
 public:
  GameConfigIpad1stGenLandscape() = default;
  ~GameConfigIpad1stGenLandscape() override { reset(); }
  float getDeviceScale() const override { return 0.9f; }
  float getDeviceSize() const override { return 23.0f; }
  float getDeviceFraction() const override { return 0.2f; }
};

}  // namespace ostrel
