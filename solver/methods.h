// The five one-step methods for the circle equation: run coefficients, one step, point measures, stability.
#pragma once

#include <cassert>
#include <cmath>
#include <string_view>

namespace solver {

// The numbers of the methods (the driver's `method`; 0 means none chosen).
enum : int {
  method_explicit_euler = 1,
  method_euler_cauchy = 2,
  method_modified = 3,
  method_implicit_euler = 4,
  method_trapezoidal = 5,
};
inline constexpr int method_count = 5;

// What a run computes with: the current point (t, u = Omega*x, y, x) and the coefficients that
// `run_coefficients` sets once before the first step.
struct RunState {
  long double t = 0;   // time of the current point, grown by h before every step
  long double u = 0;   // Omega*x: the step works on (u, y)
  long double y = 0;   // second coordinate
  long double x = 0;   // first coordinate, u / Omega after every step
  long double c1 = 0;  // (Omega*Omega)*h
  long double c2 = 0;  // 1 - P*(Omega*h)^2 (methods 2, 3); 1 - (Omega*h)^2/4 (method 5)
  long double d = 0;   // 1 + (Omega*h)^2 (method 4); 1 + (Omega*h)^2/4 (method 5)
};

// Sets c1, c2 and d of `s` for `method`, in this order of operations:
// c1 = (Omega*Omega)*h; for method 5 c2 = 1 - 0.25*((Omega*h)*(Omega*h)), d = 1 + 0.25*((Omega*h)*(Omega*h));
// for the others c2 = 1 - ((c1*P)*h), d = 1 + (Omega*h)*(Omega*h).
void run_coefficients(int method, long double Omega, long double h, long double P, RunState& s);

// Replaces (u, y) of `s` by the next point of `method` (1..5), both new values from the old pair.
// The caller then sets x = u / Omega. Inline: the run loop calls it for every step.
inline void method_step(int method, long double h, RunState& s) {
  const long double u = s.u;
  const long double y = s.y;
  long double new_y = 0;
  long double new_u = 0;
  switch (method) {
    case method_explicit_euler:
      new_y = h * u + y;
      new_u = u - s.c1 * y;
      break;
    case method_euler_cauchy:
    case method_modified:
      new_y = s.c2 * y + h * u;
      new_u = s.c2 * u - s.c1 * y;
      break;
    case method_implicit_euler:
      new_y = (h * u + y) / s.d;
      new_u = (u - s.c1 * y) / s.d;
      break;
    case method_trapezoidal:
      new_y = (s.c2 * y + h * u) / s.d;
      new_u = (s.c2 * u - s.c1 * y) / s.d;
      break;
    default: assert(false && "method_step: method must be 1..5");
  }
  s.u = new_u;
  s.y = new_y;
}

// The start of a run: t = 0, x = 1, y = 0, u = Omega*x, then `run_coefficients`.
RunState initial_run_state(int method, long double Omega, long double h, long double P);

// One step of a run as the run loop makes it: t = t + h, `method_step`, x = u / Omega.
inline void advance_run(int method, long double Omega, long double h, RunState& s) {
  s.t = s.t + h;
  method_step(method, h, s);
  s.x = s.u / Omega;
}

// Radius R = sqrt(x*x + y*y) of a point, and its square.
inline long double point_radius_squared(long double x, long double y) { return x * x + y * y; }
inline long double point_radius(long double x, long double y) { return std::sqrt(point_radius_squared(x, y)); }

// Error ("Blad") of the point (x, y) at the accumulated time t against the exact point
// (cos(Omega*t), sin(Omega*t)): sqrt(a*a + b*b) with a = x - cos(Omega*t), b = y - sin(Omega*t).
inline long double point_error(long double Omega, long double t, long double x, long double y) {
  const long double a = x - std::cos(Omega * t);
  const long double b = y - std::sin(Omega * t);
  return std::sqrt(a * a + b * b);
}

// Whether the run cannot leave the closed unit disc: methods 4 and 5 always; method 3 when P > 0.5 and
// 2*P - 1 > ((Omega*h)*P)^2 (strictly, so a run on the border counts as not stable); methods 1, 2 never.
bool run_is_stable(int method, long double Omega, long double h, long double P);

// The largest |Omega*h| for which method 3 is stable: sqrt(P*2 - 1) / P. Needs P > 0.5.
long double stability_bound(long double P);

// The method list's lines (61 characters each), the run screen's titles and the help pages of the
// method list, for method 1..5.
std::string_view method_list_text(int method);
std::string_view method_title(int method);
int method_help_page(int method);
// The second title line of method 3.
inline constexpr std::string_view modified_method_subtitle = "MODYFIKACJA METODY EULERA-CAUCHY'EGO";

}  // namespace solver
