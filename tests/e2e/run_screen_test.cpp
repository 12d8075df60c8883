// The run screen of each method: frame, grid, scales, axes, unit circle, panels, labels and the last point.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/e2e/run_screens.h"
#include "tests/e2e/solver_screens.h"
#include "tests/support/headless_run.h"

namespace {

using run_e2e::Picture;
using run_e2e::shows_label;
using run_e2e::shows_text;

// The run screen on 640x350 at 4:3: 26 pixels between horizontal grid lines, 36 between vertical ones.
constexpr int X0 = 252, Y0 = 195, gx = 36, gy = 26, xl = 64, xr = 432, yt = 65, yb = 329, tc = 532;
constexpr int pl = 456, pr = 607;
constexpr int yellow = 14, green = 2, cyan = 11, white = 15, grey = 7, blue = 1;

struct MethodCase {
  int method;
  run_e2e::RunSetup setup;
  long double Omega, h, P, Tmax;  // the values the setup gives
  bool fine;                      // the scale of a run that stays in the unit disc
  const char* title;
};

const std::vector<MethodCase>& method_cases() {
  static const std::vector<MethodCase> cases = {
      {1, {'J', "", "", "", "1"}, 1, 0.1L, 1, 1, false, "METODA JAWNA EULERA (1/1)"},
      {2, {'E', "", "2", "0.05", "0.6"}, 2, 0.05L, 0.5L, 0.6L, false, "METODA EULERA-CAUCHY'EGO (2/2)"},
      {3, {'S', "1", "", "", "1.3"}, 1, 0.1L, 1, 1.3L, true, "METODA STABILNA DLA ROWNANIA ROZNICZKOWEGO OKREGU (1/2)"},
      {4, {'N', "", "0.5", "0.2", "2.5"}, 0.5L, 0.2L, 1, 2.5L, true, "NIEJAWNA METODA EULERA (1/1)"},
      {5, {'T', "", "", "0.3", "1.2"}, 1, 0.3L, 1, 1.2L, true, "WZOR TRAPEZOW (2/2)"},
  };
  return cases;
}

::testing::AssertionResult pixel_is(const Picture& p, int x, int y, int colour, const char* what) {
  if (p.at(x, y) == colour) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": pixel (" << x << "," << y << ") is " << int(p.at(x, y))
                                       << ", expected " << colour;
}

// A line's pixels from `from` to `to` along x (or y) at the fixed other coordinate: solid in `colour`, or
// dotted from its first pixel `start` (two on, two off) with the off pixels black.
::testing::AssertionResult line_run(const Picture& p, bool horizontal, int fixed, int from, int to, int start,
                                    bool solid, int colour) {
  for (int v = from; v <= to; ++v) {
    const int want = solid || (v - start) % 4 < 2 ? colour : 0;
    const int x = horizontal ? v : fixed, y = horizontal ? fixed : v;
    if (p.at(x, y) != want)
      return ::testing::AssertionFailure() << (horizontal ? "row " : "column ") << fixed << ": pixel (" << x << "," << y
                                           << ") is " << int(p.at(x, y)) << ", expected " << want;
  }
  return ::testing::AssertionSuccess();
}

std::string scale_number(int i, bool fine, bool vertical) {
  char buffer[16];
  const double v = i * (fine ? 0.25 : 0.5);
  std::snprintf(buffer, sizeof buffer, vertical && i >= 0 ? "%4.2f" : "%5.2f", v);
  return buffer;
}

void check_plot_area(const Picture& p, bool fine) {
  // The frame of the screen.
  for (int x = 0; x < 640; ++x) {
    ASSERT_TRUE(pixel_is(p, x, 0, white, "frame"));
    ASSERT_TRUE(pixel_is(p, x, 349, white, "frame"));
  }
  for (int y = 0; y < 350; ++y) {
    ASSERT_TRUE(pixel_is(p, 0, y, white, "frame"));
    ASSERT_TRUE(pixel_is(p, 639, y, white, "frame"));
  }
  // Horizontal grid lines, between the first two vertical ones: the bottom one solid yellow, the others dotted
  // green from their left end; the tick at the left end yellow; the number right-justified 16 pixels left of it.
  for (int i = -5; i <= 5; ++i) {
    SCOPED_TRACE("horizontal line " + std::to_string(i));
    const int r = Y0 - i * gy;
    if (i == 0) {
      for (int y = Y0 - 1; y <= Y0 + 1; ++y) EXPECT_TRUE(line_run(p, true, y, xl - 8, 107, xl - 8, true, yellow));
    } else {
      EXPECT_TRUE(line_run(p, true, r, 73, 107, xl, i == -5, i == -5 ? yellow : green));
      EXPECT_TRUE(line_run(p, true, r, xl, xl + 8, xl, true, yellow));
    }
    EXPECT_TRUE(shows_text(p, xl - 16 - 40, r - 4, scale_number(i, fine, false), white, 0));
  }
  // Vertical grid lines above the top horizontal one's labels: the left one solid yellow, the others dotted
  // green from their top end; ticks and numbers at the even ones.
  for (int i = -5; i <= 5; ++i) {
    SCOPED_TRACE("vertical line " + std::to_string(i));  // rows 74..88: above the fine circle's top
    const int c = X0 + i * gx;
    if (i == 0) {
      for (int x = X0 - 1; x <= X0 + 1; ++x) EXPECT_TRUE(line_run(p, false, x, 74, 88, 74, true, yellow));
    } else {
      EXPECT_TRUE(line_run(p, false, c, 74, 88, yt, i == -5, i == -5 ? yellow : green));
    }
    if (i % 2 == 0 || i == -5) { EXPECT_TRUE(line_run(p, false, c, yb - 3, yb, yb - 4, true, yellow)); }
    if (i % 2 == 0) {
      EXPECT_TRUE(shows_text(p, c, Y0 + 5 * gy + 8, scale_number(i, fine, true), white, 0));
    } else if (i != -5) {
      EXPECT_TRUE(pixel_is(p, c, yb - 2, 0, "no tick"));  // an odd line is dotted and off there
    }
  }
  // Arrow heads (thick) and the names of the axes.
  EXPECT_TRUE(pixel_is(p, xr + 8, Y0, yellow, "x arrow tip"));
  EXPECT_TRUE(pixel_is(p, xr - 8, Y0 - 4, yellow, "x arrow"));
  EXPECT_TRUE(pixel_is(p, xr - 8, Y0 + 4, yellow, "x arrow"));
  EXPECT_TRUE(pixel_is(p, xr + 4, Y0 - 2, yellow, "x arrow, thick"));
  EXPECT_TRUE(pixel_is(p, xr + 4, Y0 + 2, yellow, "x arrow, thick"));
  EXPECT_TRUE(pixel_is(p, xr + 4, Y0 - 4, 0, "beside the x arrow"));
  EXPECT_TRUE(pixel_is(p, xr + 9, Y0, 0, "beyond the x arrow"));
  EXPECT_TRUE(pixel_is(p, X0, yt - 4, yellow, "y arrow tip"));
  EXPECT_TRUE(pixel_is(p, X0 + 8, yt + 8, yellow, "y arrow"));
  EXPECT_TRUE(pixel_is(p, X0 - 8, yt + 8, yellow, "y arrow"));
  EXPECT_TRUE(pixel_is(p, X0, yt - 5, 0, "beyond the y arrow"));
  EXPECT_TRUE(shows_text(p, xr - 24, Y0 + 8, "x(t", yellow, 0));
  EXPECT_TRUE(shows_text(p, X0 + 16, yt + 8 - 8, "y(t)", yellow, -1));
  // The unit circle, solid light cyan though drawn in the dotted style, its height corrected for the pixels'
  // shape (4:3 on 640x350: 72 across make 53 up, 144 make 105).
  const int rx = fine ? 144 : 72, ry = fine ? 105 : 53;
  EXPECT_TRUE(pixel_is(p, X0 + 2, Y0 - ry, cyan, "circle top"));
  EXPECT_TRUE(pixel_is(p, X0 - 2, Y0 - ry, cyan, "circle top"));
  EXPECT_TRUE(pixel_is(p, X0 + 2, Y0 + ry, cyan, "circle bottom"));
  EXPECT_TRUE(pixel_is(p, X0 - rx, Y0 - 2, cyan, "circle left"));
  EXPECT_TRUE(pixel_is(p, X0 - rx, Y0 + 2, cyan, "circle left"));
  EXPECT_TRUE(pixel_is(p, X0 + 2, Y0 - ry - 2, 0, "outside the circle"));
  EXPECT_TRUE(pixel_is(p, X0 + 2, Y0 - ry + 2, 0, "inside the circle"));
}

// The panels, the title and the key lines of a run that has ended at Tmax; `point` is the recomputed run.
void check_panels(const Picture& p, const MethodCase& c, const std::vector<std::string>& point) {
  const int extra = c.method == 3 ? 11 : 0;  // method 3's parameter panel has a fourth line
  const int top1 = 72, bottom1 = 110 + extra, top2 = 150 + extra, bottom2 = 210 + extra;
  for (int y : {top1, bottom1, top2, bottom2}) {
    EXPECT_TRUE(pixel_is(p, pl, y, grey, "panel corner"));
    EXPECT_TRUE(pixel_is(p, pr, y, grey, "panel corner"));
    EXPECT_TRUE(pixel_is(p, pl - 1, y, 0, "left of the panel"));
    EXPECT_TRUE(pixel_is(p, pr + 1, y, 0, "right of the panel"));
  }
  EXPECT_TRUE(pixel_is(p, pl, top1 - 1, 0, "above panel 1"));
  EXPECT_TRUE(pixel_is(p, pl, bottom1 + 1, 0, "below panel 1"));
  EXPECT_TRUE(pixel_is(p, pl, top2 - 1, 0, "above panel 2"));
  EXPECT_TRUE(pixel_is(p, pl, bottom2 + 1, 0, "below panel 2"));

  std::vector<std::pair<std::string, long double>> parameters;
  if (c.method == 3) parameters.push_back({"    P = ", c.P});
  parameters.push_back({"Omega = ", c.Omega});
  parameters.push_back({"    h = ", c.h});
  parameters.push_back({" Tmax = ", c.Tmax});
  for (size_t i = 0; i < parameters.size(); ++i) {
    const int row = top1 + 4 + 11 * static_cast<int>(i);
    EXPECT_TRUE(shows_text(p, tc - 8 - 64, row, parameters[i].first, 0, grey));
    EXPECT_TRUE(shows_text(p, tc - 8, row, run_e2e::panel_text(parameters[i].second), 0, grey));
  }
  const char* labels[5] = {"    t  = ", "  x(t) = ", "  y(t) = ", "R(x,y) = ", " Blad  = "};
  for (int i = 0; i < 5; ++i) {
    const int row = top2 + 4 + 11 * i;
    // The label ends at tc with a blank that the value's first character covers.
    EXPECT_TRUE(shows_text(p, tc - 72, row, std::string(labels[i]).substr(0, 8), 0, grey));
    EXPECT_TRUE(shows_text(p, tc - 8, row, point[static_cast<size_t>(i)], 0, grey)) << "value " << i;
  }

  EXPECT_TRUE(shows_label(p, 320, 12, c.title, white, blue, white));
  if (c.method == 3) {
    EXPECT_TRUE(shows_label(p, 320, 28, "MODYFIKACJA METODY EULERA-CAUCHY'EGO", white, blue, white));
  }
  EXPECT_TRUE(shows_label(p, tc, 56, "    PARAMETRY    ", white, blue, white));
  EXPECT_TRUE(shows_label(p, tc, 134 + extra, "  PUNKT BIEZACY  ", white, blue, white));
  EXPECT_TRUE(shows_label(p, tc, 234 + extra, "     t >= Tmax      ", white, blue, white));
  EXPECT_TRUE(shows_label(p, tc, 256 + extra, "  KONIEC OBLICZEN   ", white, blue, white));
  EXPECT_TRUE(shows_label(p, tc, 278 + extra, "   D - druk ekranu  ", 0, grey, grey));
  EXPECT_TRUE(shows_label(p, tc, 300 + extra, "   N - n. wart. par.", 0, grey, grey));
  EXPECT_TRUE(shows_label(p, tc, 322 + extra, " Esc - koniec obl.  ", 0, grey, grey));
}

TEST(RunScreen, EveryMethodShowsItsPlotPanelsAndLastPoint) {
  for (const MethodCase& c : method_cases()) {
    SCOPED_TRACE("method " + std::to_string(c.method));
    const testsupport::Run r = run_e2e::run_program(run_e2e::script_to_run(c.setup) + "snap:end Esc snap:menu Esc T");
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    const Picture p = run_e2e::picture(r, "end");
    check_plot_area(p, c.fine);
    const run_e2e::RunResult last = run_e2e::recompute_run(c.method, c.Omega, c.h, c.P, c.Tmax);
    EXPECT_GT(last.steps, 3);
    check_panels(p, c, run_e2e::point_texts(last, c.Omega));
    // Esc after the run: the menu with "Start" highlighted.
    EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(4).screen, solver_e2e::snap(r, "menu")));
  }
}

// Before the end the first key line and the third header are there; the start point is white.
TEST(RunScreen, KeyLinesAndHeaderWhileRunning) {
  const run_e2e::RunSetup setup{'J', "", "", "", ""};
  const testsupport::Run r =
      testsupport::run_kolventa(run_e2e::script_to_run(setup) + "wait:40 snap:running Esc Esc T", {"--pace", "200"});
  ASSERT_EQ(r.status, 0) << r.stderr_text;
  const Picture p = run_e2e::picture(r, "running");
  EXPECT_TRUE(shows_label(p, tc, 234, "      KLAWISZE      ", white, blue, white));
  EXPECT_TRUE(shows_label(p, tc, 256, "  Sp - stop/start   ", 0, grey, grey));
  EXPECT_TRUE(pixel_is(p, X0 + 72, Y0, white, "start point"));
}

}  // namespace
