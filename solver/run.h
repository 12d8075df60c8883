// The run of a solution on the graphics screen: the entry that start_run calls, the step loop, pause, print, N and Esc.
#pragma once

#include <cstdint>

#include "solver/outcome.h"

namespace solver {

// One run with the driver state (method, P, Omega, h, Tmax, line_mode, label_fill). It returns when
// the run is over: Outcome::to_menu when the user went back to the menu (Esc), Outcome::new_values
// after N, when the user wants new values, Outcome::compare after C (the comparison of the five methods). The graphics
// screen is closed on return.
Outcome run_solution();

// Set while the step loop of the last run has ended; the driver clears it with its defaults.
bool run_ended();
void set_run_ended(bool ended);

// A run (and each method in the comparison) stops once |x| or |y| reaches stop_bound; a point beyond
// clip_bound is drawn cut back onto the edge of that square.
inline constexpr long double stop_bound = 2.5L;
inline constexpr long double clip_bound = 2.65L;

// The clipping bound's fraction for one coordinate: `a` the new value, `b` the previous one. Gives s in
// [0, 1] with which b + s*(a - b) lies on the edge of the square of half-side 2.65, 1 when a lies inside;
// `increment` is a - b.
long double clip_fraction(long double a, long double b, long double& increment);
// For a step from (previous_x, previous_y) to (x, y) that leaves that square: the point where it meets the
// edge, as the step's line is drawn up to it.
void clipped_point(long double previous_x, long double previous_y, long double x, long double y, long double& shown_x,
                   long double& shown_y);

// The pieces of run_solution, for the benchmark and tests that start graphics themselves.
// The run screen drawn for the driver state on the open graphics screen, the start point set (steps 3-8).
void set_up_run();
// How a step loop ended.
enum class LoopEnd { bound, to_menu, new_values, compare };
// The step loop with its keys, making `pace` steps a second (0: as fast as it goes); at most `max_steps`
// steps when that is not negative (a loop cut short so ends as if at a bound, without the end labels).
LoopEnd step_loop(int pace, int64_t max_steps = -1);
// Steps made by the last step loop.
int64_t steps_made();

// D in a run: the screen to the printer with the labels white on black, or " AWARIA DRUKARKI ? ".
void print_run_screen();

}  // namespace solver
