// The run's place-holder until the graphics run lands: it returns to the menu at once.
#include "solver/run.h"

#include "solver/driver.h"

namespace solver {

namespace {

struct {
  bool run_ended = false;  // the step loop of the last run has ended
} state;

}  // namespace

void run_solution() {
  // No graphics run yet: back to the menu, as after Esc in a run.
  driver_state().from_run = false;
}

bool run_ended() { return state.run_ended; }
void set_run_ended(bool ended) { state.run_ended = ended; }

}  // namespace solver
