// The comparison screens: the five methods on one plot, their errors against t, their order against the step.
#pragma once

#include <cstdint>
#include <string>

#include "solver/outcome.h"

namespace solver {

// The comparison with the driver state's Omega, h, Tmax and line_mode (method 3 with the driver's P when
// the run was of method 3, otherwise with P = 1), opened on view 1. Keys: 1, 2, 3 switch views, Space
// pauses the drawing of view 1, D prints, N gives Outcome::compare_values (the dialogs, then back here),
// Esc Outcome::to_menu, F1 the help page. The graphics screen is closed on return.
Outcome run_comparison();

// The views.
enum : int { view_paths = 1, view_errors = 2, view_order = 3 };

// The P the comparison gives method 3.
long double compared_P();

// Draws only the methods whose bit (1 << method) is set in `mask` on view 1 (tests that set one method's
// path beside its own run); 0 puts all five back.
void set_compared_methods(unsigned mask);

// The colour of a method's path and legend name in the colour scheme.
int method_colour(int method);
// The legend's short name of a method.
std::string method_short_name(int method);

// View 3's figures, computed by the last order_figures: N, the time N*h, the error of `method` made with
// the step h / 2^k (k = 0..4), whether that run left the plot (its bound 2.5) before the time, and the slope
// of the last segment (log2 of the error with h/8 over the error with h/16), valid when both are stable.
inline constexpr int order_steps = 5;
struct OrderFigures {
  int64_t N = 0;
  long double time = 0;
  long double error[6][order_steps] = {};
  bool unstable[6][order_steps] = {};
  long double slope[6] = {};
  bool has_slope[6] = {};
  bool cut_short = false;  // a key that leaves the view came before the figures were whole
};
// Computes view 3's figures for the driver state's values (without drawing).
const OrderFigures& order_figures();
// The text of a slope as the screen writes it.
std::string slope_text(long double slope);

}  // namespace solver
