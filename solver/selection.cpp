// The method list, the form for P, the values form with its checks, and the drawing question.
#include "solver/selection.h"

#include <cmath>

#include "dialogs/choice.h"
#include "dialogs/field.h"
#include "dialogs/form.h"
#include "dialogs/help.h"
#include "solver/driver.h"
#include "solver/methods.h"
#include "textui/hints.h"
#include "textui/keys.h"
#include "textui/screens.h"
#include "textui/settings.h"

namespace solver {

namespace {

// The chain keeps no state of its own: it works on the driver state and the dialogs' settings.
// Its texts (code page 437) and numbers:
constexpr const char* method_list_title = " WYBOR METODY ";
constexpr const char* method_list_subtitle = " Podane sa:  (rzad metody / liczba etapow) ";
constexpr const char* p_form_title = " Warunkiem stabilnosci metody jest spelnienie warunku ";
// " (Omega*h)² <= (2*P-1)/P² " in code page 437 (² is 0xFD).
constexpr const char* p_form_subtitle = " (Omega*h)\xFD <= (2*P-1)/P\xFD ";
constexpr const char* p_form_label = " Podaj wartosc parametru  P=a*v : ";
constexpr const char* p_message = " musi byc  abs(P) >= 1.0E-10 ";
constexpr const char* values_title = " WYBOR WARTOSCI PARAMETROW ";
constexpr const char* omega_label = "       0<>Omega : ";
constexpr const char* h_label = "           0<>h : ";
constexpr const char* tmax_label = "           Tmax : ";
constexpr const char* omega_message = " NALEZY PODAC Omega<>0 ";
constexpr const char* h_message = " NALEZY PODAC h<>0 ";
constexpr const char* drawing_title = " Rysowanie kreska, czy pikslami ? ";
constexpr const char* drawing_items = "Kreska|Piksle";
constexpr const char* hint_text = " Metoda bedzie stabilna jesli  abs(Omega*h) <=";

// Key lines and help pages.
constexpr int keys_method_list = 2;
constexpr int keys_p_form = 17;
constexpr int keys_values_form = 3;
constexpr int keys_drawing = 1;
// Both list helps give the page as first number + second number * list line: here 7 + 1 * 5 = 12
// for the last line, while the 0 in help_drawing keeps 14 + 0 * 2 = 14 for either answer.
constexpr dialogs::ListHelp help_method_list{7, 1};  // lines 1..5: pages 8..12
constexpr int help_p_form = 13;
constexpr dialogs::ListHelp help_drawing{14, 0};  // both answers: page 14
constexpr int help_values_unstable = 15;
constexpr int help_values_stable = 16;
constexpr int help_values_other = 17;

}  // namespace

// Asked for only when P > 0.5. At P = 0.5 the right side of the condition, (2*P-1)/P², is already
// 0, so there would be no useful bound to print.
std::string stability_hint(long double P) {
  int width = 8;
  return hint_text + dialogs::format_field(dialogs::kind_real, width, 6, stability_bound(P)) + " ";
}

FormPosition values_form_position(Opener from) {
  return from == Opener::menu ? FormPosition{40, 5} : FormPosition{35, 10};
}

FormPosition drawing_question_position(Opener from, int method) {
  const FormPosition form = values_form_position(from);
  // The extra row for method 3 makes room for the second line of the values form. It is added
  // whatever P is, even when that line stays empty. From the menu, method 3 gives column 45, row 5
  // + 7 + 1 = 13; from a run, the other methods give column 40, row 17.
  return {form.column + 5, form.row + 7 + (method == method_modified ? 1 : 0)};
}

Outcome chain_end(Opener from) {
  switch (from) {
    case Opener::run: return Outcome::run;
    case Opener::compare: return Outcome::compare;
    default: return Outcome::to_menu;
  }
}

long double signed_step(long double h, long double Tmax) {
  if (Tmax > 0) return std::fabs(h);
  if (Tmax < 0) return -std::fabs(h);
  return h;
}

Outcome choose_method() {
  DriverState& s = driver_state();
  textui::refresh_screen();
  textui::show_keys(keys_method_list);
  dialogs::ItemList items;
  // The items go in by method number from 1, so the line chosen in the list is itself the method
  // number and needs no mapping.
  for (int m = 1; m <= method_count; ++m) items.emplace_back(method_list_text(m));
  dialogs::ChoiceMarks marks{};
  int chosen = s.method;
  dialogs::choose_item(40, 3, method_list_title, method_list_subtitle, items, method_count, s.method,
                       textui::menu_colors(), marks, chosen, dialogs::choice_single, help_method_list);
  // Stored before the test for Esc, so leaving the list also drops the method that was chosen
  // earlier.
  s.method = chosen;
  if (s.method == 0) return Outcome::to_menu;  // Esc: no method is chosen now
  return method_chosen(Opener::menu);
}

Outcome method_chosen(Opener from) {
  DriverState& s = driver_state();
  textui::set_cursor(true);
  if (from != Opener::menu) dialogs::set_restore_flag(false);
  // This overwrites a P typed earlier for method 3; the form below edits s.P itself and so starts
  // from whatever value is there.
  if (s.method == method_euler_cauchy) s.P = 0.5L;
  if (s.method == method_modified) {
    dialogs::set_restore_flag(false);
    textui::show_keys(keys_p_form);
    const long double eps = textui::machine_epsilon();
    // The form comes back until |P| is clearly above 0, since the stability condition divides by
    // P². The negated comparison at the end also holds the user here if P is not a number, which a
    // plain "less than" test would let through.
    do {
      dialogs::form_title(40, 4, p_form_title, p_form_subtitle);
      dialogs::form_field(p_form_label, s.P, 15, 10);
      bool changed = false;
      dialogs::form_edit(textui::form_colors(), changed, help_p_form);
      if (std::fabs(s.P) < eps) textui::message_box(p_message);
    } while (!(std::fabs(s.P) > eps));
  }
  // After a run or a comparison the values have to follow at once. From the menu they are a
  // separate entry, so the chain stops here, and the restore flag that the P form switched off
  // must be switched on again first.
  if (from != Opener::menu) return enter_parameters(from);
  dialogs::set_restore_flag(true);
  textui::refresh_screen();
  return chain_end(from);
}

Outcome enter_parameters(Opener from) {
  DriverState& s = driver_state();
  textui::set_cursor(true);
  textui::show_keys(keys_values_form);
  // Cleared before anything is typed, which is sound because the loop below is left only with
  // Omega and h both different from 0.
  s.values_missing = false;
  dialogs::set_restore_flag(false);
  const FormPosition at = values_form_position(from);
  // Both values are checked in the same pass, so two zeros bring two messages before the form
  // returns. Tmax is not checked: 0 is accepted, and step_loop then makes no step, as |t| < 0
  // cannot hold.
  do {
    int help = help_values_other;
    std::string hint;
    // With P <= 0.5 the bound (2*P-1)/P² is 0 or negative, so no Omega*h other than 0 meets it:
    // the form shows its own help page and no hint. P = 1 gives (2-1)/1 = 1, and the hint appears.
    if (s.method == method_modified && s.P <= 0.5L) {
      help = help_values_unstable;
    } else if (s.method == method_modified) {
      help = help_values_stable;
      hint = stability_hint(s.P);
    }
    dialogs::form_title(at.column, at.row, values_title, hint);
    dialogs::form_field(omega_label, s.Omega, 10, 5);
    dialogs::form_field(h_label, s.h, 10, 5);
    dialogs::form_field(tmax_label, s.Tmax, 10, 5);
    bool changed = false;
    dialogs::form_edit(textui::form_colors(), changed, help);
    if (s.Omega == 0) textui::message_box(omega_message);
    if (s.h == 0) textui::message_box(h_message);
  } while (s.Omega == 0 || s.h == 0);
  // This has to wait until the form is accepted, as Tmax may change on each pass. step_loop
  // compares only |t| with |Tmax|, so it would not notice a step whose sign disagrees with Tmax.
  s.h = signed_step(s.h, s.Tmax);

  textui::show_keys(keys_drawing);
  textui::set_cursor(false);
  const FormPosition question = drawing_question_position(from, s.method);
  int choice = 1;
  do {
    dialogs::choose_from_text(question.column, question.row, drawing_title, "", drawing_items, choice,
                              textui::menu_colors(), choice, help_drawing);
  } while (choice != 1 && choice != 2);  // Esc gives 0: the question again
  textui::refresh_screen();
  // This is only the starting mode: step_loop turns line_mode on by itself once a segment has to
  // be clipped, even if pixels were chosen here.
  s.line_mode = choice == 1;
  return chain_end(from);
}

}  // namespace solver
