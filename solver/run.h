// The run of a solution on the graphics screen: the entry that start_run calls.
#pragma once

namespace solver {

// One run with the driver state (method, P, Omega, h, Tmax, line_mode, label_fill). It returns when
// the run is over: with from_run false when the user went back to the menu (Esc), or with from_run
// true after N, when the user wants new values; start_run then continues in method_chosen, whose
// chain ends by asking for the next run. (A run that enters method_chosen itself works as well.)
void run_solution();

// Set while the step loop of the last run has ended; the driver clears it with its defaults.
bool run_ended();
void set_run_ended(bool ended);

}  // namespace solver
