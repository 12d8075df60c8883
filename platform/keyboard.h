// The PC keyboard: the type-ahead buffer of key codes that every display feeds and the program reads.
#pragma once

#include <cstdint>

namespace platform {

// Character keys.
inline constexpr uint8_t key_backspace = 8;
inline constexpr uint8_t key_tab = 9;
inline constexpr uint8_t key_ctrl_enter = 10;
inline constexpr uint8_t key_enter = 13;
inline constexpr uint8_t key_esc = 27;
inline constexpr uint8_t key_space = 32;
inline constexpr uint8_t key_ctrl_backspace = 127;

// Extended keys arrive as 0 followed by one of these codes.
inline constexpr uint8_t ext_alt_g = 34;
inline constexpr uint8_t ext_f1 = 59;  // F2..F10 are 60..68
inline constexpr uint8_t ext_f10 = 68;
inline constexpr uint8_t ext_home = 71;
inline constexpr uint8_t ext_up = 72;
inline constexpr uint8_t ext_pgup = 73;
inline constexpr uint8_t ext_left = 75;
inline constexpr uint8_t ext_right = 77;
inline constexpr uint8_t ext_end = 79;
inline constexpr uint8_t ext_down = 80;
inline constexpr uint8_t ext_pgdn = 81;
inline constexpr uint8_t ext_ins = 82;
inline constexpr uint8_t ext_del = 83;
inline constexpr uint8_t ext_ctrl_left = 115;
inline constexpr uint8_t ext_ctrl_right = 116;
// Further PC codes that the displays deliver, though the program reacts to none of them.
inline constexpr uint8_t ext_shift_tab = 15;
inline constexpr uint8_t ext_shift_f1 = 84;  // Shift+F1..F10 are 84..93, Ctrl 94..103, Alt 104..113
inline constexpr uint8_t ext_ctrl_f1 = 94;
inline constexpr uint8_t ext_alt_f1 = 104;
inline constexpr uint8_t ext_ctrl_end = 117;
inline constexpr uint8_t ext_ctrl_pgdn = 118;
inline constexpr uint8_t ext_ctrl_home = 119;
inline constexpr uint8_t ext_ctrl_pgup = 132;
inline constexpr uint8_t ext_f11 = 133;
inline constexpr uint8_t ext_f12 = 134;
// The extended codes of Alt and a letter, A to Z (the letter's key position on the PC keyboard).
inline constexpr uint8_t alt_letter_codes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The buffer holds at most this many keys, as the PC's does; a key typed into a full buffer is lost.
inline constexpr int type_ahead_keys = 15;

// One key as the display delivers it: a character, or 0 with an extended code.
struct Key {
  uint8_t ch;    // the character, 0 for an extended key
  uint8_t code;  // the extended code when ch is 0, otherwise 0
};

// Program side.
// Blocking read of one byte: a character, or 0 and then, at the next call, the extended code.
// Waits (through the display) without a time limit while nothing is typed.
uint8_t read_key();
// True when a byte waits. Lets the display deliver input at most about once a millisecond,
// so that it can be called once per computation step.
bool key_pressed();
// Empty the type-ahead buffer at once, including the second byte of an extended key.
void flush_keys();

// Display side.
// Type one key into the buffer; false when the buffer was full and the key is lost.
bool type_key(Key key);
// True when the buffer holds a byte; does not call the display.
bool key_waiting();
// The clock (milliseconds) at which the program last read a byte, or -1 before the first read.
int64_t last_read_ms();
// Empty the buffer and forget the last read: for tests that reuse the process.
void reset_keyboard();

}  // namespace platform
