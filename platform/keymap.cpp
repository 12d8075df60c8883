// The window's keys as PC key codes: key-down events paired with the text-input events that follow them.
#include "platform/keymap.h"

#include <SDL2/SDL_keycode.h>

#include "platform/cp437.h"

namespace platform {

// This module keeps no state of its own: the pairing state belongs to the caller (KeymapState).

namespace {

Key character(uint8_t ch) { return Key{ch, 0}; }
Key extended(uint8_t code) { return Key{0, code}; }

// The extended code of a cursor or editing key, with and without Ctrl; 0 when `keycode` is none of them.
uint8_t navigation_code(int32_t keycode, bool ctrl) {
  switch (keycode) {
    case SDLK_HOME: return ctrl ? ext_ctrl_home : ext_home;
    case SDLK_END: return ctrl ? ext_ctrl_end : ext_end;
    case SDLK_PAGEUP: return ctrl ? ext_ctrl_pgup : ext_pgup;
    case SDLK_PAGEDOWN: return ctrl ? ext_ctrl_pgdn : ext_pgdn;
    case SDLK_LEFT: return ctrl ? ext_ctrl_left : ext_left;
    case SDLK_RIGHT: return ctrl ? ext_ctrl_right : ext_right;
    case SDLK_UP: return ext_up;
    case SDLK_DOWN: return ext_down;
    case SDLK_INSERT: return ext_ins;
    case SDLK_DELETE: return ext_del;
    default: return 0;
  }
}

// The keypad without Num Lock is the cursor block; with it, its digits come as text.
int32_t keypad_as_navigation(int32_t keycode) {
  switch (keycode) {
    case SDLK_KP_7: return SDLK_HOME;
    case SDLK_KP_8: return SDLK_UP;
    case SDLK_KP_9: return SDLK_PAGEUP;
    case SDLK_KP_4: return SDLK_LEFT;
    case SDLK_KP_6: return SDLK_RIGHT;
    case SDLK_KP_1: return SDLK_END;
    case SDLK_KP_2: return SDLK_DOWN;
    case SDLK_KP_3: return SDLK_PAGEDOWN;
    case SDLK_KP_0: return SDLK_INSERT;
    case SDLK_KP_PERIOD: return SDLK_DELETE;
    default: return 0;
  }
}

// The code of a typed character: a printable code page 437 character (32..126, 128..255), else 0.
uint8_t typed_code(char32_t ch) {
  const int code = unicode_to_cp437(ch);
  return (code >= 32 && code != 127 && code <= 255) ? static_cast<uint8_t>(code) : 0;
}

}  // namespace

KeyAction map_key_down(KeymapState& state, int32_t keycode, uint16_t modifiers) {
  KeyAction action;
  const bool shift = modifiers & KMOD_SHIFT;
  const bool ctrl = modifiers & KMOD_CTRL;
  const bool alt = modifiers & KMOD_ALT;
  // Only the left Alt makes Alt combinations: the right one is AltGr on many layouts and makes characters.
  const bool left_alt_only = (modifiers & KMOD_LALT) && !ctrl && !(modifiers & (KMOD_RALT | KMOD_MODE));

  if (!(modifiers & KMOD_NUM)) {
    if (const int32_t nav = keypad_as_navigation(keycode)) keycode = nav;
  }

  if ((keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER) && alt) {
    action.toggle_fullscreen = true;
  } else if (keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER) {
    action.keys.push_back(character(ctrl ? key_ctrl_enter : key_enter));
  } else if (keycode == SDLK_BACKSPACE) {
    action.keys.push_back(character(ctrl ? key_ctrl_backspace : key_backspace));
  } else if (keycode == SDLK_TAB) {
    action.keys.push_back(shift ? extended(ext_shift_tab) : character(key_tab));
  } else if (keycode == SDLK_ESCAPE) {
    action.keys.push_back(character(key_esc));
  } else if (keycode >= SDLK_F1 && keycode <= SDLK_F10) {
    const uint8_t n = static_cast<uint8_t>(keycode - SDLK_F1);
    const uint8_t base = alt ? ext_alt_f1 : ctrl ? ext_ctrl_f1 : shift ? ext_shift_f1 : ext_f1;
    action.keys.push_back(extended(static_cast<uint8_t>(base + n)));
  } else if (keycode == SDLK_F11 || keycode == SDLK_F12) {
    action.keys.push_back(extended(keycode == SDLK_F11 ? ext_f11 : ext_f12));
  } else if (const uint8_t nav = navigation_code(keycode, ctrl)) {
    action.keys.push_back(extended(nav));
  } else if (keycode >= 'a' && keycode <= 'z' && left_alt_only) {
    action.keys.push_back(extended(alt_letter_codes[keycode - 'a']));
  } else if (keycode >= 'a' && keycode <= 'z' && ctrl && !alt) {
    action.keys.push_back(character(static_cast<uint8_t>(keycode - 'a' + 1)));
  }
  // A key that typed nothing here leaves its character to the text-input event that follows.
  state.swallow_text = !action.keys.empty() || action.toggle_fullscreen;
  return action;
}

KeyAction map_text_input(KeymapState& state, std::string_view utf8) {
  KeyAction action;
  if (state.swallow_text) {
    state.swallow_text = false;
    return action;
  }
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t ch = 0;
    const size_t length = decode_utf8(utf8, pos, ch);
    if (length == 0) {  // a malformed byte types nothing
      ++pos;
      continue;
    }
    pos += length;
    if (const uint8_t code = typed_code(ch)) action.keys.push_back(character(code));
  }
  return action;
}

}  // namespace platform
