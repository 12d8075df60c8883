// Tests of the one-step methods against independent computations and the known edge cases.
#include "solver/methods.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using solver::RunState;
using cplx = std::complex<long double>;

// The growth factor G(z) of each method, written from the complex form w <- G(z)*w, z = i*Omega*h.
cplx growth(int method, long double q, long double P) {
  const cplx z(0, q);
  switch (method) {
    case 1: return 1.0L + z;
    case 2: return 1.0L + z + z * z / 2.0L;
    case 3: return 1.0L + z + P * z * z;
    case 4: return 1.0L / (1.0L - z);
    default: return (1.0L + z / 2.0L) / (1.0L - z / 2.0L);
  }
}

// A second transcription of the step table, kept apart from the module's code: same order of
// operations, so results must agree to the bit.
void reference_step(int method, long double Omega, long double h, long double P, long double& u, long double& y) {
  const long double c1 = (Omega * Omega) * h;
  long double c2 = 1 - ((c1 * P) * h);
  long double d = 1 + (Omega * h) * (Omega * h);
  if (method == 5) {
    c2 = 1 - 0.25L * ((Omega * h) * (Omega * h));
    d = 1 + 0.25L * ((Omega * h) * (Omega * h));
  }
  long double ny, nu;
  if (method == 1) {
    ny = h * u + y;
    nu = u - c1 * y;
  } else if (method == 2 || method == 3) {
    ny = c2 * y + h * u;
    nu = c2 * u - c1 * y;
  } else if (method == 4) {
    ny = (h * u + y) / d;
    nu = (u - c1 * y) / d;
  } else {
    ny = (c2 * y + h * u) / d;
    nu = (c2 * u - c1 * y) / d;
  }
  u = nu;
  y = ny;
}

bool same_bits(long double a, long double b) {
  // Compare the 80 significant bits only (the padding of long double is undefined).
  return std::memcmp(&a, &b, 10) == 0;
}

RunState run(int method, long double Omega, long double h, long double P, int steps) {
  RunState s = solver::initial_run_state(method, Omega, h, P);
  for (int i = 0; i < steps; ++i) solver::advance_run(method, Omega, h, s);
  return s;
}

struct Case {
  int method;
  long double Omega, h, P;
  int steps;
};

const Case cases[] = {
    {1, 1, 0.1L, 0.5L, 40},       {1, 2.5L, 0.01L, 0.5L, 500}, {1, -3, 0.02L, 0.5L, 100}, {2, 1, 0.1L, 0.5L, 200},
    {2, 0.7L, -0.05L, 0.5L, 300}, {3, 1, 0.1L, 1, 500},        {3, 4, 0.2L, 0.75L, 400},  {3, 1, 0.3L, 0.3L, 50},
    {3, 1e3L, 1e-4L, 2, 1000},    {4, 1, 0.1L, 0.5L, 300},     {4, 10, 0.5L, 0.5L, 200},  {4, 1, -0.2L, 0.5L, 100},
    {5, 1, 0.1L, 0.5L, 1000},     {5, 7, 0.9L, 0.5L, 1000},    {5, 1, -1.5L, 0.5L, 400},
};

TEST(MethodStep, AgreesToTheBitWithASecondTranscription) {
  for (const Case& c : cases) {
    RunState s = solver::initial_run_state(c.method, c.Omega, c.h, c.P);
    long double u = c.Omega * 1.0L, y = 0;
    for (int i = 0; i < c.steps; ++i) {
      solver::advance_run(c.method, c.Omega, c.h, s);
      reference_step(c.method, c.Omega, c.h, c.P, u, y);
      ASSERT_TRUE(same_bits(s.u, u) && same_bits(s.y, y))
          << "method " << c.method << " Omega " << (double)c.Omega << " h " << (double)c.h << " step " << i;
      ASSERT_TRUE(same_bits(s.x, u / c.Omega));
    }
  }
}

