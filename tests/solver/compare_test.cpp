// The comparison screens in this process: view 1's paths against the methods' own runs, the legend, view 3's figures.
#include "solver/compare.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "graphics/startup.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "solver/driver.h"
#include "solver/methods.h"
#include "solver/panels.h"
#include "solver/plot_area.h"
#include "solver/run.h"
#include "tests/e2e/run_screens.h"
#include "tests/solver/solver_fixture.h"
#include "textui/exits.h"

namespace {

using testsupport::Picture;

struct Values {
  long double Omega, h, Tmax, P;
  int run_method;  // the method of the run the comparison is opened from (decides P)
  bool line_mode;
};

std::vector<uint8_t> frame_copy() {
  const uint8_t* fb = platform::framebuffer();
  return std::vector<uint8_t>(fb, fb + platform::max_width * (platform::get_max_y() + 1));
}

Picture snap_picture(const std::string& name) {
  Picture p;
  std::string error;
  EXPECT_TRUE(testsupport::read_png_file(testsupport::headless_dir() + "/" + name + ".png", p, error)) << error;
  if (p.width != 640 || p.height != 350) {
    ADD_FAILURE() << name << " is " << p.width << "x" << p.height;
    p.width = 640;
    p.height = 350;
    p.pixels.assign(640 * 350, 255);
  }
  return p;
}

// The legend's value column and the row of line 0..2 of method m on the 640x350 screen.
constexpr int legend_value_x = 547;
int legend_row(int m, int line) { return 72 + 4 + ((m - 1) * 3 + line) * 11; }

class Comparison : public solver_test::SolverTest {
 protected:
  void TearDown() override { solver::set_compared_methods(0); }

  void set_values(const Values& v, int method) {
    solver::DriverState& d = solver::driver_state();
    d.method = method;
    d.Omega = v.Omega;
    d.h = v.h;
    d.Tmax = v.Tmax;
    d.P = method == solver::method_euler_cauchy ? 0.5L : v.P;
    d.line_mode = v.line_mode;
    d.values_missing = false;
  }

