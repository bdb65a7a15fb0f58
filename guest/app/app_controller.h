// The game client's application delegate, AppController, and its view controller,
// GameViewController, written as guest code: the launch builds the window and the GL view and
// makes the game through the engine's factory (createGame); the GL view's display link calls
// the controller's `update`, whose first call chooses the device's configuration and starts
// the game, and whose every call while active advances the game and presents a frame. The
// life-cycle notices go to the game (its Game interface) and to the engine's interruption
// listener (the sound system), the remote-notification results to the engine's receiver.
#pragma once

#include <cstdint>

#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"

namespace ostrel {
class Game;
class GameConfig;
}  // namespace ostrel

namespace guest::app {

inline constexpr const char* kAppController = "AppController";
inline constexpr const char* kGameViewController = "GameViewController";
// Printed on standard output when the first tick finds no game or the game does not start.
inline constexpr const char* kCouldNotInitGame = "Could not init game.\n";
// The launch images of the application's content folder.
inline constexpr const char* kLaunchImagePad = "Default.png";
inline constexpr const char* kLaunchImagePhone = "Default~iphone.png";
inline constexpr const char* kLaunchImagePhoneRetina = "Default@2x~iphone.png";

// Adds AppController and GameViewController, with the engine's views and the device checks
// they use and the device services' guest classes (KeyInput, AlertViewDelegate), to the
// image; `image` answers the built image once it exists.
void AddApplication(guestkit::ImageBuilder& builder, const guestkit::BuiltImage& (*image)());

// What a controller instance keeps on the host side, for tests: its game (null before launch,
// after a failed start and after termination), the configuration the game started with, and
// its flags.
ostrel::Game* ControllerGame(uint32_t controller);
ostrel::GameConfig* ControllerConfig(uint32_t controller);
bool ControllerInitialized(uint32_t controller);
bool ControllerActive(uint32_t controller);
// True when the controller's own touch manager feeds the game's Stage: after a first tick whose
// game declined the GL view's fingers (takeTouchSource answered false) and started.
bool ControllerDispatchesTouches(uint32_t controller);
// The launch image's view while it is shown; 0 before launch and after the first tick.
uint32_t ControllerSplashView(uint32_t controller);

}  // namespace guest::app
