/*
 * Tests how GameConfig picks a device class from hardware and model strings, the constants of each
 * class, and the extended capability, which needs both the device and the request flag. It also
 * covers the frame rate, which every configuration shares and which is read at construction or
 * reset with 60 as the fallback, distances read from the screen height at each call, and
 * directories that reset empties. The fixture answers the device queries through
 * GameConfig::setDevice with lambdas over its own fields, so setScreen changes what later reads
 * see.
 */
#include "common/ostrel/game_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ostrel {
namespace {

// Installs device answers for the test and the default ones after it.
class GameConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { setScreen(60, 768.0f); }
  // An empty device brings back the default answers, so no installed lambda still points into this
  // fixture after the test.
  void TearDown() override { GameConfig::setDevice({}); }
  void setScreen(int32_t fps, float height) {
    fps_ = fps;
    height_ = height;
    // Each call installs a fresh pair of callbacks: frame rate first, then screen height.
    GameConfig::setDevice({[this] { return fps_; }, [this] { return height_; }});
  }
  int32_t fps_ = 60;
  float height_ = 768.0f;
};

TEST_F(GameConfigTest, DeviceClassIsChosenByModel) {
  struct Case {
    const char* hardware;
    const char* model;
    const char* expected;
  } cases[] = {
      {"iPad1,1", "iPad", "GameConfigIpad1stGenLandscape"},
      {"iPad2,1", "iPad", "GameConfigIpadLandscape"},
      {"iPad3,4", "iPad mini", "GameConfigIpadLandscape"},
      {"iPhone5,1", "iPhone", "GameConfigIphoneLandscape"},
      {"iPod5,1", "iPod touch", "GameConfigIphoneLandscape"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<GameConfig> config(GameConfig::createForDevice(c.hardware, c.model));
    // Anything that is neither iPad class counts as the iPhone class, which covers the iPod case
    // too.
    std::string kind =
        dynamic_cast<GameConfigIpad1stGenLandscape*>(config.get()) ? "GameConfigIpad1stGenLandscape"
        : dynamic_cast<GameConfigIpadLandscape*>(config.get())     ? "GameConfigIpadLandscape"
                                                                   : "GameConfigIphoneLandscape";
    EXPECT_EQ(kind, c.expected) << c.hardware;
  }
}

TEST_F(GameConfigTest, ConstantsPerDeviceClass) {
  GameConfigIphoneLandscape iphone;
  GameConfigIpadLandscape ipad;
  GameConfigIpad1stGenLandscape ipad1;
  struct Row {
    const GameConfig* config;
    float scale, size, fraction, multiplier, multiplier2;
    bool capability;
  } rows[] = {
      {&iphone, 0.8f, 21.0f, 0.3f, 1.0f, 1.3f, false},
      {&ipad, 0.9f, 23.0f, 0.2f, 1.0f, 1.0f, true},
      {&ipad1, 0.9f, 23.0f, 0.2f, 1.0f, 1.0f, false},
  };
  for (const Row& r : rows) {
    // The label comes from the row: only the iPhone row has scale 0.8, and the capability flag
    // tells the two iPad rows apart.
    SCOPED_TRACE(r.scale == 0.8f ? "iphone" : r.capability ? "ipad" : "ipad1");
    EXPECT_EQ(r.config->getDeviceScale(), r.scale);
    EXPECT_EQ(r.config->getDeviceSize(), r.size);
    EXPECT_EQ(r.config->getDeviceFraction(), r.fraction);
    EXPECT_EQ(r.config->getDeviceMultiplier(), r.multiplier);
    EXPECT_EQ(r.config->getDeviceMultiplier2(), r.multiplier2);
    EXPECT_EQ(r.config->hasExtendedCapability(), r.capability);
    EXPECT_FALSE(r.config->isExtendedCapabilityEnabled()) << "the flag is clear";
  }
  // The capability is enabled only where the device has it and the flag asks for it.
  ipad.setExtendedCapabilityRequested(true);
  ipad1.setExtendedCapabilityRequested(true);
  EXPECT_TRUE(ipad.isExtendedCapabilityEnabled());
  EXPECT_FALSE(ipad1.isExtendedCapabilityEnabled());
  // reset clears the request flag, so the capability is off again.
  ipad.reset();
  EXPECT_FALSE(ipad.isExtendedCapabilityEnabled());
}

TEST_F(GameConfigTest, FrameRateIsCapturedAtConstructionAndReset) {
  setScreen(120, 768.0f);
  GameConfigIphoneLandscape config;
  EXPECT_EQ(config.getFrameRate(), 120.0f);
  // The frame time is the reciprocal of the captured rate: 1 / 120.
  EXPECT_FLOAT_EQ(config.getFrameTime(), 1.0f / 120.0f);

  // A screen that reports no rate gives 60, from the next construction or reset on; the rate
  // is shared by every configuration.
  setScreen(0, 768.0f);
  // Installing a new device alone leaves the stored rate as it was.
  EXPECT_EQ(config.getFrameRate(), 120.0f);
  GameConfigIpadLandscape ipad;
  EXPECT_EQ(ipad.getFrameRate(), 60.0f);
  // Constructing ipad re-read the rate, and config sees the same shared value.
  EXPECT_EQ(config.getFrameRate(), 60.0f);
  setScreen(30, 768.0f);
  config.reset();
  // Resetting one configuration updates the rate seen by the other.
  EXPECT_EQ(ipad.getFrameRate(), 30.0f);
}

TEST_F(GameConfigTest, DistancesFollowTheScreenHeight) {
  GameConfigIpadLandscape config;
  // At a screen height of 768 both distances are 20.
  EXPECT_EQ(config.getScreenScaledDistance(), 20.0f);
  EXPECT_EQ(config.getScreenScaledDistance2(), 20.0f);
  setScreen(60, 320.0f);  // read at each call (the orientation may change)
  // The distance scales with the height: 20 * 320 / 768 = 8.333333.
  EXPECT_FLOAT_EQ(config.getScreenScaledDistance(), 8.333333f);
  EXPECT_FLOAT_EQ(config.getScreenScaledDistance2(), 8.333333f);
}

TEST_F(GameConfigTest, DirectoriesAndReset) {
  GameConfigIphoneLandscape config;
  EXPECT_TRUE(config.getResourceDir().isEmpty());
  config.setResourceDir("/app/res/");
  config.setDocumentsDir("/sandbox/Documents");
  // The screen directory is the resource directory followed by Screen1024x768/.
  EXPECT_EQ(config.getScreenResourceDir(), String("/app/res/Screen1024x768/"));
  EXPECT_EQ(config.getDocumentsDir(), String("/sandbox/Documents"));
  config.reset();
  EXPECT_TRUE(config.getResourceDir().isEmpty());
  EXPECT_TRUE(config.getScreenResourceDir().isEmpty());
  EXPECT_TRUE(config.getDocumentsDir().isEmpty());
}

}  // namespace
}  // namespace ostrel
