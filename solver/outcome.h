// What the program does next when a menu entry, a dialog chain or a run ends; the driver loops on it.
#pragma once

namespace solver {

// The next step of the program after the menu's dispatch, the dialog chain or a run. The driver
// carries out each step and goes on with the step it returns until one is `to_menu`.
enum class Outcome {
  to_menu,         // back to the program menu
  run,             // a run with the driver state, after the checks for a method and values
  new_values,      // N in a run: the dialog chain opened from the run, ending in the next run
  compare,         // C in a run, or the end of the dialog chain opened from the comparison
  compare_values,  // N in the comparison: the dialog chain, ending in the comparison again
};

// Where the dialog chain was opened from; it decides where its forms stand and which step follows it.
enum class Opener {
  menu,     // "wybor Metody" or "wybor wartosci Parametrow": back to the menu
  run,      // N in a run: the next run
  compare,  // N in the comparison: the comparison again
};

}  // namespace solver
