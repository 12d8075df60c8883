// The chain of dialogs that chooses the method, P, Omega, h, Tmax and the way of drawing.
#pragma once

#include <string>

namespace solver {

// Menu choice "wybor Metody": the method list; Esc leaves no method chosen, a choice goes on in
// method_chosen.
void choose_method();

// After a method is chosen (also after N in a run, with from_run set): P = 0.5 for method 2, the form
// for P for method 3; then back to the menu, or on into enter_parameters when from_run is set.
void method_chosen();

// Menu choice "wybor wartosci Parametrow" (a method is chosen) and the chain after a run: the values
// form until Omega and h are not 0, the sign of h from Tmax, the drawing question; after a run it
// starts the next one.
void enter_parameters();

// The second line of the values form for method 3 with P > 0.5:
// " Metoda bedzie stabilna jesli  abs(Omega*h) <=" + the bound in 8 cells with 6 decimals + " ".
std::string stability_hint(long double P);

// The form positions: the centre column and top row of the values form, and where the drawing question
// goes under it.
struct FormPosition {
  int column;
  int row;
};
FormPosition values_form_position(bool from_run);
FormPosition drawing_question_position(bool from_run, int method);

// The sign rule of the step: h gets the sign of Tmax; Tmax = 0 keeps h as it is.
long double signed_step(long double h, long double Tmax);

}  // namespace solver
