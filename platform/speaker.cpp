// The speaker and the clock, both kept by the display in use.
#include "platform/speaker.h"

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/screensave.h"

namespace platform {

namespace {

struct {
  int tone = 0;  // the tone now sounding, 0 for none
} speaker;

// Tell the display only about changes, so that its sound log holds one line per real event.
void set_tone(int hz) {
  if (hz == speaker.tone) return;
  speaker.tone = hz;
  display().tone(hz);
}

}  // namespace

void sound(int hz) { set_tone(hz > 0 ? hz : 0); }
void nosound() { set_tone(0); }

void delay_ms(int ms) {
  check_signals();
  if (ms <= 0) return;
  display().wait_until(display().now_ms() + ms, false);
  check_signals();
  serve_screen_saves();
}

bool wait_key_until(int64_t deadline_ms) {
  check_signals();
  if (key_waiting()) return true;
  display().wait_until(deadline_ms, true);
  check_signals();
  serve_screen_saves();
  return key_waiting();
}

bool wait_step_until(int64_t due_ms) {
  check_signals();
  const int64_t wake = display().defer_until(due_ms);
  if (wake < 0) return wait_key_until(due_ms);
  if (display().now_ms() >= due_ms) return false;  // put off until now: made before any key that came since
  if (key_waiting()) return true;
  display().wait_until(wake, true);
  check_signals();
  serve_screen_saves();
  const bool early = display().now_ms() < due_ms;
  if (key_waiting()) return early;
  return early && wait_key_until(due_ms);  // woken before its time without a key (a signal that goes on)
}

int64_t clock_ms() { return display().now_ms(); }
int current_tone() { return speaker.tone; }
void reset_speaker() { speaker.tone = 0; }

}  // namespace platform
