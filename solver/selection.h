// The chain of dialogs that chooses the method, P, Omega, h, Tmax and the way of drawing.
#pragma once

#include <string>

#include "solver/outcome.h"

namespace solver {

// Each step of the chain returns what follows it: Outcome::to_menu when opened from the menu,
// Outcome::run when opened from a run (by N), Outcome::compare when opened from the comparison (by N).

// Menu choice "wybor Metody": the method list; Esc leaves no method chosen, a choice goes on in
// method_chosen.
Outcome choose_method();

// After a method is chosen (also after N in a run): P = 0.5 for method 2, the form for P for method 3;
// then back to the menu, or on into enter_parameters when opened from a run.
Outcome method_chosen(Opener from);

// Menu choice "wybor wartosci Parametrow" (a method is chosen) and the chain after a run: the values
// form until Omega and h are not 0, the sign of h from Tmax, the drawing question.
Outcome enter_parameters(Opener from);

// The step that follows the chain when it was opened from `from`.
Outcome chain_end(Opener from);

// The second line of the values form for method 3 with P > 0.5:
// " Metoda bedzie stabilna jesli  abs(Omega*h) <=" + the bound in 8 cells with 6 decimals + " ".
std::string stability_hint(long double P);

// The form positions: the centre column and top row of the values form, and where the drawing question
// goes under it.
struct FormPosition {
  int column;
  int row;
};
FormPosition values_form_position(Opener from);
FormPosition drawing_question_position(Opener from, int method);

// The sign rule of the step: h gets the sign of Tmax; Tmax = 0 keeps h as it is.
long double signed_step(long double h, long double Tmax);

}  // namespace solver
