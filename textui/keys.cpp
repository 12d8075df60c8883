// Single-key waits with their tones, the beep, and the text cursor.
#include "textui/keys.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "textui/settings.h"

namespace textui {

namespace {

// What the last key wait and the last cursor call left behind.
struct {
  uint8_t last_key = 0;         // upper-cased character of the last key read, 0 for an extended key
  bool cursor_visible = false;  // argument of the last set_cursor
} keys;

// Reads keys while keys wait; the last one read decides last_key (an extended key's code is dropped).
void read_waiting_keys() {
  do {
    uint8_t ch = platform::read_key();
    if (ch == 0) {
      platform::read_key();
      keys.last_key = 0;
    } else {
      keys.last_key = (ch >= 'a' && ch <= 'z') ? static_cast<uint8_t>(ch - 'a' + 'A') : ch;
    }
  } while (platform::key_pressed());
}

}  // namespace

uint8_t last_key() { return keys.last_key; }
void set_last_key(uint8_t key) { keys.last_key = key; }
bool cursor_visible() { return keys.cursor_visible; }

void beep(int16_t count) {
  if (count < 1) return;
  for (int n = count; n >= 1; --n) {
    platform::sound(tone_table[n % 2]);
    platform::delay_ms(tone_ms);
    platform::nosound();
  }
  platform::delay_ms(beep_pause_ms);
}

void get_key() {
  platform::flush_keys();
  read_key();
}

void read_key() {
  beep(1);
  read_waiting_keys();
}

void wait_esc() {
  do { get_key(); } while (keys.last_key != key_esc);
}

void set_cursor(bool visible) {
  if (!visible) {
    platform::set_cursor_shape(0x20, 0x00);
  } else if (video_mode() == platform::mode_mono) {
    platform::set_cursor_shape(12, 13);
  } else {
    platform::set_cursor_shape(6, 7);
  }
  keys.cursor_visible = visible;
}

void reset_keys() {
  keys.last_key = 0;
  keys.cursor_visible = false;
}

}  // namespace textui
