// The five one-step methods: coefficients, stability rules and the method table's texts.
#include "solver/methods.h"

namespace solver {

// The module keeps no state between calls; this is its constant table.
static const struct {
  std::string_view list_text[method_count];  // lines of the method list
  std::string_view title[method_count];      // titles of the run screen
  int help_page[method_count];               // help pages behind F1 on the list lines
} table = {
    {
        "  metoda Jawna Eulera                                  (1/1) ",
        "  metoda Eulera-Cauchy'ego                             (2/2) ",
        "  metoda Stabilna dla rownania rozniczkowego okregu    (1/2) ",
        "  metoda Niejawna Eulera                               (1/1) ",
        "  wzor Trapezow                                        (2/2) ",
    },
    {
        "METODA JAWNA EULERA (1/1)",
        "METODA EULERA-CAUCHY'EGO (2/2)",
        "METODA STABILNA DLA ROWNANIA ROZNICZKOWEGO OKREGU (1/2)",
        "NIEJAWNA METODA EULERA (1/1)",
        "WZOR TRAPEZOW (2/2)",
    },
    {8, 9, 10, 11, 12},
};

// Maps the numbers 1..5 to table indices 0..4. The range check is an assert only, so callers must
// rule out 0 (no method chosen) beforehand.
static int method_index(int method) {
  assert(method >= 1 && method <= method_count && "method must be 1..5");
  return method - 1;
}

void run_coefficients(int method, long double Omega, long double h, long double P, RunState& s) {
  // Called for its range check alone; the index is dropped.
  method_index(method);
  // Set before the branch because the other methods' c2 is built from it. It keeps the sign of h,
  // while c2 and d depend on h squared.
  s.c1 = (Omega * Omega) * h;
  const long double q = Omega * h;
  if (method == method_trapezoidal) {
    s.c2 = 1 - 0.25L * (q * q);
    s.d = 1 + 0.25L * (q * q);
  } else {
    // With Omega = 1, h = 0.1 and P = 0.5, c1 = 0.1, c2 = 0.995 and d = 1.01.
    s.c2 = 1 - ((s.c1 * P) * h);
    s.d = 1 + q * q;
  }
}

RunState initial_run_state(int method, long double Omega, long double h, long double P) {
  // advance_run divides u by Omega after every step to get x back.
  assert(Omega != 0 && "initial_run_state: Omega must not be 0");
  RunState s;
  s.t = 0;
  s.x = 1;
  s.y = 0;
  s.u = Omega * s.x;
  run_coefficients(method, Omega, h, P, s);
  return s;
}

bool run_is_stable(int method, long double Omega, long double h, long double P) {
  switch (method) {
    case method_implicit_euler:
    case method_trapezoidal: return true;
    case method_modified: {
      // At P = 0.5 or below, 2*P - 1 is not positive and cannot exceed a square.
      if (!(P > 0.5L)) return false;
      const long double qp = (Omega * h) * P;
      return 2 * P - 1 > qp * qp;
    }
    // Methods 1 and 2 end here; method_index only asserts the range.
    default: method_index(method); return false;
  }
}

long double stability_bound(long double P) {
  assert(P > 0.5L && "stability_bound: P must be above 0.5");
  // The rule of run_is_stable solved for |Omega*h|: P = 1 gives 1, P = 0.625 gives 0.8.
  return std::sqrt(P * 2 - 1) / P;
}

std::string_view method_list_text(int method) { return table.list_text[method_index(method)]; }
std::string_view method_title(int method) { return table.title[method_index(method)]; }
int method_help_page(int method) { return table.help_page[method_index(method)]; }

}  // namespace solver
