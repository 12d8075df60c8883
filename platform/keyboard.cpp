// The type-ahead buffer: keys typed by the display, read by the program a byte at a time.
#include "platform/keyboard.h"

#include <cassert>

#include "platform/display.h"
#include "platform/screensave.h"

namespace platform {

namespace {

// The buffer is a ring of whole keys; an extended key's code is handed out as a second byte.
struct {
  Key keys[type_ahead_keys];  // the ring
  int head = 0;               // the oldest key
  int count = 0;              // keys in the ring
  bool code_pending = false;  // the 0 of an extended key was read; its code comes next
  uint8_t pending_code = 0;   // that code
  int64_t last_read = -1;     // the clock at the last byte read, -1 before the first
  int64_t last_poll = -1;     // the clock at which key_pressed last let the display poll
} keyboard;

}  // namespace

uint8_t read_key() {
  while (!key_waiting()) {
    check_signals();
    display().wait_key();
    serve_screen_saves();
  }
  keyboard.last_read = display().now_ms();
  keyboard.last_poll = -1;  // the next key may already be due: let key_pressed poll again at once
  if (keyboard.code_pending) {
    keyboard.code_pending = false;
    return keyboard.pending_code;
  }
  const Key key = keyboard.keys[keyboard.head];
  keyboard.head = (keyboard.head + 1) % type_ahead_keys;
  --keyboard.count;
  if (key.ch == 0) {
    keyboard.code_pending = true;
    keyboard.pending_code = key.code;
  }
  return key.ch;
}

bool key_pressed() {
  check_signals();
  if (key_waiting()) return true;
  if (has_display()) {
    const int64_t now = display().now_ms();
    if (now != keyboard.last_poll) {
      keyboard.last_poll = now;
      display().poll();
      serve_screen_saves();
    }
  }
  return key_waiting();
}

void flush_keys() {
  keyboard.head = 0;
  keyboard.count = 0;
  keyboard.code_pending = false;
}

bool type_key(Key key) {
  assert((key.ch != 0 || key.code != 0) && "type_key: an extended key needs its code");
  if (is_save_key(key)) {
    request_screen_save();  // never reaches the program
    return true;
  }
  if (keyboard.count == type_ahead_keys) return false;
  if (key.ch != 0) key.code = 0;
  keyboard.keys[(keyboard.head + keyboard.count) % type_ahead_keys] = key;
  ++keyboard.count;
  return true;
}

bool key_waiting() { return keyboard.count > 0 || keyboard.code_pending; }

int64_t last_read_ms() { return keyboard.last_read; }

void reset_keyboard() {
  flush_keys();
  keyboard.last_read = -1;
  keyboard.last_poll = -1;
}

}  // namespace platform
