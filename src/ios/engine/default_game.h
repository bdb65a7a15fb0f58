// A small game behind the engine's game interface, shown until the game's main object exists:
// a clip of the compiled "sc/ui.sc" with a button, a scroll area and an input field.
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
}  // namespace ostrel

namespace guest_engine {

class DefaultGame : public ostrel::Game, public ostrel::IButtonListener {
 public:
  // Layout in stage units (points).
  static constexpr float kButtonX = 120, kButtonY = 160;
  static constexpr float kScrollX = 250, kScrollY = 100, kScrollWidth = 200, kScrollHeight = 120;
  // Clear colours before and after the first click.
  static constexpr uint32_t kIdleColour = 0xFF1A334Du;
  static constexpr uint32_t kClickedColour = 0xFF1E5A2Eu;

  explicit DefaultGame(float scale);
  ~DefaultGame() override;

  void init() override;
  void update(float dt) override;
  void draw() override;
  void onResignActive() override {}
  void onEnterBackground() override {}
  float getFrameTime() override { return 1.0f / 60.0f; }

  const ostrel::String& getName() override { return m_name; }
  void buttonClicked(ostrel::CustomButton* button) override;

  void setSurfaceSize(int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
  }
  int32_t getClicks() const { return m_clicks; }

 private:
  // The game's engine context: made first and destroyed last, so every service the game uses
  // (Stage, fonts, content) lives as long as the game and goes after the game's objects.
  ostrel::EngineContext m_context;
  float m_scale;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_clicks = 0;
  ostrel::String m_name;
  std::unique_ptr<ostrel::ResourceListener> m_resources;
  std::unique_ptr<ostrel::CustomButton> m_button;
  std::unique_ptr<ostrel::ScrollArea> m_scroll;
  std::unique_ptr<ostrel::MovieClip> m_panel;
  std::unique_ptr<ostrel::MovieClip> m_panel2;
  std::unique_ptr<ostrel::InputField> m_input;
};

}  // namespace guest_engine
