// LoadingScreen: the screen that covers the view while the start-up mode loads and logs in and
// while a new village loads. A minimal screen over the "loading_screen" clip of
// "sc/loading.sc" (a background, a progress bar "bar" and a "status" text) until the HUD's
// full loading screen replaces it.
//
// It stays inactive during the start-up loading (its own file is among the files loaded
// then). Afterwards, while the mode manager is in the loading or the start-up mode or a change
// is pending, it shows itself, fading in at 3.0 per second, its bar following the mode's load
// progress; otherwise it fades out and releases its clip. The first time it shows its clip it
// plays the loading jingle through the sound manager (once per screen, so once per start or
// restart; later changes of village show the screen without it). The studio jingle belongs to
// an intro clip this screen does not have.
#pragma once

#include <memory>

namespace ostrel {

class ModeManager;
class MovieClip;

class LoadingScreen {
 public:
  static constexpr const char* kFile = "sc/loading.sc";
  static constexpr const char* kExport = "loading_screen";
  static constexpr float kFadePerSecond = 3.0f;

  explicit LoadingScreen(ModeManager& manager);
  virtual ~LoadingScreen();
  LoadingScreen(const LoadingScreen&) = delete;
  LoadingScreen& operator=(const LoadingScreen&) = delete;

  virtual void update(float dt);
  // This screen has no intro clip.
  virtual bool isPlayingIntro() const { return false; }
  // True during the start-up loading and while the start-up mode is in force, else once the
  // screen covers the view.
  virtual bool isReadyForModeChange() const;
  // How far the screen covers the view, 0 (hidden) to 1.
  virtual float getCover() const { return m_cover; }
  virtual void releaseClips();

  MovieClip* getClip() const { return m_clip.get(); }

 private:
  void show(float dt);
  void layout();

  ModeManager& m_manager;
  std::unique_ptr<MovieClip> m_clip;
  float m_cover = 0.0f;
  bool m_jinglePlayed = false;
};

}  // namespace ostrel
