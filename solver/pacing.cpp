// The pace of a stepped computation: each step's time from the step count, the wait for it, the keys meanwhile.
#include "solver/pacing.h"

#include "platform/keyboard.h"
#include "platform/speaker.h"

namespace solver {

namespace {

// Unpaced, the display (its clock, its input, the signals) is asked once in this many steps while no key comes, and
// at once in the step after a key. The keys a headless script types come only when its clock moves, which no step
// makes it do (only the waits of a key's action), so there every key comes in the same step as if it were asked
// every step; elsewhere a key is seen at most that many steps later, well within the keyboard's millisecond.
constexpr int steps_per_look = 64;

// The stepped computation in progress (one at a time: a run or the race).
struct {
  int pace = 0;            // steps a second; 0: unpaced
  int64_t base = 0;        // the clock from which the steps' times are counted
  int64_t since_base = 0;  // steps made since `base`
  bool looked = false;     // unpaced: the keyboard has been looked at since the last step
  int unasked = 0;         // unpaced: steps still to go before the display is asked again
} pacing;

// Unpaced: asks the display (through key_pressed) and sets when it is asked next: in the step after a key, else
// steps_per_look steps on. A function of its own, so that the steps that only look at the buffer need no stack frame.
[[gnu::noinline]] bool ask_display() {
  const bool key = platform::key_pressed();
  pacing.unasked = key ? 0 : steps_per_look - 1;
  return key;
}

}  // namespace

void start_pacing(int pace) {
  pacing.pace = pace > 0 ? pace : 0;
  pacing.base = pacing.pace > 0 ? platform::clock_ms() : 0;
  pacing.since_base = 0;
  pacing.looked = false;
  pacing.unasked = 0;
}

void step_made() {
  if (pacing.pace > 0) ++pacing.since_base;
  pacing.looked = false;
}

bool key_before_next_step() {
  if (pacing.pace > 0) return platform::wait_step_until(pacing.base + pacing.since_base * 1000 / pacing.pace);
  if (pacing.looked) return false;
  pacing.looked = true;
  if (pacing.unasked > 0 && !platform::key_waiting()) {
    --pacing.unasked;
    return false;
  }
  return ask_display();
}

void resync_pacing() {
  if (pacing.pace <= 0) return;
  pacing.base = platform::clock_ms();
  pacing.since_base = 0;
}

}  // namespace solver
