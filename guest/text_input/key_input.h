// KeyInput: the invisible view that takes the keyboard's text for the engine's text input, a
// guest class of the application's image (a UIView subclass adopting the key-input and
// text-input-traits protocols), written as guest code. It holds the typed text in an
// NSMutableString, becomes first responder to bring up the keyboard, and turns every key into
// a change of its text and a report to its listener, the engine's text input:
//
//   @interface KeyInput : UIView <UIKeyInput, UITextInputTraits> {
//     NSMutableString* inputText; int maxTextLength;   // -1: no limit
//   }
//   - insertText:      "\n" (return): the listener's returnPressed, the view leaves the window
//                      and the listener hears keyboardHidden; other text is appended, cut to
//                      what the limit leaves room for, and the listener hears the whole text
//   - deleteBackward   removes the last whole character (with the marks and joiners that
//                      belong to it) and reports the text; nothing on an empty text
//   - show / hide      into the key window as first responder / out of it
//   - resignFirstResponder (another responder took over): the listener hears keyboardHidden
//
// The listener is a host object (guest memory holds only guest values): it is kept for the
// instance as its host state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/platform/text_input.h"
#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"

namespace guest::text_input {

inline constexpr const char* kKeyInput = "KeyInput";
// The answers of the text-input traits: the ASCII-capable keyboard, the "done" return key.
inline constexpr int32_t kKeyboardTypeASCIICapable = 1;
inline constexpr int32_t kReturnKeyDone = 9;

// Adds KeyInput and its strings to the image; `image` answers the built image once it exists.
void AddKeyInput(guestkit::ImageBuilder& builder, const guestkit::BuiltImage& (*image)());

// The listener of a KeyInput instance (not owned; nullptr: none).
void SetKeyInputListener(uint32_t view, ostrel::TextInputListener* listener);

// The engine's text-input editor over a new KeyInput, made and driven by message sends from
// `cpu` (the game's thread). Null `cpu`: a plain editor without a keyboard.
std::unique_ptr<ostrel::TextInputEditor> NewKeyInputEditor(guestkit::CpuState* cpu);

// The editing rules, on UTF-8 text.
// Characters (code points) of the text.
int32_t CharacterCount(std::string_view text);
// `typed` cut to what a text of `current` characters may still take under `maxLength` (-1: no
// limit), never splitting a character's bytes.
std::string_view TypedWithinLimit(int32_t current, std::string_view typed, int32_t maxLength);
// The byte offset at which the last character of the text begins, its combining marks,
// variation selectors, skin-tone modifiers and joined characters with it; the text's length
// when it is empty.
size_t LastCharacterStart(std::string_view text);

}  // namespace guest::text_input
