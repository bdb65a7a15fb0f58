// LoadingScreen: what covers the view while the game starts and whenever it changes village
// (home, attack, visit), and the gate that decides when the mode manager may change modes. All
// clips come from "sc/loading.sc" and hang in GameMain's loading layer.
//
// States: 0 the intro ("sc_intro", played once with "sfx/halvane_jingle.wav"), then 1 the
// loading screen ("loading_screen" with "sfx/loading_screen_jingle.wav"; its "loading_bar" is a
// progress bar and that clip's "text" the status, "TID_LOADING" or, while the start-up mode
// downloads content, "TID_UPDATING_CONTENT"), then, from the first time the game is no longer
// loading, for good 2, the clouds ("clouds_loading", centred on the stage, its frame following
// the cloud cover: 0 open, the last closed). The game is loading while the mode in force is the
// loading or the start-up mode, or a mode request is pending. Each update advances the timers
// by at most 0.1 s. While the loading mode loads the start-up mode nothing changes and the
// gate is open.
//
// The gate: open during the start-up loading and while the start-up mode is in force; in
// state 2 open once the clouds are closed (cover 1) and were already closed when this
// update began; otherwise open once the loading screen has been shown for a second. So the
// loading screen stays at least one second (its bar never runs ahead of that second), the
// clouds close in at least half a second (2 per second), stay closed one more frame and open
// again in a second (1 per second).
//
// The intro and the loading screen are drawn for a 480 x 320 view and scaled to fit the stage.
// A clip the asset file lacks is left out: a missing intro ends the intro at once, and the
// timers and the gate run without the clips.
#pragma once

#include <cstdint>
#include <memory>

namespace ostrel {

class ModeManager;
class MovieClip;
class ProgressBar;
class TextField;

class LoadingScreen {
 public:
  static constexpr const char* kFile = "sc/loading.sc";
  static constexpr const char* kIntroExport = "sc_intro";
  static constexpr const char* kScreenExport = "loading_screen";
  static constexpr const char* kCloudsExport = "clouds_loading";
  static constexpr int32_t kStateIntro = 0;
  static constexpr int32_t kStateScreen = 1;
  static constexpr int32_t kStateClouds = 2;
  static constexpr float kMaxStep = 0.1f;
  static constexpr float kCloseSpeed = 2.0f;
  static constexpr float kOpenSpeed = 1.0f;
  static constexpr float kMinScreenSeconds = 1.0f;

  explicit LoadingScreen(ModeManager& manager);
  virtual ~LoadingScreen();
  LoadingScreen(const LoadingScreen&) = delete;
  LoadingScreen& operator=(const LoadingScreen&) = delete;

  virtual void update(float dt);
  // While true the mode manager neither updates nor changes modes.
  virtual bool isShowingIntro() const { return m_introClip != nullptr; }
  virtual bool isReadyForModeChange() const;
  // Deletes the clips (the state, the screen time and the cloud values stay); the next
  // loading update builds what its state shows again, with its jingle.
  virtual void releaseClips();
  // How far the view is covered, 0 to 1 (the camera zooms with it): 1 under the intro and the
  // loading screen, the cloud cover afterwards.
  virtual float getCover() const;

  int32_t getState() const { return m_state; }
  float getScreenTime() const { return m_screenTime; }
  float getCloudCover() const { return m_cloudCover; }
  float getPreviousCloudCover() const { return m_previousCloudCover; }
  MovieClip* getIntroClip() const { return m_introClip.get(); }
  // The loading screen's clip, or null.
  MovieClip* getClip() const { return m_screenClip.get(); }
  MovieClip* getCloudsClip() const { return m_cloudsClip.get(); }
  ProgressBar* getProgressBar() const { return m_progressBar.get(); }
  TextField* getLoadingText() const { return m_loadingText; }

 private:
  // False only while the loading mode loads the start-up mode.
  bool usesLoadingScreen() const;
  bool showIntro();
  void showScreen(float step);
  void updateClouds();
  void fitToStage(MovieClip& clip) const;
  void addToLayer(MovieClip& clip) const;
  void playSound(const char* name) const;

  ModeManager& m_manager;
  std::unique_ptr<MovieClip> m_introClip;
  std::unique_ptr<MovieClip> m_screenClip;
  std::unique_ptr<MovieClip> m_cloudsClip;
  TextField* m_loadingText = nullptr;  // inside m_screenClip
  std::unique_ptr<ProgressBar> m_progressBar;
  int32_t m_state = kStateIntro;
  float m_screenTime = 0.0f;
  float m_cloudCover = 0.0f;
  float m_previousCloudCover = 0.0f;
};

}  // namespace ostrel
