// The error of the point as the panel shows it: the exact point turned step by step against cos and sin.
#include "solver/exact_point.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "solver/methods.h"
#include "textui/numtext.h"

namespace {

struct RunCase {
  int method;
  long double Omega, h, P;
  int steps;
};

// Runs of every method, both signs of h and Omega, steps from tiny to large; long enough for many anchors.
const std::vector<RunCase>& run_cases() {
  static const std::vector<RunCase> cases = {
      {1, 1, 0.001L, 0.5L, 60000},     {2, 1, 0.001L, 0.5L, 60000},   {3, 1, 0.001L, 1, 60000},
      {4, 1, 0.001L, 0.5L, 60000},     {5, 1, 0.001L, 0.5L, 60000},   {3, 1, 0.1L, 1, 30000},
      {4, 1, 0.1L, 0.5L, 30000},       {5, 1, 0.1L, 0.5L, 30000},     {5, 2.5L, -0.01L, 0.5L, 30000},
      {4, -0.7L, 0.003L, 0.5L, 30000}, {3, 3, -0.002L, 0.75L, 30000}, {5, 1, 1e-6L, 0.5L, 20000},
      {2, 1.3L, 0.7L, 0.5L, 3000},
  };
  return cases;
}

// Along whole runs: the shown error has point_error's text at every step, the turned point lies within its
// bound of cos and sin of the argument, and most steps are served by turning.
TEST(ExactPoint, RunsOfEveryMethodShowTheTextsOfCosAndSin) {
  int64_t turns = 0, calls = 0;
  long double worst = 0;  // the largest distance seen, in units of 2^-64
  for (const RunCase& c : run_cases()) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " Omega " << static_cast<double>(c.Omega) << " h "
                                    << static_cast<double>(c.h));
    solver::reset_exact_point();
    solver::RunState s = solver::initial_run_state(c.method, c.Omega, c.h, c.P);
    for (int i = 0; i < c.steps && std::fabs(s.x) < 2.5L && std::fabs(s.y) < 2.5L; ++i) {
      solver::advance_run(c.method, c.Omega, c.h, s);
      const long double shown = solver::shown_point_error(c.Omega, s.t, s.x, s.y);
      const long double exact = solver::point_error(c.Omega, s.t, s.x, s.y);
      ASSERT_EQ(textui::real_to_text(shown, 10), textui::real_to_text(exact, 10)) << "step " << i;
      const solver::ExactPointTrace& trace = solver::exact_point_trace();
      if (!trace.turned) {
        ASSERT_EQ(shown, exact) << "step " << i << ": an error not from a turned point is point_error's own";
        continue;
      }
      const long double theta = c.Omega * s.t;
      const long double off = std::hypot(trace.c - std::cos(theta), trace.s - std::sin(theta));
      ASSERT_LE(off, trace.bound) << "step " << i;
      worst = std::max(worst, off * 0x1p64L);
    }
    turns += solver::exact_point_trace().turns;
    calls += solver::exact_point_trace().turns + solver::exact_point_trace().exact;
  }
  RecordProperty("largest distance of the turned point in units of 2^-64", static_cast<int>(worst));
  EXPECT_GT(turns, calls * 9 / 10) << "turning serves most steps";
}

// Points whose error lies on a change of its text, to within a few units of its last place, along the times
// of a run: which text the error has then depends on its last bits, so the turned point is not enough and the
// error must be point_error's own. Ties of the fixed form (5 decimals) and of the floating form (2 digits).
TEST(ExactPoint, ErrorsOnTheChangesOfTheirTextsAreShownAsCosAndSinGiveThem) {
  const long double ties[] = {0.123455L, 0.000105L, 1.5L, 3.45e-11L, 9.95e-5L, 2.05e-7L, 1.25e-15L, 7.65e-9L};
  int64_t exact = 0;
  for (const long double Omega : {1.0L, 0.37L}) {
    for (const long double tie : ties) {
      SCOPED_TRACE(static_cast<double>(tie));
      solver::reset_exact_point();
      long double t = 0;
      for (int i = 0; i < 20000; ++i) {
        t = t + 0.01L;
        const long double theta = Omega * t, phi = 0.001L * i;
        const long double x = std::cos(theta) + tie * std::cos(phi), y = std::sin(theta) + tie * std::sin(phi);
        const long double shown = solver::shown_point_error(Omega, t, x, y);
        ASSERT_EQ(textui::real_to_text(shown, 10), textui::real_to_text(solver::point_error(Omega, t, x, y), 10))
            << "step " << i;
      }
      exact += solver::exact_point_trace().exact;
    }
  }
  EXPECT_GT(exact, 2 * 8 * 20000 / 2) << "most of these errors lie too near a change to be shown from a turned point";
}

// The exact point starts again where the argument jumps, changes sign or Omega changes, and after a reset.
TEST(ExactPoint, JumpsAndNewRunsTakeCosAndSinAgain) {
  solver::reset_exact_point();
  const long double Omega = 1;
  const auto call = [&](long double O, long double t) {
    const long double x = 0.5L, y = 0.25L;
    const long double shown = solver::shown_point_error(O, t, x, y);
    EXPECT_EQ(textui::real_to_text(shown, 10), textui::real_to_text(solver::point_error(O, t, x, y), 10));
    return solver::exact_point_trace().turned;
  };
  EXPECT_FALSE(call(Omega, 0.1L));  // the first call anchors
  EXPECT_TRUE(call(Omega, 0.2L));
  EXPECT_FALSE(call(Omega, 50));  // a jump
  EXPECT_TRUE(call(Omega, 50.01L));
  EXPECT_FALSE(call(Omega, -50));  // the other sign
  EXPECT_FALSE(call(2, -50.01L));  // another Omega
  EXPECT_TRUE(call(2, -50.02L));
  solver::reset_exact_point();
  EXPECT_FALSE(call(2, -50.03L));
  for (int i = 1; i <= solver::anchor_period; ++i) ASSERT_TRUE(call(2, -50.03L - i * 0.01L)) << i;
  EXPECT_FALSE(call(2, -50.03L - (solver::anchor_period + 1) * 0.01L)) << "anchored again after the period";
  // The point depends on the argument alone: another Omega whose argument moves by a small exact step turns on.
  solver::reset_exact_point();
  EXPECT_FALSE(call(1, 10));
  EXPECT_TRUE(call(1.001L, 10));
  EXPECT_TRUE(call(0.999L, 10.02L));
}

}  // namespace
