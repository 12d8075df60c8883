// The window's keys as PC key codes: key-down events paired with the text-input events that follow them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace platform {

// What the window does with one event: type these keys, and toggle full screen when asked (Alt+Enter).
struct KeyAction {
  std::vector<Key> keys;
  bool toggle_fullscreen = false;
};

// The pairing between a key-down and the text-input event that follows it: set when the key-down was
// typed as a PC key already, so that its text is not typed a second time.
struct KeymapState {
  bool swallow_text = false;
};

// A key-down event with its SDL key code (SDL_Keycode) and modifier bits (SDL_Keymod).
// Keys that make a character (letters, digits, punctuation, Space) type nothing here: their character
// comes with the text-input event, in the user's keyboard layout. Keys without text (Enter, Esc, the
// function, cursor and editing keys) and the Ctrl and Alt combinations are typed here.
KeyAction map_key_down(KeymapState& state, int32_t keycode, uint16_t modifiers);

// A text-input event (UTF-8): each character that code page 437 has is typed; others are dropped.
// Dropped entirely when it only repeats the key-down just typed.
KeyAction map_text_input(KeymapState& state, std::string_view utf8);

}  // namespace platform
