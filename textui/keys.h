// Single-key waits with their tones, the beep, and the text cursor.
#pragma once

#include <cstdint>

namespace textui {

// The key codes the program tests. Characters arrive as themselves; extended keys as 0 and then the code.
enum KeyCode : uint8_t {
  key_enter = 13,
  key_esc = 27,
  key_space = 32,
  ext_alt_g = 34,
  ext_f1 = 59,
  ext_f2 = 60,
  ext_f3 = 61,
  ext_f4 = 62,
  ext_f5 = 63,
  ext_f6 = 64,
  ext_f7 = 65,
  ext_f8 = 66,
  ext_f9 = 67,
  ext_f10 = 68,
  ext_home = 71,
  ext_up = 72,
  ext_pgup = 73,
  ext_left = 75,
  ext_right = 77,
  ext_end = 79,
  ext_down = 80,
  ext_pgdn = 81,
  ext_ins = 82,
  ext_del = 83,
  ext_ctrl_left = 115,
  ext_ctrl_right = 116,
};

// The two tones in hertz: entry n mod 2 sounds for the n-th tone counted down.
inline constexpr int tone_table[2] = {586, 782};
inline constexpr int tone_ms = 70;        // each tone
inline constexpr int beep_pause_ms = 50;  // silence after the tones

// The last get_key / read_key: the character (a..z upper-cased), or 0 for an extended key.
uint8_t last_key();
void set_last_key(uint8_t key);  // callers may overwrite it
// The argument of the last set_cursor; false before the first call.
bool cursor_visible();

// `count` tones of 70 ms without gaps (the last always 782 Hz), then 50 ms of silence; nothing below 1.
void beep(int16_t count);
// Empties the type-ahead buffer, beeps once, then reads keys while keys wait; the last sets last_key.
void get_key();
// get_key without emptying the buffer first: a key typed before the call is taken.
void read_key();
// get_key until last_key is Esc; every key sounds its tone.
void wait_esc();
// Shows the cursor (lines 12-13 when the start-up mode is 7, else 6-7) or hides it (0x20, 0x00).
void set_cursor(bool visible);

// The module's start state: no last_key, cursor_visible as at start-up.
void reset_keys();

}  // namespace textui
