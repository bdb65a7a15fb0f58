// The bundled default game behind the engine's game interface, shown until the game's main
// object exists: a clip of the compiled "sc/ui.sc" with a button, a scroll area and an input
// field. It draws at the screen metrics' scale and size (what the view recorded when it made its
// surface).
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/engine_context.h"
#include "common/ostrel/game.h"
#include "common/ostrel/gui/custom_button.h"
#include "common/ostrel/string.h"

namespace ostrel {
class InputField;
class MovieClip;
class ResourceListener;
class ScrollArea;

class DefaultGame : public Game, public IButtonListener {
 public:
  // Layout in stage units (points).
  static constexpr float kButtonX = 120, kButtonY = 160;
  static constexpr float kScrollX = 250, kScrollY = 100, kScrollWidth = 200, kScrollHeight = 120;
  // Clear colours before and after the first click.
  static constexpr uint32_t kIdleColour = 0xFF1A334Du;
  static constexpr uint32_t kClickedColour = 0xFF1E5A2Eu;
  // The most characters the input field takes from the keyboard.
  static constexpr int32_t kInputMaxLength = 24;

  DefaultGame();
  ~DefaultGame() override;

  bool init(GameConfig* config) override;
  void update(float sinceStart, float sincePrevious) override;
  void draw(float alpha) override;
  void onResignActive(bool /*leaving*/) override {}
  void onEnterBackground(bool /*leaving*/) override {}
  float getFrameTime() override { return 1.0f / 60.0f; }

  const String& getName() override { return m_name; }
  void buttonClicked(CustomButton* button) override;

  int32_t getClicks() const { return m_clicks; }

 private:
  // The game's engine context: made first and destroyed last, so every service the game uses
  // (Stage, fonts, content) lives as long as the game and goes after the game's objects. Its
  // display services are made by init, when the GL context exists.
  EngineContext m_context;
  int32_t m_clicks = 0;
  String m_name;
  std::unique_ptr<ResourceListener> m_resources;
  std::unique_ptr<CustomButton> m_button;
  std::unique_ptr<ScrollArea> m_scroll;
  std::unique_ptr<MovieClip> m_panel;
  std::unique_ptr<MovieClip> m_panel2;
  std::unique_ptr<InputField> m_input;
};

// Registers the default game as the game that createGame makes (see game.h).
void registerDefaultGame();

}  // namespace ostrel