  // The method's own run, its path drawn on the layout `layout`: the plot before and after the steps, and the
  // texts of its point panel at the end.
  void own_run(const Values& v, int method, const solver::PlotLayout& layout, std::vector<uint8_t>& before,
               std::vector<uint8_t>& after, std::vector<std::string>& texts) {
    set_values(v, method);
    graphics::start_graphics();
    solver::draw_plot_area(method, v.Omega, v.h, v.P, textui::mono_display());
    const std::vector<uint8_t> plot = frame_copy();
    solver::set_up_run();
    before = frame_copy();
    // The start point counts as part of the path where it stands on the comparison's scale.
    const solver::Pixel own_start = solver::point_pixel(1, 0);
    solver::set_plot_layout(layout);
    const solver::Pixel start = solver::point_pixel(1, 0);
    if (own_start.x == start.x && own_start.y == start.y) {
      const size_t i = static_cast<size_t>(start.y) * platform::max_width + start.x;
      before[i] = plot[i];
    }
    platform::move_to(start.x, start.y);
    platform::put_pixel(start.x, start.y, 15);
    EXPECT_EQ(solver::step_loop(0), solver::LoopEnd::bound);
    after = frame_copy();
    texts.clear();
    for (int line = 0; line < 5; ++line) texts.emplace_back(solver::point_panel_text(line));
    textui::leave_graphics();
  }
};

struct PathCase {
  const char* name;
  Values values;
};

class ComparisonPaths : public Comparison, public ::testing::WithParamInterface<PathCase> {};

// Each method drawn alone on view 1 changes exactly the pixels its own run changes, in its colour where the run
// draws white and black where the run draws black (under a clipped segment).
TEST_P(ComparisonPaths, EachPathIsThatOfTheMethodsOwnRun) {
  const Values& v = GetParam().values;
  start_solver("");
  for (int m = 1; m <= solver::method_count; ++m) {
    SCOPED_TRACE("method " + std::to_string(m));
    start_solver("snap:bg Esc snap:path Esc");
    solver::set_driver_defaults();
    set_values(v, v.run_method);
    solver::set_compared_methods(1);  // bit 0: no method, the background
    EXPECT_EQ(solver::run_comparison(), solver::Outcome::to_menu);
    solver::set_compared_methods(1u << m);
    EXPECT_EQ(solver::run_comparison(), solver::Outcome::to_menu);
    const solver::PlotLayout layout = solver::plot_layout();
    const Picture bg = snap_picture("bg"), path = snap_picture("path");
    std::vector<uint8_t> before, after;
    std::vector<std::string> texts;
    own_run(v, m, layout, before, after, texts);
    int changed = 0;
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < layout.pl; ++x) {
        const size_t i = static_cast<size_t>(y) * 640 + x;
        const bool run_changed = after[i] != before[i];
        const bool comparison_changed = path.at(x, y) != bg.at(x, y);
        ASSERT_EQ(run_changed, comparison_changed) << "pixel " << x << "," << y;
        if (!run_changed) continue;
        ++changed;
        ASSERT_EQ(path.at(x, y), after[i] == 15 ? solver::method_colour(m) : after[i]) << "pixel " << x << "," << y;
      }
    EXPECT_GT(changed, 20) << "the path has pixels";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ComparisonPaths,
    ::testing::Values(PathCase{"line", {1, 0.1L, 10, 1, 3, true}}, PathCase{"pixels", {1, 0.1L, 10, 1, 3, false}},
                      // Explicit Euler and method 3 with P = 0.3 leave the plot: the clipped segment.
                      PathCase{"clipped", {1.5L, 0.3L, 60, 0.3L, 3, true}},
                      PathCase{"backwards", {-2, -0.05L, -4, 0.75L, 3, false}}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return testsupport::case_name(info.index, info.param.name); });

// The legend's t, R and error of each method are the texts of the end panel of its own run.
TEST_F(Comparison, LegendTextsAreThoseOfTheEndPanels) {
  const std::vector<Values> cases = {{1, 0.1L, 10, 1, 1, true}, {1, 0.2L, 500, 0.75L, 3, true}};
  for (const Values& v : cases) {
    SCOPED_TRACE("Tmax " + std::to_string(static_cast<double>(v.Tmax)));
    start_solver("snap:legend Esc");
    solver::set_driver_defaults();
    set_values(v, v.run_method);
    solver::run_comparison();
    const solver::PlotLayout layout = solver::plot_layout();
    const Picture legend = snap_picture("legend");
    const long double P = solver::compared_P();
    for (int m = 1; m <= solver::method_count; ++m) {
      SCOPED_TRACE("method " + std::to_string(m));
      Values own = v;
      own.P = P;
      std::vector<uint8_t> before, after;
      std::vector<std::string> texts;
      own_run(own, m, layout, before, after, texts);
      EXPECT_TRUE(run_e2e::shows_text(legend, legend_value_x, legend_row(m, 0), texts[0], 15, 0));
      EXPECT_TRUE(run_e2e::shows_text(legend, legend_value_x, legend_row(m, 1), texts[3], 15, 0));
      EXPECT_TRUE(run_e2e::shows_text(legend, legend_value_x, legend_row(m, 2), texts[4], 15, 0));
      EXPECT_TRUE(
          run_e2e::find_text(legend, std::to_string(m) + " " + solver::method_short_name(m), solver::method_colour(m)));
    }
  }
}

// The P of method 3: the run's own when the run was of method 3, else 1.
TEST_F(Comparison, ModificationTakesTheRunsPOrOne) {
  start_solver("");
  solver::DriverState& d = solver::driver_state();
  d.P = 0.75L;
  d.method = solver::method_modified;
  EXPECT_EQ(solver::compared_P(), 0.75L);
  d.method = solver::method_euler_cauchy;
  d.P = 0.5L;
  EXPECT_EQ(solver::compared_P(), 1.0L);
}

// View 3: each error is that of a single run with the step h / 2^k to the time N*h (its panel's error text and
// the run recomputed here); the printed slopes are those of the recomputed errors.
TEST_F(Comparison, OrderErrorsAndSlopesAreThoseOfSingleRuns) {
  struct OrderCase {
    Values v;
    long double slopes[6];  // expected about these (0: not looked at)
    int unstable_method;    // a method that leaves the plot with the step h (0: none)
  };
  const std::vector<OrderCase> cases = {
      {{1, 0.1L, 10, 1, 3, true}, {0, 1, 2, 1, 1, 2}, 0},
      // 2*Pi/Omega is shorter than Tmax: N = 6 steps of 1; explicit Euler leaves the plot with the step 1.
      {{1, 1, 100, 1, 3, true}, {0, 0, 0, 0, 0, 0}, 1},
  };
  for (const OrderCase& c : cases) {
    const Values& v = c.v;
    SCOPED_TRACE("h " + std::to_string(static_cast<double>(v.h)));
    start_solver("3 snap:order Esc");
    solver::set_driver_defaults();
    set_values(v, v.run_method);
    const solver::OrderFigures figures = solver::order_figures();
    const long double span = std::min(std::fabs(v.Tmax), 2 * 3.14159265358979323846264L / std::fabs(v.Omega));
    EXPECT_EQ(figures.N, static_cast<int64_t>(std::floor(span / v.h + 1e-9L)));
    solver::run_comparison();
    const Picture order = snap_picture("order");
    const solver::PlotLayout layout = solver::plot_layout();
    for (int m = 1; m <= solver::method_count; ++m) {
      SCOPED_TRACE("method " + std::to_string(m));
      long double errors[solver::order_steps];
      bool out[solver::order_steps];
      for (int k = 0; k < solver::order_steps; ++k) {
        const long double step = v.h / static_cast<long double>(1 << k);
        const int64_t steps = figures.N << k;
        long double end = 0;
        for (int64_t i = 0; i < steps; ++i) end = end + step;
        const long double P = m == 2 ? 0.5L : m == 3 ? v.P : 1.0L;
        const run_e2e::RunResult r = run_e2e::recompute_run(m, v.Omega, step, P, end);
        out[k] = r.steps < steps;
        const long double a = r.x - std::cos(v.Omega * r.t), b = r.y - std::sin(v.Omega * r.t);
        errors[k] = std::sqrt(a * a + b * b);
        EXPECT_EQ(figures.unstable[m][k], out[k]) << "k " << k;
        if (out[k]) continue;
        EXPECT_EQ(run_e2e::panel_text(figures.error[m][k]), run_e2e::panel_text(errors[k])) << "k " << k;
        // The program's own run with that step to that time: its panel shows the same error text.
        Values single = v;
        single.h = step;
        single.Tmax = end;
        single.P = P;
        std::vector<uint8_t> before, after;
        std::vector<std::string> texts;
        own_run(single, m, layout, before, after, texts);
        EXPECT_EQ(texts[4], run_e2e::panel_text(figures.error[m][k])) << "k " << k;
      }
      EXPECT_EQ(out[0], m == c.unstable_method);
      if (c.slopes[m] == 0) continue;
      ASSERT_TRUE(figures.has_slope[m]);
      const long double slope = std::log2(errors[3] / errors[4]);
      EXPECT_NEAR(static_cast<double>(slope), static_cast<double>(c.slopes[m]), 0.1);
      EXPECT_EQ(solver::slope_text(figures.slope[m]), solver::slope_text(slope));
      EXPECT_TRUE(run_e2e::shows_text(order, legend_value_x, legend_row(m, 1), solver::slope_text(slope), 15, 0));
      EXPECT_TRUE(run_e2e::find_text(order, solver::slope_text(slope).substr(1), solver::method_colour(m)))
          << "the slope beside its segment";
    }
  }
}

// View 3's runs look at the keys as they go: a key that leaves the view (Esc here) cuts them short, so that
// a step too small for them ever to end (1e-4000) holds nobody; a key that does not is dropped, and the figures
// come out whole and the same as without it.
TEST_F(Comparison, AKeyThatLeavesTheViewCutsTheOrderFiguresShort) {
  struct KeyCase {
    const char* name;
    const char* keys;
    long double h;
    bool cut;
  };
  const Values longer{1, 0.001L, 10, 1, 1, true};  // about a million steps in all
  start_solver("");
  solver::set_driver_defaults();
  set_values(longer, 1);
  const solver::OrderFigures without_keys = solver::order_figures();
  EXPECT_FALSE(without_keys.cut_short);
  for (const KeyCase& c : {KeyCase{"Esc, step 1e-4000", "wait:0 x wait:0 Esc", 1e-4000L, true},
                           KeyCase{"x only, step 0.001", "wait:0 x", 0.001L, false}}) {
    SCOPED_TRACE(c.name);
    start_solver(c.keys);
    solver::set_driver_defaults();
    Values v = longer;
    v.h = c.h;
    set_values(v, 1);
    const solver::OrderFigures figures = solver::order_figures();
    EXPECT_EQ(figures.cut_short, c.cut);
    EXPECT_FALSE(platform::key_waiting()) << "the keys were read";
    if (c.cut) continue;
    EXPECT_EQ(figures.N, without_keys.N);
    for (int m = 1; m <= solver::method_count; ++m)
      for (int k = 0; k < solver::order_steps; ++k) EXPECT_EQ(figures.error[m][k], without_keys.error[m][k]);
  }
}

// Monochrome: every pixel of the plot black or white, each method's path there, and each with its own line
// style, as the legend's samples show.
TEST_F(Comparison, MonochromeGivesEachMethodItsOwnLineStyle) {
  const Values v{1, 0.1L, 10, 1, 3, false};
  std::vector<std::vector<uint8_t>> samples;
  Picture background;
  for (int m = 0; m <= solver::method_count; ++m) {
    start_solver("snap:mono 2 snap:mono2 3 snap:mono3 Esc", {"-m"});
    solver::set_driver_defaults();
    set_values(v, v.run_method);
    solver::set_compared_methods(1u << m);
    solver::run_comparison();
    const Picture p = snap_picture("mono");
    const solver::PlotLayout layout = solver::plot_layout();
    if (m == 0) background = p;
    for (const char* view : {"mono2", "mono3"}) {
      const Picture other = snap_picture(view);
      for (int y = 0; y < 350; ++y)
        for (int x = 0; x < layout.xr + 8; ++x)
          ASSERT_TRUE(other.at(x, y) == 0 || other.at(x, y) == 15) << view << " pixel " << x << "," << y;
    }
    int changed = 0;
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < layout.xr + 8; ++x) {
        ASSERT_TRUE(p.at(x, y) == 0 || p.at(x, y) == 15) << "pixel " << x << "," << y << " is " << int(p.at(x, y));
        changed += p.at(x, y) != background.at(x, y);
      }
    if (m == 0) continue;
    EXPECT_GT(changed, 50) << "method " << m << " drawn by line in monochrome";
    std::vector<uint8_t> sample;
    for (int y = legend_row(m, 2) + 2; y <= legend_row(m, 2) + 6; ++y)
      for (int x = 452; x <= 500; ++x) sample.push_back(p.at(x, y));
    for (size_t other = 0; other < samples.size(); ++other)
      EXPECT_NE(sample, samples[other]) << "methods " << other + 1 << " and " << m << " have the same line";
    samples.push_back(sample);
  }
}

}  // namespace
