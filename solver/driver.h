// The program driver: the user's work state, the title, the menu loop and the loop over what follows each step.
#pragma once

#include "solver/outcome.h"

namespace solver {

// The state of the user's work, read and written by the dialog chain and the run.
struct DriverState {
  int method = 0;              // chosen method 1..5; 0 when none is chosen
  long double P = 1.0L;        // parameter of method 3 (0.5 whenever method 2 is chosen)
  long double Omega = 1.0L;    // angular speed
  long double h = 0.1L;        // constant step; the values form gives it the sign of Tmax
  long double Tmax = 500.0L;   // end time of a run
  bool values_missing = true;  // the values form has never been opened
  bool line_mode = false;      // draw by line segments (true) or single pixels (false)
  int label_fill = 1;          // fill colour of the run screen's labels: 1 colour, 0 monochrome
};

// The driver state; its defaults are set once the title screen has been passed.
DriverState& driver_state();

// The program: start_modules (the toolkit reads the monochrome switch from argv), the exit hooks, the
// title screen, then the menu loop until "Koniec"; ends with exit
// code 0 through platform::halt. Never returns.
[[noreturn]] int run_program(int argc, char** argv);

// The driver body alone (title screen, help file path, defaults, menu loop), for tests that have run
// start_modules themselves. Returns after "Koniec" and the final clean-up.
void driver_body();

// Gives the driver state its defaults (label_fill by the scheme in force).
void set_driver_defaults();

// The menu's dispatch of choice 1..5 (5 runs the final clean-up): the step that follows it.
Outcome dispatch_menu_choice(int choice);

// Carries out `next` and every step that follows it until one goes back to the menu. A run step first
// checks: no method gives " NIE WYBRALES METODY NUMERYCZNEJ ", values never opened " NIE NADALES
// WARTOSCI PARAMETROM OBLICZEN ", both back to the menu; otherwise the run, whose N is a new_values
// step. However many runs follow one another, the call depth stays the same.
void carry_out(Outcome next);

// The run step alone: the two checks, then the run; returns what the run ended with.
Outcome checked_run();

// "Start": carry_out(Outcome::run).
void start_run();

// Runs `entry` in place of run_solution (tests of the loop of runs); null puts run_solution back.
void set_run_entry(Outcome (*entry)());

}  // namespace solver
