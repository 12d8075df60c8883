// The pace of a stepped computation (a run, the comparison's race): `--pace` steps a second, or as fast as it goes.
#pragma once

#include <cstdint>

namespace solver {

// Begins a stepped computation at `pace` steps a second (0 or less: unpaced). Its first step goes at once; after
// k steps the next is due at base + k * 1000 / pace ms, base being this call or the last resync_pacing.
void start_pacing(int pace);

// A step has been made: the wait for the next one begins.
void step_made();

// True when a key waits that the computation is to read before its next step, false once the next step is to
// be made. Paced, it waits for the step's time (platform::wait_step_until: on a display that shows frames it
// sleeps once a frame and then lets every step whose time has come be made at once) and is asked again after
// each key; unpaced, it looks at the keyboard once a step and asks the display (its clock, input and signals) once
// in a number of steps while no key comes, and in the step after a key.
bool key_before_next_step();

// The steps' times counted again from now, after a pause or a print (a long pause is not made up for).
void resync_pacing();

// The wait after a step, written once for every paced loop: `on_key` reads a waiting key and says what it asks
// for; keys are read until one asks for more than Action::step_on or the next step is due. Action::resync
// (a pause or a print ended) counts the steps' times again from now.
template <typename Action, typename OnKey>
Action wait_for_next_step(OnKey on_key) {
  Action action = Action::step_on;
  step_made();
  while (key_before_next_step()) {
    action = on_key();
    if (action != Action::step_on) break;
  }
  if (action == Action::resync) resync_pacing();
  return action;
}

}  // namespace solver