// The whole run state and the panel's measures after many steps: t is the sum of the steps, x, y and the
// radius agree to the bit with a computation of their own, the error (which rests on the library's cosine
// and sine) to within a few units in the last place.
TEST(MethodStep, RunStateAndMeasuresAfterManySteps) {
  for (const Case& c : cases) {
    const RunState s = run(c.method, c.Omega, c.h, c.P, c.steps);
    long double t = 0, u = c.Omega * 1.0L, y = 0;
    for (int i = 0; i < c.steps; ++i) {
      t += c.h;
      reference_step(c.method, c.Omega, c.h, c.P, u, y);
    }
    const long double x = u / c.Omega;
    SCOPED_TRACE(::testing::Message() << "method " << c.method << " Omega " << (double)c.Omega << " h " << (double)c.h
                                      << " steps " << c.steps);
    EXPECT_TRUE(same_bits(s.t, t));
    EXPECT_TRUE(same_bits(s.x, x));
    EXPECT_TRUE(same_bits(s.y, y));
    const long double radius = std::sqrt(x * x + y * y);
    EXPECT_TRUE(same_bits(solver::point_radius(s.x, s.y), radius));
    const long double a = x - std::cos(c.Omega * t), b = y - std::sin(c.Omega * t);
    const long double error = std::sqrt(a * a + b * b);
    const long double got = solver::point_error(c.Omega, s.t, s.x, s.y);
    EXPECT_LE(std::fabs(got - error), 4 * (std::nextafter(error, 2 * error + 1) - error)) << (double)error;
  }
}

TEST(MethodStep, FollowsTheComplexGrowthFactor) {
  for (const Case& c : cases) {
    const RunState s = run(c.method, c.Omega, c.h, c.P, c.steps);
    const cplx w = std::pow(growth(c.method, c.Omega * c.h, c.P), (long double)c.steps);
    const long double scale = std::max(1.0L, std::abs(w));
    EXPECT_NEAR((double)(s.x / scale), (double)(w.real() / scale), 1e-12) << "method " << c.method;
    EXPECT_NEAR((double)(s.y / scale), (double)(w.imag() / scale), 1e-12) << "method " << c.method;
  }
}

TEST(MethodStep, TimeIsAccumulatedByAddition) {
  // 0.1 added 10 times is not 1 in binary; the run's t must be the sum, not 10*h.
  RunState s = run(1, 1, 0.1L, 0.5L, 10);
  long double sum = 0;
  for (int i = 0; i < 10; ++i) sum += 0.1L;
  EXPECT_TRUE(same_bits(s.t, sum));
  EXPECT_NE(s.t, 10 * 0.1L);
  // A negative step runs time backwards.
  EXPECT_LT(run(5, 1, -0.25L, 0.5L, 8).t, 0);
  EXPECT_EQ(run(5, 1, -0.25L, 0.5L, 8).t, -2.0L);
}

TEST(MethodStep, EdgeCasesOfTheFirstSteps) {
  // Explicit Euler: one step gives x = 1 and y = h exactly.
  RunState s = run(1, 1, 0.1L, 0.5L, 1);
  EXPECT_EQ(s.x, 1.0L);
  EXPECT_EQ(s.y, 0.1L);
  s = run(1, 1, 0.1L, 0.5L, 2);
  EXPECT_NEAR((double)s.x, 0.99, 1e-15);
  EXPECT_NEAR((double)s.y, 0.2, 1e-15);
  // Euler-Cauchy: x = 1 - h^2/2, y = h exactly.
  s = run(2, 1, 0.1L, 0.5L, 1);
  EXPECT_NEAR((double)s.x, 0.995, 1e-15);
  EXPECT_EQ(s.y, 0.1L);
}

TEST(MethodStep, ModifiedMethodWithHalfIsEulerCauchyBitForBit) {
  for (long double h : {0.1L, 0.37L, -0.2L, 1.5L}) {
    const RunState a = run(2, 1.3L, h, 0.5L, 300);
    const RunState b = run(3, 1.3L, h, 0.5L, 300);
    EXPECT_TRUE(same_bits(a.x, b.x) && same_bits(a.y, b.y)) << (double)h;
  }
}

TEST(MethodStep, RadiusLawsOfImplicitEulerAndTrapezoidalRule) {
  struct {
    long double Omega, h;
    int n;
  } laws[] = {{1, 0.1L, 500}, {3, 0.25L, 100}, {1, -0.7L, 60}};
  for (const auto& c : laws) {
    const long double q = c.Omega * c.h;
    const RunState s4 = run(4, c.Omega, c.h, 0.5L, c.n);
    const long double expected = std::pow(1 + q * q, -c.n / 2.0L);
    EXPECT_NEAR((double)(solver::point_radius(s4.x, s4.y) / expected), 1.0, 1e-15);
    const RunState s5 = run(5, c.Omega, c.h, 0.5L, 100000);
    EXPECT_NEAR((double)solver::point_radius(s5.x, s5.y), 1.0, 1e-14);
  }
}

