// The pace of a stepped computation: each step's time from the step count, the wait for it, the keys meanwhile.
#include "solver/pacing.h"

#include "platform/keyboard.h"
#include "platform/speaker.h"

namespace solver {

namespace {

// The stepped computation in progress (one at a time: a run or the race).
struct {
  int pace = 0;            // steps a second; 0: unpaced
  int64_t base = 0;        // the clock from which the steps' times are counted
  int64_t since_base = 0;  // steps made since `base`
  bool looked = false;     // unpaced: the keyboard has been looked at since the last step
} pacing;

}  // namespace

void start_pacing(int pace) {
  pacing.pace = pace > 0 ? pace : 0;
  pacing.base = pacing.pace > 0 ? platform::clock_ms() : 0;
  pacing.since_base = 0;
  pacing.looked = false;
}

void step_made() {
  if (pacing.pace > 0) ++pacing.since_base;
  pacing.looked = false;
}

bool key_before_next_step() {
  if (pacing.pace > 0) return platform::wait_step_until(pacing.base + pacing.since_base * 1000 / pacing.pace);
  if (pacing.looked) return false;
  pacing.looked = true;
  return platform::key_pressed();
}

void resync_pacing() {
  if (pacing.pace <= 0) return;
  pacing.base = platform::clock_ms();
  pacing.since_base = 0;
}

}  // namespace solver