TEST(PointMeasures, RadiusAndErrorAgainstTheExactSolution) {
  EXPECT_EQ(solver::point_radius(3, 4), 5.0L);
  EXPECT_EQ(solver::point_radius(-1, 0), 1.0L);
  EXPECT_EQ(solver::point_error(1, 0, 1, 0), 0.0L);
  // At t = pi/Omega the exact point is (-1, 0): the start point is 2 away.
  const long double pi = std::acos(-1.0L);
  EXPECT_NEAR((double)solver::point_error(2, pi / 2, 1, 0), 2.0, 1e-15);
  // Negative time uses the exact solution at negative t: (cos(-1), sin(-1)).
  EXPECT_NEAR((double)solver::point_error(1, -1, std::cos(1.0L), -std::sin(1.0L)), 0.0, 1e-18);
  EXPECT_NEAR((double)solver::point_error(1, -1, std::cos(1.0L), std::sin(1.0L)), 2 * std::sin(1.0), 1e-15);
}

TEST(Stability, RunIsStableByMethod) {
  struct {
    int method;
    long double Omega, h, P;
    bool stable;
  } table[] = {
      {1, 1, 1e-6L, 0.5L, false}, {2, 1, 1e-6L, 0.5L, false},  {4, 100, 10, 0.5L, true},
      {5, 100, 10, 0.5L, true},   {3, 1, 0.1L, 0.5L, false},   {3, 1, 0.1L, 0.4L, false},
      {3, 1, 0.1L, 1, true},      {3, 1, 1, 1, false},  // on the border 2P-1 = (qP)^2: not counted
      {3, 1, 0.99L, 1, true},     {3, 1, -0.99L, 1, true},     {3, 1, 1.01L, 1, false},
      {3, 2, 0.47L, 0.75L, true}, {3, 2, 0.48L, 0.75L, false},
  };
  for (const auto& c : table)
    EXPECT_EQ(solver::run_is_stable(c.method, c.Omega, c.h, c.P), c.stable)
        << "method " << c.method << " h " << (double)c.h << " P " << (double)c.P;
}

TEST(Stability, BoundOfTheModifiedMethod) {
  EXPECT_EQ(solver::stability_bound(1), 1.0L);
  EXPECT_NEAR((double)solver::stability_bound(0.75L), 0.942809, 5e-7);
  EXPECT_LT(std::fabs(solver::stability_bound(0.75L) - std::sqrt(0.5L) / 0.75L), 1e-18L);
  // Just inside the bound the modified method keeps its radius at most 1; just outside it grows.
  const long double P = 0.75L, q = solver::stability_bound(P);
  const RunState in = run(3, 1, q * 0.999L, P, 2000);
  const RunState out = run(3, 1, q * 1.01L, P, 2000);
  EXPECT_LE(solver::point_radius(in.x, in.y), 1.0L);
  EXPECT_GT(solver::point_radius(out.x, out.y), 1.0L);
}

TEST(MethodTable, TextsTitlesAndHelpPages) {
  for (int m = 1; m <= solver::method_count; ++m) {
    EXPECT_EQ(solver::method_list_text(m).size(), 61u) << m;
    EXPECT_EQ(solver::method_help_page(m), 7 + m);
  }
  EXPECT_EQ(solver::method_list_text(3), "  metoda Stabilna dla rownania rozniczkowego okregu    (1/2) ");
  EXPECT_EQ(solver::method_title(2), "METODA EULERA-CAUCHY'EGO (2/2)");
  EXPECT_EQ(solver::method_title(4), "NIEJAWNA METODA EULERA (1/1)");
  const struct {
    const char* list_text;
    const char* title;
  } texts[] = {
      {"  metoda Jawna Eulera                                  (1/1) ", "METODA JAWNA EULERA (1/1)"},
      {"  metoda Eulera-Cauchy'ego                             (2/2) ", "METODA EULERA-CAUCHY'EGO (2/2)"},
      {"  metoda Stabilna dla rownania rozniczkowego okregu    (1/2) ",
       "METODA STABILNA DLA ROWNANIA ROZNICZKOWEGO OKREGU (1/2)"},
      {"  metoda Niejawna Eulera                               (1/1) ", "NIEJAWNA METODA EULERA (1/1)"},
      {"  wzor Trapezow                                        (2/2) ", "WZOR TRAPEZOW (2/2)"},
  };
  for (int m = 1; m <= solver::method_count; ++m) {
    EXPECT_EQ(solver::method_list_text(m), texts[m - 1].list_text) << m;
    EXPECT_EQ(solver::method_title(m), texts[m - 1].title) << m;
  }
  EXPECT_EQ(solver::modified_method_subtitle, "MODYFIKACJA METODY EULERA-CAUCHY'EGO");
}

}  // namespace
